import { CheckCircle2, FileInput, Loader2, UserX } from "lucide-react";
import { useId, useRef, useState } from "react";
import { api, type Riga } from "../api";
import { etichettaCampo } from "../catalogo/catalogo";
import { etichettaTabella } from "../catalogo/etichettaTabella";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Button, CasellaSpunta, Dialogo, Etichetta, Input, TestoErrore } from "../componenti/ui";
import { scegliDestinazione, scegliFile, testoErrore } from "../ponte";
import { tentaComando } from "../stato/avvisi";
import { chiavePasswordIniziale, useApp } from "../stato/app";
import { ElencoConteggi } from "./DialogoEsempio";
import { FILTRI_PROGETTO } from "./filtri";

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

// Imports an export archive of the sibling web product into a new project file: the
// preview is the import run in memory, so its counts and warnings are what the import
// gives. After the import the new file is open with nobody signed in.
export function DialogoImporta(p: { aperto: boolean; onChiudi: () => void }) {
  const t = useTraduzione();
  const passwordPredefinita = useApp((s) => s.passwordInizialePredefinita);
  const id = useId();
  const [fase, setFase] = useState<Fase>("scelta");
  const [archivio, setArchivio] = useState("");
  const [anteprima, setAnteprima] = useState<Riga | null>(null);
  const [esito, setEsito] = useState<Riga | null>(null);
  const [documenti, setDocumenti] = useState(true);
  const [errore, setErrore] = useState<string | null>(null);
  const inCorso = useRef(false);
  const vuoto = t("quorvan.empty");
  const testo = (v: unknown) => (typeof v === "string" && v !== "" ? v : vuoto);

  const scegli = async () => {
    if (inCorso.current) return;
    inCorso.current = true;
    try {
      const z = await scegliFile({ title: t("quorvan.zipFile"), filters: FILTRI_ZIP });
      if (z === null) return;
      setArchivio(z);
      setAnteprima(null);
      setErrore(null);
      setFase("lettura");
      setAnteprima(await api.quorvanAnteprima(z));
      setFase("anteprima");
    } catch (err) {
      setErrore(testoErrore(err));
      setFase("scelta");
    } finally {
      inCorso.current = false;
    }
  };

  const importa = async () => {
    if (inCorso.current) return;
    inCorso.current = true;
    try {
      setErrore(null);
      const destinazione = await scegliDestinazione({
        title: t("quorvan.chooseDestination"),
        defaultPath: destinazioneProposta(anteprima?.codiceProgetto),
        filters: FILTRI_PROGETTO,
      });
      if (destinazione === null) return;
      setFase("importazione");
      setEsito(await api.quorvanImporta(archivio, destinazione, { documentiDispositivi: documenti }));
      setFase("fatto");
    } catch (err) {
      setErrore(testoErrore(err));
      setFase("anteprima");
    } finally {
      inCorso.current = false;
    }
  };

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
    if (fatto) void tentaComando(() => useApp.leggi().aggiornaSessione());
  };

  const occupato = fase === "lettura" || fase === "importazione";
  const probl = problemi(anteprima?.problemi);
  const avvisi = problemi(esito?.avvisi);
  const utenti = Array.isArray(anteprima?.utenti) ? (anteprima.utenti as unknown[]).map(String) : [];
  const senzaPassword = Array.isArray(esito?.utentiSenzaPassword)
    ? (esito.utentiSenzaPassword as unknown[]).map(String)
    : [];

  return (
    <Dialogo
      aperto={p.aperto}
      onChiudi={chiudi}
      titolo={t("quorvan.title")}
      larghezza="44rem"
      piede={
        fase === "fatto" ? (
          <Button data-azione="vai-accesso" onClick={chiudi}>
            {t("quorvan.openProject")}
          </Button>
        ) : (
          <>
            <Button variant="outline" disabled={occupato} onClick={chiudi}>
              {t("common.cancel")}
            </Button>
            <Button data-azione="importa" disabled={fase !== "anteprima"} onClick={() => void importa()}>
              <FileInput />
              {fase === "importazione" ? t("quorvan.importing") : t("quorvan.import")}
            </Button>
          </>
        )
      }
    >
      {fase === "fatto" && esito ? (
        <div data-esito-import="" className="flex flex-col gap-3 text-sm">
          <p className="flex items-start gap-2">
            <CheckCircle2 className="mt-0.5 h-4 w-4 shrink-0 text-semaforo-verde" />
            <span data-testo="fatto">{t("quorvan.done", { code: esito.codiceProgetto })}</span>
          </p>
          <div>
            <p className="mb-1 font-medium">{t("quorvan.imported")}</p>
            <ElencoConteggi conteggi={(esito.conteggi as Record<string, number>) ?? {}} />
          </div>
          {avvisi.length > 0 && (
            <div>
              <p className="mb-1 font-medium">{t("quorvan.warnings", { count: avvisi.length })}</p>
              <ElencoProblemi elenco={avvisi} />
            </div>
          )}
          {senzaPassword.length > 0 && (
            <div className="rounded-md border border-semaforo-giallo p-3">
              <p className="mb-1 flex items-center gap-2 font-medium">
                <UserX className="h-4 w-4" />
                {t("quorvan.usersWithoutPassword")}
              </p>
              <p data-utenti-senza-password="">{senzaPassword.join(", ")}</p>
              <p className="mt-1 text-xs text-muted-foreground">
                {t(chiavePasswordIniziale("quorvan.usersWithoutPasswordHint", passwordPredefinita))}
              </p>
            </div>
          )}
        </div>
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
            <div data-anteprima-import="" className="flex flex-col gap-3">
              <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-0.5">
                <dt className="text-muted-foreground">{t("newProject.name")}</dt>
                <dd data-campo="nome">{testo(anteprima.nomeProgetto)}</dd>
                <dt className="text-muted-foreground">{t("newProject.code")}</dt>
                <dd data-campo="codice">{testo(anteprima.codiceProgetto)}</dd>
                <dt className="text-muted-foreground">{t("newProject.client")}</dt>
                <dd>{testo(anteprima.cliente)}</dd>
                <dt className="text-muted-foreground">{t("newProject.location")}</dt>
                <dd>{testo(anteprima.sito)}</dd>
                <dt className="text-muted-foreground">{t("quorvan.formatVersion")}</dt>
                <dd data-campo="formato">
                  {anteprima.versioneFormato === null || anteprima.versioneFormato === undefined
                    ? t("quorvan.formatNotDeclared")
                    : String(anteprima.versioneFormato)}
                </dd>
              </dl>
              <div>
                <p className="mb-1 font-medium">{t("quorvan.contents")}</p>
                <ElencoConteggi conteggi={(anteprima.conteggi as Record<string, number>) ?? {}} />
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
                checked={documenti}
                disabled={occupato}
                onChange={setDocumenti}
                label={t("quorvan.deviceDocuments")}
              />
            </div>
          )}
          <TestoErrore testo={errore} />
        </div>
      )}
    </Dialogo>
  );
}
