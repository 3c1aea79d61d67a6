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

const DATA = /^(\d{4})-(\d{2})-(\d{2})$/;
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
 * as the locale's numeric date; any other text as a timestamp with the locale's short
 * date and time; a text that is no date unchanged; anything but a text "".
 */
export function formattaData(valore: unknown, lingua?: Lingua): string {
  if (typeof valore !== "string" || valore === "") return "";
  const l = locale(lingua);
  if (valore.length === 10) {
    const p = DATA.exec(valore);
    const d = p ? dataLocale(Number(p[1]), Number(p[2]), Number(p[3])) : null;
    return d ? d.toLocaleDateString(l) : valore;
  }
  const d = leggiIstante(valore);
  return d ? d.toLocaleString(l, { dateStyle: "short", timeStyle: "short" }) : valore;
}

/** The last component of a path, after its last "/" or "\". */
export function nomeFile(percorso: string): string {
  const i = Math.max(percorso.lastIndexOf("/"), percorso.lastIndexOf("\\"));
  return percorso.slice(i + 1);
}
