import type { ReactNode } from "react";
import { etichettaEnum } from "../catalogo/catalogo";
import { Distintivo } from "./ui";

// The coloured badge of statuses and results, and the one table of the tone of each
// workflow status.

export type Tono = "verde" | "giallo" | "arancio" | "rosso" | "blu" | "grigio" | "neutro" | "barrato";

const CLASSI_TONO: Record<Tono, string> = {
  verde: "border-transparent bg-semaforo-verde text-semaforo-verde-fg",
  giallo: "border-transparent bg-semaforo-giallo text-semaforo-giallo-fg",
  arancio: "border-transparent bg-orange-500 text-white",
  rosso: "border-transparent bg-semaforo-rosso text-semaforo-rosso-fg",
  blu: "border-transparent bg-primary text-primary-foreground",
  grigio: "bg-muted text-muted-foreground",
  // Outlined only: a status that has not started its way yet.
  neutro: "text-muted-foreground",
  // A status that no longer counts: muted and struck through.
  barrato: "text-muted-foreground line-through",
};

/** The colours of a tone, for a surface that is not a badge (a cell of a risk matrix). */
export function classiTono(tono: Tono): string {
  return CLASSI_TONO[tono];
}

export function Badge({ tono, titolo, children }: { tono: Tono; titolo?: string; children: ReactNode }) {
  return (
    <span title={titolo} data-tono={tono} className="inline-flex">
      <Distintivo className={CLASSI_TONO[tono]}>{children}</Distintivo>
    </span>
  );
}

/** The risk levels in the traffic-light colours, with a fixed orange for high. */
const TONI_RISCHIO: Readonly<Record<string, Tono>> = {
  low: "verde",
  medium: "giallo",
  high: "arancio",
  very_high: "rosso",
};

/**
 * The tone of each status of the lifecycle records, by the enumeration's name: started
 * outlined, under way yellow, agreed green, in force blue, no longer valid struck through.
 * Change requests, program versions, assessments and audits go grey, yellow, orange once
 * approved or done, green when verified, released or closed; a rejected request is red.
 * Risk levels take the traffic-light colours.
 */
export const TONI_STATO: Readonly<Record<string, Readonly<Record<string, Tono>>>> = {
  "hazard.risk_level": TONI_RISCHIO,
  "hazop_entry.risk_level": TONI_RISCHIO,
  "risk_matrix.risk_level": TONI_RISCHIO,
  "cyber_risk.status": {
    open: "giallo",
    mitigated: "verde",
    accepted: "grigio",
    closed: "verde",
  },
  "sif.status": {
    design: "neutro",
    verification: "giallo",
    validation: "blu",
    operational: "verde",
    decommissioned: "barrato",
  },
  "document.status": {
    draft: "neutro",
    review: "giallo",
    approved: "verde",
    active: "blu",
    archived: "neutro",
    obsolete: "barrato",
  },
  "srs.status": {
    draft: "neutro",
    review: "giallo",
    approved: "verde",
    implemented: "blu",
    obsolete: "barrato",
  },
  "safety_document.status": {
    draft: "neutro",
    review: "giallo",
    approved: "verde",
    obsolete: "barrato",
  },
  "modification_request.status": {
    requested: "grigio",
    analysis: "giallo",
    approved: "arancio",
    implemented: "arancio",
    verified: "verde",
    rejected: "rosso",
  },
  "application_program.status": {
    development: "grigio",
    verified: "giallo",
    tested: "arancio",
    released: "verde",
    superseded: "grigio",
  },
  "fs_assessment.status": {
    in_progress: "giallo",
    completed: "verde",
  },
  "fs_audit.status": {
    in_progress: "giallo",
    completed: "arancio",
    closed: "verde",
  },
};

/** The tone of a status of an enumeration; grey for one the table does not know (or no text). */
export function tonoStato(enumerazione: string, stato: unknown): Tono {
  const proprio = (o: object, k: string) => Object.prototype.hasOwnProperty.call(o, k);
  const toni = proprio(TONI_STATO, enumerazione) ? TONI_STATO[enumerazione] : undefined;
  return toni && typeof stato === "string" && proprio(toni, stato) ? toni[stato] : "grigio";
}

/**
 * A status as its badge: the enumeration's label in its tone. `attributo` names a
 * `data-*` attribute that carries the stored value (the tests and the window find it).
 */
export function BadgeStato(p: { enumerazione: string; stato: string; attributo?: string }) {
  const dati = p.attributo ? { [p.attributo]: p.stato } : {};
  return (
    <Badge tono={tonoStato(p.enumerazione, p.stato)}>
      <span {...dati}>{etichettaEnum(p.enumerazione, p.stato)}</span>
    </Badge>
  );
}
