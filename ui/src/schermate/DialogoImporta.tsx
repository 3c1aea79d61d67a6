import { FileInput, Loader2 } from "lucide-react";
import { useId, useState } from "react";
import { api, type AnteprimaImport, type EsitoImport } from "../api";
import { etichettaCampo } from "../catalogo/catalogo";
import { etichettaTabella } from "../catalogo/etichettaTabella";
import { useTraduzione } from "../catalogo/useTraduzione";
import { testo } from "../componenti/testo";
import {
  AnnullaDialogo,
  Button,
  CasellaSpunta,
  Dialogo,
  EsciDialogo,
  Etichetta,
  Input,
  TestoErrore,
} from "../componenti/ui";
import { scegliDestinazione, scegliFile } from "../ponte";
import { chiavePasswordIniziale, useApp } from "../stato/app";
import {
  mostraAccesso,
  conteggiDi,
  ElencoConteggi,
  elencoTesti,
  TestoFatto,
  useAzioneDialogo,
  UtentiSenzaPassword,
} from "./BlocchiDialoghi";
import { FILTRI_PROGETTO } from "./filtri";
import { useModificheNonSalvate } from "../stato/modifiche";

/** A warning of the import: its catalogue key ("quorvan.warning.…") and its placeholders. */
export interface ProblemaImport {
  chiave: string;
  parametri: Record<string, unknown>;
}

/**
 * The text of a warning: tables and fields by their labels in the interface language, and
 * the error key of a skipped item as its own catalogue text.
 */
export function testoProblema(p: ProblemaImport, t: (k: string, par?: Record<string, unknown>) => string): string {
  const parametri = { ...p.parametri };
  const tabella = typeof parametri.entity === "string" ? parametri.entity : undefined;
  if (tabella) parametri.entity = etichettaTabella(tabella);
  if (typeof parametri.target === "string") parametri.target = etichettaTabella(parametri.target);
  if (typeof parametri.field === "string") parametri.field = etichettaCampo(parametri.field, tabella);
  if (p.chiave === "quorvan.warning.skipped" && typeof parametri.error === "string") {
    parametri.error = t(`error.${parametri.error}`);
  }
  return t(p.chiave, parametri);
}

/** The file name proposed for the new project: the export's code, or "project". */
export function destinazioneProposta(codice: unknown): string {
  const c = typeof codice === "string" ? codice.replace(/[\\/:*?"<>|]/g, "_").trim() : "";
  return `${c === "" ? "project" : c}.velmaro`;
}

const FILTRI_ZIP = [{ name: "ZIP", extensions: ["zip"] }];

function problemi(v: unknown): ProblemaImport[] {
  return Array.isArray(v) ? (v as ProblemaImport[]) : [];
}

function ElencoProblemi({ elenco }: { elenco: ProblemaImport[] }) {
  const t = useTraduzione();
  return (
    <ul data-problemi="" className="max-h-40 list-disc overflow-auto pl-5 text-xs">
      {elenco.map((p, i) => (
        <li key={i}>{testoProblema(p, t)}</li>
      ))}
    </ul>
  );
}

type Fase = "scelta" | "lettura" | "anteprima" | "importazione" | "fatto";

/** What the import made: the new file's code, its contents, the warnings, the users without a password. */
function EsitoImportVista({ esito }: { esito: EsitoImport }) {
  const t = useTraduzione();
  const passwordPredefinita = useApp((s) => s.passwordInizialePredefinita);
  const avvisi = problemi(esito.avvisi);
  return (
    <div data-esito-import="" className="flex flex-col gap-3 text-sm">
      <TestoFatto>{t("quorvan.done", { code: esito.codiceProgetto })}</TestoFatto>
      <div>
        <p className="mb-1 font-medium">{t("quorvan.imported")}</p>
        <ElencoConteggi conteggi={conteggiDi(esito.conteggi)} />
      </div>
      {avvisi.length > 0 && (
        <div>
          <p className="mb-1 font-medium">{t("quorvan.warnings", { count: avvisi.length })}</p>
          <ElencoProblemi elenco={avvisi} />
        </div>
      )}
      <UtentiSenzaPassword
        utenti={elencoTesti(esito.utentiSenzaPassword)}
        nota={t(chiavePasswordIniziale("quorvan.usersWithoutPasswordHint", passwordPredefinita))}
      />
    </div>
  );
}

/** The preview of the archive: the export's project, its contents, its users and the problems the import would report. */
function AnteprimaImportVista(p: {
  anteprima: AnteprimaImport;
  documenti: boolean;
  occupato: boolean;
  onDocumenti: (v: boolean) => void;
}) {
  const t = useTraduzione();
  const a = p.anteprima;
  const vuoto = t("quorvan.empty");
  const probl = problemi(a.problemi);
  const utenti = elencoTesti(a.utenti);
  const oVuoto = (v: unknown) => testo(v) || vuoto;
  return (
    <div data-anteprima-import="" className="flex flex-col gap-3">
      <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-0.5">
        <dt className="text-muted-foreground">{t("newProject.name")}</dt>
        <dd data-campo="nome">{oVuoto(a.nomeProgetto)}</dd>
        <dt className="text-muted-foreground">{t("newProject.code")}</dt>
        <dd data-campo="codice">{oVuoto(a.codiceProgetto)}</dd>
        <dt className="text-muted-foreground">{t("newProject.client")}</dt>
        <dd>{oVuoto(a.cliente)}</dd>
        <dt className="text-muted-foreground">{t("newProject.location")}</dt>
        <dd>{oVuoto(a.sito)}</dd>
        <dt className="text-muted-foreground">{t("quorvan.formatVersion")}</dt>
        <dd data-campo="formato">
          {a.versioneFormato === null || a.versioneFormato === undefined
            ? t("quorvan.formatNotDeclared")
            : String(a.versioneFormato)}
        </dd>
      </dl>
      <div>
        <p className="mb-1 font-medium">{t("quorvan.contents")}</p>
        <ElencoConteggi conteggi={conteggiDi(a.conteggi)} />
      </div>
      <div>
        <p className="font-medium">{t("quorvan.users")}</p>
        <p data-utenti="">{utenti.length > 0 ? utenti.join(", ") : vuoto}</p>
        <p className="text-xs text-muted-foreground">{t("quorvan.usersHint")}</p>
      </div>
      <div>
        {probl.length > 0 ? (
          <>
            <p className="mb-1 font-medium">{t("quorvan.problems", { count: probl.length })}</p>
            <ElencoProblemi elenco={probl} />
          </>
        ) : (
          <p data-testo="nessun-problema">{t("quorvan.noProblems")}</p>
        )}
      </div>
      <CasellaSpunta
        checked={p.documenti}
        disabled={p.occupato}
        onChange={p.onDocumenti}
        label={t("quorvan.deviceDocuments")}
      />
    </div>
  );
}

// Imports an export archive of the sibling web product into a new project file: the
// preview is the import run in memory, so its counts and warnings are what the import
// gives. After the import the new file is open with nobody signed in.
export function DialogoImporta(p: { aperto: boolean; onChiudi: () => void }) {
  const t = useTraduzione();
  const id = useId();
  const [fase, setFase] = useState<Fase>("scelta");
  const [archivio, setArchivio] = useState("");
  const [anteprima, setAnteprima] = useState<AnteprimaImport | null>(null);
  const [esito, setEsito] = useState<EsitoImport | null>(null);
  const [documenti, setDocumenti] = useState(true);
  const { errore, setErrore, esegui } = useAzioneDialogo();
  // An archive chosen (with its preview) and the documents box are the user's: closing
  // gives them up, so the window's guard asks first.
  const modulo = useModificheNonSalvate(
    p.aperto && (fase === "anteprima" || fase === "scelta") && (archivio !== "" || !documenti),
  );

  const scegli = () =>
    esegui(
      async () => {
        const z = await scegliFile({ title: t("quorvan.zipFile"), filters: FILTRI_ZIP });
        if (z === null) return false;
        setArchivio(z);
        setAnteprima(null);
        setErrore(null);
        setFase("lettura");
        setAnteprima(await api.quorvanAnteprima(z));
        setFase("anteprima");
        return true;
      },
      () => setFase("scelta"),
    );

  const importa = () =>
    esegui(
      async () => {
        setErrore(null);
        const destinazione = await scegliDestinazione({
          title: t("quorvan.chooseDestination"),
          defaultPath: destinazioneProposta(anteprima?.codiceProgetto),
          filters: FILTRI_PROGETTO,
        });
        if (destinazione === null) return false;
        setFase("importazione");
        setEsito(await api.quorvanImporta(archivio, destinazione, { documentiDispositivi: documenti }));
        setFase("fatto");
        return true;
      },
      () => setFase("anteprima"),
    );

  // While the archive is read or imported the dialog stays open with its progress: closed
  // then, the outcome and the way to the sign-in of the new file would be lost.
  const chiudi = () => {
    if (fase === "lettura" || fase === "importazione") return;
    const fatto = fase === "fatto";
    setFase("scelta");
    setArchivio("");
    setAnteprima(null);
    setEsito(null);
    setErrore(null);
    setDocumenti(true);
    p.onChiudi();
    if (fatto) void mostraAccesso();
  };

  const occupato = fase === "lettura" || fase === "importazione";

  return (
    <Dialogo
      aperto={p.aperto}
      onChiudi={chiudi}
      modulo={modulo}
      titolo={t("quorvan.title")}
      larghezza="44rem"
      piede={
        fase === "fatto" ? (
          <EsciDialogo data-azione="vai-accesso">{t("quorvan.openProject")}</EsciDialogo>
        ) : (
          <>
            <AnnullaDialogo disabled={occupato} />
            <Button data-azione="importa" disabled={fase !== "anteprima"} onClick={() => void importa()}>
              <FileInput />
              {fase === "importazione" ? t("quorvan.importing") : t("quorvan.import")}
            </Button>
          </>
        )
      }
    >
      {fase === "fatto" && esito ? (
        <EsitoImportVista esito={esito} />
      ) : (
        <div className="flex flex-col gap-3 text-sm">
          <p>{t("quorvan.intro")}</p>
          <div>
            <Etichetta htmlFor={`${id}-zip`}>{t("quorvan.zipFile")}</Etichetta>
            <div className="flex gap-2">
              <Input id={`${id}-zip`} readOnly value={archivio} title={archivio} />
              <Button variant="outline" data-azione="scegli-zip" disabled={occupato} onClick={() => void scegli()}>
                {t("quorvan.chooseZip")}
              </Button>
            </div>
          </div>
          {occupato && (
            <p data-testo="in-corso" className="flex items-center gap-2 text-muted-foreground">
              <Loader2 className="h-4 w-4 animate-spin" />
              {fase === "lettura" ? t("quorvan.reading") : t("quorvan.importing")}
            </p>
          )}
          {anteprima && fase !== "lettura" && (
            <AnteprimaImportVista
              anteprima={anteprima}
              documenti={documenti}
              occupato={occupato}
              onDocumenti={setDocumenti}
            />
          )}
          <TestoErrore testo={errore} />
        </div>
      )}
    </Dialogo>
  );
}
