import { Calculator, Loader2 } from "lucide-react";
import { useState } from "react";
import { api, type AnteprimaCalcolo } from "../api";
import { useLingua } from "../catalogo/lingua";
import { formattaEsponenziale } from "../catalogo/formati";
import { traduci } from "../catalogo/catalogo";
import { useTraduzione } from "../catalogo/useTraduzione";
import { testo } from "../componenti/testo";
import { Button } from "../componenti/ui";
import { testoErrore } from "../ponte";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { useCaricamento } from "../stato/caricamento";
import { dopoConfermaScarto } from "../stato/modifiche";
import { haRuolo, ruoliScrittura } from "../stato/ruoli";
import { esitoDaStato } from "./esiti";
import { eOggetto, leggiBande, numero, sottosistemiVuoti, testoNessunSil } from "./logica";
import { PannelloRisultati } from "./PannelloRisultati";

// The calculation tab: the live calculation of the SIF from its current data, run again
// after every write of the page, and the button that stores it as a new revision.

/**
 * Creates a new verification revision of a SIF with its notices; gives the new revision's
 * id, or null when the command failed.
 */
export async function nuovaVerifica(sifId: number): Promise<number | null> {
  const r = await tentaComando(() => api.sifCalcolaVerifica(sifId));
  if (r === FALLITO) return null;
  useApp.leggi().dopoScrittura();
  const v = eOggetto(r.valutazione) ? r.valutazione : {};
  // A SIF with an empty subsystem claims no SIL: the notice says so instead of a SIL.
  avvisaOk(
    traduci(sottosistemiVuoti(v).length > 0 ? "sif.verification.createdIncomplete" : "sif.verification.created", {
      rev: numero(r.revisione) ?? "",
      metric: testo(v.etichettaMetrica),
      value: formattaEsponenziale(v.valoreMetrica, 2, useLingua.leggi().lingua),
      sil: numero(v.silLoop) ?? 0,
    }),
  );
  if (r.approvazioneInvalidata === true) avvisaOk(traduci("sif.verification.approvalInvalidated"));
  const esito = eOggetto(r.conformita) ? r.conformita.esito : null;
  if (esito === "non_conforme" || esito === "avviso") avvisaOk(traduci("compliance.verificationIssues"));
  return numero(r.verificaId);
}

/**
 * The button that stores a new verification revision. The new revision becomes the
 * current one and takes the place of the one whose checklist may be edited: notes not
 * yet saved there are asked about first.
 */
export function PulsanteNuovaVerifica(p: { sifId: number; disabled?: boolean; onCreata?: (id: number) => void }) {
  const t = useTraduzione();
  const [occupato, setOccupato] = useState(false);
  return (
    <Button
      size="sm"
      data-azione="nuova-verifica"
      disabled={p.disabled || occupato}
      onClick={() =>
        void dopoConfermaScarto(async () => {
          setOccupato(true);
          const id = await nuovaVerifica(p.sifId);
          setOccupato(false);
          if (id !== null) p.onCreata?.(id);
        })
      }
    >
      <Calculator />
      {t("sif.verification.new")}
    </Button>
  );
}

type Esito = { tipo: "ok"; risposta: AnteprimaCalcolo } | { tipo: "errore"; testo: string };

export function SchedaCalcolo({ sifId }: { sifId: number }) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const puoScrivere = haRuolo(attore, ruoliScrittura("sil_verification"));
  // Run again after every write of the page; the last result stays shown while the next
  // one runs, and a failure is said in the tab.
  const { dato: esito, caricando: inCorso } = useCaricamento<Esito>(
    `sif-anteprima:${sifId}`,
    () =>
      api.sifAnteprimaCalcolo(sifId).then(
        (risposta) => ({ tipo: "ok", risposta }),
        (errore: unknown) => ({ tipo: "errore", testo: testoErrore(errore) }),
      ),
    { avvisa: false },
  );

  const risposta = esito?.tipo === "ok" ? esito.risposta : null;
  // The figures are the current data's; when they differ from the current verification
  // revision's, the label says so.
  const stato = risposta && eOggetto(risposta.stato) ? esitoDaStato(risposta.stato) : null;
  // Data the engine needs are missing (high demand): no evaluation, only what is missing.
  const senzaCalcolo = risposta !== null && !eOggetto(risposta.valutazione);
  const fonte =
    t("sif.calc.currentData") +
    (stato?.modificata ? ` — ${t("sif.calc.changedSince", { rev: stato.revisione ?? "" })}` : "");
  return (
    <div data-scheda-calcolo="" data-aggiornamento={inCorso ? "" : undefined} className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center gap-3">
        <p className="flex-1 text-sm text-muted-foreground">{t("sif.calc.liveNote")}</p>
        {inCorso && (
          <span data-in-corso="" className="inline-flex items-center gap-1 text-xs text-muted-foreground">
            <Loader2 className="h-4 w-4 animate-spin" />
            {t("common.loading")}
          </span>
        )}
        {puoScrivere && <PulsanteNuovaVerifica sifId={sifId} disabled={esito?.tipo !== "ok" || senzaCalcolo} />}
      </div>
      {esito?.tipo === "errore" && (
        <div data-errore-calcolo="" className="rounded-md border border-destructive p-3 text-sm text-destructive">
          {esito.testo}
        </div>
      )}
      {senzaCalcolo && stato && (
        <div data-sif-incompleta="" className="rounded-md border border-destructive p-3 text-sm text-destructive">
          <p className="font-semibold">{fonte}</p>
          <p>
            {t("sif.calc.incomplete")} — {testoNessunSil(t, stato.vuoti, stato.mancanti)}
          </p>
        </div>
      )}
      {risposta && eOggetto(risposta.valutazione) && (
        <div className={inCorso ? "opacity-70 transition-opacity" : undefined}>
          <PannelloRisultati
            valutazione={risposta.valutazione}
            silTarget={numero(risposta.silTarget)}
            bande={leggiBande(risposta.bande)}
            rrf={numero(risposta.rrf)}
            conformita={eOggetto(risposta.conformita) ? risposta.conformita : null}
            fonte={fonte}
          />
        </div>
      )}
    </div>
  );
}
