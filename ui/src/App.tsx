import { useEffect } from "react";
import { AreaAvvisi } from "./componenti/AreaAvvisi";
import { IndicatoreOccupato } from "./componenti/IndicatoreOccupato";
import { useTraduzione } from "./catalogo/useTraduzione";
import { Guscio } from "./guscio/Guscio";
import { SchermataCorrente } from "./guscio/schermate";
import { SchermataAccesso } from "./schermate/SchermataAccesso";
import { impostaLimiteCampo } from "./ponte";
import { limiteCampo } from "./registri/campi/limiti";
import { SchermataIniziale } from "./schermate/SchermataIniziale";
import { avviaApp, useApp } from "./stato/app";
import { collegaChiusuraFinestra } from "./stato/modifiche";

// Start-up runs once per page, however often the root is mounted.
let avvio: Promise<void> | null = null;

/** Runs start-up unless it already ran in this page. */
export function avviaUnaVolta(): Promise<void> {
  // Messages show the bounds of a field's range as its form shows its values.
  impostaLimiteCampo(limiteCampo);
  avvio ??= avviaApp();
  return avvio;
}

function Radice() {
  const t = useTraduzione();
  const pronto = useApp((s) => s.pronto);
  const percorso = useApp((s) => s.percorso);
  const attore = useApp((s) => s.attore);
  if (!pronto) {
    return (
      <main
        data-schermata="caricamento"
        className="flex min-h-screen items-center justify-center text-muted-foreground"
      >
        {t("common.loading")}
      </main>
    );
  }
  if (percorso === null) return <SchermataIniziale />;
  if (attore === null) return <SchermataAccesso />;
  return (
    <Guscio>
      <SchermataCorrente />
    </Guscio>
  );
}

// The root of the main window: loading, start screen, sign-in or the shell, as the
// open project and the signed-in user say; the notices and the busy marker above all.
export function App() {
  useEffect(() => {
    void avviaUnaVolta();
  }, []);
  // The window's close button asks first while a form holds unsaved edits.
  useEffect(() => collegaChiusuraFinestra(), []);
  return (
    <>
      <Radice />
      <IndicatoreOccupato />
      <AreaAvvisi />
    </>
  );
}
