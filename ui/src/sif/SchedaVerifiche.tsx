import { useMemo, useState } from "react";
import { api, type Riga } from "../api";
import { formattaData } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { traduci } from "../catalogo/catalogo";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Badge } from "../componenti/Badge";
import { Button, Distintivo, Textarea } from "../componenti/ui";
import { Voce } from "../componenti/Voce";
import { testo } from "../componenti/testo";
import { conferma, testoErrore } from "../ponte";
import { EtichettaRiferimento, ValoreEntita } from "../registri/campi";
import { useElencoEntita } from "../registri/elencoEntita";
import type { ColonnaExtra } from "../registri/righe";
import { TabellaEntita } from "../registri/TabellaEntita";
import { vistaDi } from "../registri/viste";
import { useApp } from "../stato/app";
import { avvisaOk } from "../stato/avvisi";
import { dopoConfermaScarto, useValoriModificabili } from "../stato/modifiche";
import { haRuolo, ruoliScrittura } from "../stato/ruoli";
import {
  checklistDaRiga,
  esp,
  leggiSnapshot,
  numero,
  revisioneScelta,
  statoApprovazione,
  vuotiRevisione,
  mancantiRevisione,
  testoNessunSil,
  type Checklist,
  type DatoMancante,
  type Sottosistema,
} from "./logica";
import { PannelloRisultati } from "./PannelloRisultati";
import { PulsanteNuovaVerifica } from "./SchedaCalcolo";

// The verifications tab: the SIF's stored revisions and the detail of one of them, with
// its checklist, approval by a second person, revocation and the calculation stored with it.

export function SchedaVerifiche({ sif }: { sif: Riga }) {
  const sifId = Number(sif.id);
  const attore = useApp((s) => s.attore);
  const puoScrivere = haRuolo(attore, ruoliScrittura("sil_verification"));
  const filtri = { sif_id: sifId };
  const { righe, stato } = useElencoEntita("sil_verification", filtri);
  const [scelta, setScelta] = useState<number | null>(null);
  const riga = revisioneScelta(righe, scelta);
  const vista = vistaDi("sil_verification");
  const t = useTraduzione();
  // A revision calculated with a subsystem without devices claims no SIL: its stored
  // figures (a metric and SILs of the other subsystems alone) are not shown, its SILs read
  // "Incomplete" and no constraint governs it.
  const colonne = useMemo(() => vista.colonne.filter((c) => !COLONNE_FIGURE_REVISIONE.includes(c)), [vista.colonne]);
  const extra = useMemo<ColonnaExtra[]>(
    () =>
      COLONNE_FIGURE_REVISIONE.map((colonna) => {
        const incompleta = colonna.startsWith("sil_") ? t("sif.calc.incomplete") : "—";
        return {
          id: colonna,
          titolo: t(`field.sil_verification.${colonna}`),
          dopo: "verification_date",
          cella: (r: Riga) =>
            vuotiRevisione(r).length > 0 ? (
              incompleta
            ) : (
              <ValoreEntita tabella="sil_verification" colonna={colonna} valore={r[colonna]} />
            ),
          // Incomplete revisions sort below every SIL and carry no metric or constraint.
          ordina: (r: Riga) => (vuotiRevisione(r).length > 0 ? (colonna.startsWith("sil_") ? -1 : null) : r[colonna]),
        };
      }),
    [t],
  );
  return (
    <div data-scheda-verifiche="" className="flex flex-col gap-4">
      {puoScrivere && (
        <div>
          <PulsanteNuovaVerifica sifId={sifId} onCreata={setScelta} />
        </div>
      )}
      <div data-registro="sil_verification">
        <TabellaEntita
          tabella="sil_verification"
          righe={righe}
          stato={stato}
          colonne={colonne}
          extra={extra}
          selezionata={riga && typeof riga.id === "number" ? riga.id : null}
          // Another revision replaces the detail: checklist edits not yet saved are asked about first.
          onSeleziona={(r) => void dopoConfermaScarto(() => setScelta(Number(r.id)))}
          ricerca={false}
        />
      </div>
      {riga && (
        <DettaglioRevisione
          key={String(riga.id)}
          riga={riga}
          codiceSif={testo(sif.sif_id)}
          silTarget={numero(sif.sil_target)}
        />
      )}
    </div>
  );
}

/** The list columns of a revision's figures, in their order: an incomplete revision shows none of them. */
const COLONNE_FIGURE_REVISIONE: readonly string[] = [
  "probability_metric_value",
  "sil_by_probability",
  "sil_architecture",
  "sil_achieved",
  "governing_constraint",
];

const AVVISO = "rounded-md border border-semaforo-giallo bg-semaforo-giallo/15 p-2 text-sm";

const VOCI: readonly {
  chiave: "probabilistic" | "architecture" | "deviceData";
  flag: keyof Checklist;
  note: keyof Checklist;
}[] = [
  { chiave: "probabilistic", flag: "probabilisticConstraintConfirmed", note: "probabilisticConstraintNotes" },
  { chiave: "architecture", flag: "architectureConstraintConfirmed", note: "architectureConstraintNotes" },
  { chiave: "deviceData", flag: "deviceDataConfirmed", note: "deviceDataNotes" },
];

/** What a revision's result means: no SIL claimed while a subsystem has no devices, or a SIL below target. */
function EsitoRevisione({
  vuoti,
  sottoTarget,
  approvata,
  silRaggiunto,
  silTarget,
  mancanti,
}: {
  vuoti: readonly Sottosistema[];
  mancanti: readonly DatoMancante[];
  sottoTarget: boolean;
  approvata: boolean;
  silRaggiunto: number | null;
  silTarget: number | null;
}) {
  const t = useTraduzione();
  return (
    <>
      {vuoti.length > 0 && (
        <p data-nota="incomplete" className={AVVISO}>
          {testoNessunSil(t, vuoti, mancanti)}
        </p>
      )}
      {sottoTarget && (
        <p data-nota="belowTarget" className={AVVISO}>
          {t(approvata ? "sif.verification.approvedBelowTarget" : "sif.verification.belowTarget", {
            achieved: silRaggiunto,
            target: silTarget,
          })}
        </p>
      )}
    </>
  );
}

/** Why the approve button is disabled, as its title; nothing when it is not. */
function motivoNonApprovabile(
  stato: ReturnType<typeof statoApprovazione>,
  t: ReturnType<typeof useTraduzione>,
): string | undefined {
  if (!stato.completa) return t("error.sif.verification_checklist_incomplete");
  if (stato.bloccata) return t(stato.verificatore ? "sif.verification.youAreVerifier" : "sif.verification.notVerified");
  return undefined;
}

function DettaglioRevisione({
  riga,
  codiceSif,
  silTarget,
}: {
  riga: Riga;
  codiceSif: string;
  silTarget: number | null;
}) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const corrente = riga.is_current === 1;
  const approvata = riga.approved === 1;
  const modificabile = haRuolo(attore, ruoliScrittura("sil_verification")) && corrente;
  const amministratore = haRuolo(attore, ["amministratore"]);

  // Ticks and notes not yet saved count as unsaved edits for every way out of the window;
  // a reload (a save, another user's change) never overwrites what is typed, and once
  // discarded, the stored checklist comes back.
  const { valori: checklist, cambia } = useValoriModificabili(checklistDaRiga(riga), { attiva: modificabile });
  const [errore, setErrore] = useState<string | null>(null);
  const [occupato, setOccupato] = useState(false);
  const stato = statoApprovazione(riga, attore, checklist);
  const silRaggiunto = numero(riga.sil_achieved);
  // An incomplete revision claims no SIL at all: it says so instead of a SIL below target.
  const vuoti = vuotiRevisione(riga);
  const sottoTarget = vuoti.length === 0 && silTarget !== null && silRaggiunto !== null && silRaggiunto < silTarget;

  const esegui = async (azione: () => Promise<unknown>, avviso: string) => {
    setErrore(null);
    setOccupato(true);
    try {
      await azione();
      dopoScrittura();
      avvisaOk(avviso);
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setOccupato(false);
    }
  };
  const id = Number(riga.id);
  const salva = () => esegui(() => api.sifVerificaAggiorna(id, { ...checklist }), traduci("common.saved"));
  const approva = () =>
    esegui(
      () => api.sifVerificaApprova(id, { ...checklist }),
      traduci("sif.verification.approvedMsg", { sif: codiceSif }),
    );
  const revoca = async () => {
    if (!(await conferma(t("sif.verification.confirmRevoke")))) return;
    await esegui(() => api.sifVerificaRevoca(id), traduci("sif.verification.revokedMsg", { sif: codiceSif }));
  };

  const titoloApprova = motivoNonApprovabile(stato, t);

  return (
    <section data-revisione={String(riga.id)} className="flex flex-col gap-4 rounded-lg border p-4">
      <div className="flex flex-wrap items-center gap-2">
        <h3 className="text-base font-semibold">
          {t("sif.verification.revision", { rev: String(riga.revision_number ?? "") })}
        </h3>
        {corrente && <Distintivo>{t("sif.verification.current")}</Distintivo>}
        {approvata ? (
          <Badge tono="verde">{t("sif.verification.approved")}</Badge>
        ) : (
          <Distintivo>{t("sif.verification.notApproved")}</Distintivo>
        )}
      </div>
      <FattiRevisione riga={riga} />
      {!corrente && (
        <p data-nota="historical" className="text-sm text-muted-foreground">
          {t("sif.verification.historical")}
        </p>
      )}
      {corrente && !approvata && stato.verificatore && (
        <p data-nota="verifier" className={AVVISO}>
          {t(amministratore ? "sif.verification.youAreVerifierAdmin" : "sif.verification.youAreVerifier")}
        </p>
      )}
      {corrente && !approvata && stato.nonVerificata && (
        <p data-nota="notVerified" className="text-sm text-muted-foreground">
          {t("sif.verification.notVerified")}
        </p>
      )}

      {modificabile && !stato.verificatore && !stato.nonVerificata && (
        // Said before any tick or note: a change saved here makes this user the verifier.
        <p data-nota="becomesVerifier" className={AVVISO}>
          {t(amministratore ? "sif.verification.becomesVerifierAdmin" : "sif.verification.becomesVerifier")}
        </p>
      )}
      <ChecklistRevisione checklist={checklist} modificabile={modificabile} onCambia={cambia} />

      <EsitoRevisione
        vuoti={vuoti}
        mancanti={mancantiRevisione(riga)}
        sottoTarget={corrente && sottoTarget}
        approvata={approvata}
        silRaggiunto={silRaggiunto}
        silTarget={silTarget}
      />
      {errore !== null && (
        <div data-errore="" className="rounded-md border border-destructive p-2 text-sm text-destructive">
          {errore}
        </div>
      )}
      {modificabile && (
        <div className="flex flex-wrap items-center gap-2">
          <Button size="sm" data-azione="salva-checklist" disabled={occupato} onClick={() => void salva()}>
            {t("common.save")}
          </Button>
          {!approvata && (
            <>
              {/* A disabled button shows no tooltip of its own: the wrapper carries it. */}
              <span title={titoloApprova}>
                <Button
                  size="sm"
                  variant="outline"
                  data-azione="approva"
                  title={titoloApprova}
                  disabled={occupato || !stato.completa || stato.bloccata}
                  onClick={() => void approva()}
                >
                  {t("sif.verification.approve")}
                </Button>
              </span>
              <span className="text-xs text-muted-foreground">{t("sif.verification.approverNote")}</span>
            </>
          )}
          {approvata && (
            <Button
              size="sm"
              variant="destructive"
              data-azione="revoca"
              disabled={occupato}
              onClick={() => void revoca()}
            >
              {t("sif.verification.revoke")}
            </Button>
          )}
        </div>
      )}

      <SnapshotRevisione riga={riga} />
    </section>
  );
}

/** The revision's date, verifier, approver and method. */
function FattiRevisione({ riga }: { riga: Riga }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  return (
    <dl className="grid grid-cols-1 gap-x-6 gap-y-1 text-sm md:grid-cols-2">
      <div className="flex gap-1">
        <dt className="whitespace-nowrap text-muted-foreground">{t("field.sil_verification.verification_date")}:</dt>
        <dd>{formattaData(riga.verification_date, lingua)}</dd>
      </div>
      <div className="flex gap-1">
        <dt className="whitespace-nowrap text-muted-foreground">{t("field.sil_verification.verified_by")}:</dt>
        <dd data-fatto="verified_by">
          {typeof riga.verified_by === "number" ? (
            <EtichettaRiferimento tabella="user_profile" id={riga.verified_by} />
          ) : (
            "—"
          )}
        </dd>
      </div>
      <div className="flex gap-1">
        <dt className="whitespace-nowrap text-muted-foreground">{t("field.sil_verification.approved_by")}:</dt>
        <dd data-fatto="approved_by">
          {typeof riga.approved_by === "number" ? (
            <EtichettaRiferimento tabella="user_profile" id={riga.approved_by} />
          ) : (
            "—"
          )}
          {typeof riga.approved_date === "string" &&
            riga.approved_date !== "" &&
            ` · ${formattaData(riga.approved_date, lingua)}`}
        </dd>
      </div>
      <div className="flex gap-1">
        <dt className="whitespace-nowrap text-muted-foreground">{t("field.sil_verification.verification_method")}:</dt>
        <dd>{testo(riga.verification_method)}</dd>
      </div>
    </dl>
  );
}

/** The three confirmations with their notes, and the assumptions, limitations and recommendations. */
function ChecklistRevisione(p: {
  checklist: Checklist;
  modificabile: boolean;
  onCambia: (k: keyof Checklist, v: string | boolean) => void;
}) {
  const t = useTraduzione();
  const { checklist, modificabile } = p;
  const cambia = p.onCambia;
  return (
    <fieldset className="flex flex-col gap-3" data-checklist="">
      <legend className="mb-1 text-sm font-semibold">{t("section.checklist")}</legend>
      {VOCI.map((v) => (
        <div key={v.chiave} className="grid gap-2 md:grid-cols-2">
          <label className="flex items-start gap-2 text-sm">
            <input
              type="checkbox"
              role="switch"
              data-flag={v.chiave}
              className="mt-0.5 h-4 w-4 accent-[hsl(var(--primary))]"
              checked={checklist[v.flag] as boolean}
              disabled={!modificabile}
              onChange={(e) => cambia(v.flag, e.target.checked)}
            />
            <span>
              <span className="font-medium">{t(`sif.checklist.${v.chiave}`)}</span>
              <span className="block text-xs text-muted-foreground">{t(`sif.checklist.${v.chiave}Help`)}</span>
            </span>
          </label>
          <Textarea
            data-note={v.chiave}
            className="min-h-14"
            placeholder={t("common.notes")}
            value={checklist[v.note] as string}
            disabled={!modificabile}
            onChange={(e) => cambia(v.note, e.target.value)}
          />
        </div>
      ))}
      {(["assumptions", "limitations", "recommendations"] as const).map((c) => (
        <label key={c} className="flex flex-col gap-1 text-xs font-medium text-muted-foreground">
          {t(`field.sil_verification.${c}`)}
          <Textarea
            data-testo={c}
            className="min-h-14"
            value={checklist[c]}
            disabled={!modificabile}
            onChange={(e) => cambia(c, e.target.value)}
          />
        </label>
      ))}
    </fieldset>
  );
}

/** The calculation stored with the revision, or its stored figures when it holds none. */
function SnapshotRevisione({ riga }: { riga: Riga }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const snapshot = leggiSnapshot(riga.calculation_breakdown_snapshot);
  return (
    <details data-snapshot="" className="rounded-lg border p-3">
      <summary className="cursor-pointer text-sm font-semibold">{t("sif.verification.snapshot")}</summary>
      <div className="mt-3">
        {snapshot ? (
          <PannelloRisultati
            valutazione={snapshot.valutazione}
            conformita={snapshot.conformita}
            fonte={t("sif.calc.verifiedRevision", { rev: String(riga.revision_number ?? "") })}
          />
        ) : (
          <div className="flex flex-col gap-2 text-sm">
            <p data-nota="noSnapshot" className="text-muted-foreground">
              {t("sif.verification.noSnapshot")}
            </p>
            <dl className="grid grid-cols-2 gap-x-6 gap-y-1 md:grid-cols-4">
              {(["pfd_input", "pfd_logic", "pfd_output", "pfd_calculated"] as const).map((c) => (
                <Voce key={c} etichetta={t(`field.sil_verification.${c}`)} nome={c} className="tabular-nums">
                  {esp(riga[c], 3, lingua)}
                </Voce>
              ))}
            </dl>
          </div>
        )}
      </div>
    </details>
  );
}
