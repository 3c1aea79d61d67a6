import type { Catalogo } from "./catalogo";
import type { Strato } from "./strati";

// The invariants of the catalogue. Each check gives the list of what is wrong (empty
// when all holds), so that a test prints every problem at once.

/** The areas of the catalogue with the number of keys each holds. */
export const CHIAVI_PER_AREA: Readonly<Record<string, number>> = {
  field: 993,
  enum: 291,
  error: 147,
  help: 95,
  section: 82,
  sif: 95,
  library: 78,
  docmd: 70,
  compliance: 56,
  sync: 112,
  entity: 52,
  srs: 52,
  placeholder: 50,
  documents: 46,
  nav: 44,
  quorvan: 42,
  operations: 39,
  validation: 38,
  common: 47,
  ap: 33,
  report: 30,
  excel: 27,
  cyber: 26,
  devices: 22,
  moc: 20,
  example: 17,
  fsa: 18,
  calc: 55,
  versions: 18,
  lopa: 14,
  registers2: 22,
  registers: 19,
  verifications: 11,
  shell: 13,
  dashboard: 11,
  home: 10,
  newProject: 9,
  audit: 6,
  clone: 6,
  password: 7,
  users: 7,
  competence: 5,
  hazop: 5,
  login: 5,
  saveVersion: 5,
  role: 4,
  ce: 3,
  project: 4,
  app: 2,
  riskMatrix: 3,
};

/**
 * Error keys the back end answers beyond the 146 of the error area's list: their texts
 * come on top of it.
 */
export const ERRORI_AGGIUNTI: readonly string[] = [
  "db.error",
  "db.protected_field",
  "document.already_linked",
  "file.invalid_name",
  "io.invalid_path",
  "io.path_too_long",
  "library.damaged",
  "library.unexpected_schema",
  "project.damaged",
  "project.read_only",
  "project.unexpected_schema",
  "sif.extended_model_too_large",
  "sif.result_not_finite",
  "sif.validation_requires_approved_verification",
  "sif.verification_incomplete",
  "sync.exclusion_referenced",
  "sync.forbidden_change",
  "sync.hub_damaged",
  "sync.hub_inconsistent",
  "sync.initial_password",
  "sync.moved_beneath_deleted",
  "sync.moved_no_return",
  "sync.not_from_hub",
  "sync.pull_collides",
  "sync.pull_unequal",
  "sync.push_collides",
  "sync.pusher_disabled",
  "sync.pusher_set_aside",
  "sync.refers_to_deleted",
  "sync.set_aside_unknown",
  "validation.above",
  "validation.code_numbering_exhausted",
  "validation.minimum",
  "validation.number_overflow",
  "validation.pfd_negative",
  "validation.range",
];

/** The only key of one language: the product name, whose English text serves both. */
export const SOLO_INGLESE = "app.name";

/** The built-in initial administrator password. */
const PASSWORD_INIZIALE = /tuvel/i;

/**
 * The only texts that name the built-in initial password: shown while the installation sets
 * none of its own, each beside a twin ("…Installation") shown when it does.
 */
export const TESTI_PASSWORD_INIZIALE: ReadonlySet<string> = new Set([
  "newProject.defaultAdmin",
  "example.credentialsHint",
  "quorvan.usersWithoutPasswordHint",
]);

const SEGNAPOSTO = /\{([A-Za-z0-9_]+)\}/g;

export function segnaposti(testo: string): string[] {
  return [...new Set([...testo.matchAll(SEGNAPOSTO)].map((m) => m[1]))].sort();
}

function area(chiave: string): string {
  const i = chiave.indexOf(".");
  return i < 0 ? chiave : chiave.slice(0, i);
}

/** Same keys in both languages (but "app.name"), no empty text, same placeholders. */
export function verificaLingue(c: Catalogo): string[] {
  const problemi: string[] = [];
  if (!c.en.has(SOLO_INGLESE)) problemi.push(`en: ${SOLO_INGLESE} is missing`);
  if (c.it.has(SOLO_INGLESE)) problemi.push(`it: ${SOLO_INGLESE} must be English only`);
  for (const k of c.en.keys()) if (k !== SOLO_INGLESE && !c.it.has(k)) problemi.push(`it: missing ${k}`);
  for (const k of c.it.keys()) if (!c.en.has(k)) problemi.push(`en: missing ${k}`);
  for (const [lingua, mappa] of [
    ["en", c.en],
    ["it", c.it],
  ] as const) {
    for (const [k, t] of mappa) {
      if (typeof t !== "string" || t.trim() === "") problemi.push(`${lingua}: empty text for ${k}`);
      else if (PASSWORD_INIZIALE.test(t) && !TESTI_PASSWORD_INIZIALE.has(k))
        problemi.push(`${lingua}: ${k} shows the initial password`);
    }
  }
  for (const [k, en] of c.en) {
    const it = c.it.get(k);
    if (it === undefined) continue;
    const a = segnaposti(en).join(", ");
    const b = segnaposti(it).join(", ");
    if (a !== b) problemi.push(`${k}: placeholders {${a}} in English, {${b}} in Italian`);
  }
  return problemi;
}

/** The number of keys of each area, and no area outside the list. */
export function verificaAree(c: Catalogo): string[] {
  const problemi: string[] = [];
  const conteggi = new Map<string, number>();
  for (const k of c.en.keys()) conteggi.set(area(k), (conteggi.get(area(k)) ?? 0) + 1);
  for (const [a, n] of conteggi) if (!(a in CHIAVI_PER_AREA)) problemi.push(`unknown area "${a}" (${n} keys)`);
  for (const [a, atteso] of Object.entries(CHIAVI_PER_AREA)) {
    const totale = a === "error" ? atteso + ERRORI_AGGIUNTI.length : atteso;
    const n = conteggi.get(a) ?? 0;
    if (n !== totale) problemi.push(`area "${a}": ${n} keys instead of ${totale}`);
  }
  for (const k of ERRORI_AGGIUNTI) if (!c.en.has(`error.${k}`)) problemi.push(`en: missing error.${k}`);
  return problemi;
}

/** Each layer but the labels' one holds the same keys in its English and Italian half. */
export function verificaStrati(strati: readonly Strato[]): string[] {
  const problemi: string[] = [];
  for (const s of strati) {
    if (s.nome === "etichette") continue;
    for (const k of Object.keys(s.en)) {
      if (k !== SOLO_INGLESE && !Object.hasOwn(s.it, k)) problemi.push(`${s.nome}: ${k} only in English`);
    }
    for (const k of Object.keys(s.it)) if (!Object.hasOwn(s.en, k)) problemi.push(`${s.nome}: ${k} only in Italian`);
  }
  return problemi;
}
