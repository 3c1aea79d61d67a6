import type { Attore } from "../api";
import contratto from "../comandi.gen.json";
import registro from "../registri/ruoli.gen.json";

// The role sets by which screens offer or hide actions. They only shape what the
// interface offers: the back end checks every write again. Writes of a table's rows are
// offered to the roles the back end's entity registry accepts for that table
// (`ruoliScrittura`, read from the file the build writes from the registry), and a
// workflow action or document kind to the roles its command admits for that value
// (`ruoliPerValore`, from the command table the build writes); the sets below are for
// the other commands that check roles of their own.

export type Ruolo = "amministratore" | "project_manager" | "safety_engineer" | "team_member";

/** A copy of the project file. */
export const ruoliRedattori: readonly Ruolo[] = ["amministratore", "project_manager", "safety_engineer"];
/** Resolving the comments on an SRS. */
export const ruoliIngegneria: readonly Ruolo[] = ["amministratore", "safety_engineer"];
/** Users, the report logo, hub publishing, a safety document's template and other administrator actions. */
export const ruoliAmministratore: readonly Ruolo[] = ["amministratore"];
/** Every role, in the order the user form lists them. */
export const ruoliTutti: readonly Ruolo[] = ["amministratore", "project_manager", "safety_engineer", "team_member"];

const ruoliTabelle: Readonly<Record<string, readonly string[]>> = registro.ruoli;

/** The roles that may create, change and delete rows of a table; none for a table the registry does not hold. */
export function ruoliScrittura(tabella: string): readonly string[] {
  return Object.prototype.hasOwnProperty.call(ruoliTabelle, tabella) ? ruoliTabelle[tabella] : [];
}

const ruoliValori: Readonly<Record<string, Readonly<Record<string, Readonly<Record<string, readonly string[]>>>>>> =
  contratto.ruoli;

/**
 * The roles that may run a command with that value of one argument (a workflow action,
 * a document kind); none for a value the command does not admit.
 */
export function ruoliPerValore(comando: string, chiave: string, valore: string): readonly string[] {
  const valori = ruoliValori[comando]?.[chiave];
  return valori && Object.prototype.hasOwnProperty.call(valori, valore) ? valori[valore] : [];
}

/** True when a user is given and holds at least one of the roles. */
export function haRuolo(attore: Pick<Attore, "ruoli"> | null | undefined, ruoli: readonly string[]): boolean {
  if (!attore || !Array.isArray(attore.ruoli)) return false;
  return attore.ruoli.some((r) => ruoli.includes(r));
}
