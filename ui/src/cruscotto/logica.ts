import type { RiepilogoRegistri, Riga } from "../api";
import { testo } from "../componenti/testo";
import { vociVerifica } from "../prove/logica";
import { GIORNI_SCADENZE, oggiIso, oggiPiuGiorni } from "../stato/oggi";

// What the dashboard shows, computed from the project's row lists and the register
// summary. Dates compare as texts: a stored date or timestamp by its first ten characters.

export { GIORNI_SCADENZE };

/** A date shown among the deadlines, with the screen and the row it opens. */
export interface Scadenza {
  data: string;
  /** Catalogue key and its parameters. */
  chiave: string;
  parametri: Record<string, string | number>;
  schermata: string;
  id: number;
}

/** A register that needs attention: `grave` for a serious condition, else a reminder. */
export interface RigaAttenzione {
  chiave: string;
  parametri: Record<string, string | number>;
  grave: boolean;
  schermata: string;
}

export interface Contatore {
  chiave: string;
  valore: number;
  /** The second line: a catalogue key with parameters, or a ready text. */
  seconda: { chiave: string; parametri: Record<string, string | number> } | { testo: string } | null;
  schermata: string;
}

/** The lists the dashboard reads, by source. */
export interface DatiCruscotto {
  pericoli: readonly Riga[];
  sif: readonly Riga[];
  /** The current verification revisions. */
  verifiche: readonly Riga[];
  documenti: readonly Riga[];
  proofTest: readonly Riga[];
  bypass: readonly Riga[];
  valutazioni: readonly Riga[];
  competenze: readonly Riga[];
  modifiche: readonly Riga[];
  rischiCyber: readonly Riga[];
  audit: readonly Riga[];
}

/** The register summary as the command returns it; only the members read here. */
/** The register summary, as the dashboard reads it. */
export type Riepilogo = RiepilogoRegistri;

/** The window of the deadlines: today and the last day listed, both YYYY-MM-DD. */
export interface Finestra {
  oggi: string;
  limite: string;
}

/** Today and the last deadline day, both UTC dates as every screen and the back end take them. */
export function finestraDi(adesso: Date): Finestra {
  return { oggi: oggiIso(adesso), limite: oggiPiuGiorni(GIORNI_SCADENZE, adesso) };
}

/** The date of a row's column: its first ten characters, "" for no value. */
export function dataDi(valore: unknown): string {
  return typeof valore === "string" ? valore.trim().slice(0, 10) : "";
}

/** Whether a date is listed: not empty and not after the limit (past dates are). */
function entra(data: string, f: Finestra): boolean {
  return data !== "" && data <= f.limite;
}

/** Whether a date is before today. */
export function passata(data: string, f: Finestra): boolean {
  return data !== "" && data < f.oggi;
}

/**
 * The four counters, in their order. A SIF counts as verified when its stored SIL reaches
 * its target and its current verification is not incomplete (calculated with a subsystem
 * without devices, which claims no SIL whatever the target).
 */
export function contatori(d: DatiCruscotto): Contatore[] {
  const alti = d.pericoli.filter((p) => p.risk_level === "high" || p.risk_level === "very_high").length;
  const verificate = vociVerifica(d.sif, d.verifiche).filter(({ sif: s, incompleta }) => {
    const raggiunto = s.sil_achieved;
    const obiettivo = Number(s.sil_target);
    return !incompleta && typeof raggiunto === "number" && Number.isFinite(raggiunto) && raggiunto >= obiettivo;
  }).length;
  // A whole percentage, halves rounded up.
  const percento = d.sif.length > 0 ? `${Math.floor((verificate * 100) / d.sif.length + 0.5)}%` : null;
  return [
    {
      chiave: "dashboard.hazards",
      valore: d.pericoli.length,
      seconda: { chiave: "dashboard.highRisk", parametri: { count: alti } },
      schermata: "hazards",
    },
    { chiave: "dashboard.sifs", valore: d.sif.length, seconda: null, schermata: "sifs" },
    {
      chiave: "dashboard.verified",
      valore: verificate,
      seconda: percento === null ? null : { testo: percento },
      schermata: "verifications",
    },
    { chiave: "dashboard.documents", valore: d.documenti.length, seconda: null, schermata: "documents" },
  ];
}

/** The deadlines within the window or already past, earliest first (ties keep their order). */
export function scadenze(d: DatiCruscotto, f: Finestra): Scadenza[] {
  const out: Scadenza[] = [];
  const codiceSif = new Map<unknown, string>();
  for (const s of d.sif) codiceSif.set(s.id, testo(s.sif_id));
  const aggiungi = (
    data: string,
    chiave: string,
    parametri: Record<string, string | number>,
    schermata: string,
    riga: Riga,
  ) => {
    if (entra(data, f)) out.push({ data, chiave, parametri, schermata, id: Number(riga.id) });
  };

  // Each SIF's latest proof test (by test date; the first read wins a tie) gives its next one.
  const ultimo = new Map<unknown, Riga>();
  for (const p of d.proofTest) {
    const prima = ultimo.get(p.sif_id);
    if (!prima || dataDi(p.test_date) > dataDi(prima.test_date)) ultimo.set(p.sif_id, p);
  }
  for (const [sif, p] of ultimo) {
    aggiungi(dataDi(p.next_test_date), "dashboard.proofTestDue", { sif: codiceSif.get(sif) ?? "" }, "proofTests", p);
  }
  for (const doc of d.documenti) {
    const numero = testo(doc.document_number);
    if (doc.status !== "obsolete" && doc.status !== "archived") {
      aggiungi(dataDi(doc.next_review_date), "dashboard.documentReview", { doc: numero }, "documents", doc);
    }
    if (doc.status !== "obsolete") {
      aggiungi(dataDi(doc.expiry_date), "dashboard.documentExpiry", { doc: numero }, "documents", doc);
    }
  }
  for (const b of d.bypass) {
    if (b.status !== "active") continue;
    const sif = codiceSif.get(b.sif_id) ?? "";
    aggiungi(dataDi(b.planned_end_date), "registers.dashboard.bypassEnd", { sif }, "operations", b);
  }
  for (const v of d.valutazioni) {
    if (v.status === "completed") continue;
    const parametri = { stage: testo(v.stage), title: testo(v.title) };
    aggiungi(dataDi(v.planned_date), "registers.dashboard.fsaPlanned", parametri, "fsAssessments", v);
  }
  for (const c of d.competenze) {
    const parametri = { person: testo(c.person_name) };
    aggiungi(dataDi(c.next_review_date), "registers.dashboard.competenceReview", parametri, "competence", c);
  }
  for (const r of d.rischiCyber) {
    if (r.status === "closed") continue;
    const parametri = { number: testo(r.risk_number) };
    aggiungi(dataDi(r.review_date), "registers2.dashboard.cyberReview", parametri, "cybersecurity", r);
  }
  for (const a of d.audit) {
    const parametri = { number: testo(a.audit_number), title: testo(a.title) };
    if (a.status === "planned" || a.status === "in_progress") {
      aggiungi(dataDi(a.planned_date), "registers2.dashboard.auditPlanned", parametri, "audits", a);
    }
    if (a.status === "completed") {
      aggiungi(dataDi(a.follow_up_date), "registers2.dashboard.auditFollowUp", parametri, "audits", a);
    }
  }
  // A stable sort: equal dates keep the order above.
  return out.sort((a, b) => (a.data < b.data ? -1 : a.data > b.data ? 1 : 0));
}

const lunghezza = (v: unknown) => (Array.isArray(v) ? v.length : 0);

/**
 * The registers needing attention, in their order; the lines from the register summary
 * only when there is one.
 */
export function attenzione(d: DatiCruscotto, riepilogo: Riepilogo | null, f: Finestra): RigaAttenzione[] {
  const out: RigaAttenzione[] = [];
  const riga = (chiave: string, count: number, grave: boolean, schermata: string) => {
    if (count > 0) out.push({ chiave, parametri: { count }, grave, schermata });
  };

  const attivi = d.bypass.filter((b) => b.status === "active");
  const oltre = attivi.filter((b) => passata(dataDi(b.planned_end_date), f)).length;
  if (attivi.length > 0) {
    out.push({
      chiave: "registers.dashboard.activeBypasses",
      parametri: { active: attivi.length, overdue: oltre, count: attivi.length },
      grave: oltre > 0,
      schermata: "operations",
    });
  }
  const moc = (stati: string[]) => d.modifiche.filter((m) => stati.includes(testo(m.status))).length;
  riga("registers.dashboard.mocToApprove", moc(["requested", "analysis"]), false, "modifications");
  riga("registers.dashboard.mocToImplement", moc(["approved"]), false, "modifications");
  riga("registers.dashboard.mocToVerify", moc(["implemented"]), false, "modifications");
  const fsaOltre = d.valutazioni.filter((v) => v.status !== "completed" && passata(dataDi(v.planned_date), f));
  riga("registers.dashboard.fsaOverdue", fsaOltre.length, true, "fsAssessments");
  const fasi = new Set(d.valutazioni.map((v) => Number(v.stage)));
  const mancanti = [1, 2, 3, 4, 5].filter((s) => !fasi.has(s));
  if (mancanti.length > 0) {
    out.push({
      chiave: "registers.dashboard.fsaMissing",
      parametri: { stages: mancanti.join(", ") },
      grave: false,
      schermata: "fsAssessments",
    });
  }
  const compOltre = d.competenze.filter((c) => passata(dataDi(c.next_review_date), f)).length;
  riga("registers.dashboard.competenceOverdue", compOltre, true, "competence");

  if (!riepilogo) return out;
  const cyber = riepilogo.cyber ?? {};
  riga("registers2.dashboard.zoneSl", lunghezza(cyber.zoneSl), true, "cybersecurity");
  riga("registers2.dashboard.residualHigh", lunghezza(cyber.residuoAlto), true, "cybersecurity");
  riga("registers2.dashboard.noCountermeasures", lunghezza(cyber.senzaContromisure), false, "cybersecurity");
  riga("registers2.dashboard.reviewOverdue", lunghezza(cyber.riesameScaduto), true, "cybersecurity");
  riga("registers2.dashboard.noReview", lunghezza(cyber.senzaRiesame), false, "cybersecurity");
  const senzaProgramma = Array.isArray(riepilogo.sifSenzaProgramma) ? riepilogo.sifSenzaProgramma : [];
  if (senzaProgramma.length > 0) {
    out.push({
      chiave: "registers2.dashboard.sifWithoutProgram",
      parametri: { count: senzaProgramma.length, sifs: senzaProgramma.map((s) => testo(s.codice)).join(", ") },
      grave: true,
      schermata: "applicationPrograms",
    });
  }
  riga("registers2.dashboard.independence", lunghezza(riepilogo.indipendenza), false, "fsAssessments");
  const audit = Array.isArray(riepilogo.audit) ? riepilogo.audit : [];
  riga("registers2.dashboard.auditOverdue", audit.filter((a) => a.motivo === "planned_overdue").length, true, "audits");
  const followUp = audit.filter((a) => a.motivo === "follow_up_overdue").length;
  riga("registers2.dashboard.auditFollowUpOverdue", followUp, true, "audits");
  if (d.audit.length === 0) {
    out.push({ chiave: "registers2.dashboard.noAudit", parametri: {}, grave: false, schermata: "audits" });
  }
  return out;
}
