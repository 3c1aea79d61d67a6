import { AlertTriangle, Copy, Plus, X } from "lucide-react";
import { useState } from "react";
import { api, type Riga } from "../api";
import { etichettaEnum, traduci } from "../catalogo/catalogo";
import { formattaData } from "../catalogo/formati";
import { useLingua, type Lingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Badge, tonoStato } from "../componenti/Badge";
import { testo } from "../componenti/testo";
import { Button, Etichetta, Select, Textarea } from "../componenti/ui";
import { conferma } from "../ponte";
import { CampoData } from "../registri/campi/CampiTesto";
import { oggiIso, type AzioneProgramma } from "../registri/cicloVita";
import { useElencoEntita } from "../registri/elencoEntita";
import { RegistroEntita } from "../registri/RegistroEntita";
import type { ColonnaExtra } from "../registri/righe";
import { Pagina } from "../registri/SchermateRegistri";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { useCaricamento } from "../stato/caricamento";
import { useNavigazione } from "../stato/navigazione";
import { haRuolo, ruoliScrittura } from "../stato/ruoli";
import { BoxDettaglio, DialogoAzione, PanoramicaStati, VistaFlusso } from "./Flusso";
import {
  azioniProgramma,
  campiProgramma,
  datiProgramma,
  etichettaSif,
  PASSI_PROGRAMMA,
  programmaChiuso,
  STATI_PROGRAMMA,
  tonoEsitoProva,
  type CampiDialogo,
} from "./logica";
import { campiModificati } from "../stato/modifiche";

// The application-program versions: counts by status, the SIFs in validation or
// operation without a released version, the register, and for the open version its
// workflow, its actions, the new-version copy and its linked SIFs.

const TABELLA = "application_program";
const ESITI = ["passed", "passed_with_remarks", "failed"] as const;

type Traduci = ReturnType<typeof useTraduzione>;

interface SifSenzaProgramma {
  sifId: number;
  codice: string;
  stato: string;
}

/**
 * The SIFs in validation or operation without a released version, from the register
 * summary, read again after every write; a summary that cannot be read counts as none.
 */
function useSifSenzaProgramma(): SifSenzaProgramma[] {
  const { dato } = useCaricamento(
    "riepilogo",
    () =>
      api.registri2Riepilogo().then(
        (r) => (Array.isArray(r?.sifSenzaProgramma) ? (r.sifSenzaProgramma as SifSenzaProgramma[]) : []),
        () => [],
      ),
    { avvisa: false },
  );
  return dato ?? [];
}

function AvvisoSifSenzaProgramma() {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const vai = useNavigazione((s) => s.vai);
  const elenco = useSifSenzaProgramma();
  if (elenco.length === 0) return null;
  return (
    <div
      data-sif-senza-programma=""
      role="status"
      className="mb-3 flex flex-wrap items-center gap-x-2 gap-y-1 rounded-md border border-semaforo-giallo bg-semaforo-giallo/10 px-3 py-2 text-sm"
    >
      <AlertTriangle aria-hidden className="h-4 w-4 shrink-0 text-semaforo-giallo" />
      <span>{t("ap.sifWithoutProgram", { count: elenco.length })}</span>
      {elenco.map((s) => (
        <button
          key={s.sifId}
          type="button"
          data-sif={s.codice}
          title={etichettaEnum("sif.status", s.stato, lingua)}
          className="font-medium text-primary underline-offset-2 hover:underline"
          onClick={() => vai("sifs", s.sifId)}
        >
          {s.codice}
        </button>
      ))}
    </div>
  );
}

/** The SIFs a version is linked to, with the link controls while it may still change. */
function SifCollegate({ programma }: { programma: Riga }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const attore = useApp((s) => s.attore);
  const vai = useNavigazione((s) => s.vai);
  const idProgramma = Number(programma.id);
  const { righe: collegamenti, stato } = useElencoEntita("application_program_sif", {
    application_program_id: idProgramma,
  });
  const { righe: sif } = useElencoEntita("sif");
  const [scelta, setScelta] = useState("");
  const modificabile = haRuolo(attore, ruoliScrittura("application_program_sif")) && !programmaChiuso(programma);
  const perId = new Map(sif.map((s) => [Number(s.id), s]));
  const collegate = new Set(collegamenti.map((c) => Number(c.sif_id)));
  const libere = sif.filter((s) => !collegate.has(Number(s.id)));

  async function scollega(link: Riga) {
    const esito = await tentaComando(() => api.elimina("application_program_sif", Number(link.id)));
    if (esito !== FALLITO) useApp.leggi().dopoScrittura();
  }
  async function collega() {
    if (scelta === "") return;
    const esito = await tentaComando(() =>
      api.crea("application_program_sif", { application_program_id: idProgramma, sif_id: Number(scelta) }),
    );
    if (esito === FALLITO) return;
    setScelta("");
    useApp.leggi().dopoScrittura();
  }

  return (
    <BoxDettaglio titolo={t("ap.linkedSifs")} dati="sif-collegate">
      {collegamenti.length === 0 ? (
        <p className="text-sm text-muted-foreground">
          {stato === "inArrivo" ? t("common.loading") : stato === "ignoto" ? "" : t("ap.noLinkedSifs")}
        </p>
      ) : (
        <ul className="flex flex-col gap-1">
          {collegamenti.map((c) => {
            const s = perId.get(Number(c.sif_id));
            return (
              <li key={String(c.id)} data-collegamento={String(c.sif_id)} className="flex items-center gap-1 text-sm">
                <button
                  type="button"
                  className="flex min-w-0 flex-1 items-baseline gap-2 rounded px-1 text-left hover:bg-accent"
                  onClick={() => vai("sifs", Number(c.sif_id))}
                >
                  <span className="shrink-0 font-medium text-primary">
                    {s ? testo(s.sif_id) : `#${testo(c.sif_id)}`}
                  </span>
                  {s && <span className="min-w-0 truncate">{testo(s.title)}</span>}
                  {s && (
                    <span className="ml-auto shrink-0 whitespace-nowrap text-xs text-muted-foreground">
                      {etichettaEnum("sif.status", s.status, lingua)}
                    </span>
                  )}
                </button>
                {modificabile && (
                  <Button
                    variant="ghost"
                    size="icon"
                    data-azione="scollega-sif"
                    title={t("ap.unlinkSif")}
                    aria-label={t("ap.unlinkSif")}
                    onClick={() => void scollega(c)}
                  >
                    <X />
                  </Button>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {modificabile && (
        <div className="mt-2 flex items-center gap-2">
          {/* The select takes the room left, however long its options. */}
          <div className="min-w-0 flex-1">
            <Select
              aria-label={t("ap.linkSif")}
              data-scelta-sif=""
              value={scelta}
              onChange={(e) => setScelta(e.target.value)}
            >
              <option value="">{t("ap.linkSif")}</option>
              {libere.map((s) => (
                <option key={String(s.id)} value={String(s.id)}>
                  {etichettaSif(s)}
                </option>
              ))}
            </Select>
          </div>
          <Button
            size="sm"
            variant="outline"
            data-azione="collega-sif"
            disabled={scelta === ""}
            onClick={() => void collega()}
          >
            <Plus />
            {t("ap.linkSifButton")}
          </Button>
        </div>
      )}
    </BoxDettaglio>
  );
}

interface AzioneAperta {
  riga: Riga;
  azione: "verify" | "test";
  campi: CampiDialogo;
  /** The fields as the dialog opened. */
  iniziali: CampiDialogo;
}

/** The version's actions: the workflow steps (those needing data through the dialog) and the new-version copy. */
function useAzioniProgramma() {
  const t = useTraduzione();
  const vai = useNavigazione((s) => s.vai);
  const [aperta, setAperta] = useState<AzioneAperta | null>(null);
  const [occupato, setOccupato] = useState(false);

  async function esegui(riga: Riga, azione: AzioneProgramma, campi: CampiDialogo | null) {
    setOccupato(true);
    const dati = campi ? datiProgramma(azione, campi) : null;
    const esito = await tentaComando(() => api.programmaTransizione(Number(riga.id), azione, dati));
    setOccupato(false);
    if (esito === FALLITO) return;
    setAperta(null);
    useApp.leggi().dopoScrittura();
    avvisaOk(traduci(`ap.done.${azione}`, { code: testo(riga.code), version: testo(riga.version) }));
  }

  async function clic(riga: Riga, azione: AzioneProgramma) {
    if (azione === "verify" || azione === "test") {
      const campi = campiProgramma(riga, azione, oggiIso());
      setAperta({ riga, azione, campi, iniziali: campi });
      return;
    }
    if (!(await conferma(t(`ap.confirm.${azione}`)))) return;
    await esegui(riga, azione, null);
  }

  async function nuovaVersione(riga: Riga) {
    setOccupato(true);
    const nuova = await tentaComando(() => api.programmaNuovaVersione(Number(riga.id)));
    setOccupato(false);
    if (nuova === FALLITO) return;
    useApp.leggi().dopoScrittura();
    avvisaOk(traduci("ap.newVersionCreated", { code: testo(riga.code) }));
    vai("applicationPrograms", Number(nuova.id));
  }

  return { aperta, setAperta, occupato, esegui, clic, nuovaVersione };
}

/** The buttons of the open version: its workflow actions for the user's roles and the new-version copy. */
function AzioniProgramma(p: {
  riga: Riga;
  occupato: boolean;
  onAzione: (azione: AzioneProgramma) => void;
  onNuovaVersione: () => void;
}) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  return (
    <>
      {azioniProgramma(p.riga.status, attore).map((azione) => (
        <Button
          key={azione}
          size="sm"
          variant={azione === "supersede" ? "outline" : "secondary"}
          data-azione-programma={azione}
          title={t(`ap.help.${azione}`)}
          disabled={p.occupato}
          onClick={() => p.onAzione(azione)}
        >
          {t(`ap.action.${azione}`)}
        </Button>
      ))}
      {haRuolo(attore, ruoliScrittura("application_program")) && p.riga.status !== "development" && (
        <Button
          size="sm"
          variant="outline"
          data-azione="nuova-versione"
          title={t("ap.help.newVersion")}
          disabled={p.occupato}
          onClick={p.onNuovaVersione}
        >
          <Copy />
          {t("ap.action.newVersion")}
        </Button>
      )}
    </>
  );
}

/** The open version's workflow, its change request and its linked SIFs. */
function DettaglioProgramma({ riga }: { riga: Riga }) {
  const t = useTraduzione();
  const vai = useNavigazione((s) => s.vai);
  return (
    <>
      <BoxDettaglio titolo={t("ap.workflow")} dati="flusso">
        <VistaFlusso
          tabella={TABELLA}
          passi={PASSI_PROGRAMMA}
          stato={riga.status}
          laterale="superseded"
          etichetta={t("ap.workflow")}
        />
        <p className="mt-2 text-xs text-muted-foreground">
          {t(programmaChiuso(riga) ? "ap.releasedNote" : "ap.workflowNote")}
        </p>
        {riga.modification_request_id !== null && riga.modification_request_id !== undefined && (
          <Button
            size="sm"
            variant="outline"
            className="mt-2"
            data-azione="apri-moc"
            onClick={() => vai("modifications", Number(riga.modification_request_id))}
          >
            {t("ap.openMoc")}
          </Button>
        )}
      </BoxDettaglio>
      <SifCollegate programma={riga} />
    </>
  );
}

/** The register's columns of status, test result and release date. */
function colonneProgramma(t: Traduci, lingua: Lingua): ColonnaExtra[] {
  return [
    {
      id: "stato",
      titolo: t("field.application_program.status"),
      dopo: "version",
      ordina: (r) => STATI_PROGRAMMA.indexOf(r.status as (typeof STATI_PROGRAMMA)[number]),
      cella: (r) => (
        <Badge tono={tonoStato(`${TABELLA}.status`, r.status)}>
          {etichettaEnum(`${TABELLA}.status`, r.status, lingua)}
        </Badge>
      ),
    },
    {
      id: "prove",
      titolo: t("field.application_program.test_result"),
      dopo: "version",
      ordina: (r) => r.test_result,
      cella: (r) =>
        typeof r.test_result === "string" && r.test_result !== "" ? (
          <Badge tono={tonoEsitoProva(r.test_result)}>
            {etichettaEnum(`${TABELLA}.test_result`, r.test_result, lingua)}
          </Badge>
        ) : null,
    },
    {
      id: "rilascio",
      titolo: t("field.application_program.release_date"),
      dopo: "version",
      ordina: (r) => r.release_date,
      cella: (r) => <span className="tabular-nums">{formattaData(r.release_date, lingua)}</span>,
    },
  ];
}

/** The fields of the "verify" and "test" dialog: the test result (for a test), the date and the notes. */
function CampiAzioneProgramma(p: { aperta: AzioneAperta; cambia: (c: Partial<CampiDialogo>) => void }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const { azione, campi } = p.aperta;
  const prova = azione === "test";
  const etichettaData = t(
    prova ? "field.application_program.test_date" : "field.application_program.verification_date",
  );
  return (
    <>
      {prova && (
        <div>
          <Etichetta htmlFor="ap-esito" obbligatorio>
            {t("field.application_program.test_result")}
          </Etichetta>
          <Select id="ap-esito" value={campi.esito} onChange={(e) => p.cambia({ esito: e.target.value })}>
            <option value="">{t("common.select")}</option>
            {ESITI.map((e) => (
              <option key={e} value={e}>
                {etichettaEnum(`${TABELLA}.test_result`, e, lingua)}
              </option>
            ))}
          </Select>
        </div>
      )}
      <div>
        <Etichetta htmlFor="ap-data">{etichettaData}</Etichetta>
        <CampoData
          id="ap-data"
          etichetta={etichettaData}
          valore={campi.data}
          onChange={(v) => p.cambia({ data: v ?? "" })}
        />
      </div>
      <div>
        <Etichetta htmlFor="ap-note" obbligatorio>
          {t(prova ? "field.application_program.test_notes" : "field.application_program.verification_notes")}
        </Etichetta>
        <Textarea
          id="ap-note"
          value={campi.note}
          placeholder={t(prova ? "ap.testHint" : "ap.verifyHint")}
          onChange={(e) => p.cambia({ note: e.target.value })}
        />
      </div>
    </>
  );
}

export function SchermataProgrammi() {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const { righe } = useElencoEntita(TABELLA);
  const { aperta, setAperta, occupato, esegui, clic, nuovaVersione } = useAzioniProgramma();

  const cambia = (c: Partial<CampiDialogo>) => setAperta((a) => (a ? { ...a, campi: { ...a.campi, ...c } } : a));
  const azione = aperta?.azione;

  return (
    <Pagina titolo="nav.applicationPrograms" sottotitolo="ap.subtitle">
      <div className="flex h-full min-h-0 flex-col">
        <PanoramicaStati tabella={TABELLA} stati={STATI_PROGRAMMA} righe={righe} />
        <AvvisoSifSenzaProgramma />
        <div className="min-h-0 flex-1">
          <RegistroEntita
            tabella={TABELLA}
            colonne={["code", "name", "version", "logic_solver", "language_type"]}
            extra={colonneProgramma(t, lingua)}
            predefiniti={{ language_type: "lvl" }}
            apriDaNavigazione
            bloccata={programmaChiuso}
            azioniDettaglio={(riga) => (
              <AzioniProgramma
                riga={riga}
                occupato={occupato}
                onAzione={(a) => void clic(riga, a)}
                onNuovaVersione={() => void nuovaVersione(riga)}
              />
            )}
            dettaglio={(riga) => <DettaglioProgramma riga={riga} />}
          />
        </div>
      </div>
      <DialogoAzione
        aperto={aperta !== null}
        titolo={azione ? t(`ap.action.${azione}`) : ""}
        occupato={occupato}
        onChiudi={() => setAperta(null)}
        modificato={aperta !== null && campiModificati(aperta.campi, aperta.iniziali).length > 0}
        onConferma={() => aperta && void esegui(aperta.riga, aperta.azione, aperta.campi)}
      >
        {aperta && <CampiAzioneProgramma aperta={aperta} cambia={cambia} />}
      </DialogoAzione>
    </Pagina>
  );
}
