import { ArrowDown, ArrowUp, FileDown, Plus, RefreshCw, Save, Settings2, Trash2, X } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { api, type Riga } from "../api";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import {
  Button,
  CasellaSpunta,
  classi,
  Etichetta,
  IntestazionePagina,
  Input,
  Riquadro,
  Select,
} from "../componenti/ui";
import { conferma, scegliDestinazione, testoErrore } from "../ponte";
import { testo } from "../componenti/testo";
import { SelezioneRiferimento } from "../registri/campi";
import { useElencoEntita } from "../registri/elencoEntita";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { useCaricamento } from "../stato/caricamento";
import { haRuolo, ruoliAmministratore } from "../stato/ruoli";
import { AnteprimaPdf } from "./AnteprimaPdf";
import { DialogoIntestazione } from "./DialogoIntestazione";
import { DialogoNome } from "./DialogoNome";
import {
  aggiungiSezione,
  catalogoDa,
  gruppiSezioni,
  impostaParametro,
  nomeFilePdf,
  rimuoviSezione,
  selezioneDaPreset,
  selezioneDaStampa,
  selezioneIniziale,
  spostaSezione,
  stampeDa,
  type OpzioniReport,
  type ParametroSezione,
  type Selezione,
  type StampaStandard,
  type VoceCatalogo,
} from "./selezione";

// The report composer: standard prints, catalogue sections and saved presets on the
// left, the chosen sections and the report's options in the middle, and the PDF preview,
// composed again by itself, on the right; saved to a file only on request.

/** How long the preview waits after the last change before composing again. */
export const ATTESA_ANTEPRIMA_MS = 600;

/** The filter of the save dialog of a PDF report. */
export const FILTRO_PDF = [{ name: "PDF", extensions: ["pdf"] }];

/** A labelled select of the rows of a parameter's table; "—" is no row. */
function SelettoreRiga(p: {
  id: string;
  parametro: ParametroSezione;
  valore: number | null;
  onChange: (v: number | null) => void;
}) {
  return (
    <div data-parametro={p.parametro.nome}>
      <Etichetta htmlFor={p.id}>{p.parametro.etichetta}</Etichetta>
      <SelezioneRiferimento id={p.id} tabella={p.parametro.tabella} valore={p.valore} onChange={p.onChange} />
    </div>
  );
}

function numeroO(v: unknown): number | null {
  return typeof v === "number" && Number.isFinite(v) ? v : null;
}

type Traduci = ReturnType<typeof useTraduzione>;
type CambiaSelezione = (cambia: (s: Selezione) => Selezione) => void;

/**
 * The report's composition in the window: composed again shortly after every change of
 * the selection and after every write of the page, or at once on request. Only the
 * answer to the latest request is shown; busy lasts until it comes.
 */
function useComposizione(selezione: Selezione) {
  const revisione = useApp((s) => s.revisione);
  const [anteprima, setAnteprima] = useState<Uint8Array | null>(null);
  const [occupato, setOccupato] = useState(false);
  const [errore, setErrore] = useState<string | null>(null);
  const selezioneCorrente = useRef(selezione);
  selezioneCorrente.current = selezione;
  const ultimaRichiesta = useRef(0);
  const componi = useCallback(async () => {
    const s = selezioneCorrente.current;
    const n = ++ultimaRichiesta.current;
    if (!Array.isArray(s.sezioni) || s.sezioni.length === 0) {
      setAnteprima(null);
      setErrore(null);
      setOccupato(false);
      return;
    }
    setOccupato(true);
    setErrore(null);
    try {
      const byte = await api.reportComponi(s);
      if (n === ultimaRichiesta.current) setAnteprima(byte instanceof Uint8Array ? byte : null);
    } catch (e) {
      if (n === ultimaRichiesta.current) setErrore(testoErrore(e));
    } finally {
      if (n === ultimaRichiesta.current) setOccupato(false);
    }
  }, []);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => {
    timer.current = setTimeout(() => void componi(), ATTESA_ANTEPRIMA_MS);
    return () => {
      if (timer.current !== null) clearTimeout(timer.current);
    };
  }, [selezione, revisione, componi]);
  const aggiornaOra = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    void componi();
  };
  return { anteprima, occupato, errore, setErrore, aggiornaOra, selezioneCorrente };
}

/** The standard prints, each with its row parameter and its Use button. */
function StampeStandard(p: {
  stampe: readonly StampaStandard[];
  onUsa: (stampa: StampaStandard, riga: number | null) => void;
}) {
  const t = useTraduzione();
  const [parametri, setParametri] = useState<Record<string, number | null>>({});
  return (
    <Riquadro titolo={t("report.standard")}>
      <div className="space-y-2">
        {p.stampe.map((stampa) => (
          <div key={stampa.id} data-stampa={stampa.id} className="space-y-2 rounded-md border p-2">
            <div className="flex items-start justify-between gap-2">
              <span className="text-sm font-medium leading-tight">{stampa.titolo}</span>
              <Button
                size="sm"
                variant="secondary"
                data-azione="usa-stampa"
                onClick={() => p.onUsa(stampa, parametri[stampa.id] ?? null)}
              >
                {t("report.use")}
              </Button>
            </div>
            {stampa.parametro && (
              <SelettoreRiga
                id={`stampa-${stampa.id}`}
                parametro={stampa.parametro}
                valore={parametri[stampa.id] ?? null}
                onChange={(v) => setParametri((m) => ({ ...m, [stampa.id]: v }))}
              />
            )}
          </div>
        ))}
      </div>
    </Riquadro>
  );
}

/** The catalogue's sections by group; a click adds one to the composition. */
function SezioniCatalogo(p: { catalogo: readonly VoceCatalogo[]; onAggiungi: (id: string) => void }) {
  const t = useTraduzione();
  return (
    <Riquadro titolo={t("report.sections")}>
      <div className="space-y-3">
        {gruppiSezioni(p.catalogo).map((g) => (
          <div key={g.gruppo}>
            <h3 className="mb-1 text-xs font-semibold uppercase tracking-wide text-muted-foreground">{g.gruppo}</h3>
            <div className="space-y-0.5">
              {g.voci.map((v) => (
                <button
                  key={v.id}
                  type="button"
                  data-sezione-catalogo={v.id}
                  onClick={() => p.onAggiungi(v.id)}
                  className="flex w-full items-start gap-1.5 rounded px-1.5 py-1 text-left text-sm hover:bg-accent focus-visible:bg-accent focus-visible:outline-none"
                >
                  <Plus className="mt-0.5 h-3.5 w-3.5 shrink-0 text-muted-foreground" />
                  <span className="leading-tight">{v.titolo}</span>
                </button>
              ))}
            </div>
          </div>
        ))}
      </div>
    </Riquadro>
  );
}

/** The saved presets: a click loads one, the bin deletes it after a confirmation. */
function ElencoPreset(p: { onCarica: (riga: Riga) => void }) {
  const t = useTraduzione();
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const { righe: preset } = useElencoEntita("pdf_preset");
  const elimina = async (riga: Riga) => {
    if (!(await conferma(t("common.confirmDelete")))) return;
    if ((await tentaComando(() => api.elimina("pdf_preset", Number(riga.id)))) === FALLITO) return;
    dopoScrittura();
  };
  if (preset.length === 0) return null;
  return (
    <Riquadro titolo={t("report.presets")}>
      <div className="space-y-1">
        {preset.map((r) => (
          <div key={String(r.id)} data-preset={String(r.id)} className="flex items-center gap-1">
            <Button
              variant="ghost"
              size="sm"
              data-azione="carica-preset"
              className="min-w-0 flex-1 justify-start"
              onClick={() => p.onCarica(r)}
            >
              <span className="truncate">{testo(r.name)}</span>
            </Button>
            <Button
              variant="ghost"
              size="icon"
              data-azione="elimina-preset"
              title={t("common.delete")}
              aria-label={t("common.delete")}
              onClick={() => void elimina(r)}
            >
              <Trash2 />
            </Button>
          </div>
        ))}
      </div>
    </Riquadro>
  );
}

/** The chosen sections in order, each with its move and remove buttons and its row parameters. */
function Composizione(p: { selezione: Selezione; catalogo: readonly VoceCatalogo[]; cambia: CambiaSelezione }) {
  const t = useTraduzione();
  const sezioni = Array.isArray(p.selezione.sezioni) ? p.selezione.sezioni : [];
  return (
    <Riquadro titolo={t("report.composition")}>
      {sezioni.length === 0 ? (
        <p data-composizione-vuota="" className="text-sm text-muted-foreground">
          {t("report.emptyComposition")}
        </p>
      ) : (
        <div className="space-y-2">
          {sezioni.map((sez, i) => {
            const voce = p.catalogo.find((v) => v.id === sez.id);
            const params = sez.params ?? {};
            return (
              <div key={i} data-sezione-scelta={sez.id} className="space-y-2 rounded-md border p-2">
                <div className="flex items-start gap-1">
                  <span className="min-w-0 flex-1 text-sm font-medium leading-tight">{voce?.titolo ?? sez.id}</span>
                  <Button
                    variant="ghost"
                    size="icon"
                    aria-label="↑"
                    data-azione="su"
                    disabled={i === 0}
                    onClick={() => p.cambia((s) => spostaSezione(s, i, -1))}
                  >
                    <ArrowUp />
                  </Button>
                  <Button
                    variant="ghost"
                    size="icon"
                    aria-label="↓"
                    data-azione="giu"
                    disabled={i === sezioni.length - 1}
                    onClick={() => p.cambia((s) => spostaSezione(s, i, 1))}
                  >
                    <ArrowDown />
                  </Button>
                  <Button
                    variant="ghost"
                    size="icon"
                    title={t("common.remove")}
                    aria-label={t("common.remove")}
                    data-azione="rimuovi"
                    onClick={() => p.cambia((s) => rimuoviSezione(s, i))}
                  >
                    <X />
                  </Button>
                </div>
                {voce?.parametri.map((par) => (
                  <SelettoreRiga
                    key={par.nome}
                    id={`sezione-${i}-${par.nome}`}
                    parametro={par}
                    valore={numeroO(params[par.nome])}
                    onChange={(v) => p.cambia((s) => impostaParametro(s, i, par.nome, v))}
                  />
                ))}
              </div>
            );
          })}
        </div>
      )}
    </Riquadro>
  );
}

/** A text option of the report with its label. */
function CampoOpzione(p: {
  id: string;
  nome: string;
  etichetta: string;
  valore: string;
  suggerimento?: string;
  onChange: (v: string) => void;
}) {
  return (
    <div>
      <Etichetta htmlFor={p.id}>{p.etichetta}</Etichetta>
      <Input
        id={p.id}
        name={p.nome}
        placeholder={p.suggerimento}
        value={p.valore}
        onChange={(e) => p.onChange(e.target.value)}
      />
    </div>
  );
}

/** The options of the report: title, subtitle, watermark, language, cover, contents, landscape. */
function PannelloOpzioni(p: {
  opzioni: OpzioniReport;
  opzione: <K extends keyof OpzioniReport>(k: K, v: OpzioniReport[K]) => void;
}) {
  const t = useTraduzione();
  const { opzioni, opzione } = p;
  return (
    <Riquadro titolo={t("report.options")}>
      <div className="space-y-3">
        <CampoOpzione
          id="report-titolo"
          nome="titolo"
          etichetta={t("report.title")}
          valore={opzioni.titolo ?? ""}
          onChange={(v) => opzione("titolo", v)}
        />
        <CampoOpzione
          id="report-sottotitolo"
          nome="sottotitolo"
          etichetta={t("report.subtitle")}
          valore={opzioni.sottotitolo ?? ""}
          onChange={(v) => opzione("sottotitolo", v)}
        />
        <CampoOpzione
          id="report-filigrana"
          nome="filigrana"
          etichetta={t("report.watermark")}
          suggerimento={t("report.watermarkHint")}
          valore={opzioni.filigrana ?? ""}
          onChange={(v) => opzione("filigrana", v === "" ? null : v)}
        />
        <div>
          <Etichetta htmlFor="report-lingua">{t("report.language")}</Etichetta>
          <Select
            id="report-lingua"
            name="lingua"
            value={opzioni.lingua === "it" ? "it" : "en"}
            onChange={(e) => opzione("lingua", e.target.value)}
          >
            <option value="en">English</option>
            <option value="it">Italiano</option>
          </Select>
        </div>
        <div className="flex flex-col gap-2" data-opzioni-spunta="">
          <span data-opzione="copertina">
            <CasellaSpunta
              checked={opzioni.copertina !== false}
              onChange={(v) => opzione("copertina", v)}
              label={t("report.cover")}
            />
          </span>
          <span data-opzione="indice">
            <CasellaSpunta
              checked={opzioni.indice !== false}
              onChange={(v) => opzione("indice", v)}
              label={t("report.toc")}
            />
          </span>
          <span data-opzione="orizzontale">
            <CasellaSpunta
              checked={opzioni.orizzontale === true}
              onChange={(v) => opzione("orizzontale", v)}
              label={t("report.landscape")}
            />
          </span>
        </div>
      </div>
    </Riquadro>
  );
}

/**
 * Asks where to save the composed selection and writes it there, `inCorso` telling while
 * it writes; a cancelled choice writes nothing and says nothing.
 */
async function salvaPdf(s: Selezione, t: Traduci, inCorso: (si: boolean) => void): Promise<void> {
  const percorso = await tentaComando(() =>
    scegliDestinazione({
      title: t("report.savePdf"),
      defaultPath: nomeFilePdf(s.opzioni.titolo.trim()),
      filters: FILTRO_PDF,
    }),
  );
  if (percorso === FALLITO || percorso === null) return;
  inCorso(true);
  try {
    if ((await tentaComando(() => api.reportSalva(s, percorso))) !== FALLITO) avvisaOk(t("report.saved"));
  } finally {
    inCorso(false);
  }
}

/**
 * Composes the selection as a PDF file in the window: the report re-composes by itself
 * shortly after every change and after every write of the page, and is saved only when
 * the user asks.
 */
export function SchermataReport() {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const attore = useApp((s) => s.attore);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const [selezione, setSelezione] = useState<Selezione>(() => selezioneIniziale(lingua));
  const [dialogoIntestazione, setDialogoIntestazione] = useState(false);
  const [chiediNome, setChiediNome] = useState(false);
  const [salvataggio, setSalvataggio] = useState(false);
  // The catalogue and the standard prints in the interface language.
  const catalogo = useCaricamento(lingua, () => api.reportSezioni(lingua), { dopoScritture: false }).dato;
  const stampe = useCaricamento(lingua, () => api.reportStampeStandard(lingua), { dopoScritture: false }).dato;
  const voci = useMemo(() => catalogoDa(catalogo ?? []), [catalogo]);
  const standard = useMemo(() => stampeDa(stampe ?? []), [stampe]);
  const { anteprima, occupato, errore, setErrore, aggiornaOra, selezioneCorrente } = useComposizione(selezione);

  const opzione = <K extends keyof OpzioniReport>(k: K, v: OpzioniReport[K]) =>
    setSelezione((s) => ({ ...s, opzioni: { ...s.opzioni, [k]: v } }));

  const salvaPreset = async (nome: string | null) => {
    setChiediNome(false);
    if (nome === null) return;
    const s = selezioneCorrente.current;
    const r = await tentaComando(() =>
      api.crea("pdf_preset", { name: nome, owner_id: attore?.id ?? null, selection: JSON.stringify(s) }),
    );
    if (r === FALLITO) return;
    dopoScrittura();
    avvisaOk(t("common.saved"));
  };
  const caricaPreset = (riga: Riga) => {
    const s = selezioneDaPreset(riga.selection);
    if (s === null) setErrore(t("report.invalidPreset"));
    else setSelezione(s);
  };

  const vuota = !Array.isArray(selezione.sezioni) || selezione.sezioni.length === 0;
  const opzioni = selezione.opzioni ?? selezioneIniziale(lingua).opzioni;

  return (
    <div data-schermata-interna="report" className="flex h-full min-h-0 flex-col">
      <IntestazionePagina
        titolo={t("nav.reports")}
        azioni={
          <>
            {haRuolo(attore, ruoliAmministratore) && (
              <Button variant="outline" data-azione="intestazione-report" onClick={() => setDialogoIntestazione(true)}>
                <Settings2 />
                {t("report.headerSettings")}
              </Button>
            )}
            <Button variant="outline" data-azione="aggiorna-anteprima" disabled={occupato} onClick={aggiornaOra}>
              <RefreshCw className={classi(occupato && "animate-spin")} />
              {t("report.refresh")}
            </Button>
            <Button variant="outline" data-azione="salva-preset" disabled={vuota} onClick={() => setChiediNome(true)}>
              <Save />
              {t("report.savePreset")}
            </Button>
            <Button
              data-azione="salva-pdf"
              disabled={vuota || salvataggio}
              onClick={() => void salvaPdf(selezioneCorrente.current, t, setSalvataggio)}
            >
              <FileDown />
              {t("report.savePdf")}
            </Button>
          </>
        }
      />
      <div className="flex min-h-0 flex-1 gap-4">
        {/* Sources: standard prints, catalogue sections, presets. */}
        <div className="w-56 shrink-0 space-y-4 overflow-y-auto pr-1">
          <StampeStandard
            stampe={standard}
            onUsa={(stampa, riga) => setSelezione(selezioneDaStampa(stampa, riga, voci))}
          />
          <SezioniCatalogo catalogo={voci} onAggiungi={(id) => setSelezione((s) => aggiungiSezione(s, id))} />
          <ElencoPreset onCarica={caricaPreset} />
        </div>

        {/* The composition and the options. */}
        <div className="w-72 shrink-0 space-y-4 overflow-y-auto pr-1">
          <Composizione selezione={selezione} catalogo={voci} cambia={setSelezione} />
          <PannelloOpzioni opzioni={opzioni} opzione={opzione} />
        </div>

        {/* The preview. */}
        <div className="flex min-w-0 flex-1 flex-col gap-2">
          {errore !== null && (
            <p data-errore-report="" className="text-sm text-destructive">
              {errore}
            </p>
          )}
          <AnteprimaPdf byte={vuota ? null : anteprima} occupato={occupato} />
        </div>
      </div>

      <DialogoIntestazione aperto={dialogoIntestazione} onChiudi={() => setDialogoIntestazione(false)} />
      <DialogoNome
        aperto={chiediNome}
        titolo={t("report.presetName")}
        iniziale={opzioni.titolo ?? ""}
        onRisposta={(nome) => void salvaPreset(nome)}
      />
    </div>
  );
}
