import { ArrowRight, Check } from "lucide-react";
import { Fragment, useState, type ReactNode } from "react";
import type { Riga } from "../api";
import { etichettaEnum } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Badge, tonoStato } from "../componenti/Badge";
import { AnnullaDialogo, Button, classi, Dialogo, TestoErrore } from "../componenti/ui";
import { useModificheNonSalvate } from "../stato/modifiche";
import { conteggiStati, passiFlusso } from "./logica";
import { useTestiNonLetti } from "../registri/campi/testiNonLetti";

// The pieces both workflow screens are built of: the count of rows by status, the
// workflow view of the open row, and the dialog of an action that needs data.

/** One badge per status with its label and count, toned only when the count is above zero. */
export function PanoramicaStati(p: { tabella: string; stati: readonly string[]; righe: readonly Riga[] }) {
  const lingua = useLingua((s) => s.lingua);
  return (
    <div data-panoramica-stati="" className="mb-3 flex flex-wrap gap-2">
      {conteggiStati(p.righe, p.stati).map(({ stato, numero }) => (
        <span key={stato} data-stato={stato} data-numero={numero} className="inline-flex">
          <Badge tono={numero > 0 ? tonoStato(`${p.tabella}.status`, stato) : "grigio"}>
            {etichettaEnum(`${p.tabella}.status`, stato, lingua)}: {numero}
          </Badge>
        </span>
      ))}
    </div>
  );
}

/**
 * The steps of a workflow joined by arrows: those before the row's status done, its
 * status filled, the later ones dashed. A side status (rejected, superseded) is shown
 * alone as its badge.
 */
export function VistaFlusso(p: {
  tabella: string;
  passi: readonly string[];
  stato: unknown;
  /** The side status, shown alone in its tone. */
  laterale?: string;
  etichetta: string;
}) {
  const lingua = useLingua((s) => s.lingua);
  const etichetta = (stato: string) => etichettaEnum(`${p.tabella}.status`, stato, lingua);
  if (p.laterale && p.stato === p.laterale) {
    return (
      <div data-flusso="" data-laterale="">
        <Badge tono={tonoStato(`${p.tabella}.status`, p.laterale)}>{etichetta(p.laterale)}</Badge>
      </div>
    );
  }
  return (
    <ol data-flusso="" aria-label={p.etichetta} className="flex flex-wrap items-center gap-1">
      {passiFlusso(p.passi, p.stato).map(({ stato, fase }, i) => (
        <Fragment key={stato}>
          {i > 0 && <ArrowRight aria-hidden className="h-3.5 w-3.5 shrink-0 text-muted-foreground" />}
          <li
            data-passo={stato}
            data-fase={fase}
            aria-current={fase === "corrente" ? "step" : undefined}
            className={classi(
              "inline-flex items-center gap-1 rounded-full border px-2 py-0.5 text-xs font-medium",
              fase === "fatto" && "border-transparent bg-muted text-muted-foreground",
              fase === "corrente" && "border-transparent bg-primary text-primary-foreground",
              fase === "dopo" && "border-dashed border-muted-foreground/50 text-muted-foreground",
            )}
          >
            {fase === "fatto" && <Check aria-hidden className="h-3 w-3" />}
            {etichetta(stato)}
          </li>
        </Fragment>
      ))}
    </ol>
  );
}

/** A framed box of the open row's detail, under a small heading. */
export function BoxDettaglio(p: { titolo: string; children: ReactNode; dati?: string }) {
  return (
    <section data-box={p.dati} className="mt-4 rounded-md border bg-card p-3 text-card-foreground">
      <h3 className="mb-2 text-xs font-semibold uppercase tracking-wide text-muted-foreground">{p.titolo}</h3>
      {p.children}
    </section>
  );
}

/** The dialog of an action: its fields, Cancel and Confirm. */
export function DialogoAzione(p: {
  aperto: boolean;
  titolo: string;
  occupato: boolean;
  onChiudi: () => void;
  onConferma: () => void;
  /** Whether the fields differ from how the dialog opened: closing asks first. */
  modificato?: boolean;
  children: ReactNode;
}) {
  const t = useTraduzione();
  // A date typed in the dialog that cannot be read stops the action, named by its label.
  const testiNonLetti = useTestiNonLetti();
  const modulo = useModificheNonSalvate(p.aperto && (p.modificato === true || testiNonLetti.presenti));
  const [errore, setErrore] = useState<string | null>(null);
  const conferma = () => {
    const nonLetti = testiNonLetti.nonLetti();
    setErrore(nonLetti);
    if (nonLetti === null) p.onConferma();
  };
  return (
    <Dialogo
      aperto={p.aperto}
      onChiudi={p.onChiudi}
      modulo={modulo}
      titolo={p.titolo}
      piede={
        <>
          <AnnullaDialogo data-azione="annulla-azione" />
          <Button data-azione="conferma-azione" disabled={p.occupato} onClick={conferma}>
            {t("registers.confirm")}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <testiNonLetti.Ambito>{p.children}</testiNonLetti.Ambito>
        <TestoErrore testo={errore} />
      </div>
    </Dialogo>
  );
}
