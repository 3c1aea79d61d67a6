import { FileText } from "lucide-react";
import { useState, type ReactNode } from "react";
import { api, type DatiSifSrs, type Riga } from "../api";
import { etichettaCampo, etichettaEnum } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { testo } from "../componenti/testo";
import { AnnullaDialogo, Button, CasellaSpunta, Dialogo, TestoErrore } from "../componenti/ui";
import { testoErrore } from "../ponte";
import { ValoreEntita } from "../registri/campi";
import { ModuloEntita } from "../registri/ModuloEntita";
import { vistaDi } from "../registri/viste";
import { useApp } from "../stato/app";
import { avvisaOk } from "../stato/avvisi";
import { useCaricamento } from "../stato/caricamento";
import { campiSezioni, ordinaPerCampo, srsModificabile, targetSuggerito, testiBandaSrs, testoTarget } from "./logica";

// The SRS's "Specification" tab: the SRS form, with above it the SIF's demand mode and
// target (and the SIF's target for the form's SIL, when it differs, as a button), and the
// dialog that fills the empty fields from the SIF data.

export function SchedaSpecifica(p: {
  riga: Riga;
  datiSif: DatiSifSrs | null;
  modificabile: boolean;
  onModifiche: (m: boolean) => void;
}) {
  const t = useTraduzione();
  const [completa, setCompleta] = useState(false);
  const { riga, datiSif, modificabile } = p;
  const id = Number(riga.id);
  const revisione = testo(riga.revision);
  return (
    <div className="flex flex-col gap-3">
      {!srsModificabile(riga.status) && (
        <p data-non-modificabile="" className="rounded-md border bg-muted px-3 py-2 text-sm">
          {t("srs.notEditable")}
        </p>
      )}
      <ModuloEntita
        tabella="srs"
        riga={riga}
        solaLettura={!modificabile}
        onModifiche={p.onModifiche}
        salvaRiga={(dati) => api.srsAggiorna(id, dati)}
        avvisoSalvato={(s) =>
          testo(s.revision) === revisione ? t("common.saved") : t("srs.newRevision", { revision: testo(s.revision) })
        }
        prima={({ valori, cambia, modificato }) => (
          <div className="flex flex-col gap-2">
            {datiSif && (
              <StrisciaTarget
                dati={datiSif}
                suggerito={modificabile ? targetSuggerito(datiSif, valori) : null}
                onUsa={(v) => cambia("pfd_target", v)}
              />
            )}
            <div className="flex flex-wrap items-center justify-between gap-2">
              <p className="text-xs text-muted-foreground">{t("srs.clauseNote")}</p>
              {modificabile && (
                <Button
                  type="button"
                  size="sm"
                  variant="outline"
                  data-azione="completa"
                  disabled={modificato}
                  title={t(modificato ? "srs.prefill.saveFirst" : "srs.prefill.hint")}
                  onClick={() => setCompleta(true)}
                >
                  <FileText />
                  {t("srs.prefill.action")}
                </Button>
              )}
            </div>
          </div>
        )}
        azioniExtra={modificabile && <span className="text-xs text-muted-foreground">{t("srs.revisionHint")}</span>}
      />
      {completa && <DialogoCompleta srsId={id} revisione={revisione} onChiudi={() => setCompleta(false)} />}
    </div>
  );
}

/** The SIF's demand mode, target and range, with the button that takes the suggested target. */
function StrisciaTarget(p: { dati: DatiSifSrs; suggerito: number | null; onUsa: (valore: number) => void }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const { dati, suggerito } = p;
  const { target, banda } = testiBandaSrs(dati, lingua);
  return (
    <div
      data-striscia-target=""
      className="flex flex-wrap items-center gap-x-4 gap-y-1 rounded-md border bg-muted/50 px-3 py-2 text-sm"
    >
      <span>
        {t("srs.demandMode")}: <strong>{etichettaEnum("sif.demand_mode", dati.demandMode)}</strong>
      </span>
      <span>
        {t("srs.target", { metric: testo(dati.metrica) })}:{" "}
        <strong className="font-mono">{`${target} ${testo(dati.unita)}`.trim()}</strong>
      </span>
      <span data-banda-richiesta="" className="font-mono text-muted-foreground">
        {banda}
      </span>
      {suggerito !== null && (
        <Button type="button" size="sm" variant="outline" data-azione="usa-target" onClick={() => p.onUsa(suggerito)}>
          {t("srs.useTarget", { value: testoTarget(suggerito, lingua) })}
        </Button>
      )}
    </div>
  );
}

/**
 * The fields still empty with what the SIF data proposes for them, all checked at first;
 * confirming writes the checked ones as one change of the SRS.
 */
function DialogoCompleta(p: { srsId: number; revisione: string; onChiudi: () => void }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const { dato: voci, caricando } = useCaricamento(`${p.srsId}\n${lingua}`, async () =>
    ordinaPerCampo(await api.srsCampiDaCompletare(p.srsId, lingua), campiSezioni(vistaDi("srs").sezioni)),
  );
  // The fields the user unchecked: every proposal starts checked.
  const [tolti, setTolti] = useState<ReadonlySet<string>>(new Set());
  const [errore, setErrore] = useState<string | null>(null);
  const [invio, setInvio] = useState(false);
  const spuntati = (voci ?? []).map((v) => testo(v.campo)).filter((c) => !tolti.has(c));

  async function conferma() {
    setInvio(true);
    setErrore(null);
    try {
      const salvata = await api.srsCompleta(p.srsId, lingua, spuntati);
      dopoScrittura();
      avvisaOk(
        testo(salvata.revision) === p.revisione
          ? t("srs.prefill.done", { count: spuntati.length })
          : t("srs.newRevision", { revision: testo(salvata.revision) }),
      );
      p.onChiudi();
    } catch (e) {
      setErrore(testoErrore(e, undefined, "srs"));
    } finally {
      setInvio(false);
    }
  }

  const conVoci = voci !== null && voci.length > 0;
  const chiudi = <AnnullaDialogo>{t(conVoci ? "common.cancel" : "common.close")}</AnnullaDialogo>;
  let corpo: ReactNode;
  if (voci === null) corpo = caricando && <p className="text-sm text-muted-foreground">{t("common.loading")}</p>;
  else if (voci.length === 0) corpo = <p>{t("srs.prefill.nothing")}</p>;
  else
    corpo = (
      <div className="flex flex-col gap-3">
        <p className="text-sm text-muted-foreground">{t("srs.prefill.intro")}</p>
        <ul className="flex flex-col gap-2">
          {voci.map((v) => {
            const campo = testo(v.campo);
            return (
              <li key={campo} data-voce-completa={campo} className="rounded-md border p-2">
                <CasellaSpunta
                  checked={!tolti.has(campo)}
                  onChange={(si) =>
                    setTolti((s) => {
                      const n = new Set(s);
                      if (si) n.delete(campo);
                      else n.add(campo);
                      return n;
                    })
                  }
                  label={etichettaCampo(campo, "srs")}
                />
                <div className="mt-1 line-clamp-6 whitespace-pre-line pl-6 text-sm text-muted-foreground">
                  {typeof v.valore === "string" ? (
                    v.valore
                  ) : (
                    <ValoreEntita tabella="srs" colonna={campo} valore={v.valore} />
                  )}
                </div>
              </li>
            );
          })}
        </ul>
        <TestoErrore testo={errore} />
      </div>
    );
  return (
    <Dialogo
      aperto
      onChiudi={p.onChiudi}
      titolo={t("srs.prefill.action")}
      larghezza="48rem"
      piede={
        (voci !== null || !caricando) && (
          <>
            {conVoci && (
              <Button
                data-azione="conferma-completa"
                disabled={invio || spuntati.length === 0}
                onClick={() => void conferma()}
              >
                {t("srs.prefill.confirm", { count: spuntati.length })}
              </Button>
            )}
            {chiudi}
          </>
        )
      }
    >
      {corpo}
    </Dialogo>
  );
}
