import schema from "./schema.gen.json";
import { STRATI, type Strato } from "./strati";
import { useLingua, type Lingua } from "./lingua";

// The text catalogue: two flat maps, English and Italian, from key to text, each
// assembled once from layers where a later layer wins over an earlier one:
//   1. base labels of every column ("field." table "." column) and of every word a
//      column is limited to ("enum." table "." column "." value), made from the project
//      schema by one rule (underscores to blanks, first letter in capitals), then the
//      curated labels of each language;
//   2. the tables of the feature screens;
//   3. the common texts of the application (shell, navigation, sign-in, core errors …).
// The English map holds "app.name"; the Italian map has the same keys but that one,
// whose English text serves both languages.

export type Parametri = Record<string, unknown>;

export interface Catalogo {
  en: ReadonlyMap<string, string>;
  it: ReadonlyMap<string, string>;
}

/** The generated schema copy as the labels need it: per table, per column, its list of values. */
interface SchemaGenerato {
  tabelle: Record<string, Record<string, { tipo: string; valori?: readonly (string | number)[] }>>;
}

/** Columns whose words have labels of their own elsewhere ("role." for the roles). */
const VALORI_ETICHETTATI_ALTROVE = new Set(["user_role.role"]);

/** The base label of a column name or stored value: "mission_time_years" → "Mission time years". */
export function etichettaBase(nome: string): string {
  const testo = nome.replaceAll("_", " ");
  return testo.charAt(0).toUpperCase() + testo.slice(1);
}

/**
 * The base labels made from a schema: one per column and one per allowed word of a
 * column (the integers of an INTEGER list, such as 0 and 1, have none).
 */
export function etichetteSchema(s: SchemaGenerato): Map<string, string> {
  const out = new Map<string, string>();
  for (const [tabella, colonne] of Object.entries(s.tabelle)) {
    for (const [c, colonna] of Object.entries(colonne)) {
      out.set(`field.${tabella}.${c}`, etichettaBase(c));
      if (VALORI_ETICHETTATI_ALTROVE.has(`${tabella}.${c}`)) continue;
      for (const p of colonna.valori ?? []) {
        if (typeof p === "string") out.set(`enum.${tabella}.${c}.${p}`, etichettaBase(p));
      }
    }
  }
  return out;
}

/** Assembles the two maps from the base labels and the layers, in layer order. */
export function costruisciCatalogo(base: ReadonlyMap<string, string>, strati: readonly Strato[]): Catalogo {
  const en = new Map(base);
  const it = new Map(base);
  for (const s of strati) {
    for (const [k, v] of Object.entries(s.en)) en.set(k, v);
    for (const [k, v] of Object.entries(s.it)) it.set(k, v);
  }
  return { en, it };
}

/** The catalogue of the interface, built once when the interface loads. */
export const catalogo: Catalogo = costruisciCatalogo(etichetteSchema(schema as SchemaGenerato), STRATI);

const SEGNAPOSTO = /\{([A-Za-z0-9_]+)\}/g;

/**
 * Fills the placeholders of a text. Without a parameters object the text is returned
 * unchanged. A placeholder whose parameter is absent or undefined stays as it is; any
 * other value is written in its usual text form (numbers without grouping, true,
 * false, null). One pass: braces inside a value are not expanded again.
 */
export function interpola(testo: string, parametri?: Parametri): string {
  if (!parametri) return testo;
  return testo.replace(SEGNAPOSTO, (intero, nome: string) =>
    Object.hasOwn(parametri, nome) && parametri[nome] !== undefined ? String(parametri[nome]) : intero,
  );
}

/**
 * The text of a key in the given language (the current one when none is given), with the
 * parameters filled in: the entry of that language, else the English entry, else the key.
 */
export function traduci(chiave: string, parametri?: Parametri, lingua?: Lingua): string {
  const l = lingua ?? useLingua.leggi().lingua;
  const plurale = chiavePlurale(chiave, parametri, l);
  const testo =
    (plurale !== undefined ? (catalogo[l].get(plurale) ?? catalogo.en.get(plurale)) : undefined) ??
    catalogo[l].get(chiave) ??
    catalogo.en.get(chiave) ??
    chiave;
  return interpola(testo, parametri);
}

const regolePlurali = new Map<Lingua, Intl.PluralRules>();

// A text with a numeric {count} may have plural forms of its own: the key followed by
// the plural category of the count in the language ("saveVersion.done.one" for 1). The
// plain key is the form for every count that has none.
function chiavePlurale(chiave: string, parametri: Parametri | undefined, lingua: Lingua): string | undefined {
  const n = parametri?.count;
  if (typeof n !== "number" || !Number.isFinite(n)) return undefined;
  let regole = regolePlurali.get(lingua);
  if (!regole) {
    regole = new Intl.PluralRules(lingua === "it" ? "it-IT" : "en-GB");
    regolePlurali.set(lingua, regole);
  }
  return `${chiave}.${regole.select(n)}`;
}

const etichetteComuni = new Map<Lingua, Map<string, string>>();

/**
 * The label of a column for a message that names it: "field." + table + "." + column when
 * the table is known and has it; else the label most tables give a column of that name;
 * else the name itself with its underscores as blanks. Error messages name fields this way.
 */
export function etichettaCampo(colonna: string, tabella?: string, lingua?: Lingua): string {
  const l = lingua ?? useLingua.leggi().lingua;
  if (tabella) {
    const chiave = `field.${tabella}.${colonna}`;
    if (catalogo.en.has(chiave)) return traduci(chiave, undefined, l);
  }
  let comuni = etichetteComuni.get(l);
  if (!comuni) {
    // Per column name, the label that the most tables give it.
    const conteggi = new Map<string, Map<string, number>>();
    for (const [k, testo] of catalogo[l]) {
      if (!k.startsWith("field.")) continue;
      const c = k.slice(k.lastIndexOf(".") + 1);
      let perTesto = conteggi.get(c);
      if (!perTesto) conteggi.set(c, (perTesto = new Map()));
      perTesto.set(testo, (perTesto.get(testo) ?? 0) + 1);
    }
    comuni = new Map();
    for (const [c, perTesto] of conteggi) {
      let migliore = "";
      let volte = 0;
      for (const [testo, n] of perTesto) if (n > volte) [migliore, volte] = [testo, n];
      comuni.set(c, migliore);
    }
    etichetteComuni.set(l, comuni);
  }
  return comuni.get(colonna) ?? etichettaBase(colonna);
}

/** True when the English map holds the key (optional help and example texts). */
export function haTesto(chiave: string): boolean {
  return catalogo.en.has(chiave);
}

/**
 * The label of an enumerated value: "enum." + table and column ("sif.demand_mode") + "." +
 * value. A value that is null, absent or an empty text gives an empty text; a value
 * without a label (a word the list does not hold, from an older file or another
 * program) is shown as stored.
 */
export function etichettaEnum(tabellaColonna: string, valore: unknown, lingua?: Lingua): string {
  if (valore === null || valore === undefined || valore === "") return "";
  const chiave = `enum.${tabellaColonna}.${String(valore)}`;
  return haTesto(chiave) ? traduci(chiave, undefined, lingua) : String(valore);
}
