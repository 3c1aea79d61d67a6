import { X } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { api, type DettaglioDocumento, type Riga } from "../api";
import { nomeFile } from "../catalogo/formati";
import { useTraduzione } from "../catalogo/useTraduzione";
import { AnnullaDialogo, Button, CasellaSpunta, classi, Input, TestoErrore } from "../componenti/ui";
import { scegliFile, testoErrore } from "../ponte";
import { AiutoSezione, CampoEntita, useStatoOpzioni } from "../registri/campi";
import { registraModulo } from "../registri/ModuloEntita";
import { tabellaSottotipo, vistaDi } from "../registri/viste";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { useModificheNonSalvate } from "../stato/modifiche";
import { haRuolo } from "../stato/ruoli";
import { useTestiNonLetti } from "../registri/campi/testiNonLetti";
import {
  campiDocumento,
  campiSottotipo,
  datiDaInviare,
  diversi,
  ESTENSIONI_DOCUMENTO,
  filtraOpzioni,
  NUOVO_DOCUMENTO,
  sottotipoPerTipo,
} from "./logica";

// The form of a controlled document: its own three sections, the section of the subtype
// record that follows the chosen type and, for a new document, the file to attach and
// the SIFs and hazards to link. An existing document is saved with its subtype values in
// one command; a new one is created with its file and links.

/** The open-file dialog of the screen: one file of the allowed kinds, titled and filtered by `titolo`. */
export function scegliFileDocumento(titolo: string): Promise<string | null> {
  return scegliFile({
    title: titolo,
    multiple: false,
    directory: false,
    filters: [{ name: titolo, extensions: [...ESTENSIONI_DOCUMENTO] }],
  });
}

export function ModuloDocumento(p: {
  /** The document to edit, or null for a new one. */
  dettaglio: DettaglioDocumento | null;
  /** Shows Cancel (the form in the dialog). */
  onAnnulla?: () => void;
  /** Shows the Cancel of the dialog the form lies in: it leaves the dialog through its guarded exit. */
  annullaDialogo?: boolean;
  /** Called with the new document's row after it was created. */
  onCreato?: (riga: Riga) => void;
}) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const vista = vistaDi("document");
  const scrivibile = haRuolo(attore, vista.ruoli);
  const { dettaglio } = p;
  const nuovo = dettaglio === null;

  const base = useMemo<Riga>(() => (dettaglio ? { ...dettaglio.documento } : { ...NUOVO_DOCUMENTO }), [dettaglio]);
  const baseSottotipo = useMemo<Riga>(() => ({ ...(dettaglio?.sottotipo ?? {}) }), [dettaglio]);
  const [valori, setValori] = useState<Riga>(base);
  const [sottotipo, setSottotipo] = useState<Riga>(baseSottotipo);
  const [percorso, setPercorso] = useState<string | null>(null);
  const [sif, setSif] = useState<number[]>([]);
  const [hazard, setHazard] = useState<number[]>([]);
  const [errore, setErrore] = useState<string | null>(null);
  const [salvando, setSalvando] = useState(false);

  const tabella = tabellaSottotipo(valori.document_type);
  const campiSotto = campiSottotipo(tabella);
  // A typed number or date that cannot be read is an edit not yet saved too.
  const testiNonLetti = useTestiNonLetti();
  const modificato =
    scrivibile &&
    (testiNonLetti.presenti ||
      diversi(valori, base, campiDocumento()) ||
      diversi(sottotipo, baseSottotipo, campiSotto) ||
      tabella !== tabellaSottotipo(base.document_type) ||
      percorso !== null ||
      sif.length > 0 ||
      hazard.length > 0);
  useModificheNonSalvate(modificato);
  const elementoModulo = useRef<HTMLFormElement>(null);
  useEffect(() => (elementoModulo.current ? registraModulo(elementoModulo.current) : undefined), []);

  const cambia = (colonna: string, valore: unknown) => {
    setValori((v) => ({ ...v, [colonna]: valore }));
    // Another type brings the subtype values of its own record: the stored ones when it
    // is the record the document has, else none.
    if (colonna === "document_type") setSottotipo(sottotipoPerTipo(valore, dettaglio));
  };

  async function salva(e: FormEvent) {
    e.preventDefault();
    if (!scrivibile || salvando) return;
    // Nothing is saved while a field holds a text it cannot read: the message names it.
    const nonLetti = testiNonLetti.nonLetti();
    setErrore(nonLetti);
    if (nonLetti !== null) return;
    setSalvando(true);
    const dati = datiDaInviare(valori, sottotipo);
    try {
      if (dettaglio) {
        await api.documentoAggiorna(Number(dettaglio.documento.id), dati);
        dopoScrittura();
        avvisaOk(t("common.saved"));
      } else {
        const riga = await api.documentoCrea({ ...dati, sif, hazard }, percorso);
        dopoScrittura();
        avvisaOk(t("documents.created", { number: String(riga.document_number ?? "") }));
        p.onCreato?.(riga);
      }
    } catch (err) {
      // Fields named by the error read as their labels in the document's table.
      setErrore(testoErrore(err, undefined, "document"));
    } finally {
      setSalvando(false);
    }
  }

  const campo = (tab: string, c: string, v: Riga, imposta: (c: string, x: unknown) => void) => (
    <div key={c} className="min-w-0 has-[textarea]:col-span-full">
      <CampoEntita
        tabella={tab}
        colonna={c}
        valore={v[c] ?? null}
        onChange={(x) => imposta(c, x)}
        widget={vistaDi(tab).widget?.[c]}
        disabled={!scrivibile}
      />
    </div>
  );
  const griglia = "grid grid-cols-[repeat(auto-fill,minmax(11rem,1fr))] gap-3";

  return (
    <form ref={elementoModulo} data-modulo="document" onSubmit={(e) => void salva(e)} className="flex flex-col gap-4">
      <testiNonLetti.Ambito>
        {nuovo && (
          <p data-nota-numero="" className="text-xs text-muted-foreground">
            {t("documents.numberAuto")}
          </p>
        )}
        {vista.sezioni.map((s, i) => (
          <fieldset key={`${i}-${s.titolo ?? ""}`} className="flex min-w-0 flex-col gap-2">
            <AiutoSezione sezione={s} />
            <div className={griglia}>{s.campi.map((c) => campo("document", c, valori, cambia))}</div>
          </fieldset>
        ))}
        {tabella !== undefined && (
          <fieldset data-sezione-sottotipo={tabella} className="flex min-w-0 flex-col gap-2">
            <AiutoSezione sezione={{ titolo: `entity.${tabella}`, campi: campiSotto }} />
            <div data-modulo={tabella} className={griglia}>
              {campiSotto.map((c) => campo(tabella, c, sottotipo, (k, x) => setSottotipo((v) => ({ ...v, [k]: x }))))}
            </div>
          </fieldset>
        )}
        {nuovo && (
          <>
            <SceltaFile percorso={percorso} onPercorso={setPercorso} />
            <div className="grid grid-cols-[repeat(auto-fit,minmax(14rem,1fr))] gap-3">
              <SelettoreRighe tabella="sif" titolo={t("documents.relatedSifs")} scelti={sif} onChange={setSif} />
              <SelettoreRighe
                tabella="hazard"
                titolo={t("documents.relatedHazards")}
                scelti={hazard}
                onChange={setHazard}
              />
            </div>
          </>
        )}
      </testiNonLetti.Ambito>
      <TestoErrore testo={errore} />
      {(scrivibile || p.onAnnulla || p.annullaDialogo) && (
        <div className="flex flex-wrap items-center gap-2">
          {scrivibile && (
            <Button type="submit" data-azione="salva" disabled={salvando}>
              {t(nuovo ? "common.create" : "common.save")}
            </Button>
          )}
          {p.annullaDialogo ? (
            <AnnullaDialogo data-azione="annulla" />
          ) : (
            p.onAnnulla && (
              <Button variant="outline" data-azione="annulla" onClick={p.onAnnulla}>
                {t("common.cancel")}
              </Button>
            )
          )}
        </div>
      )}
    </form>
  );
}

/** The file of a new document: the button that picks it, its name, and the button that drops it. */
function SceltaFile(p: { percorso: string | null; onPercorso: (percorso: string | null) => void }) {
  const t = useTraduzione();
  const { percorso } = p;

  async function scegli() {
    const scelta = await tentaComando(() => scegliFileDocumento(t("documents.chooseFile")));
    if (scelta !== FALLITO && scelta !== null) p.onPercorso(scelta);
  }

  return (
    <fieldset className="flex min-w-0 flex-col gap-2">
      <AiutoSezione sezione={{ titolo: "documents.tab.file", campi: [] }} />
      <div className="flex flex-wrap items-center gap-2">
        <Button type="button" variant="outline" size="sm" data-azione="scegli-file" onClick={() => void scegli()}>
          {t("documents.chooseFile")}
        </Button>
        <span data-file-scelto="" className={classi("min-w-0 truncate text-sm", !percorso && "text-muted-foreground")}>
          {percorso ? nomeFile(percorso) : t("documents.noFile")}
        </span>
        {percorso && (
          <Button
            type="button"
            variant="ghost"
            size="icon"
            data-azione="dimentica-file"
            title={t("common.remove")}
            aria-label={t("common.remove")}
            onClick={() => p.onPercorso(null)}
          >
            <X />
          </Button>
        )}
      </div>
    </fieldset>
  );
}

/**
 * A list of check boxes over the rows of a table, named by the table's row label, with a
 * search box; checking adds the row's id to the selection, unchecking removes it.
 */
export function SelettoreRighe(p: {
  tabella: string;
  titolo: string;
  scelti: readonly number[];
  onChange: (ids: number[]) => void;
  disabled?: boolean;
}) {
  const t = useTraduzione();
  const { opzioni, stato } = useStatoOpzioni(p.tabella);
  const [ricerca, setRicerca] = useState("");
  const mostrate = filtraOpzioni(opzioni, ricerca);
  return (
    <fieldset data-selettore={p.tabella} className="flex min-w-0 flex-col gap-2 rounded-md border p-2">
      <legend className="px-1 text-xs font-medium text-muted-foreground">{p.titolo}</legend>
      <Input
        type="search"
        aria-label={t("common.search")}
        placeholder={t("common.search")}
        value={ricerca}
        onChange={(e) => setRicerca(e.target.value)}
      />
      <div className="flex max-h-48 flex-col gap-1 overflow-auto">
        {mostrate.length === 0 ? (
          <p className="text-sm text-muted-foreground">
            {stato === "inArrivo" ? t("common.loading") : t("common.empty")}
          </p>
        ) : (
          mostrate.map((o) => (
            <span key={o.id} data-opzione={o.id}>
              <CasellaSpunta
                checked={p.scelti.includes(o.id)}
                disabled={p.disabled}
                label={o.testo || String(o.id)}
                onChange={(si) =>
                  p.onChange(si ? [...p.scelti.filter((x) => x !== o.id), o.id] : p.scelti.filter((x) => x !== o.id))
                }
              />
            </span>
          ))
        )}
      </div>
    </fieldset>
  );
}
