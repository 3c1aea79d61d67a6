import { Paperclip, Trash2 } from "lucide-react";
import { useState } from "react";
import { api, type Riga } from "../api";
import { nomeFile } from "../catalogo/formati";
import { useTraduzione } from "../catalogo/useTraduzione";
import { testo } from "../componenti/testo";
import { AnnullaDialogo, Button, classi, Dialogo, TestoErrore } from "../componenti/ui";
import { ESTENSIONI_DOCUMENTO } from "../libreria/costanti";
import { conferma, scegliDestinazione, scegliFile, testoErrore } from "../ponte";
import { CampoEntita } from "../registri/campi";
import { useElencoEntita } from "../registri/elencoEntita";
import { ModuloEntita } from "../registri/ModuloEntita";
import { TabellaEntita } from "../registri/TabellaEntita";
import { vistaDi } from "../registri/viste";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { haRuolo, ruoliScrittura } from "../stato/ruoli";
import { useValoriModulo } from "../stato/modifiche";

// The SRS's attachments tab: the list of the SRS's files, the dialog that attaches a new
// file with its type, title, version and description, and the dialog of one attachment
// (open, save a copy, replace the file, delete).

function filtroAllegati(t: (k: string) => string) {
  return [{ name: t("documents.chooseFile"), extensions: [...ESTENSIONI_DOCUMENTO] }];
}

export function SchedaAllegati({ srsId }: { srsId: number }) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const editore = haRuolo(attore, ruoliScrittura("srs_attachment"));
  const { righe, stato } = useElencoEntita("srs_attachment", { srs_id: srsId });
  const [aggiungi, setAggiungi] = useState(false);
  const [aperto, setAperto] = useState<number | null>(null);
  const allegato = aperto !== null ? righe.find((r) => r.id === aperto) : undefined;
  return (
    <div className="flex flex-col gap-2">
      {editore && (
        <div>
          <Button size="sm" data-azione="aggiungi-allegato" onClick={() => setAggiungi(true)}>
            <Paperclip />
            {t("srs.attachment.add")}
          </Button>
        </div>
      )}
      <div data-registro="srs_attachment">
        <TabellaEntita
          tabella="srs_attachment"
          righe={righe}
          stato={stato}
          colonne={vistaDi("srs_attachment").colonne}
          ricerca={false}
          onSeleziona={(r) => setAperto(Number(r.id))}
        />
      </div>
      {aggiungi && <DialogoAggiungiAllegato srsId={srsId} onChiudi={() => setAggiungi(false)} />}
      {allegato && <DialogoAllegato allegato={allegato} onChiudi={() => setAperto(null)} />}
    </div>
  );
}

const CAMPI_ALLEGATO = ["attachment_type", "title", "version", "description"] as const;

function DialogoAggiungiAllegato(p: { srsId: number; onChiudi: () => void }) {
  const t = useTraduzione();
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const [percorso, setPercorso] = useState<string | null>(null);
  // What is typed (and the file chosen) is guarded: closing the dialog asks first.
  const {
    valori: dati,
    imposta,
    id: modulo,
  } = useValoriModulo<Riga>(
    { attachment_type: "other", title: "", version: "", description: "" },
    { altre: percorso !== null },
  );
  const [errore, setErrore] = useState<string | null>(null);
  const [invio, setInvio] = useState(false);

  async function scegli() {
    const scelta = await tentaComando(() =>
      scegliFile({ title: t("documents.chooseFile"), multiple: false, directory: false, filters: filtroAllegati(t) }),
    );
    if (scelta !== FALLITO && scelta !== null) setPercorso(scelta);
  }

  async function crea() {
    if (!percorso) return;
    setInvio(true);
    setErrore(null);
    try {
      await api.srsAllegatoCrea(p.srsId, dati, percorso);
      dopoScrittura();
      avvisaOk(t("common.saved"));
      p.onChiudi();
    } catch (e) {
      setErrore(testoErrore(e, undefined, "srs_attachment"));
    } finally {
      setInvio(false);
    }
  }

  return (
    <Dialogo
      aperto
      modulo={modulo}
      onChiudi={p.onChiudi}
      titolo={t("srs.attachment.add")}
      larghezza="40rem"
      piede={
        <>
          <Button data-azione="crea-allegato" disabled={!percorso || invio} onClick={() => void crea()}>
            {t("common.create")}
          </Button>
          <AnnullaDialogo />
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <div data-modulo="srs_attachment" className="grid grid-cols-[repeat(auto-fill,minmax(11rem,1fr))] gap-3">
          {CAMPI_ALLEGATO.map((c) => (
            <div key={c} className="min-w-0 has-[textarea]:col-span-full">
              <CampoEntita
                tabella="srs_attachment"
                colonna={c}
                valore={dati[c] ?? null}
                onChange={(v) => imposta(c, v)}
              />
            </div>
          ))}
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <Button type="button" variant="outline" data-azione="scegli-file" onClick={() => void scegli()}>
            {t("documents.chooseFile")}
          </Button>
          <span data-file-scelto="" className={classi("text-sm", !percorso && "text-muted-foreground")}>
            {percorso ? nomeFile(percorso) : t("srs.attachment.fileRequired")}
          </span>
        </div>
        <TestoErrore testo={errore} />
      </div>
    </Dialogo>
  );
}

function DialogoAllegato(p: { allegato: Riga; onChiudi: () => void }) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const editore = haRuolo(attore, ruoliScrittura("srs_attachment"));
  const id = Number(p.allegato.id);
  const nome = testo(p.allegato.file_name);

  async function apri() {
    await tentaComando(() => api.srsAllegatoApri(id));
  }
  async function esporta() {
    const destinazione = await tentaComando(() =>
      scegliDestinazione({ title: t("documents.exportFile"), defaultPath: nome || "attachment" }),
    );
    if (destinazione === FALLITO || destinazione === null) return;
    if ((await tentaComando(() => api.srsAllegatoEsporta(id, destinazione))) === FALLITO) return;
    avvisaOk(t("documents.fileExported"));
  }
  async function sostituisci() {
    const scelta = await tentaComando(() =>
      scegliFile({ title: t("documents.chooseFile"), multiple: false, directory: false, filters: filtroAllegati(t) }),
    );
    if (scelta === FALLITO || scelta === null) return;
    if ((await tentaComando(() => api.srsAllegatoSostituisci(id, scelta))) === FALLITO) return;
    dopoScrittura();
    avvisaOk(t("documents.fileUploaded"));
  }
  async function elimina() {
    if (!(await conferma(t("common.confirmDelete")))) return;
    if ((await tentaComando(() => api.elimina("srs_attachment", id))) === FALLITO) return;
    p.onChiudi();
    dopoScrittura();
  }

  return (
    <Dialogo aperto onChiudi={p.onChiudi} titolo={t("entity.srs_attachment")} larghezza="40rem">
      <div data-dialogo-allegato={String(id)} className="flex flex-col gap-3">
        <p data-nome-file="" className="font-mono text-sm">
          {nome || "—"}
        </p>
        <div className="flex flex-wrap gap-2">
          <Button size="sm" variant="outline" data-azione="apri-file" onClick={() => void apri()}>
            {t("documents.openFile")}
          </Button>
          <Button size="sm" variant="outline" data-azione="esporta-file" onClick={() => void esporta()}>
            {t("documents.exportFile")}
          </Button>
          {editore && (
            <>
              <Button size="sm" variant="outline" data-azione="sostituisci-file" onClick={() => void sostituisci()}>
                {t("documents.replaceFile")}
              </Button>
              <Button size="sm" variant="destructive" data-azione="elimina-allegato" onClick={() => void elimina()}>
                <Trash2 />
                {t("common.delete")}
              </Button>
            </>
          )}
        </div>
        <ModuloEntita tabella="srs_attachment" riga={p.allegato} />
      </div>
    </Dialogo>
  );
}
