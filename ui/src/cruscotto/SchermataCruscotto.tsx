import { AlertTriangle } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { api } from "../api";
import { formattaData, formattaNumero } from "../catalogo/formati";
import { usaLingua } from "../catalogo/lingua";
import { usaTraduzione } from "../catalogo/usaTraduzione";
import { classi, IntestazionePagina, Riquadro } from "../componenti/ui";
import { elencoEntita } from "../registri/elencoEntita";
import { usaApp } from "../stato/app";
import { usaNavigazione } from "../stato/navigazione";
import { attenzione, contatori, finestraDi, passata, scadenze, type DatiCruscotto, type Riepilogo } from "./logica";

// The dashboard: the project's identity, four counters, the deadlines and the registers
// that need attention. It reads the project's lists and the register summary and writes
// nothing; each line opens the screen concerned (a deadline also its row).

/** The register summary, asked again after every write; null until it comes or when it fails. */
export function usaRiepilogo(): Riepilogo | null {
  const revisione = usaApp((s) => s.revisione);
  const [riepilogo, setRiepilogo] = useState<Riepilogo | null>(null);
  useEffect(() => {
    // An answer arriving after the screen went, or after a newer request, is dropped.
    let valida = true;
    api.registri2Riepilogo().then(
      (r) => {
        if (valida) setRiepilogo(r && typeof r === "object" ? (r as Riepilogo) : null);
      },
      () => {
        // The summary's lines are left out; the rest of the screen stands.
        if (valida) setRiepilogo(null);
      },
    );
    return () => {
      valida = false;
    };
  }, [revisione]);
  return riepilogo;
}

export function SchermataCruscotto() {
  const t = usaTraduzione();
  const lingua = usaLingua((s) => s.lingua);
  const vai = usaNavigazione((s) => s.vai);
  const revisione = usaApp((s) => s.revisione);

  const progetto = elencoEntita("project").righe[0];
  const dati: DatiCruscotto = {
    pericoli: elencoEntita("hazard").righe,
    sif: elencoEntita("sif").righe,
    documenti: elencoEntita("document").righe,
    proofTest: elencoEntita("proof_test").righe,
    bypass: elencoEntita("sif_bypass").righe,
    valutazioni: elencoEntita("fs_assessment").righe,
    competenze: elencoEntita("competence_record").righe,
    modifiche: elencoEntita("modification_request").righe,
    rischiCyber: elencoEntita("cyber_risk").righe,
    audit: elencoEntita("fs_audit").righe,
  };
  const riepilogo = usaRiepilogo();
  // Today is taken afresh with each load, so a screen left open past midnight follows.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the revision is the reason to take the date again
  const finestra = useMemo(() => finestraDi(new Date()), [revisione]);

  const numeri = contatori(dati);
  const elencoScadenze = scadenze(dati, finestra);
  const righeAttenzione = attenzione(dati, riepilogo, finestra);

  const titolo = progetto ? String(progetto.name ?? "") : t("dashboard.title");
  const sottotitolo = progetto
    ? [progetto.project_code, progetto.client]
        .filter((v) => typeof v === "string" && v.trim() !== "")
        .join(" · ")
    : "";

  return (
    <div data-cruscotto="" className="space-y-4">
      <IntestazionePagina titolo={titolo} sottotitolo={sottotitolo || undefined} />
      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
        {numeri.map((c) => (
          <button
            key={c.chiave}
            type="button"
            data-contatore={c.chiave}
            onClick={() => vai(c.schermata)}
            className="flex flex-col items-start justify-start rounded-lg border bg-card p-4 text-left text-card-foreground hover:bg-muted focus-visible:outline focus-visible:outline-2"
          >
            <div className="text-sm text-muted-foreground">{t(c.chiave)}</div>
            <div data-valore="" className="text-2xl font-semibold tabular-nums">
              {formattaNumero(c.valore, 0, lingua)}
            </div>
            {c.seconda && (
              <div data-seconda="" className="text-xs text-muted-foreground">
                {"testo" in c.seconda ? c.seconda.testo : t(c.seconda.chiave, c.seconda.parametri)}
              </div>
            )}
          </button>
        ))}
      </div>
      <div className="grid gap-4 lg:grid-cols-2">
        <Riquadro titolo={t("dashboard.deadlines")}>
          {elencoScadenze.length === 0 ? (
            <p className="text-sm text-muted-foreground">{t("dashboard.noDeadlines")}</p>
          ) : (
            <ul className="space-y-0.5">
              {elencoScadenze.map((s, i) => {
                const scaduta = passata(s.data, finestra);
                return (
                  <li key={`${s.schermata}-${s.id}-${s.chiave}-${i}`}>
                    <button
                      type="button"
                      data-scadenza={s.schermata}
                      data-id={s.id}
                      data-scaduta={scaduta ? "" : undefined}
                      onClick={() => vai(s.schermata, s.id)}
                      className="flex w-full items-baseline gap-3 rounded px-2 py-1 text-left text-sm hover:bg-muted"
                    >
                      <span
                        className={classi(
                          "w-24 shrink-0 tabular-nums",
                          scaduta ? "font-bold text-semaforo-rosso" : "text-muted-foreground",
                        )}
                      >
                        {formattaData(s.data, lingua)}
                      </span>
                      <span className="min-w-0">{t(s.chiave, s.parametri)}</span>
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
        </Riquadro>
        {righeAttenzione.length > 0 && (
          <Riquadro
            titolo={
              <span className="flex items-center gap-2">
                <AlertTriangle className="h-4 w-4 text-semaforo-giallo" />
                {t("registers.dashboard.attention")}
              </span>
            }
          >
            <ul data-attenzione="" className="space-y-0.5">
              {righeAttenzione.map((r) => (
                <li key={r.chiave}>
                  <button
                    type="button"
                    data-riga-attenzione={r.chiave}
                    data-grave={r.grave ? "" : undefined}
                    onClick={() => vai(r.schermata)}
                    className="flex w-full items-baseline gap-2 rounded px-2 py-1 text-left text-sm hover:bg-muted"
                  >
                    <span
                      aria-hidden
                      className={classi(
                        "inline-block h-2 w-2 shrink-0 translate-y-[-1px] rounded-full",
                        r.grave ? "bg-semaforo-rosso" : "bg-semaforo-giallo",
                      )}
                    />
                    <span className="min-w-0">{t(r.chiave, r.parametri)}</span>
                  </button>
                </li>
              ))}
            </ul>
          </Riquadro>
        )}
      </div>
    </div>
  );
}
