import { localeCorrente, localeDi, type Lingua, type Locale } from "./lingua";

// The number, date and file-name forms that the screens share, in the current
// interface language (or the language given).

const formatiNumero = new Map<string, Intl.NumberFormat>();

function formatoNumero(locale: Locale, cifre: number): Intl.NumberFormat {
  const chiave = `${locale}/${cifre}`;
  let f = formatiNumero.get(chiave);
  if (!f) {
    // Grouping also for four-digit numbers: 1.234,57 in Italian as 1,234.57 in English
    // (Italian leaves them ungrouped by default). The ES2022 typings know only true/false.
    const opzioni = { maximumFractionDigits: cifre, minimumFractionDigits: 0, useGrouping: "always" };
    f = new Intl.NumberFormat(locale, opzioni as unknown as Intl.NumberFormatOptions);
    formatiNumero.set(chiave, f);
  }
  return f;
}

function cifreValide(cifre: number, predefinite: number): number {
  return Number.isFinite(cifre) ? Math.min(100, Math.max(0, Math.trunc(cifre))) : predefinite;
}

function locale(lingua?: Lingua): Locale {
  return lingua ? localeDi(lingua) : localeCorrente();
}

/**
 * A number with the grouping and decimal mark of the language, rounded to at most
 * `cifre` fraction digits, without trailing zeros; an empty text for anything that is
 * not a finite number.
 */
export function formattaNumero(valore: unknown, cifre = 2, lingua?: Lingua): string {
  if (typeof valore !== "number" || !Number.isFinite(valore)) return "";
  return formatoNumero(locale(lingua), cifreValide(cifre, 2)).format(valore);
}

/**
 * Exponent form for probabilities and rates: mantissa with exactly `cifre` fraction
 * digits (a comma in Italian), "E", the exponent's sign and at least two digits:
 * 0.000123 → 1.23E-04 (1,23E-04). Zero gives "0"; anything not a finite number "".
 */
export function formattaEsponenziale(valore: unknown, cifre = 2, lingua?: Lingua): string {
  if (typeof valore !== "number" || !Number.isFinite(valore)) return "";
  if (valore === 0) return "0";
  const [mantissa, esponente] = valore.toExponential(cifreValide(cifre, 2)).split("e");
  const e = Number(esponente);
  const m = locale(lingua) === "it-IT" ? mantissa.replace(".", ",") : mantissa;
  return `${m}E${e < 0 ? "-" : "+"}${String(Math.abs(e)).padStart(2, "0")}`;
}

// A number as the engine writes it into a message's parameters: 12.5, 0.0301, 1.00e-06.
const NUMERO_MOTORE = /^-?\d+(?:\.(\d+))?(?:e([+-]?\d+))?$/i;

/**
 * A number that the engine wrote as text into a message's parameters, in the form the
 * screens give numbers: with the decimal mark and grouping of the language, and an
 * exponent as "E-06" with the mantissa's digits kept (1.00e-06 → 1,00E-06 in Italian).
 * Any other text comes back as it is.
 */
export function formattaNumeroMotore(testo: string, lingua?: Lingua): string {
  const m = NUMERO_MOTORE.exec(testo.trim());
  if (!m) return testo;
  const v = Number(testo);
  const cifre = m[1]?.length ?? 0;
  return m[2] !== undefined ? formattaEsponenziale(v, cifre, lingua) : formattaNumero(v, cifre, lingua);
}

const DATA = /^(\d{4})-(\d{2})-(\d{2})$/;

// A calendar date always with two-digit day and month, the same in both languages
// (14/01/2026): lists, forms and headings show one form.
const FORMA_DATA: Intl.DateTimeFormatOptions = { day: "2-digit", month: "2-digit", year: "numeric" };
/** A timestamp: the same date form (four-digit year in Italian too) and hours and minutes. */
const FORMA_ISTANTE: Intl.DateTimeFormatOptions = { ...FORMA_DATA, hour: "2-digit", minute: "2-digit" };
// One formatter per locale and form: making one takes far longer than using it, and a
// long list formats thousands of dates.
const formatiData = new Map<string, Intl.DateTimeFormat>();

function formatoData(locale: Locale, istante: boolean): Intl.DateTimeFormat {
  const chiave = `${locale}/${istante ? "istante" : "data"}`;
  let f = formatiData.get(chiave);
  if (!f) {
    f = new Intl.DateTimeFormat(locale, istante ? FORMA_ISTANTE : FORMA_DATA);
    formatiData.set(chiave, f);
  }
  return f;
}
const ISTANTE = /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?([Zz]|[+-]\d{2}:\d{2})?$/;

function dataLocale(a: number, m: number, g: number): Date | null {
  const d = new Date(a, m - 1, g);
  return d.getFullYear() === a && d.getMonth() === m - 1 && d.getDate() === g ? d : null;
}

// An RFC 3339 timestamp (any number of fraction digits; without a zone it is local
// time), read without the engine's own parser, whose accepted forms differ.
function leggiIstante(testo: string): Date | null {
  const p = ISTANTE.exec(testo);
  if (!p) {
    const t = Date.parse(testo);
    return Number.isNaN(t) ? null : new Date(t);
  }
  const [a, mese, g, h, min, s] = [1, 2, 3, 4, 5, 6].map((i) => Number(p[i] ?? 0));
  const ms = p[7] ? Math.floor(Number(`0.${p[7]}`) * 1000) : 0;
  if (mese < 1 || mese > 12 || g < 1 || g > 31 || h > 23 || min > 59 || s > 60) return null;
  const zona = p[8];
  if (!zona) {
    const d = new Date(a, mese - 1, g, h, min, s, ms);
    return Number.isNaN(d.getTime()) ? null : d;
  }
  let t = Date.UTC(a, mese - 1, g, h, min, s, ms);
  if (zona !== "Z" && zona !== "z") {
    const segno = zona[0] === "-" ? -1 : 1;
    t -= segno * (Number(zona.slice(1, 3)) * 60 + Number(zona.slice(4, 6))) * 60_000;
  }
  return new Date(t);
}

/**
 * A stored date or timestamp for display: a calendar date (YYYY-MM-DD, ten characters)
 * as the locale's numeric date (two-digit day and month, four-digit year); any other text
 * as a timestamp with that date and the locale's hours and minutes; a text that is no
 * date unchanged; anything but a text "".
 */
export function formattaData(valore: unknown, lingua?: Lingua): string {
  if (typeof valore !== "string" || valore === "") return "";
  const l = locale(lingua);
  if (valore.length === 10) {
    const p = DATA.exec(valore);
    const d = p ? dataLocale(Number(p[1]), Number(p[2]), Number(p[3])) : null;
    return d ? formatoData(l, false).format(d) : valore;
  }
  const d = leggiIstante(valore);
  return d ? formatoData(l, true).format(d) : valore;
}

/**
 * The calendar date of a stored date or timestamp, without the time of day: a date as it
 * is, a timestamp as the date it falls on in the user's own time zone; in the same form
 * as `formattaData`. A text that is no date is shown unchanged; anything but a text "".
 */
export function formattaGiorno(valore: unknown, lingua?: Lingua): string {
  if (typeof valore !== "string" || valore === "" || valore.length === 10) return formattaData(valore, lingua);
  const d = leggiIstante(valore);
  return d ? formatoData(locale(lingua), false).format(d) : valore;
}

/** The last component of a path, after its last "/" or "\". */
export function nomeFile(percorso: string): string {
  const i = Math.max(percorso.lastIndexOf("/"), percorso.lastIndexOf("\\"));
  return percorso.slice(i + 1);
}

// A typed date: day, month and year in the order of both interface languages, separated
// by "/", "." or "-" (14/1/2026, 14.01.2026), or the stored form 2026-01-14.
const DATA_DIGITATA = /^(\d{1,2})[/.-](\d{1,2})[/.-](\d{4})$/;

/**
 * Reads a date typed in the interface language's form: the stored text YYYY-MM-DD, null
 * for an empty text, undefined for a text that is no real calendar date.
 */
export function leggiData(testo: string): string | null | undefined {
  const t = testo.trim();
  if (t === "") return null;
  let a: number, m: number, g: number;
  const iso = DATA.exec(t);
  const locale = DATA_DIGITATA.exec(t);
  if (iso) [a, m, g] = [Number(iso[1]), Number(iso[2]), Number(iso[3])];
  else if (locale) [g, m, a] = [Number(locale[1]), Number(locale[2]), Number(locale[3])];
  else return undefined;
  if (a < 1 || !dataLocale(a, m, g)) return undefined;
  return `${String(a).padStart(4, "0")}-${String(m).padStart(2, "0")}-${String(g).padStart(2, "0")}`;
}

/**
 * A number for an input box in the interface language: its decimal mark, no grouping,
 * every significant digit (0,5 in Italian, 0.5 in English); "" for no finite number.
 */
export function numeroPerCampo(valore: unknown, lingua?: Lingua): string {
  if (typeof valore !== "number" || !Number.isFinite(valore)) return "";
  const testo = String(valore);
  // Plain decimal form unless the number needs an exponent to be written exactly.
  return locale(lingua) === "it-IT" ? testo.replace(".", ",") : testo;
}

// A typed number: optional sign, digits with at most one decimal mark, optional exponent.
const NUMERO_DIGITATO = /^[+-]?(\d+[.,]?\d*|[.,]\d+)([eE][+-]?\d+)?$/;

/**
 * The two readings of a typed text that one grouping mark followed by exactly three
 * digits makes ambiguous: 1.500 in Italian (1,500 in English) is 1500 when the mark groups
 * thousands and 1.5 when it is a decimal mark, as the other language writes it. Gives both
 * readings written in the language's form for editing ("1500" and "1,5"), or null when
 * the text means one number only (1.500,25, 1500, 1.234.567). A first group beginning with
 * 0 never groups thousands: 0.001 and 0,001 are decimals in both languages.
 */
export function letturaAmbigua(testo: string, lingua?: Lingua): { migliaia: string; decimale: string } | null {
  const t = testo.trim().replace(/\s/g, "");
  const italiano = locale(lingua) === "it-IT";
  const m = (italiano ? /^([+-]?[1-9]\d{0,2})\.(\d{3})$/ : /^([+-]?[1-9]\d{0,2}),(\d{3})$/).exec(t);
  if (!m) return null;
  return {
    migliaia: numeroPerCampo(Number(m[1] + m[2]), lingua),
    decimale: numeroPerCampo(Number(`${m[1]}.${m[2]}`), lingua),
  };
}

/**
 * Reads a number typed in any numeric box (plain, percentage or exponent form) in the
 * interface language: the one reading of a typed number in the whole window. Its decimal
 * mark (a comma in Italian, a point in English); its grouping mark only between groups of
 * three digits after a first group not beginning with 0 (1.234,5 or 1,234.5); the other
 * mark alone as a decimal mark too (0.5 in Italian, 1,5E-06 in English). A text that one
 * grouping mark followed by exactly three digits makes ambiguous (1.500 in Italian, 1,500
 * in English) is no number, so that no text is read as one of two values a thousand apart.
 * Null for an empty text, undefined for a text that is no finite number.
 */
export function leggiNumero(testo: string, lingua?: Lingua): number | null | undefined {
  let t = testo.trim().replace(/\s/g, "");
  if (t === "") return null;
  if (letturaAmbigua(t, lingua)) return undefined;
  const italiano = locale(lingua) === "it-IT";
  const decimale = italiano ? "," : ".";
  const gruppo = italiano ? "." : ",";
  const raggruppato = italiano ? /^[+-]?[1-9]\d{0,2}(\.\d{3})+(,\d*)?$/ : /^[+-]?[1-9]\d{0,2}(,\d{3})+(\.\d*)?$/;
  if (raggruppato.test(t)) t = t.split(gruppo).join("");
  if (!NUMERO_DIGITATO.test(t)) return undefined;
  const n = Number(t.replace(decimale, ".").replace(gruppo, "."));
  return Number.isFinite(n) ? n : undefined;
}
