import { AlertTriangle, Download, FolderSync, RefreshCw, Upload } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { api, type StatoSync } from "../api";
import { etichettaCampo } from "../catalogo/catalogo";
import { etichettaTabella } from "../catalogo/etichettaTabella";
import { formattaData } from "../catalogo/formati";
import { useTraduzione } from "../catalogo/useTraduzione";
import { testo } from "../componenti/testo";
import { Button, CasellaSpunta, classi, Distintivo, IntestazionePagina, Riquadro } from "../componenti/ui";
import { Voce } from "../componenti/Voce";
import { scegliCartella } from "../ponte";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { useNavigazione } from "../stato/navigazione";
import { haRuolo, ruoliAmministratore } from "../stato/ruoli";
import { ValoreEntita } from "../registri/campi";
import { colonnaBooleana, colonnaRiferimento, colonnaSchema } from "../registri/schema";
import {
  type AnteprimaPull,
  argomentiApplica,
  bloccoApplica,
  chiaveConflitto,
  chiaveRiga,
  type Conflitto,
  conflittiDi,
  type FiglioConflitto,
  type Lato,
  pacchettiDaRicevere,
  type RigaPull,
  testoValore,
} from "./pull";
import { useModificheNonSalvate } from "../stato/modifiche";
import { CodiciCondivisi } from "./CodiciCondivisi";
import { elencoRuoli, etichettaRecord, stessaChiave } from "./testi";
import { AccantonateInAnteprima, avvisiAccantonate, VersioniAccantonate } from "./Accantonate";

// The synchronisation screen: the link to the hub folder and its status, publish and
// connect for an administrator, push, and the pull with its preview. The preview
// applies nothing until every conflict of a selected record has an answer.

/** A figure of the hub's status: its label on the left, its value on the right. */
function VoceStato(p: { etichetta: string; valore: string; nome: string }) {
  return (
    <Voce inLinea nome={p.nome} etichetta={p.etichetta} className="font-medium tabular-nums">
      {p.valore}
    </Voce>
  );
}

function PannelloStato(p: { stato: StatoSync; onAggiorna: () => void }) {
  const t = useTraduzione();
  const s = p.stato;
  const collegato = s.collegato === true;
  const hub = typeof s.revisioneHub === "number" ? s.revisioneHub : null;
  const nota = Number(s.revisioneNota ?? 0);
  const daRicevere = pacchettiDaRicevere(hub, nota);
  const nonSalvate = Number(s.modificheNonSalvate ?? 0);
  return (
    <Riquadro
      titolo={t("sync.status")}
      azioni={
        <Button variant="outline" size="sm" data-azione="aggiorna-stato" onClick={p.onAggiorna}>
          <RefreshCw />
          {t("sync.refresh")}
        </Button>
      }
    >
      <dl className="grid grid-cols-1 gap-x-8 md:grid-cols-2">
        <VoceStato
          nome="revisioneHub"
          etichetta={t("sync.hubRevision")}
          valore={hub === null ? (collegato ? t("sync.unreachable") : "—") : String(hub)}
        />
        <VoceStato nome="revisioneNota" etichetta={t("sync.knownRevision")} valore={String(nota)} />
        <VoceStato
          nome="daRicevere"
          etichetta={t("sync.toPull")}
          valore={daRicevere === null ? "—" : String(daRicevere)}
        />
        <VoceStato
          nome="versioniInAttesa"
          etichetta={t("sync.pendingVersions")}
          valore={String(s.versioniInAttesa ?? 0)}
        />
        <VoceStato nome="modificheNonSalvate" etichetta={t("sync.unsaved")} valore={String(nonSalvate)} />
        <VoceStato
          nome="allegatiMancanti"
          etichetta={t("sync.missingFiles")}
          valore={String(s.allegatiMancanti ?? 0)}
        />
        <VoceStato nome="ultimoPush" etichetta={t("sync.lastPush")} valore={formattaData(s.ultimoPush) || "—"} />
        <VoceStato nome="ultimoPull" etichetta={t("sync.lastPull")} valore={formattaData(s.ultimoPull) || "—"} />
      </dl>
      {nonSalvate > 0 && (
        <div className="mt-3 flex flex-wrap items-center gap-2 rounded-md border border-semaforo-giallo bg-semaforo-giallo/10 p-2 text-sm">
          <AlertTriangle className="h-4 w-4 shrink-0" />
          <span className="flex-1">{t("sync.unsavedHint", { count: nonSalvate })}</span>
          <Button variant="outline" size="sm" onClick={() => useNavigazione.leggi().vai("versions")}>
            {t("sync.goToVersions")}
          </Button>
        </div>
      )}
    </Riquadro>
  );
}

// A value of the preview shown as the registers show it: list words by their labels, dates
// and numbers in the interface language, yes or no for a flag. A reference arrives already
// named by the back end and is shown as it is.
const valoreVuoto = (v: unknown) => v === null || v === undefined || v === "";

function ValorePull(p: { tabella: string; colonna: string; valore: unknown; vuoto: string }) {
  const t = useTraduzione();
  const { tabella, colonna, valore } = p;
  if (valoreVuoto(valore)) return <>{p.vuoto}</>;
  const schema = colonnaSchema(tabella, colonna);
  if (typeof valore === "object" || colonnaRiferimento(schema)) return <>{testoValore(valore, p.vuoto)}</>;
  if (colonnaBooleana(schema)) return <>{t(Number(valore) !== 0 ? "common.yes" : "common.no")}</>;
  return <ValoreEntita tabella={tabella} colonna={colonna} valore={valore} />;
}

function TestoConflitto(p: { c: Conflitto; vuoto: string }) {
  const t = useTraduzione();
  const tipo = p.c.tipo;
  if (tipo.tipo === "campoDiverso") {
    return (
      <div className="grid grid-cols-[auto_1fr] gap-x-2 text-sm">
        <span className="col-span-2 font-medium">{etichettaCampo(tipo.campo, p.c.entity)}</span>
        <span className="text-muted-foreground">{t("sync.mine")}</span>
        <span data-valore="mio" className="break-words">
          <ValorePull tabella={p.c.entity} colonna={tipo.campo} valore={tipo.valoreMio} vuoto={p.vuoto} />
        </span>
        <span className="text-muted-foreground">{t("sync.theirs")}</span>
        <span data-valore="loro" className="break-words">
          <ValorePull tabella={p.c.entity} colonna={tipo.campo} valore={tipo.valoreLoro} vuoto={p.vuoto} />
        </span>
      </div>
    );
  }
  if (tipo.tipo === "rigaIntera") {
    const campi = tipo.campiSovrapposti.map((c) => etichettaCampo(c, p.c.entity)).join(", ");
    return <p className="text-sm">{t("sync.conflict.wholeRow", { fields: campi })}</p>;
  }
  if (tipo.tipo === "chiaveDoppia") {
    const mio = etichettaRecord(p.c.entity, tipo.etichettaMia);
    const campi = stessaChiave(p.c.entity, tipo.campiChiave);
    // Changed on both sides, the two changes together give the record another one's key.
    const testo =
      tipo.etichettaAltro === undefined
        ? t("sync.conflict.sameKey", { fields: campi, mine: mio || p.vuoto })
        : t("sync.conflict.mergedKey", {
            fields: campi,
            mine: mio || p.vuoto,
            other: etichettaRecord(p.c.entity, tipo.etichettaAltro) || p.vuoto,
          });
    return (
      <p data-conflitto="chiaveDoppia" className="text-sm">
        {testo}
      </p>
    );
  }
  if (tipo.tipo === "ruoliUtente") {
    return (
      <p data-conflitto="ruoliUtente" className="text-sm">
        {t("sync.conflict.roles", { mine: elencoRuoli(tipo.ruoliMiei), theirs: elencoRuoli(tipo.ruoliLoro) })}
      </p>
    );
  }
  return (
    <div className="text-sm">
      <p>{t(tipo.latoElimina === "mio" ? "sync.conflict.deletedByMe" : "sync.conflict.deletedByThem")}</p>
      {(tipo.righeRimosse ?? 0) > 0 && (
        <div data-figli="" className="mt-1">
          <p className="text-muted-foreground">
            {t(tipo.latoElimina === "mio" ? "sync.conflict.orphans" : "sync.conflict.children", {
              count: tipo.righeRimosse,
            })}
          </p>
          <ElencoRecord record={tipo.figli ?? []} />
        </div>
      )}
      {(tipo.spostati ?? []).length > 0 && (
        <div data-spostati="" className="mt-1">
          <p className="text-muted-foreground">
            {t(tipo.latoElimina === "mio" ? "sync.conflict.movedThere" : "sync.conflict.movedHere", {
              count: tipo.spostati?.length,
            })}
          </p>
          <ElencoRecord record={tipo.spostati ?? []} />
        </div>
      )}
    </div>
  );
}

function ElencoRecord(p: { record: FiglioConflitto[] }) {
  return (
    <ul className="list-disc pl-5">
      {p.record.map((f) => (
        <li key={chiaveRiga(f)}>{`${etichettaTabella(f.entity)}: ${etichettaRecord(f.entity, f.etichetta)}`}</li>
      ))}
    </ul>
  );
}

function RigaAnteprima(p: {
  anteprima: AnteprimaPull;
  riga: RigaPull;
  escluso: boolean;
  risposte: ReadonlyMap<string, Lato>;
  onEscludi: (escluso: boolean) => void;
  onRispondi: (chiave: string, lato: Lato) => void;
}) {
  const t = useTraduzione();
  const vuoto = t("quorvan.empty");
  const r = p.riga;
  const conflitti = conflittiDi(p.anteprima, r);
  // A field empty on both sides (a new record's unset fields) changes nothing to look at.
  const campi = r.campi.filter((c) => !(valoreVuoto(c.valorePrima) && valoreVuoto(c.valoreDopo)));
  return (
    <li
      data-riga-pull={r.etichetta}
      className={classi(
        "rounded-md border p-2",
        r.inConflitto && !p.escluso && "border-destructive bg-destructive/5",
        p.escluso && "opacity-70",
      )}
    >
      <div className="flex flex-wrap items-center gap-2">
        <CasellaSpunta
          checked={!p.escluso}
          onChange={(v) => p.onEscludi(!v)}
          label={
            <>
              <span className="text-xs text-muted-foreground">{etichettaTabella(r.entity)}</span>{" "}
              <span className="font-medium">{etichettaRecord(r.entity, r.etichetta)}</span>
            </>
          }
        />
        {r.eNuova && <Distintivo>{t("sync.new")}</Distintivo>}
        {r.eliminata && <Distintivo>{t("sync.deleted")}</Distintivo>}
        {r.inConflitto && <Distintivo className="border-destructive text-destructive">{t("sync.conflict")}</Distintivo>}
        {p.escluso && <Distintivo>{t("sync.excluded")}</Distintivo>}
      </div>
      {p.escluso && (
        <p className="mt-1 text-xs text-muted-foreground">
          {t(r.inConflitto ? "sync.excludedConflictHint" : "sync.excludedHint")}
        </p>
      )}
      {campi.length > 0 && (
        <table className="mt-1 w-full table-fixed text-sm">
          <tbody>
            {campi.map((c) => (
              <tr key={c.campo} data-campo={c.campo} className="border-t border-border/50 align-top">
                <td className="w-1/4 py-0.5 pr-2 text-muted-foreground">{etichettaCampo(c.campo, r.entity)}</td>
                <td className="w-[37%] break-words py-0.5 pr-2 text-muted-foreground line-through">
                  <ValorePull tabella={r.entity} colonna={c.campo} valore={c.valorePrima} vuoto={vuoto} />
                </td>
                <td className="break-words py-0.5">
                  <ValorePull tabella={r.entity} colonna={c.campo} valore={c.valoreDopo} vuoto={vuoto} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {!p.escluso &&
        conflitti.map((c) => {
          const k = chiaveConflitto(c);
          const scelto = p.risposte.get(k);
          return (
            <div
              key={k}
              data-conflitto=""
              className="mt-2 flex flex-col gap-2 rounded-md border border-destructive/50 p-2"
            >
              <TestoConflitto c={c} vuoto={vuoto} />
              <div className="flex gap-2">
                <Button
                  size="sm"
                  data-azione="tieni-mio"
                  variant={scelto === "mio" ? "default" : "outline"}
                  aria-pressed={scelto === "mio"}
                  onClick={() => p.onRispondi(k, "mio")}
                >
                  {t("sync.keepMine")}
                </Button>
                <Button
                  size="sm"
                  data-azione="tieni-loro"
                  variant={scelto === "loro" ? "default" : "outline"}
                  aria-pressed={scelto === "loro"}
                  onClick={() => p.onRispondi(k, "loro")}
                >
                  {t("sync.keepTheirs")}
                </Button>
              </div>
            </div>
          );
        })}
    </li>
  );
}

function AnteprimaPullVista(p: {
  anteprima: AnteprimaPull;
  onApplicato: () => void;
  onNuovaAnteprima: (a: AnteprimaPull) => void;
}) {
  const t = useTraduzione();
  const a = p.anteprima;
  const [risposte, setRisposte] = useState<Map<string, Lato>>(new Map());
  const [esclusi, setEsclusi] = useState<Set<string>>(new Set());
  const [occupato, setOccupato] = useState(false);
  const [cambiato, setCambiato] = useState(false);
  // The answers to conflicts and the records left out are the user's: the window's guard
  // asks before a way out throws them away.
  useModificheNonSalvate(risposte.size > 0 || esclusi.size > 0);
  const blocco = bloccoApplica(a, risposte, esclusi);

  const applica = async () => {
    const { risoluzioni, escludi } = argomentiApplica(a, risposte, esclusi);
    setOccupato(true);
    const e = await tentaComando(() => api.syncApplicaPull(risoluzioni, escludi));
    setOccupato(false);
    if (e === FALLITO) return;
    if (Array.isArray(e.conflitti) && e.conflitti.length > 0) {
      // The hub moved on: nothing was applied; the preview is read again.
      const nuova = await tentaComando(() => api.syncAnteprimaPull());
      setCambiato(true);
      if (nuova !== FALLITO) p.onNuovaAnteprima(nuova);
      return;
    }
    avvisaOk(
      t("sync.pulled", {
        packages: e.pacchettiApplicati ?? 0,
        count: e.pacchettiApplicati ?? 0,
        revision: e.nuovaRevisione ?? "—",
      }),
    );
    if (Number(e.versioniRisoluzione ?? 0) > 0) avvisaOk(t("sync.resolutionVersion"));
    if (Number(e.verificheNormalizzate ?? 0) > 0) avvisaOk(t("sync.normalized", { count: e.verificheNormalizzate }));
    const riparati = Array.isArray(e.riparati) ? e.riparati : [];
    if (riparati.length > 0)
      avvisaOk(
        t("sync.repaired", {
          count: riparati.length,
          records: riparati.map((r) => r.etichetta || r.entityGlobalUid.slice(0, 8)).join(", "),
        }),
      );
    p.onApplicato();
  };

  // With no package to read, a pull may still bring what the hub holds beneath a delete made
  // here, passed by through an exclusion: its conflict is shown to be answered.
  if (a.pacchetti === 0 && a.righe.length === 0) {
    return (
      <Riquadro titolo={t("sync.preview")}>
        <p data-testo="aggiornato" className="text-sm">
          {t("sync.upToDate")}
        </p>
        <AccantonateInAnteprima voci={a.accantonate} />
      </Riquadro>
    );
  }
  return (
    <Riquadro
      titolo={t("sync.preview")}
      azioni={
        <Button data-azione="applica-pull" disabled={blocco !== null || occupato} onClick={() => void applica()}>
          <Download />
          {t("sync.apply")}
        </Button>
      }
    >
      <div data-anteprima-pull="" className="flex flex-col gap-3 text-sm">
        {cambiato && (
          <p data-testo="hub-cambiato" className="font-medium text-destructive">
            {t("sync.hubChanged")}
          </p>
        )}
        <p>{t("sync.previewIntro", { rows: a.righe.length, packages: a.pacchetti })}</p>
        {a.conflitti.length > 0 && <p className="font-medium">{t("sync.previewConflicts")}</p>}
        <CodiciCondivisi codici={a.codiciCondivisi} />
        <AccantonateInAnteprima voci={a.accantonate} />
        {blocco && (
          <p data-blocco={blocco} className="flex items-center gap-2 text-destructive">
            <AlertTriangle className="h-4 w-4 shrink-0" />
            {t(blocco)}
          </p>
        )}
        {a.versioni.length > 0 && (
          <div>
            <p className="mb-1 font-medium">{t("sync.incomingVersions")}</p>
            <ul className="flex flex-col gap-0.5">
              {a.versioni.map((v) => (
                <li key={v.versionUid} className="flex flex-wrap gap-2">
                  <Distintivo>{t("sync.revision", { revision: v.revisione })}</Distintivo>
                  <span>{formattaData(v.data)}</span>
                  <span className="text-muted-foreground">{v.autore}</span>
                  <span>{v.messaggio}</span>
                </li>
              ))}
            </ul>
          </div>
        )}
        <ul className="flex flex-col gap-2">
          {a.righe.map((r) => {
            const k = chiaveRiga(r);
            return (
              <RigaAnteprima
                key={k}
                anteprima={a}
                riga={r}
                escluso={esclusi.has(k)}
                risposte={risposte}
                onEscludi={(v) =>
                  setEsclusi((s) => {
                    const n = new Set(s);
                    if (v) n.add(k);
                    else n.delete(k);
                    return n;
                  })
                }
                onRispondi={(kc, lato) => setRisposte((m) => new Map(m).set(kc, lato))}
              />
            );
          })}
        </ul>
      </div>
    </Riquadro>
  );
}

export function SchermataSync() {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const amministratore = haRuolo(attore, ruoliAmministratore);
  const [stato, setStato] = useState<StatoSync | null>(null);
  const [anteprima, setAnteprima] = useState<AnteprimaPull | null>(null);
  const [chiaveAnteprima, setChiaveAnteprima] = useState(0);
  const [occupato, setOccupato] = useState(false);
  const [giroAccantonate, setGiroAccantonate] = useState(0);

  const aggiorna = useCallback(async () => {
    const s = await tentaComando(() => api.syncStato());
    if (s !== FALLITO) setStato(s);
  }, []);
  useEffect(() => {
    void aggiorna();
  }, [aggiorna]);

  const esegui = async <T,>(chiamata: () => Promise<T>): Promise<T | typeof FALLITO> => {
    setOccupato(true);
    try {
      return await tentaComando(chiamata);
    } finally {
      setOccupato(false);
    }
  };

  const collega = async (pubblica: boolean) => {
    const cartella = await tentaComando(() => scegliCartella(t("sync.chooseFolder")));
    if (cartella === FALLITO || cartella === null) return;
    const s = await esegui(() => (pubblica ? api.syncPubblica(cartella) : api.syncCollega(cartella)));
    if (s === FALLITO) return;
    setStato(s);
    avvisaOk(t(pubblica ? "sync.published" : "sync.connected"));
  };

  const push = async () => {
    const e = await esegui(() => api.syncPush());
    if (e === FALLITO) return;
    if (e.inviato === true)
      avvisaOk(
        t("sync.pushed", { versions: e.versioni ?? 0, count: e.versioni ?? 0, revision: e.nuovaRevisione ?? "—" }),
      );
    else avvisaOk(t("sync.nothingToPush"));
    for (const avviso of avvisiAccantonate(t, e.accantonate ?? [])) avvisaOk(avviso);
    setGiroAccantonate((n) => n + 1);
    await aggiorna();
  };

  const pull = async () => {
    const a = await esegui(() => api.syncAnteprimaPull());
    if (a === FALLITO) return;
    setAnteprima(a);
    setChiaveAnteprima((n) => n + 1);
  };

  const collegato = stato?.collegato === true;
  return (
    <div data-schermata="sync" className="flex flex-col gap-4">
      <IntestazionePagina titolo={t("nav.sync")} sottotitolo={t("sync.subtitle")} />
      <Riquadro titolo={t("sync.hubFolder")}>
        <div className="flex flex-col gap-2 text-sm">
          {collegato ? (
            <p data-cartella-hub="" className="break-all font-mono">
              {testo(stato?.cartella)}
            </p>
          ) : (
            stato && <p data-testo="non-collegato">{t("sync.notConnected")}</p>
          )}
          <p className="text-xs text-muted-foreground">{t("sync.hubRequirements")}</p>
          {amministratore ? (
            <div className="flex flex-wrap gap-2">
              {!collegato && (
                <Button data-azione="pubblica" disabled={occupato || !stato} onClick={() => void collega(true)}>
                  <Upload />
                  {t("sync.publish")}
                </Button>
              )}
              <Button
                variant="outline"
                data-azione="collega"
                disabled={occupato || !stato}
                onClick={() => void collega(false)}
              >
                <FolderSync />
                {collegato ? t("sync.changeFolder") : t("sync.connect")}
              </Button>
            </div>
          ) : (
            <p className="text-muted-foreground">{t("sync.adminOnly")}</p>
          )}
        </div>
      </Riquadro>
      {stato && collegato && (
        <>
          <PannelloStato stato={stato} onAggiorna={() => void aggiorna()} />
          <VersioniAccantonate giro={giroAccantonate} />
          <div className="flex flex-wrap gap-2">
            <Button data-azione="push" disabled={occupato} onClick={() => void push()}>
              <Upload />
              {t("sync.push")}
            </Button>
            <Button variant="outline" data-azione="pull" disabled={occupato} onClick={() => void pull()}>
              <Download />
              {t("sync.pull")}
            </Button>
          </div>
          {anteprima && (
            <AnteprimaPullVista
              key={chiaveAnteprima}
              anteprima={anteprima}
              onNuovaAnteprima={(a) => setAnteprima(a)}
              onApplicato={() => {
                setAnteprima(null);
                void aggiorna();
              }}
            />
          )}
        </>
      )}
    </div>
  );
}
