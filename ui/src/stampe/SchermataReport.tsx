import { ArrowDown, ArrowUp, FileDown, Plus, RefreshCw, Save, Settings2, Trash2, X } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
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
import { SelezioneRiferimento } from "../registri/campi";
import { useElencoEntita } from "../registri/elencoEntita";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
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

/**
 * Composes the selection as a PDF file in the window: the report re-composes by itself
 * shortly after every change and after every write of the page, and is saved only when
 * the user asks.
 */
export function SchermataReport() {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const attore = useApp((s) => s.attore);
  const revisione = useApp((s) => s.revisione);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const [catalogo, setCatalogo] = useState<VoceCatalogo[]>([]);
  const [stampe, setStampe] = useState<StampaStandard[]>([]);
  const [selezione, setSelezione] = useState<Selezione>(() => selezioneIniziale(lingua));
  const [parametriStampe, setParametriStampe] = useState<Record<string, number | null>>({});
  const [anteprima, setAnteprima] = useState<Uint8Array | null>(null);
  const [occupato, setOccupato] = useState(false);
  const [errore, setErrore] = useState<string | null>(null);
  const [dialogoIntestazione, setDialogoIntestazione] = useState(false);
  const [chiediNome, setChiediNome] = useState(false);
  const [salvataggio, setSalvataggio] = useState(false);
  const { righe: preset } = useElencoEntita("pdf_preset");

  // The catalogue and the standard prints in the interface language; a failure keeps the lists.
  useEffect(() => {
    let valido = true;
    void tentaComando(() => api.reportSezioni(lingua)).then((r) => {
      if (valido && r !== FALLITO) setCatalogo(catalogoDa(r));
    });
    void tentaComando(() => api.reportStampeStandard(lingua)).then((r) => {
      if (valido && r !== FALLITO) setStampe(stampeDa(r));
    });
    return () => {
      valido = false;
    };
  }, [lingua]);

  // Composition: only the answer to the latest request is shown; busy lasts until it comes.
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

  const opzione = <K extends keyof OpzioniReport>(k: K, v: OpzioniReport[K]) =>
    setSelezione((s) => ({ ...s, opzioni: { ...s.opzioni, [k]: v } }));
  const titoloSezione = (id: string) => catalogo.find((v) => v.id === id)?.titolo ?? id;

  const applicaStampa = (stampa: StampaStandard) =>
    setSelezione(selezioneDaStampa(stampa, parametriStampe[stampa.id], catalogo));

  const salvaPdf = async () => {
    const s = selezioneCorrente.current;
    const percorso = await tentaComando(() =>
      scegliDestinazione({
        title: t("report.savePdf"),
        defaultPath: nomeFilePdf(s.opzioni.titolo.trim()),
        filters: FILTRO_PDF,
      }),
    );
    if (percorso === FALLITO || percorso === null) return;
    setSalvataggio(true);
    try {
      if ((await tentaComando(() => api.reportSalva(s, percorso))) !== FALLITO) {
        avvisaOk(t("report.saved"));
      }
    } finally {
      setSalvataggio(false);
    }
  };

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
  const eliminaPreset = async (riga: Riga) => {
    if (!(await conferma(t("common.confirmDelete")))) return;
    if ((await tentaComando(() => api.elimina("pdf_preset", Number(riga.id)))) === FALLITO) return;
    dopoScrittura();
  };

  const sezioniScelte = Array.isArray(selezione.sezioni) ? selezione.sezioni : [];
  const vuota = sezioniScelte.length === 0;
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
            <Button data-azione="salva-pdf" disabled={vuota || salvataggio} onClick={() => void salvaPdf()}>
              <FileDown />
              {t("report.savePdf")}
            </Button>
          </>
        }
      />
      <div className="flex min-h-0 flex-1 gap-4">
        {/* Sources: standard prints, catalogue sections, presets. */}
        <div className="w-56 shrink-0 space-y-4 overflow-y-auto pr-1">
          <Riquadro titolo={t("report.standard")}>
            <div className="space-y-2">
              {stampe.map((stampa) => (
                <div key={stampa.id} data-stampa={stampa.id} className="space-y-2 rounded-md border p-2">
                  <div className="flex items-start justify-between gap-2">
                    <span className="text-sm font-medium leading-tight">{stampa.titolo}</span>
                    <Button
                      size="sm"
                      variant="secondary"
                      data-azione="usa-stampa"
                      onClick={() => applicaStampa(stampa)}
                    >
                      {t("report.use")}
                    </Button>
                  </div>
                  {stampa.parametro && (
                    <SelettoreRiga
                      id={`stampa-${stampa.id}`}
                      parametro={stampa.parametro}
                      valore={parametriStampe[stampa.id] ?? null}
                      onChange={(v) => setParametriStampe((m) => ({ ...m, [stampa.id]: v }))}
                    />
                  )}
                </div>
              ))}
            </div>
          </Riquadro>
          <Riquadro titolo={t("report.sections")}>
            <div className="space-y-3">
              {gruppiSezioni(catalogo).map((g) => (
                <div key={g.gruppo}>
                  <h3 className="mb-1 text-xs font-semibold uppercase tracking-wide text-muted-foreground">
                    {g.gruppo}
                  </h3>
                  <div className="space-y-0.5">
                    {g.voci.map((v) => (
                      <button
                        key={v.id}
                        type="button"
                        data-sezione-catalogo={v.id}
                        onClick={() => setSelezione((s) => aggiungiSezione(s, v.id))}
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
          {preset.length > 0 && (
            <Riquadro titolo={t("report.presets")}>
              <div className="space-y-1">
                {preset.map((r) => (
                  <div key={String(r.id)} data-preset={String(r.id)} className="flex items-center gap-1">
                    <Button
                      variant="ghost"
                      size="sm"
                      data-azione="carica-preset"
                      className="min-w-0 flex-1 justify-start"
                      onClick={() => caricaPreset(r)}
                    >
                      <span className="truncate">{String(r.name ?? "")}</span>
                    </Button>
                    <Button
                      variant="ghost"
                      size="icon"
                      data-azione="elimina-preset"
                      title={t("common.delete")}
                      aria-label={t("common.delete")}
                      onClick={() => void eliminaPreset(r)}
                    >
                      <Trash2 />
                    </Button>
                  </div>
                ))}
              </div>
            </Riquadro>
          )}
        </div>

        {/* The composition and the options. */}
        <div className="w-72 shrink-0 space-y-4 overflow-y-auto pr-1">
          <Riquadro titolo={t("report.composition")}>
            {vuota ? (
              <p data-composizione-vuota="" className="text-sm text-muted-foreground">
                {t("report.emptyComposition")}
              </p>
            ) : (
              <div className="space-y-2">
                {sezioniScelte.map((sez, i) => {
                  const voce = catalogo.find((v) => v.id === sez.id);
                  const params = sez.params ?? {};
                  return (
                    <div key={i} data-sezione-scelta={sez.id} className="space-y-2 rounded-md border p-2">
                      <div className="flex items-start gap-1">
                        <span className="min-w-0 flex-1 text-sm font-medium leading-tight">
                          {titoloSezione(sez.id)}
                        </span>
                        <Button
                          variant="ghost"
                          size="icon"
                          aria-label="↑"
                          data-azione="su"
                          disabled={i === 0}
                          onClick={() => setSelezione((s) => spostaSezione(s, i, -1))}
                        >
                          <ArrowUp />
                        </Button>
                        <Button
                          variant="ghost"
                          size="icon"
                          aria-label="↓"
                          data-azione="giu"
                          disabled={i === sezioniScelte.length - 1}
                          onClick={() => setSelezione((s) => spostaSezione(s, i, 1))}
                        >
                          <ArrowDown />
                        </Button>
                        <Button
                          variant="ghost"
                          size="icon"
                          title={t("common.remove")}
                          aria-label={t("common.remove")}
                          data-azione="rimuovi"
                          onClick={() => setSelezione((s) => rimuoviSezione(s, i))}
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
                          onChange={(v) => setSelezione((s) => impostaParametro(s, i, par.nome, v))}
                        />
                      ))}
                    </div>
                  );
                })}
              </div>
            )}
          </Riquadro>
          <Riquadro titolo={t("report.options")}>
            <div className="space-y-3">
              <div>
                <Etichetta htmlFor="report-titolo">{t("report.title")}</Etichetta>
                <Input
                  id="report-titolo"
                  name="titolo"
                  value={opzioni.titolo ?? ""}
                  onChange={(e) => opzione("titolo", e.target.value)}
                />
              </div>
              <div>
                <Etichetta htmlFor="report-sottotitolo">{t("report.subtitle")}</Etichetta>
                <Input
                  id="report-sottotitolo"
                  name="sottotitolo"
                  value={opzioni.sottotitolo ?? ""}
                  onChange={(e) => opzione("sottotitolo", e.target.value)}
                />
              </div>
              <div>
                <Etichetta htmlFor="report-filigrana">{t("report.watermark")}</Etichetta>
                <Input
                  id="report-filigrana"
                  name="filigrana"
                  placeholder={t("report.watermarkHint")}
                  value={opzioni.filigrana ?? ""}
                  onChange={(e) => opzione("filigrana", e.target.value === "" ? null : e.target.value)}
                />
              </div>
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
