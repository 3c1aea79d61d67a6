import { etichettaEnum, traduci } from "../../catalogo/catalogo";
import { formattaData } from "../../catalogo/formati";
import type { Lingua } from "../../catalogo/lingua";
import { colonnaBooleana, colonnaElencata, colonnaSchema, schemaTabelle } from "../schema";
import { nomeEnum, widgetDaColonna } from "./inferenza";

// What a list shows of a stored value, as text or as a rank: the label of a value of a
// list, of a referenced row or of a role, a date in the language's form. Lists sort and
// search by it, so that "High" sorts after "Medium" and "Major" finds the hazards of
// severity 4.

/**
 * Columns that hold the words of another column's list without a list of their own:
 * their labels (and their order) are that column's.
 */
const ELENCHI_PRESI: Readonly<Record<string, string>> = {
  "cyber_risk.risk_level": "risk_matrix.risk_level",
  "cyber_risk.residual_risk_level": "risk_matrix.risk_level",
  "sil_verification.demand_mode": "sif.demand_mode",
};

/** Lists whose words are steps of a scale: they sort by their order, not by their labels. */
const SCALE_ORDINATE = new Set(["risk_level", "residual_risk_level", "priority", "confidentiality_level"]);

/** The list of values a column takes its labels from ("table.column"), if any. */
export function elencoDi(
  tabella: string,
  colonna: string,
): { gruppo: string; valori?: readonly (string | number)[] } | undefined {
  const chiave = `${tabella}.${colonna}`;
  if (Object.hasOwn(ELENCHI_PRESI, chiave)) {
    const gruppo = ELENCHI_PRESI[chiave];
    const [t, c] = gruppo.split(".");
    return { gruppo, valori: colonnaSchema(t, c)?.valori };
  }
  const schema = colonnaSchema(tabella, colonna);
  if (schema?.tipo === "TEXT" && colonnaElencata(schema)) return { gruppo: chiave, valori: schema.valori };
  return undefined;
}

/**
 * The label of a stored value whose column shows labels rather than the value itself:
 * roles by their names, list words (also those of columns borrowing another column's
 * list) by their labels; undefined for any other column. Empty values give "".
 */
export function etichettaValore(
  tabella: string,
  colonna: string,
  valore: unknown,
  lingua?: Lingua,
): string | undefined {
  if (tabella === "user_role" && colonna === "role") {
    return valore === null || valore === undefined || valore === ""
      ? ""
      : traduci(`role.${String(valore)}`, undefined, lingua);
  }
  const elenco = elencoDi(tabella, colonna);
  if (elenco) return etichettaEnum(elenco.gruppo, valore, lingua);
  const scala = nomeEnum(tabella, colonna);
  if (scala !== undefined) return etichettaEnum(scala, valore, lingua);
  return undefined;
}

/** The labels of referenced rows: by referenced table, by row id. */
export type EtichetteRiferimenti = ReadonlyMap<string, ReadonlyMap<number, string>>;

/** The table a column's values point to: users for the user columns, else its reference. */
export function tabellaRiferita(tabella: string, colonna: string): string | undefined {
  if (widgetDaColonna(colonna) === "utente") return "user_profile";
  return colonnaSchema(tabella, colonna)?.ref;
}

/**
 * The value a list sorts a column by: a number for numbers, booleans and the steps of an
 * ordered scale; the shown text for texts, list words and references (compared without
 * regard to case and accents); null for an empty cell.
 */
export function valoreOrdinamento(
  tabella: string,
  colonna: string,
  lingua: Lingua,
  riferimenti: EtichetteRiferimenti,
): (valore: unknown) => string | number | null {
  const vuoto = (v: unknown) => v === null || v === undefined || v === "";
  const riferita = tabellaRiferita(tabella, colonna);
  if (riferita !== undefined) {
    const etichette = riferimenti.get(riferita);
    return (v) => {
      if (vuoto(v)) return null;
      const testo = etichette?.get(Number(v));
      return testo !== undefined && testo !== "" ? testo : `#${String(v)}`;
    };
  }
  if (colonnaBooleana(colonnaSchema(tabella, colonna))) return (v) => (vuoto(v) ? null : Number(v));
  const elenco = elencoDi(tabella, colonna);
  if (elenco && elenco.valori && SCALE_ORDINATE.has(colonna)) {
    const posto = new Map(elenco.valori.map((v, i) => [String(v), i]));
    const oltre = elenco.valori.length;
    return (v) => (vuoto(v) ? null : (posto.get(String(v)) ?? oltre));
  }
  if (elenco || (tabella === "user_role" && colonna === "role")) {
    // The labels of a list, once per value.
    const viste = new Map<string, string>();
    return (v) => {
      if (vuoto(v)) return null;
      const k = String(v);
      let e = viste.get(k);
      if (e === undefined) viste.set(k, (e = etichettaValore(tabella, colonna, v, lingua) ?? k));
      return e;
    };
  }
  return (v) =>
    vuoto(v)
      ? null
      : typeof v === "number" || typeof v === "string"
        ? v
        : typeof v === "boolean"
          ? Number(v)
          : JSON.stringify(v);
}

/**
 * The texts a row shows beyond its own text members, for the search: the labels of its
 * list words and scale steps, of the referenced rows of `colonne`, and its dates in the
 * language's form.
 */
export function testiMostrati(
  tabella: string,
  colonne: readonly string[],
  lingua: Lingua,
  riferimenti: EtichetteRiferimenti,
): (riga: Record<string, unknown>) => string[] {
  const colonneTabella = colonneDi(tabella);
  const etichettate = colonneTabella.filter((c) => etichettaValore(tabella, c, "x", lingua) !== undefined);
  const date = colonneTabella.filter((c) => widgetDaColonna(c) === "data");
  const riferite = colonne
    .map((c) => [c, tabellaRiferita(tabella, c)] as const)
    .filter((x): x is readonly [string, string] => x[1] !== undefined);
  // Values repeat from row to row (a scale's five steps, a few statuses, the same dates):
  // each one's text is made once per column.
  const giaFatte = new Map<string, Map<unknown, string>>();
  const testo = (c: string, v: unknown, fai: () => string): string => {
    let perValore = giaFatte.get(c);
    if (!perValore) giaFatte.set(c, (perValore = new Map()));
    let t = perValore.get(v);
    if (t === undefined) perValore.set(v, (t = fai()));
    return t;
  };
  return (riga) => {
    const out: string[] = [];
    for (const c of etichettate) {
      const v = riga[c];
      if (v === null || v === undefined || v === "") continue;
      const e = testo(c, v, () => etichettaValore(tabella, c, v, lingua) ?? "");
      if (e) out.push(e);
    }
    for (const c of date) {
      const v = riga[c];
      if (typeof v === "string" && v !== "") out.push(testo(c, v, () => formattaData(v, lingua)));
    }
    for (const [c, t] of riferite) {
      const v = riga[c];
      if (v === null || v === undefined || v === "") continue;
      const e = riferimenti.get(t)?.get(Number(v));
      if (e) out.push(e);
    }
    return out;
  };
}

/** Every column the schema copy knows of the table. */
function colonneDi(tabella: string): readonly string[] {
  return Object.hasOwn(schemaTabelle, tabella) ? Object.keys(schemaTabelle[tabella]) : [];
}
