import { ExternalLink, Pencil, Save, Trash2, Upload } from "lucide-react";
import { useId, useState } from "react";
import { api, type Riga } from "../api";
import { etichettaEnum } from "../catalogo/catalogo";
import { formattaData, nomeFile } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { testo } from "../componenti/testo";
import {
  AnnullaDialogo,
  Button,
  Dialogo,
  Etichetta,
  Input,
  Riquadro,
  Select,
  TestoErrore,
  Textarea,
} from "../componenti/ui";
import { conferma, scegliDestinazione, scegliFile, testoErrore } from "../ponte";
import { FALLITO, avvisaOk, tentaComando } from "../stato/avvisi";
import { useCaricamento } from "../stato/caricamento";
import { useValoriModulo } from "../stato/modifiche";
import { ESTENSIONI_DOCUMENTO, senzaEstensione, testoDimensione } from "./costanti";

export interface ProprietaDocumentiDispositivoLibreria {
  /** The library device whose documents are shown. */
  dispositivo: Riga;
  /** Runs after an upload, an edit or a deletion. */
  onCambiato: () => void;
}

const TIPI_DOCUMENTO = ["certificate", "manual"] as const;

/** The document dialog: a new upload (with the chosen file) or an edit of a stored document. */
type Modifica = { percorso: string; dati: Riga } | { percorso: null; dati: Riga };

/**
 * The documents attached to a library device: list, upload, open, save as, edit, delete.
 * While another device's documents load, none of the previous device shows.
 */
export function DocumentiDispositivoLibreria({ dispositivo, onCambiato }: ProprietaDocumentiDispositivoLibreria) {
  const t = useTraduzione();
  const id = Number(dispositivo.id);
  // The library is a file of its own: a write of the project does not load it again.
  const caricati = useCaricamento(String(id), () => api.libreriaDocumenti(id), { dopoScritture: false });
  const documenti = caricati.dato;
  const [modifica, setModifica] = useState<Modifica | null>(null);

  const cambiato = () => {
    caricati.ricarica();
    onCambiato();
  };

  async function carica() {
    const scelta = await tentaComando(() =>
      scegliFile({
        title: t("library.upload"),
        multiple: false,
        directory: false,
        filters: [{ name: t("library.documents"), extensions: [...ESTENSIONI_DOCUMENTO] }],
      }),
    );
    if (scelta === FALLITO || scelta === null) return;
    setModifica({ percorso: scelta, dati: { document_type: "certificate", title: senzaEstensione(nomeFile(scelta)) } });
  }

  async function elimina(d: Riga) {
    if (!(await conferma(t("library.confirmDeleteDocument")))) return;
    if ((await tentaComando(() => api.libreriaDocumentoElimina(Number(d.id)))) === FALLITO) return;
    cambiato();
  }

  return (
    <Riquadro
      titolo={t("library.documents")}
      azioni={
        <Button size="sm" variant="outline" data-azione="carica-documento" onClick={() => void carica()}>
          <Upload />
          {t("library.upload")}
        </Button>
      }
    >
      {documenti !== null && documenti.length === 0 && (
        <p className="text-sm text-muted-foreground">{t("library.noDocuments")}</p>
      )}
      {documenti !== null && documenti.length > 0 && (
        <ul data-documenti="" className="flex flex-col divide-y">
          {documenti.map((d) => (
            <VoceDocumento
              key={String(d.id)}
              documento={d}
              onModifica={() => setModifica({ percorso: null, dati: { ...d } })}
              onElimina={() => void elimina(d)}
            />
          ))}
        </ul>
      )}
      {modifica && (
        <DialogoDocumento
          modifica={modifica}
          deviceId={id}
          onChiudi={() => setModifica(null)}
          onSalvato={() => {
            setModifica(null);
            avvisaOk(t("common.saved"));
            cambiato();
          }}
        />
      )}
    </Riquadro>
  );
}

/** One document: its title, kind, file, size and expiry, and the buttons open, save as, edit, delete. */
function VoceDocumento({
  documento: d,
  onModifica,
  onElimina,
}: {
  documento: Riga;
  onModifica: () => void;
  onElimina: () => void;
}) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);

  async function salvaCome() {
    const nome = testo(d.file_name) || "document";
    const percorso = await tentaComando(() => scegliDestinazione({ title: t("library.saveAs"), defaultPath: nome }));
    if (percorso === FALLITO || percorso === null) return;
    if ((await tentaComando(() => api.libreriaDocumentoEsporta(Number(d.id), percorso))) === FALLITO) return;
    avvisaOk(t("common.saved"));
  }

  return (
    <li data-documento={String(d.id)} className="flex items-center gap-2 py-1.5">
      <div className="min-w-0 flex-1">
        <div className="truncate font-semibold">{testo(d.title)}</div>
        <div className="break-words text-xs text-muted-foreground">
          {[
            etichettaEnum("library_document.document_type", d.document_type, lingua),
            testo(d.file_name),
            testoDimensione(d.file_size),
            ...(d.valid_until
              ? [
                  `${t("field.library_document.valid_until")} ${formattaData(testo(d.valid_until).slice(0, 10), lingua)}`,
                ]
              : []),
          ].join(" · ")}
        </div>
      </div>
      <div className="flex shrink-0 items-center">
        <Button
          size="icon"
          variant="ghost"
          data-azione="apri-documento"
          title={t("common.open")}
          aria-label={t("common.open")}
          onClick={() => void tentaComando(() => api.libreriaDocumentoApri(Number(d.id)))}
        >
          <ExternalLink />
        </Button>
        <Button
          size="icon"
          variant="ghost"
          data-azione="salva-documento-come"
          title={t("library.saveAs")}
          aria-label={t("library.saveAs")}
          onClick={() => void salvaCome()}
        >
          <Save />
        </Button>
        <Button
          size="icon"
          variant="ghost"
          data-azione="modifica-documento"
          title={t("common.edit")}
          aria-label={t("common.edit")}
          onClick={onModifica}
        >
          <Pencil />
        </Button>
        <Button
          size="icon"
          variant="ghost"
          data-azione="elimina-documento"
          title={t("common.delete")}
          aria-label={t("common.delete")}
          onClick={onElimina}
        >
          <Trash2 />
        </Button>
      </div>
    </li>
  );
}

function DialogoDocumento(p: { modifica: Modifica; deviceId: number; onChiudi: () => void; onSalvato: () => void }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const base = useId();
  // What is typed here is guarded: closing the dialog asks first.
  const { valori: dati, imposta, id: modulo } = useValoriModulo<Riga>(p.modifica.dati);
  const [errore, setErrore] = useState<string | null>(null);
  const [salvando, setSalvando] = useState(false);
  const certificato = dati.document_type !== "manual";
  const titoloVuoto = testo(dati.title).trim() === "";
  const { percorso } = p.modifica;

  async function salva() {
    if (salvando || titoloVuoto) return;
    setSalvando(true);
    setErrore(null);
    try {
      if (percorso !== null) await api.libreriaDocumentoCarica(p.deviceId, percorso, dati);
      else await api.libreriaDocumentoAggiorna(Number(dati.id), dati);
      p.onSalvato();
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setSalvando(false);
    }
  }

  const campoTesto = (c: string) => (
    <div key={c}>
      <Etichetta htmlFor={`${base}-${c}`}>{t(`field.library_document.${c}`)}</Etichetta>
      <Input id={`${base}-${c}`} name={c} value={testo(dati[c])} onChange={(e) => imposta(c, e.target.value)} />
    </div>
  );
  const campoData = (c: string) => (
    <div key={c}>
      <Etichetta htmlFor={`${base}-${c}`}>{t(`field.library_document.${c}`)}</Etichetta>
      <Input
        id={`${base}-${c}`}
        name={c}
        type="date"
        value={testo(dati[c]).slice(0, 10)}
        onChange={(e) => imposta(c, e.target.value === "" ? null : e.target.value)}
      />
    </div>
  );

  return (
    <Dialogo
      aperto
      modulo={modulo}
      onChiudi={p.onChiudi}
      titolo={percorso !== null ? nomeFile(percorso) : t("library.document")}
      piede={
        <>
          <AnnullaDialogo data-azione="annulla-documento" />
          <Button data-azione="salva-documento" disabled={salvando || titoloVuoto} onClick={() => void salva()}>
            {t("common.save")}
          </Button>
        </>
      }
    >
      <div data-dialogo-documento="" className="grid grid-cols-2 gap-3">
        <div>
          <Etichetta htmlFor={`${base}-tipo`}>{t("field.library_document.document_type")}</Etichetta>
          <Select
            id={`${base}-tipo`}
            name="document_type"
            value={testo(dati.document_type)}
            onChange={(e) => imposta("document_type", e.target.value)}
          >
            {TIPI_DOCUMENTO.map((v) => (
              <option key={v} value={v}>
                {etichettaEnum("library_document.document_type", v, lingua)}
              </option>
            ))}
          </Select>
        </div>
        <div>
          <Etichetta htmlFor={`${base}-title`} obbligatorio>
            {t("field.library_document.title")}
          </Etichetta>
          <Input
            id={`${base}-title`}
            name="title"
            value={testo(dati.title)}
            onChange={(e) => imposta("title", e.target.value)}
          />
        </div>
        <div className="col-span-2">
          <Etichetta htmlFor={`${base}-description`}>{t("field.library_document.description")}</Etichetta>
          <Textarea
            id={`${base}-description`}
            name="description"
            value={testo(dati.description)}
            onChange={(e) => imposta("description", e.target.value)}
          />
        </div>
        {certificato && (
          <>
            {campoTesto("certificate_number")}
            {campoTesto("issuing_authority")}
            {campoData("issue_date")}
            {campoData("valid_until")}
          </>
        )}
        <div className="col-span-2">
          <TestoErrore testo={errore} />
        </div>
      </div>
    </Dialogo>
  );
}
