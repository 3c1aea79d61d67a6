import type { Riga } from "../api";
import { oggiIso } from "../stato/oggi";
import { ruoliPerValore } from "../stato/ruoli";

// What the lifecycle-register screens share: the workflows' actions by status and the
// roles of each action (only to choose the buttons shown; the commands decide), and the
// date rules of the registers. Dates compare as YYYY-MM-DD texts; "today" is the UTC
// date, as on every screen.

export type AzioneMoc = "start_analysis" | "approve" | "reject" | "implement" | "verify";
export type AzioneProgramma = "verify" | "test" | "release" | "supersede";

// The roles of each action, as the back end's workflow admits them.
function ruoliAzioni<A extends string>(comando: string, azioni: readonly A[]): Readonly<Record<A, readonly string[]>> {
  return Object.fromEntries(azioni.map((a) => [a, ruoliPerValore(comando, "azione", a)])) as Record<
    A,
    readonly string[]
  >;
}

export const RUOLI_AZIONE_MOC = ruoliAzioni<AzioneMoc>("moc_transizione", [
  "start_analysis",
  "approve",
  "reject",
  "implement",
  "verify",
]);

export const AZIONI_STATO_MOC: Readonly<Record<string, readonly AzioneMoc[]>> = {
  requested: ["start_analysis", "reject"],
  analysis: ["approve", "reject"],
  approved: ["implement"],
  implemented: ["verify"],
};

export const RUOLI_AZIONE_PROGRAMMA = ruoliAzioni<AzioneProgramma>("programma_transizione", [
  "verify",
  "test",
  "release",
  "supersede",
]);

export const AZIONI_STATO_PROGRAMMA: Readonly<Record<string, readonly AzioneProgramma[]>> = {
  development: ["verify", "supersede"],
  verified: ["test", "supersede"],
  tested: ["release", "supersede"],
  released: ["supersede"],
};

/** The actions a status offers, in button order; none for a status not in the table. */
export function azioniDiStato<A extends string>(
  tabella: Readonly<Record<string, readonly A[]>>,
  stato: unknown,
): readonly A[] {
  return typeof stato === "string" && Object.prototype.hasOwnProperty.call(tabella, stato) ? tabella[stato] : [];
}

export { oggiIso, oggiPiuGiorni } from "../stato/oggi";

/** The first ten characters of a stored date, "" for no value. */
function giorno(valore: unknown): string {
  return typeof valore === "string" ? valore.slice(0, 10) : "";
}

/** An active bypass whose planned end is before today. */
export function bypassScaduto(riga: Riga, oggi: string = oggiIso()): boolean {
  const fine = giorno(riga.planned_end_date);
  return riga.status === "active" && fine !== "" && fine < oggi;
}

/** A row not completed whose planned date is before today. */
export function pianificataScaduta(riga: Riga, oggi: string = oggiIso()): boolean {
  const data = giorno(riga.planned_date);
  return riga.status !== "completed" && data !== "" && data < oggi;
}
