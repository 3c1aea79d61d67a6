import { usaTraduzione } from "./catalogo/usaTraduzione";

const TITOLI: Record<string, string> = { manuale: "nav.manual", "guida-iec": "nav.iecGuide" };

// A help window's page until the help viewer is in place: the document's title.
export function FinestraAiuto({ doc }: { doc: string }) {
  const t = usaTraduzione();
  return (
    <main data-schermata="aiuto" className="min-h-screen bg-background p-8">
      <h1 className="text-2xl font-semibold">{t(TITOLI[doc] ?? "nav.section.help")}</h1>
    </main>
  );
}
