import { Bold, FileDown, Clock, Heading2, Italic, List, Printer, RotateCcw, Save, Table } from "lucide-react";
import {
  forwardRef,
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { api, type Riga } from "../api";
import { traduci } from "../catalogo/catalogo";
import { formattaData } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { BadgeStato } from "../componenti/Badge";
import {
  AnnullaDialogo,
  Button,
  Dialogo,
  Etichetta,
  Input,
  IntestazionePagina,
  Select,
  Textarea,
  TestoErrore,
} from "../componenti/ui";
import { scegliDestinazione, testoErrore } from "../ponte";
import { registraModulo } from "../registri/ModuloEntita";
import { StoriaEntita } from "../registri/storia/StoriaEntita";
import { DialogoTransizione } from "../componenti/Dettaglio";
import { AnteprimaPdf } from "../stampe/AnteprimaPdf";
import { FILTRO_PDF } from "../stampe/SchermataReport";
import { stampeDa, type Selezione } from "../stampe/selezione";
import { linguaDaPreferenza, useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { useCaricamento } from "../stato/caricamento";
import { haRuolo, ruoliAmministratore } from "../stato/ruoli";
import {
  avvolgi,
  azioniDocumento,
  documentoDa,
  inserisciBlocco,
  inserisciInLinea,
  nomePdfDocumento,
  prefissoRighe,
  revisioneSuccessiva,
  ruoliDocumento,
  scritturaSegnaposto,
  segnapostiDa,
  selezioneStampa,
  STAMPA_STANDARD_PER_TIPO,
  tabellaVuota,
  type DocumentoSicurezza,
  type Modifica,
} from "./logica";
import { AnteprimaMarkdown } from "./AnteprimaMarkdown";
import { useAnteprima, useDocumento } from "./useDocumento";

// The editor of one safety document (the FSMP or the overall SRS): its header data and
// workflow, the Markdown text with its toolbar beside a preview with the placeholders
// expanded from the project's data, and the dialogs of the workflow actions, the template
// restore, the change history and the print.

type DialogoAperto =
  { tipo: "storia" } | { tipo: "azione"; azione: string } | { tipo: "ripristino" } | { tipo: "stampa" };

export function SchermataDocumentoSicurezza({ tipo }: { tipo: string }) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const editore = haRuolo(attore, ruoliDocumento(tipo));
  const doc = useDocumento(tipo, editore);
  const { record, testo, setTesto, titolo, setTitolo, numero, setNumero, mantenute, modificato } = doc;
  const [dialogo, setDialogo] = useState<DialogoAperto | null>(null);
  const { anteprima, erroreAnteprima, aggiornamento } = useAnteprima(tipo, record, testo);

  // Ctrl+S saves through the window's one keyboard listener of forms.
  const refModulo = useRef<HTMLFormElement>(null);
  const caricato = record !== null;
  useEffect(() => (caricato && refModulo.current ? registraModulo(refModulo.current) : undefined), [caricato]);

  // The text area holds the edited text itself: it is written only when the text changes
  // by other means than typing (a record taken over, a tool).
  const refTesto = useRef<HTMLTextAreaElement>(null);
  const dalDom = useRef<string | null>(null);
  const onTesto = useCallback(
    (v: string) => {
      dalDom.current = v;
      setTesto(v);
    },
    [setTesto],
  );
  useLayoutEffect(() => {
    const ta = refTesto.current;
    if (!ta || testo === dalDom.current) return;
    if (ta.value !== testo) ta.value = testo;
    dalDom.current = testo;
  }, [testo, caricato]);

  // The text tools work on the text area's selection.
  const applica = (fai: (t: string, inizio: number, fine: number) => Modifica) => {
    const ta = refTesto.current;
    const attuale = doc.testoAttuale();
    const inizio = ta ? ta.selectionStart : attuale.length;
    const fine = ta ? ta.selectionEnd : attuale.length;
    const m = fai(attuale, inizio, fine);
    setTesto(m.testo);
    requestAnimationFrame(() => {
      const area = refTesto.current;
      if (!area) return;
      area.focus();
      area.setSelectionRange(m.inizio, m.fine);
    });
  };

  if (record === null) return <p className="text-sm text-muted-foreground">{t("common.loading")}</p>;

  const dopo = (d: Riga) => {
    doc.prendi(documentoDa(d));
    dopoScrittura();
  };

  return (
    <form
      ref={refModulo}
      data-documento-sicurezza={tipo}
      data-modificato={modificato ? "" : undefined}
      className="flex h-full min-h-0 flex-col"
      onSubmit={(e) => {
        e.preventDefault();
        void doc.salva();
      }}
    >
      <TestataDocumento
        record={record}
        editore={editore}
        modificato={modificato}
        salvataggio={doc.salvataggio}
        onDialogo={setDialogo}
      />
      <div className="mb-2 grid grid-cols-[minmax(0,1fr)_16rem] gap-3">
        <div>
          <Etichetta obbligatorio htmlFor="docmd-titolo">
            {t("field.safety_document.title")}
          </Etichetta>
          <Input
            id="docmd-titolo"
            data-campo-documento="title"
            value={titolo}
            readOnly={!editore}
            onChange={(e) => setTitolo(e.target.value)}
          />
        </div>
        <div>
          <Etichetta htmlFor="docmd-numero">{t("field.safety_document.document_number")}</Etichetta>
          <Input
            id="docmd-numero"
            data-campo-documento="document_number"
            value={numero}
            readOnly={!editore}
            onChange={(e) => setNumero(e.target.value)}
          />
        </div>
      </div>
      <Firme record={record} />
      <AvvisiDocumento record={record} editore={editore} mantenute={modificato && mantenute} />
      <div className="grid min-h-[24rem] flex-1 grid-cols-2 gap-4">
        <div className="flex min-h-0 min-w-0 flex-col gap-1.5">
          <div className="flex min-h-8 flex-wrap items-center gap-1">
            <span className="mr-2 text-sm font-semibold">{t("docmd.editor")}</span>
            {editore && <StrumentiTesto applica={applica} />}
          </div>
          <AreaTesto ref={refTesto} etichetta={t("docmd.editor")} solaLettura={!editore} onTesto={onTesto} />
          <p className="text-xs text-muted-foreground">{t("docmd.placeholderHint")}</p>
        </div>
        <div className="flex min-h-0 min-w-0 flex-col gap-1.5">
          <div className="flex min-h-8 items-center gap-2">
            <span className="text-sm font-semibold">{t("docmd.preview")}</span>
            {aggiornamento && (
              <span data-anteprima-in-corso="" className="text-xs text-muted-foreground">
                {t("docmd.previewUpdating")}
              </span>
            )}
          </div>
          <div data-anteprima-documento="" className="min-h-0 flex-1 overflow-auto rounded-md border bg-card p-4">
            {erroreAnteprima !== null && (
              <p data-errore-anteprima-documento="" className="mb-2 text-sm text-destructive">
                {erroreAnteprima}
              </p>
            )}
            <h1 className="mb-4 text-2xl font-bold">{titolo}</h1>
            <AnteprimaMarkdown testo={anteprima} />
          </div>
        </div>
      </div>

      {dialogo !== null && (
        <DialoghiDocumento
          tipo={tipo}
          dialogo={dialogo}
          record={record}
          modificato={modificato}
          onChiudi={() => setDialogo(null)}
          dopo={dopo}
        />
      )}
    </form>
  );
}

/** The open dialog of the editor: history, workflow action, template restore or print. */
function DialoghiDocumento(p: {
  tipo: string;
  dialogo: DialogoAperto;
  record: DocumentoSicurezza;
  modificato: boolean;
  onChiudi: () => void;
  dopo: (d: Riga) => void;
}) {
  const t = useTraduzione();
  const { tipo, dialogo, record, modificato, dopo } = p;
  return (
    <>
      {dialogo?.tipo === "storia" && (
        <Dialogo aperto onChiudi={p.onChiudi} titolo={t("common.history")} larghezza="56rem">
          <StoriaEntita tabella="safety_document" id={record.id} />
        </Dialogo>
      )}
      {dialogo?.tipo === "azione" && (
        <DialogoTransizione
          titolo={t(`docmd.action.${dialogo.azione}`)}
          suggerimento={t(`docmd.actionHint.${dialogo.azione}`)}
          etichettaCommento={dialogo.azione === "submit_review" ? null : t(`docmd.actionComment.${dialogo.azione}`)}
          tabella="safety_document"
          bloccato={modificato}
          avviso={
            modificato && (
              <p
                data-salva-prima=""
                className="rounded-md border border-semaforo-giallo bg-semaforo-giallo/15 px-3 py-2 text-sm"
              >
                {t("docmd.saveFirst")}
              </p>
            )
          }
          esegui={async (commenti) => {
            const d = await api.docmdTransizione(tipo, dialogo.azione, commenti);
            p.onChiudi();
            dopo(d);
            avvisaOk(t("common.saved"));
          }}
          onChiudi={p.onChiudi}
        />
      )}
      {dialogo?.tipo === "ripristino" && (
        <DialogoRipristino
          tipo={tipo}
          linguaDocumento={record.language}
          onChiudi={p.onChiudi}
          onFatto={(d) => {
            p.onChiudi();
            dopo(d);
            avvisaOk(t("docmd.restored"));
          }}
        />
      )}
      {dialogo?.tipo === "stampa" && <DialogoStampa record={record} modificato={modificato} onChiudi={p.onChiudi} />}
    </>
  );
}

/** What the editor says above the text: read only, approved (a save starts a revision), edits kept. */
function AvvisiDocumento({
  record,
  editore,
  mantenute,
}: {
  record: DocumentoSicurezza;
  editore: boolean;
  mantenute: boolean;
}) {
  const t = useTraduzione();
  return (
    <>
      {!editore && (
        <p data-sola-lettura="" className="mb-2 text-sm text-muted-foreground">
          {t("docmd.readOnly")}
        </p>
      )}
      {editore && record.status === "approved" && (
        <p
          data-avviso-approvato=""
          className="mb-2 rounded-md border border-semaforo-verde bg-semaforo-verde/10 px-3 py-1.5 text-sm"
        >
          {t("docmd.approvedNotice", { revision: revisioneSuccessiva(record.revision) })}
        </p>
      )}
      {mantenute && (
        <p
          data-modifiche-mantenute=""
          className="mb-2 rounded-md border border-semaforo-giallo bg-semaforo-giallo/15 px-3 py-1.5 text-sm"
        >
          {t("docmd.editsKept")}
        </p>
      )}
    </>
  );
}

/** The page header: title, status, number, revision, last change, and the actions. */
function TestataDocumento(p: {
  record: DocumentoSicurezza;
  editore: boolean;
  modificato: boolean;
  salvataggio: boolean;
  onDialogo: (d: DialogoAperto) => void;
}) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const attore = useApp((s) => s.attore);
  const amministratore = haRuolo(attore, ruoliAmministratore);
  const { record, editore, modificato, salvataggio } = p;
  const setDialogo = p.onDialogo;
  const azioni = editore ? azioniDocumento(record.status) : [];
  return (
    <IntestazionePagina
      titolo={<span data-titolo-documento="">{record.title}</span>}
      sottotitolo={
        <span className="flex flex-wrap items-center gap-x-2 gap-y-1">
          <BadgeStato enumerazione="safety_document.status" stato={record.status} attributo="data-stato-documento" />
          <span data-numero-documento="">{record.documentNumber}</span>
          <span>
            {t("field.safety_document.revision")} <span data-revisione-documento="">{record.revision}</span>
          </span>
          {record.updatedBy !== null && (
            <span data-ultima-modifica="">
              {"· "}
              {t("docmd.updated", { name: record.updatedBy, date: formattaData(record.updatedAt, lingua) })}
            </span>
          )}
          {modificato && (
            <span
              data-non-salvato=""
              className="rounded-md border border-semaforo-giallo bg-semaforo-giallo/15 px-1.5 text-foreground"
            >
              {t("docmd.unsaved")}
            </span>
          )}
        </span>
      }
      azioni={
        <span className="flex flex-wrap items-center justify-end gap-2">
          {azioni.map((a) => (
            <Button
              key={a}
              size="sm"
              variant={a === "submit_review" || a === "approve" ? "default" : "outline"}
              data-azione-documento={a}
              onClick={() => setDialogo({ tipo: "azione", azione: a })}
            >
              {t(`docmd.action.${a}`)}
            </Button>
          ))}
          <Button size="sm" variant="outline" data-azione="stampa" onClick={() => setDialogo({ tipo: "stampa" })}>
            <Printer />
            {t("docmd.print")}
          </Button>
          <Button
            size="icon"
            variant="ghost"
            data-azione="storia"
            title={t("common.history")}
            aria-label={t("common.history")}
            onClick={() => setDialogo({ tipo: "storia" })}
          >
            <Clock />
          </Button>
          {amministratore && (
            <Button
              size="icon"
              variant="ghost"
              data-azione="ripristina"
              title={t("docmd.restore")}
              aria-label={t("docmd.restore")}
              onClick={() => setDialogo({ tipo: "ripristino" })}
            >
              <RotateCcw />
            </Button>
          )}
          {editore && (
            <Button type="submit" size="sm" data-azione="salva" disabled={!modificato || salvataggio}>
              <Save />
              {t("docmd.save")}
            </Button>
          )}
        </span>
      }
    />
  );
}

/** The toolbar of the text: bold, italic, heading, list, table and the placeholders. */
function StrumentiTesto({
  applica,
}: {
  applica: (fai: (t: string, inizio: number, fine: number) => Modifica) => void;
}) {
  const t = useTraduzione();
  const { dato } = useCaricamento("segnaposti", () => api.docmdSegnaposti(), { dopoScritture: false });
  const segnaposti = useMemo(() => segnapostiDa(dato), [dato]);
  const inserisciSegnaposto = (nome: string) => {
    const s = segnaposti.find((x) => x.nome === nome);
    if (!s) return;
    const scritto = scritturaSegnaposto(s.nome);
    applica((x, i, f) => (s.blocco ? inserisciBlocco(x, i, f, scritto) : inserisciInLinea(x, i, f, scritto)));
  };
  return (
    <>
      <Strumento
        nome="bold"
        icona={<Bold />}
        onClick={() => applica((x, i, f) => avvolgi(x, i, f, "**", t("docmd.tool.text")))}
      />
      <Strumento
        nome="italic"
        icona={<Italic />}
        onClick={() => applica((x, i, f) => avvolgi(x, i, f, "*", t("docmd.tool.text")))}
      />
      <Strumento
        nome="heading"
        icona={<Heading2 />}
        onClick={() => applica((x, i, f) => prefissoRighe(x, i, f, "## "))}
      />
      <Strumento nome="list" icona={<List />} onClick={() => applica((x, i, f) => prefissoRighe(x, i, f, "- "))} />
      <Strumento
        nome="table"
        icona={<Table />}
        onClick={() => applica((x, i, f) => inserisciBlocco(x, i, f, tabellaVuota(t("docmd.tool.column"))))}
      />
      <span className="min-w-[12rem] flex-1">
        <Select
          data-segnaposto=""
          aria-label={t("docmd.tool.placeholder")}
          value=""
          onChange={(e) => inserisciSegnaposto(e.target.value)}
        >
          <option value="">{t("docmd.tool.placeholder")}</option>
          {(
            [
              ["docmd.tool.placeholderBlocks", true],
              ["docmd.tool.placeholderValues", false],
            ] as const
          ).map(([gruppo, blocco]) => (
            <optgroup key={gruppo} label={t(gruppo)}>
              {segnaposti
                .filter((s) => s.blocco === blocco)
                .map((s) => (
                  <option key={s.nome} value={s.nome}>
                    {`${t(`docmd.placeholder.${s.nome}`)} — ${scritturaSegnaposto(s.nome)}`}
                  </option>
                ))}
            </optgroup>
          ))}
        </Select>
      </span>
    </>
  );
}

/**
 * The text area of the document, outside React's updates: a long text is not compared
 * and written back into the page at every key or at every change elsewhere on screen.
 */
const AreaTesto = memo(
  forwardRef<HTMLTextAreaElement, { etichetta: string; solaLettura: boolean; onTesto: (v: string) => void }>(
    function AreaTesto(p, ref) {
      return (
        <Textarea
          ref={ref}
          data-testo-documento=""
          aria-label={p.etichetta}
          spellCheck={false}
          readOnly={p.solaLettura}
          onChange={(e) => p.onTesto(e.target.value)}
          className="min-h-0 flex-1 resize-none font-mono text-xs leading-relaxed"
        />
      );
    },
  ),
);

function Strumento(p: { nome: string; icona: ReactNode; onClick: () => void }) {
  const t = useTraduzione();
  const etichetta = t(`docmd.tool.${p.nome}`);
  return (
    <Button
      size="icon"
      variant="ghost"
      data-strumento={p.nome}
      title={etichetta}
      aria-label={etichetta}
      onClick={p.onClick}
    >
      {p.icona}
    </Button>
  );
}

/** The reviewer's and the approver's line, each part only when its name is set. */
function Firme({ record }: { record: DocumentoSicurezza }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  if (record.reviewedBy === null && record.approvedBy === null) return null;
  const parte = (chiave: string, nome: string, data: string | null, commenti: string) =>
    `${t(chiave, { name: nome, date: formattaData(data ?? "", lingua) })}${commenti !== "" ? ` — ${commenti}` : ""}`;
  return (
    <p data-firme="" className="mb-2 flex flex-wrap gap-x-4 text-xs text-muted-foreground">
      {record.reviewedBy !== null && (
        <span data-verifica="">
          {parte("docmd.reviewed", record.reviewedBy, record.reviewDate, record.reviewComments)}
        </span>
      )}
      {record.approvedBy !== null && (
        <span data-approvazione="">
          {parte("docmd.approved", record.approvedBy, record.approvalDate, record.approvalComments)}
        </span>
      )}
    </p>
  );
}

function DialogoRipristino(p: {
  tipo: string;
  linguaDocumento: string;
  onChiudi: () => void;
  onFatto: (d: Riga) => void;
}) {
  const t = useTraduzione();
  const [lingua, setLingua] = useState(p.linguaDocumento === "it" ? "it" : "en");
  const [errore, setErrore] = useState<string | null>(null);
  const [invio, setInvio] = useState(false);

  async function esegui() {
    setInvio(true);
    setErrore(null);
    try {
      p.onFatto(await api.docmdRipristinaModello(p.tipo, linguaDaPreferenza(lingua)));
    } catch (e) {
      setErrore(testoErrore(e, undefined, "safety_document"));
    } finally {
      setInvio(false);
    }
  }

  return (
    <Dialogo
      aperto
      onChiudi={p.onChiudi}
      titolo={t("docmd.restore")}
      piede={
        <>
          <Button
            variant="destructive"
            data-azione="conferma-ripristino"
            disabled={invio}
            onClick={() => void esegui()}
          >
            <RotateCcw />
            {t("docmd.restore")}
          </Button>
          <AnnullaDialogo data-azione="annulla" />
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <p className="text-sm text-muted-foreground">{t("docmd.restoreHint")}</p>
        <div className="flex flex-col gap-1">
          <Etichetta htmlFor="docmd-lingua-modello">{t("docmd.restoreLanguage")}</Etichetta>
          <Select
            id="docmd-lingua-modello"
            data-lingua-modello=""
            value={lingua}
            onChange={(e) => setLingua(e.target.value)}
          >
            <option value="en">English</option>
            <option value="it">Italiano</option>
          </Select>
        </div>
        <TestoErrore testo={errore} />
      </div>
    </Dialogo>
  );
}

/** The printed document as the report composer makes it from the stored text, and its saving. */
function DialogoStampa(p: { record: DocumentoSicurezza; modificato: boolean; onChiudi: () => void }) {
  const t = useTraduzione();
  const { record } = p;
  const [salvataggio, setSalvataggio] = useState(false);
  // The print composed again whenever the document shown changes and after every write;
  // a failure shows its text in the dialog.
  const chiave = JSON.stringify([record.kind, record.language, record.title, record.status, record.updatedAt]);
  const { dato } = useCaricamento(
    chiave,
    async (): Promise<{ selezione: Selezione; byte: Uint8Array | null } | { errore: string } | null> => {
      try {
        const linguaDoc = linguaDaPreferenza(record.language);
        const stampa = stampeDa(await api.reportStampeStandard(linguaDoc)).find(
          (s) => s.id === STAMPA_STANDARD_PER_TIPO[record.kind],
        );
        if (!stampa) return null;
        const s = selezioneStampa(stampa, record, traduci("docmd.watermarkDraft", undefined, linguaDoc));
        const pdf = await api.reportComponi(s);
        return { selezione: s, byte: pdf instanceof Uint8Array ? pdf : null };
      } catch (e) {
        return { errore: testoErrore(e) };
      }
    },
  );
  const selezione = dato !== null && "selezione" in dato ? dato.selezione : null;
  const byte = dato !== null && "byte" in dato ? dato.byte : null;
  const errore = dato !== null && "errore" in dato ? dato.errore : null;

  const salva = async () => {
    if (selezione === null) return;
    const percorso = await tentaComando(() =>
      scegliDestinazione({ title: t("report.savePdf"), defaultPath: nomePdfDocumento(record), filters: FILTRO_PDF }),
    );
    if (percorso === FALLITO || percorso === null) return;
    setSalvataggio(true);
    try {
      if ((await tentaComando(() => api.reportSalva(selezione, percorso))) !== FALLITO) {
        avvisaOk(t("report.saved"));
      }
    } finally {
      setSalvataggio(false);
    }
  };

  return (
    <Dialogo
      aperto
      onChiudi={p.onChiudi}
      titolo={t("docmd.printTitle", { title: record.title })}
      larghezza="72rem"
      piede={
        <Button
          data-azione="salva-pdf"
          disabled={selezione === null || byte === null || salvataggio}
          onClick={() => void salva()}
        >
          <FileDown />
          {t("report.savePdf")}
        </Button>
      }
    >
      <div data-stampa-documento="" className="flex h-[70vh] flex-col gap-2">
        {p.modificato && (
          <p
            data-stampa-non-salvato=""
            className="rounded-md border border-semaforo-giallo bg-semaforo-giallo/15 px-3 py-2 text-sm"
          >
            {t("docmd.printUnsaved")}
          </p>
        )}
        <TestoErrore testo={errore} />
        {byte !== null ? (
          <AnteprimaPdf byte={byte} />
        ) : (
          errore === null && <p className="text-sm text-muted-foreground">{t("common.loading")}</p>
        )}
      </div>
    </Dialogo>
  );
}
