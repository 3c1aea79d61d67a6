import { AlertTriangle } from "lucide-react";
import { useMemo, type ReactNode } from "react";
import { etichettaEnum } from "../catalogo/catalogo";
import { formattaData } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Badge, tonoStato } from "../componenti/Badge";
import { classi, IntestazionePagina } from "../componenti/ui";
import { useRiepilogo } from "../registri/riepilogo";
import { dataDi, finestraDi, type Finestra } from "../cruscotto/logica";
import { useElencoEntita } from "../registri/elencoEntita";
import { RegistroEntita } from "../registri/RegistroEntita";
import type { ColonnaExtra } from "../registri/righe";
import { useApp } from "../stato/app";
import {
  auditFollowUpPassato,
  auditPianificataPassata,
  FASI,
  faseNuova,
  fasiMancanti,
  fsaScaduta,
  rappresentante,
  statoRevisione,
  TONI_REVISIONE,
  tonoEsitoAudit,
  tonoEsitoFsa,
  tonoStatoAudit,
  tonoStatoFsa,
  type StatoRevisione,
  ultimoAudit,
} from "./logica";

// The screens of functional safety management: assessments with a card per stage and the
// independence warnings, audits and competence records with their badges and strips.

/** Today and the 60-day limit, taken again after every write. */
function useFinestra(): Finestra {
  const revisione = useApp((s) => s.revisione);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the revision is the reason to take the date again
  return useMemo(() => finestraDi(new Date()), [revisione]);
}

function Pagina({ titolo, sottotitolo, children }: { titolo: string; sottotitolo?: ReactNode; children: ReactNode }) {
  const t = useTraduzione();
  return (
    <div className="flex h-full min-h-0 flex-col">
      <IntestazionePagina titolo={t(titolo)} sottotitolo={sottotitolo} />
      {children}
    </div>
  );
}

interface Indipendenza {
  fsaId?: number;
  utente?: string;
  daNome?: boolean;
  coinvolgimenti?: { entita?: string; codice?: string; ruolo?: string }[];
}

function PannelloIndipendenza({ voce }: { voce: Indipendenza }) {
  const t = useTraduzione();
  return (
    <div data-pannello-indipendenza="" className="rounded-md border border-semaforo-giallo p-3 text-sm">
      <p className="flex items-center gap-2 font-medium">
        <AlertTriangle className="h-4 w-4 shrink-0 text-semaforo-giallo" />
        {t("fsa.independence.title", { user: voce.utente ?? "" })}
      </p>
      {voce.daNome && <p className="mt-1 text-muted-foreground">{t("fsa.independence.byName")}</p>}
      <ul className="mt-2 list-disc pl-5">
        {(voce.coinvolgimenti ?? []).map((c, i) => (
          <li key={i}>
            {t(`entity.${c.entita ?? ""}`)} <span className="font-medium">{c.codice}</span>:{" "}
            {t(`field.${c.entita ?? ""}.${c.ruolo ?? ""}`)}
          </li>
        ))}
      </ul>
      <p className="mt-2 text-muted-foreground">{t("fsa.independence.hint")}</p>
    </div>
  );
}

export function SchermataValutazioni() {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const f = useFinestra();
  const { righe, caricate } = useElencoEntita("fs_assessment");
  const riepilogo = useRiepilogo();
  const avvisi = useMemo(() => {
    const m = new Map<number, Indipendenza>();
    const l = riepilogo?.indipendenza;
    if (Array.isArray(l)) for (const v of l as Indipendenza[]) if (typeof v?.fsaId === "number") m.set(v.fsaId, v);
    return m;
  }, [riepilogo]);
  const mancanti = fasiMancanti(righe);

  const extra: ColonnaExtra[] = [
    {
      id: "indipendenza",
      titolo: "",
      dopo: "independence",
      cella: (r) => {
        const v = avvisi.get(Number(r.id));
        if (!v) return null;
        const suggerimento = t("fsa.independence.short", {
          user: v.utente ?? "",
          count: v.coinvolgimenti?.length ?? 0,
        });
        return (
          <span data-avviso-indipendenza="" title={suggerimento}>
            <AlertTriangle className="h-4 w-4 text-semaforo-giallo" aria-label={suggerimento} />
          </span>
        );
      },
    },
    {
      // Named as the status column, it stays in view at the list's right edge as in
      // every register, with its red overdue badge.
      id: "status",
      titolo: t("field.fs_assessment.status"),
      dopo: "independence",
      ordina: (r) => r.status,
      cella: (r) => (
        <Badge tono={tonoStatoFsa(r, f)} titolo={fsaScaduta(r, f) ? t("fsa.overdue") : undefined}>
          {etichettaEnum("fs_assessment.status", r.status, lingua)}
        </Badge>
      ),
    },
    {
      id: "esito",
      titolo: t("field.fs_assessment.outcome"),
      dopo: "independence",
      ordina: (r) => r.outcome,
      cella: (r) => {
        const tono = tonoEsitoFsa(r.outcome);
        return tono ? <Badge tono={tono}>{etichettaEnum("fs_assessment.outcome", r.outcome, lingua)}</Badge> : null;
      },
    },
  ];

  return (
    <Pagina
      titolo="nav.fsAssessments"
      sottotitolo={
        !caricate
          ? undefined
          : mancanti.length > 0
            ? t("fsa.missingStages", { stages: mancanti.join(", ") })
            : t("fsa.allStages")
      }
    >
      {/* The stages are judged once the assessments are in: before, every one would show as missing. */}
      {caricate && (
        <div className="mb-4 grid grid-cols-5 gap-2">
          {FASI.map((fase) => {
            const r = rappresentante(righe, fase);
            return (
              <div
                key={fase}
                data-fase={fase}
                data-mancante={r ? undefined : ""}
                className={classi(
                  "rounded-lg border bg-card p-3 text-xs text-card-foreground",
                  !r && "border-2 border-dashed border-semaforo-rosso",
                )}
              >
                <div className="flex items-baseline justify-between gap-1">
                  <span className="text-sm font-semibold">{t("fsa.stage", { n: fase })}</span>
                  {fase === 3 && (
                    <span className="text-[10px] font-semibold uppercase text-muted-foreground">
                      {t("fsa.mandatory")}
                    </span>
                  )}
                </div>
                <p className="mt-1 text-muted-foreground">{t(`fsa.stageHint.${fase}`)}</p>
                <div className="mt-2 flex flex-wrap items-center gap-1">
                  {r ? (
                    <>
                      <Badge
                        tono={tonoStatoFsa(r.riga, f)}
                        titolo={fsaScaduta(r.riga, f) ? t("fsa.overdue") : undefined}
                      >
                        {etichettaEnum("fs_assessment.status", r.riga.status, lingua)}
                      </Badge>
                      {tonoEsitoFsa(r.riga.outcome) && (
                        <Badge tono={tonoEsitoFsa(r.riga.outcome)!}>
                          {etichettaEnum("fs_assessment.outcome", r.riga.outcome, lingua)}
                        </Badge>
                      )}
                      <span className="tabular-nums">
                        {formattaData(dataDi(r.riga.assessment_date ?? r.riga.planned_date), lingua)}
                      </span>
                      {r.quante > 1 && (
                        <span className="text-muted-foreground">({t("fsa.records", { count: r.quante })})</span>
                      )}
                    </>
                  ) : (
                    <span className="font-medium text-semaforo-rosso">{t("fsa.missing")}</span>
                  )}
                </div>
              </div>
            );
          })}
        </div>
      )}
      <div className="min-h-0 flex-1">
        <RegistroEntita
          tabella="fs_assessment"
          apriDaNavigazione
          colonne={["stage", "title", "planned_date", "assessment_date", "lead_assessor", "independence"]}
          extra={extra}
          predefiniti={{ status: "planned", independence: "independent_person", stage: faseNuova(righe) }}
          avvisoDettaglio={(r) => {
            const v = avvisi.get(Number(r.id));
            return v ? <PannelloIndipendenza voce={v} /> : null;
          }}
        />
      </div>
    </Pagina>
  );
}

const STATI_AUDIT = ["planned", "in_progress", "completed", "closed"] as const;

export function SchermataAudit() {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const f = useFinestra();
  const { righe } = useElencoEntita("fs_audit");
  const ultimo = ultimoAudit(righe);

  const extra: ColonnaExtra[] = [
    {
      // A date the list would show as stored text: drawn as a date like the others.
      id: "audit_date",
      titolo: t("field.fs_audit.audit_date"),
      dopo: "planned_date",
      ordina: (r) => dataDi(r.audit_date),
      cella: (r) => <span className="tabular-nums">{formattaData(dataDi(r.audit_date), lingua)}</span>,
    },
    {
      id: "status",
      titolo: t("field.fs_audit.status"),
      ordina: (r) => r.status,
      cella: (r) => {
        const titolo = auditPianificataPassata(r, f)
          ? t("audit.overdue")
          : auditFollowUpPassato(r, f)
            ? t("audit.followUpOverdue")
            : undefined;
        return (
          <Badge tono={tonoStatoAudit(r, f)} titolo={titolo}>
            {etichettaEnum("fs_audit.status", r.status, lingua)}
          </Badge>
        );
      },
    },
    {
      id: "esito",
      titolo: t("field.fs_audit.outcome"),
      ordina: (r) => r.outcome,
      cella: (r) => {
        const tono = tonoEsitoAudit(r.outcome);
        return tono ? <Badge tono={tono}>{etichettaEnum("fs_audit.outcome", r.outcome, lingua)}</Badge> : null;
      },
    },
    {
      id: "followUp",
      titolo: t("field.fs_audit.follow_up_date"),
      ordina: (r) => dataDi(r.follow_up_date),
      cella: (r) => <span className="tabular-nums">{formattaData(dataDi(r.follow_up_date), lingua)}</span>,
    },
  ];

  return (
    <Pagina titolo="nav.audits" sottotitolo={t("audit.subtitle")}>
      <div data-striscia-audit="" className="mb-4 flex flex-wrap items-center gap-2 text-sm">
        {STATI_AUDIT.map((stato) => {
          const n = righe.filter((r) => r.status === stato).length;
          return (
            <Badge key={stato} tono={n > 0 ? tonoStato("fs_audit.status", stato) : "grigio"}>
              {etichettaEnum("fs_audit.status", stato, lingua)}: {n}
            </Badge>
          );
        })}
        <span data-ultimo-audit="" className="text-muted-foreground">
          {ultimo ? t("audit.lastAudit", { date: formattaData(ultimo, lingua) }) : t("audit.noneCompleted")}
        </span>
      </div>
      <div className="min-h-0 flex-1">
        <RegistroEntita
          tabella="fs_audit"
          apriDaNavigazione
          colonne={["audit_number", "title", "planned_date", "auditor"]}
          extra={extra}
          predefiniti={{ status: "planned" }}
          dettaglio={() => <p className="mt-4 text-sm text-muted-foreground">{t("audit.closeHint")}</p>}
        />
      </div>
    </Pagina>
  );
}

const TESTI_REVISIONE: Record<StatoRevisione, string> = {
  scaduta: "competence.review.scaduta",
  inScadenza: "competence.review.inScadenza",
  valida: "competence.review.valida",
  senzaData: "competence.review.senzaData",
};

export function SchermataCompetenze() {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const f = useFinestra();
  const { righe } = useElencoEntita("competence_record");

  const extra: ColonnaExtra[] = [
    {
      // The review state is the record's status: named so, the badge stays in view at the
      // list's right edge while the long role texts scroll.
      id: "status",
      titolo: t("field.competence_record.next_review_date"),
      ordina: (r) => dataDi(r.next_review_date),
      cella: (r) => {
        const stato = statoRevisione(r, f);
        if (stato === "senzaData") return null;
        return (
          <Badge tono={TONI_REVISIONE[stato]} titolo={t(TESTI_REVISIONE[stato])}>
            {formattaData(dataDi(r.next_review_date), lingua)}
          </Badge>
        );
      },
    },
  ];

  return (
    <Pagina titolo="nav.competence" sottotitolo={t("competence.subtitle")}>
      <div data-striscia-competenze="" className="mb-4 flex flex-wrap items-center gap-2 text-sm">
        {(["scaduta", "inScadenza", "senzaData"] as const).map((stato) => {
          const n = righe.filter((r) => statoRevisione(r, f) === stato).length;
          return (
            <Badge key={stato} tono={n > 0 ? TONI_REVISIONE[stato] : "grigio"}>
              {t(TESTI_REVISIONE[stato])}: {n}
            </Badge>
          );
        })}
      </div>
      <div className="min-h-0 flex-1">
        <RegistroEntita
          tabella="competence_record"
          apriDaNavigazione
          colonne={["person_name", "lifecycle_role", "user_profile_id", "assessed_by", "assessment_date"]}
          extra={extra}
        />
      </div>
    </Pagina>
  );
}
