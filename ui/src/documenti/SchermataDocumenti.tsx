import { Plus, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { api, type AccessoDocumento, type DettaglioDocumento, type Riga } from "../api";
import { etichettaCampo, etichettaEnum } from "../catalogo/catalogo";
import { formattaData } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Badge, BadgeStato } from "../componenti/Badge";
import { PulsantiDettaglio } from "../componenti/Dettaglio";
import { Schede } from "../componenti/Schede";
import { TabellaSemplice } from "../componenti/TabellaSemplice";
import { testo } from "../componenti/testo";
import { Button, classi, Dialogo, Etichetta, Input, IntestazionePagina, Select, Textarea } from "../componenti/ui";
import { Voce } from "../componenti/Voce";
import { testoDimensione } from "../libreria/costanti";
import { conferma, scegliDestinazione } from "../ponte";
import { useOpzioni } from "../registri/campi";
import { BlocchiFlusso } from "../registri/BlocchiFlusso";
import { useElencoEntita } from "../registri/elencoEntita";
import { RegistroEntita } from "../registri/RegistroEntita";
import { StoriaEntita } from "../registri/storia/StoriaEntita";
import { TabellaEntita } from "../registri/TabellaEntita";
import { vistaDi } from "../registri/viste";
import { useApp } from "../stato/app";
import { oggiIso } from "../stato/oggi";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { useCaricamento } from "../stato/caricamento";
import { dopoConfermaScarto, useModificheNonSalvate } from "../stato/modifiche";
import { useNavigazione } from "../stato/navigazione";
import { haRuolo } from "../stato/ruoli";
import {
  AZIONI_CON_COMMENTI,
  AZIONI_DA_CONFERMARE,
  azioniDocumento,
  FILTRI_VUOTI,
  filtraDocumenti,
  filtriAttivi,
  haFile,
  hashBreve,
  idsDi,
  riepilogoDocumenti,
  STATI_DOCUMENTO,
  stessoInsieme,
  TIPI_DOCUMENTO,
  varianteAzione,
  type FiltriDocumenti,
} from "./logica";
import { ModuloDocumento, scegliFileDocumento, SelettoreRighe } from "./ModuloDocumento";

// The documents screen: the filtered list of the project's controlled documents with its
// summary, the dialog that creates one, and beside the list the detail of the document
// picked in six tabs (data, file, review and approval, links, distribution, access log).

function BadgeStatoDocumento({ stato }: { stato: unknown }) {
  return <BadgeStato enumerazione="document.status" stato={testo(stato)} attributo="data-stato-documento" />;
}

/** Runs a way out of an edited form once the user agrees to drop its changes. */
function dopoScarto(azione: () => void): void {
  void dopoConfermaScarto(azione);
}

export function SchermataDocumenti() {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const scrittore = haRuolo(attore, vistaDi("document").ruoli);
  const { righe, stato } = useElencoEntita("document");
  const apriId = useNavigazione((s) => s.apriId);
  const [aperta, setAperta] = useState<number | null>(null);
  const [filtri, setFiltri] = useState<FiltriDocumenti>(FILTRI_VUOTI);
  const [creando, setCreando] = useState(false);

  useEffect(() => {
    if (apriId === null || !righe.some((r) => r.id === apriId)) return;
    useNavigazione.scrivi({ apriId: null });
    dopoScarto(() => setAperta(apriId));
  }, [apriId, righe]);

  const filtrate = useMemo(() => filtraDocumenti(righe, filtri), [righe, filtri]);
  const conta = riepilogoDocumenti(righe);
  const selezionata = aperta !== null && righe.some((r) => r.id === aperta) ? aperta : null;

  return (
    <div
      data-schermata-documenti={selezionata === null ? "elenco" : "dettaglio"}
      className="flex h-full min-h-0 flex-col"
    >
      <IntestazionePagina
        titolo={t("nav.documents")}
        sottotitolo={
          <span data-riepilogo-documenti="">{t("documents.summary", { ...conta, count: conta.total })}</span>
        }
        azioni={
          scrittore && (
            <Button size="sm" data-azione="nuovo-documento" onClick={() => setCreando(true)}>
              <Plus />
              {t("documents.new")}
            </Button>
          )
        }
      />
      <div
        className={classi(
          "grid min-h-0 flex-1 gap-4",
          selezionata !== null && "grid-cols-[minmax(0,1fr)_minmax(28rem,1fr)]",
        )}
      >
        <div className="flex min-h-0 min-w-0 flex-col gap-2">
          <BarraFiltri filtri={filtri} onFiltri={setFiltri} />
          <div data-registro="document" className="flex min-h-0 flex-1 flex-col">
            <TabellaEntita
              tabella="document"
              righe={filtrate}
              stato={stato}
              colonne={vistaDi("document").colonne}
              ricerca={false}
              selezionata={selezionata}
              onSeleziona={(r) => {
                const id = Number(r.id);
                if (id !== selezionata) dopoScarto(() => setAperta(id));
              }}
            />
          </div>
        </div>
        {selezionata !== null && (
          <PannelloDocumento key={selezionata} id={selezionata} onChiudi={() => setAperta(null)} />
        )}
      </div>
      <Dialogo
        aperto={creando}
        onChiudi={() => dopoScarto(() => setCreando(false))}
        titolo={t("documents.new")}
        larghezza="56rem"
      >
        {creando && (
          <ModuloDocumento
            dettaglio={null}
            annullaDialogo
            onCreato={(r) => {
              setCreando(false);
              setAperta(Number(r.id));
            }}
          />
        )}
      </Dialogo>
    </div>
  );
}

/** The search box and the type, status and category filters, with the button that clears them. */
function BarraFiltri(p: { filtri: FiltriDocumenti; onFiltri: (f: FiltriDocumenti) => void }) {
  const t = useTraduzione();
  const categorie = useOpzioni("document_category");
  const { filtri } = p;
  const filtro = (k: keyof FiltriDocumenti) => (v: string) => p.onFiltri({ ...filtri, [k]: v });
  return (
    <div className="flex flex-col gap-2">
      <Input
        data-filtro="ricerca"
        type="search"
        aria-label={t("common.search")}
        value={filtri.ricerca}
        placeholder={t("documents.searchPlaceholder")}
        onChange={(e) => filtro("ricerca")(e.target.value)}
      />
      <div className="flex flex-wrap items-center gap-2">
        <span className="min-w-[9rem] flex-1">
          <Select
            data-filtro="tipo"
            aria-label={etichettaCampo("document_type", "document")}
            value={filtri.tipo}
            onChange={(e) => filtro("tipo")(e.target.value)}
          >
            <option value="">{t("documents.allTypes")}</option>
            {TIPI_DOCUMENTO.map((v) => (
              <option key={v} value={v}>
                {etichettaEnum("document.document_type", v)}
              </option>
            ))}
          </Select>
        </span>
        <span className="min-w-[9rem] flex-1">
          <Select
            data-filtro="stato"
            aria-label={etichettaCampo("status", "document")}
            value={filtri.stato}
            onChange={(e) => filtro("stato")(e.target.value)}
          >
            <option value="">{t("documents.allStatuses")}</option>
            {STATI_DOCUMENTO.map((v) => (
              <option key={v} value={v}>
                {etichettaEnum("document.status", v)}
              </option>
            ))}
          </Select>
        </span>
        <span className="min-w-[9rem] flex-1">
          <Select
            data-filtro="categoria"
            aria-label={etichettaCampo("category_id", "document")}
            value={filtri.categoria}
            onChange={(e) => filtro("categoria")(e.target.value)}
          >
            <option value="">{t("documents.allCategories")}</option>
            {categorie.map((c) => (
              <option key={c.id} value={String(c.id)}>
                {c.testo}
              </option>
            ))}
          </Select>
        </span>
        {filtriAttivi(filtri) && (
          <Button size="sm" variant="ghost" data-azione="azzera-filtri" onClick={() => p.onFiltri(FILTRI_VUOTI)}>
            <X />
            {t("documents.clearFilters")}
          </Button>
        )}
      </div>
    </div>
  );
}

/** A detail as the back end answers, with its lists read defensively. */
function leggiDettaglio(r: DettaglioDocumento): DettaglioDocumento {
  const oggetto = (v: unknown) => (typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Riga) : null);
  return {
    documento: oggetto(r.documento) ?? {},
    tabellaSottotipo: typeof r.tabellaSottotipo === "string" ? r.tabellaSottotipo : null,
    sottotipo: oggetto(r.sottotipo),
    sif: idsDi(r.sif),
    hazard: idsDi(r.hazard),
  };
}

function PannelloDocumento({ id, onChiudi }: { id: number; onChiudi: () => void }) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const scrittore = haRuolo(attore, vistaDi("document").ruoli);
  // Only the first load after the panel opens records the view; the reloads after a write do not.
  const primaLettura = useRef(true);
  const { dato: dettaglio } = useCaricamento(String(id), async () => {
    const registraVista = primaLettura.current;
    primaLettura.current = false;
    return leggiDettaglio(await api.documentoDettaglio(id, registraVista));
  });
  const [storia, setStoria] = useState(false);

  if (!dettaglio) {
    return (
      <div
        data-dettaglio-documento={String(id)}
        className="min-w-0 rounded-lg border bg-card p-4 text-sm text-muted-foreground"
      >
        {t("common.loading")}
      </div>
    );
  }
  const doc = dettaglio.documento;
  const stato = testo(doc.status);

  async function elimina() {
    if (!(await conferma(t("common.confirmDelete")))) return;
    if ((await tentaComando(() => api.elimina("document", id))) === FALLITO) return;
    onChiudi();
    dopoScrittura();
    avvisaOk(t("common.saved"));
  }

  return (
    <div data-dettaglio-documento={String(id)} className="min-h-0 min-w-0 overflow-auto rounded-lg border bg-card p-4">
      <div className="mb-3 flex items-start justify-between gap-2">
        <div className="flex min-w-0 flex-col gap-1">
          <span className="break-words text-base font-semibold">{vistaDi("document").etichetta(doc)}</span>
          <span className="flex flex-wrap items-center gap-2 text-sm text-muted-foreground">
            <BadgeStatoDocumento stato={stato} />
            <span data-tipo-documento="">{etichettaEnum("document.document_type", doc.document_type)}</span>
            {testo(doc.source_library_document_uid).trim() !== "" && (
              <Badge tono="neutro">{t("documents.fromLibrary")}</Badge>
            )}
          </span>
        </div>
        <div className="flex shrink-0 gap-1">
          <PulsantiDettaglio
            onStoria={() => setStoria(true)}
            onElimina={scrittore ? () => void elimina() : undefined}
            onChiudi={() => dopoScarto(onChiudi)}
          />
        </div>
      </div>
      <Schede
        primaDiCambiare={dopoScarto}
        schede={[
          {
            id: "details",
            titolo: t("documents.tab.details"),
            // Built afresh from each detail read, so after every write.
            contenuto: () => <ModuloDocumento key={JSON.stringify(dettaglio)} dettaglio={dettaglio} />,
          },
          { id: "file", titolo: t("documents.tab.file"), contenuto: () => <SchedaFile documento={doc} /> },
          { id: "workflow", titolo: t("documents.tab.workflow"), contenuto: () => <SchedaFlusso documento={doc} /> },
          {
            id: "links",
            titolo: t("documents.tab.links"),
            contenuto: () => (
              <SchedaCollegamenti key={JSON.stringify([dettaglio.sif, dettaglio.hazard])} dettaglio={dettaglio} />
            ),
          },
          {
            id: "distribution",
            titolo: t("entity.document_distribution"),
            contenuto: () => (
              <RegistroEntita
                tabella="document_distribution"
                compatto
                vincoli={{ document_id: id }}
                predefiniti={{ distribution_date: oggiIso(), distribution_method: "email" }}
              />
            ),
          },
          { id: "access", titolo: t("documents.tab.access"), contenuto: () => <SchedaAccessi id={id} /> },
        ]}
      />
      <Dialogo aperto={storia} onChiudi={() => setStoria(false)} titolo={t("common.history")} larghezza="56rem">
        <StoriaEntita tabella="document" id={id} />
        {dettaglio.tabellaSottotipo && dettaglio.sottotipo && (
          <>
            <h3 className="mb-2 mt-4 text-sm font-semibold">{t(`entity.${dettaglio.tabellaSottotipo}`)}</h3>
            <StoriaEntita tabella={dettaglio.tabellaSottotipo} id={id} />
          </>
        )}
      </Dialogo>
    </div>
  );
}

function SchedaFile({ documento }: { documento: Riga }) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const scrittore = haRuolo(attore, vistaDi("document").ruoli);
  const id = Number(documento.id);
  const conFile = haFile(documento);
  const nome = testo(documento.file_name);

  async function esporta() {
    const destinazione = await tentaComando(() =>
      scegliDestinazione({ title: t("documents.exportFile"), defaultPath: nome || "document" }),
    );
    if (destinazione === FALLITO || destinazione === null) return;
    if ((await tentaComando(() => api.documentoEsportaFile(id, destinazione))) === FALLITO) return;
    avvisaOk(t("documents.fileExported"));
  }
  async function carica() {
    const scelta = await tentaComando(() => scegliFileDocumento(t("documents.chooseFile")));
    if (scelta === FALLITO || scelta === null) return;
    if ((await tentaComando(() => api.documentoCaricaFile(id, scelta))) === FALLITO) return;
    dopoScrittura();
    avvisaOk(t("documents.fileUploaded"));
  }

  return (
    <div data-scheda-file="" className="flex flex-col gap-3">
      {conFile ? (
        <dl className="grid grid-cols-[repeat(auto-fill,minmax(12rem,1fr))] gap-3">
          <Voce etichetta={etichettaCampo("file_name", "document")} nome="file_name">
            {nome}
          </Voce>
          <Voce etichetta={etichettaCampo("file_size", "document")} nome="file_size">
            {testoDimensione(documento.file_size)}
          </Voce>
          <Voce etichetta="SHA-256" nome="file_sha256" title={testo(documento.file_sha256)} className="font-mono">
            {hashBreve(documento.file_sha256)}
          </Voce>
        </dl>
      ) : (
        <p data-nessun-file="" className="text-sm text-muted-foreground">
          {t("documents.noFile")}
        </p>
      )}
      <div className="flex flex-wrap gap-2">
        {conFile && (
          <>
            <Button
              size="sm"
              variant="outline"
              data-azione="apri-file"
              onClick={() => void tentaComando(() => api.documentoApriFile(id))}
            >
              {t("documents.openFile")}
            </Button>
            <Button size="sm" variant="outline" data-azione="esporta-file" onClick={() => void esporta()}>
              {t("documents.exportFile")}
            </Button>
          </>
        )}
        {scrittore && (
          <Button
            size="sm"
            variant={conFile ? "outline" : "default"}
            data-azione="carica-file"
            onClick={() => void carica()}
          >
            {t(conFile ? "documents.replaceFile" : "common.upload")}
          </Button>
        )}
      </div>
      {conFile && scrittore && testo(documento.status) !== "draft" && (
        <p
          data-nota-sostituzione=""
          className="rounded-md border border-semaforo-giallo/60 bg-semaforo-giallo/15 px-3 py-2 text-sm"
        >
          {t("documents.replaceKeepsStatus")}
        </p>
      )}
    </div>
  );
}

const PASSI_FLUSSO = [
  { titolo: "documents.reviewBlock", utente: "reviewed_by", data: "review_date", commenti: "review_comments" },
  { titolo: "documents.approvalBlock", utente: "approved_by", data: "approval_date", commenti: "approval_comments" },
] as const;

function SchedaFlusso({ documento }: { documento: Riga }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const attore = useApp((s) => s.attore);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const scrittore = haRuolo(attore, vistaDi("document").ruoli);
  const id = Number(documento.id);
  const azioni = azioniDocumento(documento.status);
  const [commenti, setCommenti] = useState("");
  const [invio, setInvio] = useState(false);
  useModificheNonSalvate(scrittore && commenti.trim() !== "");

  async function esegui(azione: string) {
    if (AZIONI_DA_CONFERMARE.has(azione) && !(await conferma(t(`documents.confirm.${azione}`)))) return;
    setInvio(true);
    const esito = await tentaComando(() =>
      api.documentoTransizione(id, azione, AZIONI_CON_COMMENTI.has(azione) ? commenti : null),
    );
    setInvio(false);
    if (esito === FALLITO) return;
    setCommenti("");
    dopoScrittura();
    avvisaOk(t("common.saved"));
  }

  const data = (c: string) => formattaData(documento[c], lingua);
  return (
    <div data-scheda-flusso="" className="flex flex-col gap-4">
      <dl className="grid grid-cols-[repeat(auto-fill,minmax(10rem,1fr))] gap-3">
        <Voce etichetta={etichettaCampo("status", "document")} nome="status">
          <BadgeStatoDocumento stato={documento.status} />
        </Voce>
        <Voce etichetta={etichettaCampo("revision_date", "document")} nome="revision_date">
          {data("revision_date")}
        </Voce>
        <Voce etichetta={etichettaCampo("effective_date", "document")} nome="effective_date">
          {data("effective_date")}
        </Voce>
      </dl>
      <BlocchiFlusso tabella="document" passi={PASSI_FLUSSO} riga={documento} />
      {scrittore && azioni.length > 0 && (
        <div className="flex flex-col gap-2">
          {azioni.some((a) => AZIONI_CON_COMMENTI.has(a)) && (
            <div className="flex flex-col">
              <Etichetta htmlFor="documento-commenti-flusso">{t("documents.workflowComments")}</Etichetta>
              <Textarea
                id="documento-commenti-flusso"
                data-commenti-flusso=""
                rows={3}
                value={commenti}
                onChange={(e) => setCommenti(e.target.value)}
              />
            </div>
          )}
          <div className="flex flex-wrap gap-2">
            {azioni.map((a) => (
              <Button
                key={a}
                size="sm"
                variant={varianteAzione(a)}
                data-azione-documento={a}
                disabled={invio}
                onClick={() => void esegui(a)}
              >
                {t(`documents.action.${a}`)}
              </Button>
            ))}
          </div>
        </div>
      )}
    </div>
  );
}

function SchedaCollegamenti({ dettaglio }: { dettaglio: DettaglioDocumento }) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const scrittore = haRuolo(attore, vistaDi("document").ruoli);
  const [sif, setSif] = useState<number[]>(dettaglio.sif);
  const [hazard, setHazard] = useState<number[]>(dettaglio.hazard);
  const [invio, setInvio] = useState(false);
  const modificato = scrittore && (!stessoInsieme(sif, dettaglio.sif) || !stessoInsieme(hazard, dettaglio.hazard));
  useModificheNonSalvate(modificato);

  async function salva() {
    setInvio(true);
    const esito = await tentaComando(() => api.documentoAggiorna(Number(dettaglio.documento.id), { sif, hazard }));
    setInvio(false);
    if (esito === FALLITO) return;
    dopoScrittura();
    avvisaOk(t("common.saved"));
  }

  return (
    <div data-scheda-collegamenti="" className="flex flex-col gap-3">
      <div className="grid grid-cols-[repeat(auto-fit,minmax(14rem,1fr))] gap-3">
        <SelettoreRighe
          tabella="sif"
          titolo={t("documents.relatedSifs")}
          scelti={sif}
          onChange={setSif}
          disabled={!scrittore}
        />
        <SelettoreRighe
          tabella="hazard"
          titolo={t("documents.relatedHazards")}
          scelti={hazard}
          onChange={setHazard}
          disabled={!scrittore}
        />
      </div>
      {scrittore && (
        <div className="flex gap-2">
          <Button data-azione="salva-collegamenti" disabled={!modificato || invio} onClick={() => void salva()}>
            {t("common.save")}
          </Button>
          <Button
            variant="outline"
            data-azione="annulla-collegamenti"
            disabled={!modificato}
            onClick={() => {
              setSif(dettaglio.sif);
              setHazard(dettaglio.hazard);
            }}
          >
            {t("common.cancel")}
          </Button>
        </div>
      )}
    </div>
  );
}

function SchedaAccessi({ id }: { id: number }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const { dato: accessi, caricando } = useCaricamento(String(id), () => api.documentoAccessi(id));

  if (accessi === null)
    return caricando ? <p className="text-sm text-muted-foreground">{t("common.loading")}</p> : null;
  if (accessi.length === 0) return <p className="text-sm text-muted-foreground">{t("common.empty")}</p>;
  return (
    <div data-scheda-accessi="" className="flex flex-col gap-2">
      <p className="text-xs text-muted-foreground">{t("documents.accessLocal")}</p>
      <TabellaSemplice<AccessoDocumento>
        righe={accessi}
        chiaveRiga={(_, i) => String(i)}
        attributiRiga={(a) => ({ "data-accesso": testo(a.tipo) })}
        colonne={[
          { chiave: "date", titolo: t("versions.date"), cella: (a) => formattaData(a.data, lingua) },
          { chiave: "user", titolo: t("documents.accessUser"), cella: (a) => testo(a.utente) },
          { chiave: "type", titolo: t("documents.accessType"), cella: (a) => t(`documents.access.${testo(a.tipo)}`) },
        ]}
      />
    </div>
  );
}
