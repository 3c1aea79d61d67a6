import { AlertTriangle } from "lucide-react";
import { useMemo, useRef, useState } from "react";
import { formattaData, formattaNumero } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { classi, IntestazionePagina, Riquadro } from "../componenti/ui";
import { useApp } from "../stato/app";
import { useNavigazione } from "../stato/navigazione";
import { useRiepilogo } from "../registri/riepilogo";
import { useDatiCruscotto } from "./dati";
import { attenzione, contatori, finestraDi, passata, scadenze, type Finestra, type Scadenza } from "./logica";

// The dashboard: the project's identity, four counters, the deadlines and the registers
// that need attention. It reads the project's lists and the register summary and writes
// nothing; each line opens the screen concerned (a deadline also its row).

// A list of more deadlines than this scrolls in a box of its own, drawing only the lines
// in view (a large project can have thousands due at once); a shorter one is drawn whole.
const SCADENZE_SENZA_SCORRIMENTO = 50;
/** The height of one line of a scrolling list, in pixels, and of its box. */
const ALTEZZA_SCADENZA = 28;
const ALTEZZA_SCORRIMENTO = 16 * ALTEZZA_SCADENZA;
/** Lines drawn beyond each edge of the box, so that a quick scroll shows no gap. */
const SCADENZE_IN_PIU = 10;

/** The deadlines, each a button to its screen and row; past ones in bold red. */
function ElencoScadenze({ elenco, finestra }: { elenco: readonly Scadenza[]; finestra: Finestra }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const vai = useNavigazione((s) => s.vai);
  const [alto, setAlto] = useState(0);
  const scatola = useRef<HTMLDivElement>(null);
  const scorre = elenco.length > SCADENZE_SENZA_SCORRIMENTO;

  const riga = (s: Scadenza, i: number, posizione?: number) => {
    const scaduta = passata(s.data, finestra);
    const testo = t(s.chiave, s.parametri);
    return (
      <li
        key={`${s.schermata}-${s.id}-${s.chiave}-${i}`}
        style={
          posizione === undefined
            ? undefined
            : { position: "absolute", top: posizione * ALTEZZA_SCADENZA, left: 0, right: 0, height: ALTEZZA_SCADENZA }
        }
      >
        <button
          type="button"
          data-scadenza={s.schermata}
          data-id={s.id}
          data-scaduta={scaduta ? "" : undefined}
          onClick={() => vai(s.schermata, s.id)}
          title={scorre ? testo : undefined}
          className={classi(
            "flex w-full gap-3 rounded px-2 text-left text-sm hover:bg-muted",
            scorre ? "h-full items-center" : "items-baseline py-1",
          )}
        >
          <span
            className={classi(
              "w-24 shrink-0 tabular-nums",
              scaduta ? "font-bold text-semaforo-rosso" : "text-muted-foreground",
            )}
          >
            {formattaData(s.data, lingua)}
          </span>
          <span className={classi("min-w-0", scorre && "truncate")}>{testo}</span>
        </button>
      </li>
    );
  };

  if (!scorre) return <ul className="space-y-0.5">{elenco.map((s, i) => riga(s, i))}</ul>;
  const n = elenco.length;
  const cima = Math.max(0, Math.min(alto, n * ALTEZZA_SCADENZA - ALTEZZA_SCORRIMENTO));
  const primo = Math.max(0, Math.floor(cima / ALTEZZA_SCADENZA) - SCADENZE_IN_PIU);
  const ultimo = Math.min(n, Math.ceil((cima + ALTEZZA_SCORRIMENTO) / ALTEZZA_SCADENZA) + SCADENZE_IN_PIU);
  return (
    <div
      ref={scatola}
      data-scorrimento=""
      className="-mx-1 overflow-y-auto px-1"
      style={{ maxHeight: ALTEZZA_SCORRIMENTO }}
      onScroll={() => setAlto(scatola.current?.scrollTop ?? 0)}
    >
      <ul className="relative" style={{ height: n * ALTEZZA_SCADENZA }}>
        {elenco.slice(primo, ultimo).map((s, k) => riga(s, primo + k, primo + k))}
      </ul>
    </div>
  );
}

export function SchermataCruscotto() {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const vai = useNavigazione((s) => s.vai);
  const revisione = useApp((s) => s.revisione);

  const { progetto, dati, caricato } = useDatiCruscotto();
  const riepilogo = useRiepilogo();
  // Today is taken afresh with each load, so a screen left open past midnight follows.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the revision is the reason to take the date again
  const finestra = useMemo(() => finestraDi(new Date()), [revisione]);

  const numeri = useMemo(() => contatori(dati), [dati]);
  const elencoScadenze = useMemo(() => scadenze(dati, finestra), [dati, finestra]);
  // Until the lists are in, an empty register would read as a reminder ("No … audit").
  const righeAttenzione = useMemo(
    () => (caricato ? attenzione(dati, riepilogo, finestra) : []),
    [caricato, dati, riepilogo, finestra],
  );

  const titolo = progetto ? String(progetto.name ?? "") : t("dashboard.title");
  const sottotitolo = progetto
    ? [progetto.project_code, progetto.client].filter((v) => typeof v === "string" && v.trim() !== "").join(" · ")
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
              {caricato ? formattaNumero(c.valore, 0, lingua) : "\u00a0"}
            </div>
            {caricato && c.seconda && (
              <div data-seconda="" className="text-xs text-muted-foreground">
                {"testo" in c.seconda ? c.seconda.testo : t(c.seconda.chiave, c.seconda.parametri)}
              </div>
            )}
          </button>
        ))}
      </div>
      <div className="grid gap-4 lg:grid-cols-2">
        <Riquadro titolo={t("dashboard.deadlines")}>
          {!caricato ? null : elencoScadenze.length === 0 ? (
            <p className="text-sm text-muted-foreground">{t("dashboard.noDeadlines")}</p>
          ) : (
            <ElencoScadenze elenco={elencoScadenze} finestra={finestra} />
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
