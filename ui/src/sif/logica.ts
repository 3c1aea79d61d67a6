import type { BandaSil, Riga } from "../api";
import { formattaEsponenziale, leggiNumero } from "../catalogo/formati";
import type { Lingua } from "../catalogo/lingua";
import { testo } from "../componenti/testo";

// What the SIF screens compute over rows and evaluations without drawing anything:
// tag lists, the list's metric, the stored snapshot of a revision, the checklist, the
// SIL bands and the readings of the evaluation's members.

export const SOTTOSISTEMI = ["input", "logic", "output"] as const;
export type Sottosistema = (typeof SOTTOSISTEMI)[number];

/** The detail member of the evaluation holding each subsystem's result. */
export const CHIAVE_SOTTOSISTEMA: Record<Sottosistema, "ingresso" | "logica" | "uscita"> = {
  input: "ingresso",
  logic: "logica",
  output: "uscita",
};

/** The fields of a SIF device row edited in each subsystem's panel, in order. */
export const CAMPI_SOTTOSISTEMA: Record<Sottosistema, readonly string[]> = {
  input: ["quantity", "tag_numbers", "trip_condition", "trip_value", "sort_order"],
  logic: ["quantity", "tag_numbers", "logic_description", "sort_order"],
  output: ["quantity", "tag_numbers", "safe_state", "sort_order"],
};

export function eOggetto(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

export function numero(v: unknown): number | null {
  return typeof v === "number" && Number.isFinite(v) ? v : null;
}

/** The tags of a tag text: split at commas, semicolons and line feeds, trimmed, empty ones dropped. */
export function leggiTag(valore: unknown): string[] {
  if (typeof valore !== "string") return [];
  return valore
    .split(/[,;\n]/)
    .map((t) => t.trim())
    .filter((t) => t !== "");
}

/** The tag text written back. */
export function scriviTag(tag: readonly string[]): string {
  return tag.join(", ");
}

/**
 * The value the tag picker writes: the selected points of the matrix in the matrix's
 * order, then the other tags in their own order.
 */
export function ordinaTag(selezionati: readonly string[], puntiMatrice: readonly string[]): string[] {
  const scelti = new Set(selezionati);
  const dallaMatrice = puntiMatrice.filter((p) => scelti.has(p));
  const inMatrice = new Set(puntiMatrice);
  const altri = selezionati.filter((t) => !inMatrice.has(t));
  return [...new Set([...dallaMatrice, ...altri])];
}

/** The list's metric of a SIF: PFH for high demand, else PFDavg; null when not a number. */
export function metricaSif(sif: Riga): { valore: number; alta: boolean } | null {
  const alta = sif.demand_mode === "high";
  const v = numero(alta ? sif.pfh_total : sif.pfd_total);
  return v === null ? null : { valore: v, alta };
}

/** The channels of a subsystem: the sum of its rows' quantities, a row without a number counting 1. */
export function canali(righe: readonly Riga[]): number {
  return righe.reduce((n, r) => n + (numero(r.quantity) ?? 1), 0);
}

/**
 * The quantity a device row takes when its tags change: the number of tags, while the
 * quantity still follows them (it equals the number of tags before, or is empty, or is
 * the default 1 of a row without tags); a quantity the user set otherwise stays. Undefined
 * when nothing changes.
 */
export function quantitaDaiTag(tagPrima: unknown, tagDopo: unknown, quantita: unknown): number | undefined {
  const dopo = leggiTag(tagDopo).length;
  if (dopo === 0) return undefined;
  const prima = leggiTag(tagPrima).length;
  const q = numero(quantita);
  const segue = q === null || q === prima || (prima === 0 && q === 1);
  return segue && q !== dopo ? dopo : undefined;
}

// M and N of a voting text such as 2oo3 (blanks allowed around "oo", any case); null when
// the text cannot be read, which the calculation takes as any one of the channels.
const VOTING = /^(\d+)\s*oo\s*(\d+)$/;

/**
 * The voting a subsystem asks for when it has fewer channels than that voting needs:
 * the text, the channels it needs, those assigned and the voting the calculation reduces
 * it to. Null when the channels are enough, none are assigned, or the text is unreadable.
 */
export function votingRidotto(
  voting: unknown,
  assegnati: number,
): { voting: string; richiesti: number; assegnati: number; calcolato: string } | null {
  const t = testo(voting).trim();
  const v = VOTING.exec(t.toLowerCase());
  if (!v || assegnati < 1) return null;
  const m = Number(v[1]);
  const n = Number(v[2]);
  if (!Number.isSafeInteger(n) || n === 0 || n <= assegnati) return null;
  const mCalcolato = Math.max(1, Math.min(m, assegnati));
  return { voting: t, richiesti: n, assegnati, calcolato: `${mCalcolato}oo${assegnati}` };
}

/**
 * A β as typed, read as every numeric box reads (`leggiNumero`, in the interface language);
 * null when it is no number or a grouping mark makes it ambiguous.
 */
export function leggiBeta(testoBeta: string): number | null {
  return leggiNumero(testoBeta) ?? null;
}

/** The β of a SIF as the input shows it, in the interface language's decimal mark. */
export function scriviBeta(valore: unknown, lingua: Lingua): string {
  const v = numero(valore) ?? 0.05;
  const t = String(v);
  return lingua === "it" ? t.replace(".", ",") : t;
}

export type Banda = BandaSil;

export const BANDE_PREDEFINITE: Record<"low" | "high", readonly Banda[]> = {
  low: [
    { sil: 1, minimo: 1e-2, massimo: 1e-1 },
    { sil: 2, minimo: 1e-3, massimo: 1e-2 },
    { sil: 3, minimo: 1e-4, massimo: 1e-3 },
    { sil: 4, minimo: 1e-5, massimo: 1e-4 },
  ],
  high: [
    { sil: 1, minimo: 1e-6, massimo: 1e-5 },
    { sil: 2, minimo: 1e-7, massimo: 1e-6 },
    { sil: 3, minimo: 1e-8, massimo: 1e-7 },
    { sil: 4, minimo: 1e-9, massimo: 1e-8 },
  ],
};

/** The bands of an answer, when it holds four well-formed ones; else null. */
export function leggiBande(v: unknown): Banda[] | null {
  if (!Array.isArray(v) || v.length === 0) return null;
  const out: Banda[] = [];
  for (const b of v) {
    if (!eOggetto(b)) return null;
    const sil = numero(b.sil);
    const minimo = numero(b.minimo);
    const massimo = numero(b.massimo);
    if (sil === null || minimo === null || massimo === null) return null;
    out.push({ sil, minimo, massimo });
  }
  return out;
}

/** The stored evaluation of a revision and its stored findings, when the snapshot holds them. */
export function leggiSnapshot(testoSnapshot: unknown): { valutazione: Riga; conformita: Riga | null } | null {
  if (typeof testoSnapshot !== "string" || testoSnapshot.trim() === "") return null;
  let v: unknown;
  try {
    v = JSON.parse(testoSnapshot);
  } catch {
    return null;
  }
  if (!eOggetto(v) || !Object.hasOwn(v, "dettaglio") || typeof v.valoreMetrica !== "number") return null;
  const c = v.conformita;
  const conformita = eOggetto(c) && Array.isArray(c.controlli) && typeof c.esito === "string" ? c : null;
  return { valutazione: v, conformita };
}

/** The checklist of the revision detail, as the review commands take it. */
export interface Checklist {
  probabilisticConstraintConfirmed: boolean;
  probabilisticConstraintNotes: string;
  architectureConstraintConfirmed: boolean;
  architectureConstraintNotes: string;
  deviceDataConfirmed: boolean;
  deviceDataNotes: string;
  verificationMethod: string;
  assumptions: string;
  limitations: string;
  recommendations: string;
}

/** A text column of a verification row; anything else is empty, as the review commands take only texts. */
function colonnaTesto(r: Riga, colonna: string): string {
  const v = r[colonna];
  return typeof v === "string" ? v : "";
}

/** The checklist of a verification row: a flag is on exactly when its column is 1. */
export function checklistDaRiga(r: Riga): Checklist {
  return {
    probabilisticConstraintConfirmed: r.probabilistic_constraint_confirmed === 1,
    probabilisticConstraintNotes: colonnaTesto(r, "probabilistic_constraint_notes"),
    architectureConstraintConfirmed: r.architecture_constraint_confirmed === 1,
    architectureConstraintNotes: colonnaTesto(r, "architecture_constraint_notes"),
    deviceDataConfirmed: r.device_data_confirmed === 1,
    deviceDataNotes: colonnaTesto(r, "device_data_notes"),
    verificationMethod: colonnaTesto(r, "verification_method"),
    assumptions: colonnaTesto(r, "assumptions"),
    limitations: colonnaTesto(r, "limitations"),
    recommendations: colonnaTesto(r, "recommendations"),
  };
}

export function checklistCompleta(c: Checklist): boolean {
  return c.probabilisticConstraintConfirmed && c.architectureConstraintConfirmed && c.deviceDataConfirmed;
}

/** The state of the revision detail's Approve button, from the row, the user and the edited checklist. */
export function statoApprovazione(
  riga: Riga,
  utente: { id: number; ruoli: readonly string[] } | null,
  checklist: Checklist,
): { verificatore: boolean; nonVerificata: boolean; bloccata: boolean; completa: boolean } {
  const verificatore = utente !== null && riga.verified_by === utente.id;
  const nonVerificata = riga.verified_by === null || riga.verified_by === undefined;
  const amministratore = utente !== null && utente.ruoli.includes("amministratore");
  return {
    verificatore,
    nonVerificata,
    bloccata: !amministratore && (verificatore || nonVerificata),
    completa: checklistCompleta(checklist),
  };
}

/** The selected revision: the chosen one, else the current one, else the first. */
export function revisioneScelta(righe: readonly Riga[], scelta: number | null): Riga | null {
  return (
    (scelta !== null ? righe.find((r) => r.id === scelta) : undefined) ??
    righe.find((r) => r.is_current === 1) ??
    righe[0] ??
    null
  );
}

/** A number in exponent form, "—" when missing. */
/**
 * The band of a SIL in the window's number form, "1E-03 ≤ PFDavg < 1E-02" (a comma in
 * Italian); the empty text when the SIL has no band among `bande`.
 */
export function testoBanda(sil: unknown, metrica: string, bande: readonly Banda[], lingua: Lingua): string {
  const b = bande.find((x) => x.sil === sil);
  if (!b) return "";
  return `${esp(b.minimo, 0, lingua)} ≤ ${metrica} < ${esp(b.massimo, 0, lingua)}`;
}

export function esp(v: unknown, cifre: number, lingua: Lingua): string {
  const t = formattaEsponenziale(v, cifre, lingua);
  return t === "" ? "—" : t;
}

/** The margin of a comparison with a decade limit: a value missing it only by rounding lies on it. */
const MARGINE_LIMITE = 1.000000001;

/** Whether a metric lies in a band, a value missing the lower limit only by rounding included. */
export function nellaBanda(valore: number, b: Banda): boolean {
  const v = valore * MARGINE_LIMITE;
  return b.minimo <= v && v < b.massimo;
}

/**
 * A device of the evaluation without the failure rate its demand mode needs: `campo` is
 * the device column ("lambda_du"), `dispositivo` the device's label.
 */
export interface DatoMancante {
  sottosistema: Sottosistema;
  dispositivo: string;
  campo: string;
}

/** The devices without a needed failure rate, each once per subsystem, in the order input, logic, output. */
export function datiMancanti(valutazione: Riga): DatoMancante[] {
  const dettaglio = eOggetto(valutazione.dettaglio) ? valutazione.dettaglio : {};
  const out: DatoMancante[] = [];
  for (const s of SOTTOSISTEMI) {
    const r = dettaglio[CHIAVE_SOTTOSISTEMA[s]];
    const righe = eOggetto(r) && Array.isArray(r.dispositivi) ? r.dispositivi : [];
    for (const d of righe) {
      if (!eOggetto(d) || typeof d.datoMancante !== "string") continue;
      const voce = { sottosistema: s, dispositivo: testo(d.nome), campo: d.datoMancante };
      if (!out.some((x) => x.sottosistema === s && x.dispositivo === voce.dispositivo && x.campo === voce.campo))
        out.push(voce);
    }
  }
  return out;
}

/**
 * A subsystem result without a figure of its own: without devices, or with a device
 * lacking the failure rate its demand mode needs (its figure would be that of the other
 * devices alone, or 0). Such a subsystem shows "—" in place of its λDU and PFD or PFH.
 */
export function senzaFigura(r: Riga): boolean {
  if (r.disponibile !== true) return true;
  const righe = Array.isArray(r.dispositivi) ? r.dispositivi : [];
  return righe.some((d) => eOggetto(d) && typeof d.datoMancante === "string");
}

/**
 * The incomplete subsystems of an evaluation, in the order input, logic, output: those
 * without devices and those with a device lacking a needed failure rate. A SIF with one
 * claims no SIL.
 */
export function sottosistemiVuoti(valutazione: Riga): Sottosistema[] {
  const dettaglio = eOggetto(valutazione.dettaglio) ? valutazione.dettaglio : {};
  const mancanti = datiMancanti(valutazione);
  return SOTTOSISTEMI.filter((s) => {
    const r = dettaglio[CHIAVE_SOTTOSISTEMA[s]];
    return (eOggetto(r) && r.disponibile === false) || mancanti.some((m) => m.sottosistema === s);
  });
}

/**
 * The incomplete subsystems of the calculation stored with a revision row: a revision
 * with any claims no SIL, whatever SIL achieved it stores (0). Empty when the snapshot is
 * missing or unreadable.
 */
export function vuotiRevisione(revisione: Riga): Sottosistema[] {
  const snapshot = leggiSnapshot(revisione.calculation_breakdown_snapshot);
  return snapshot ? sottosistemiVuoti(snapshot.valutazione) : [];
}

/** The devices without a needed failure rate in the calculation stored with a revision row. */
export function mancantiRevisione(revisione: Riga): DatoMancante[] {
  const snapshot = leggiSnapshot(revisione.calculation_breakdown_snapshot);
  return snapshot ? datiMancanti(snapshot.valutazione) : [];
}

/**
 * Why an incomplete SIF claims no SIL: its subsystems without devices and its devices
 * without a needed failure rate, each field named by its label.
 */
export function testoNessunSil(
  t: (chiave: string, parametri?: Record<string, string>) => string,
  vuoti: readonly Sottosistema[],
  mancanti: readonly DatoMancante[],
): string {
  const senzaDispositivi = vuoti
    .filter((s) => !mancanti.some((m) => m.sottosistema === s))
    .map((s) => t(`sif.subsystem.${s}`))
    .join(", ");
  if (mancanti.length === 0) return t("sif.calc.noSilClaimed", { subsystems: senzaDispositivi });
  const parti = mancanti.map((m) =>
    t("sif.calc.missingDatum", {
      field: t(`field.device.${m.campo}`),
      device: m.dispositivo,
      subsystem: t(`sif.subsystem.${m.sottosistema}`),
    }),
  );
  if (senzaDispositivi !== "") parti.unshift(t("sif.calc.withoutDevices", { subsystems: senzaDispositivi }));
  return t("sif.calc.noSilMissingData", { data: parti.join("; ") });
}

/** The SIL of a figure in the default bands of its demand mode: 0 at or above SIL 1's band, 4 below SIL 4's. */
export function silDiFigura(valore: number, modo: "low" | "high"): number {
  const bande = BANDE_PREDEFINITE[modo];
  if (valore * MARGINE_LIMITE >= Math.max(...bande.map((b) => b.massimo))) return 0;
  return bande.find((b) => nellaBanda(valore, b))?.sil ?? 4;
}

/** Two figures in exponent form, each with as many decimals (2 to 6) as they need to read apart. */
export function figureDistinte(a: number, b: number, lingua: Lingua): [string, string] {
  let cifre = 2;
  while (cifre < 6 && a !== b && esp(a, cifre, lingua) === esp(b, cifre, lingua)) cifre += 1;
  return [esp(a, cifre, lingua), esp(b, cifre, lingua)];
}

/** Hours to be typed back into a number field: the decimal mark of the language, no grouping. */
export function oreDaDigitare(ore: number, lingua: Lingua): string {
  const t = String(Math.round(ore * 10) / 10);
  return lingua === "it" ? t.replace(".", ",") : t;
}

/**
 * A redundant high-demand subsystem whose PFH is below the figure of IEC 61508-6 B.3.3.2
 * for the same λDU, λDD, β, βD, T1 and MRT (the SIF's MTTR), as the engine names it in the
 * evaluation's "avvisiModello".
 */
export interface EsposizioneBreve {
  sottosistema: Sottosistema;
  voting: string;
  k: number;
  modello: "simplified" | "extended";
  /** t used, hours: the devices' exposure time for high demand. */
  t: number;
  /** The proof-test interval T1, hours. */
  t1: number;
  mttr: number;
  lambdaDu: number | null;
  lambdaDd: number;
  beta: number | null;
  betaD: number | null;
  /** The standard's k − 1 down times t_CE, t_GE, … */
  tempiStandard: number[];
  /** The whole hours of t that bring the program's figure up to the standard's; null when none does. */
  equivalente: number | null;
  /** Why no t does: the group's formula has no weight on t, or the extended model does not use it. */
  motivo: "voting" | "esteso" | "oltre_intervallo" | null;
  pfh: number;
  silPfh: number;
  pfhStandard: number;
  silStandard: number;
  /** "B.3.3.2.2" …; null when the standard has no formula for the voting. */
  clausola: string | null;
}

function avvisiModello(valutazione: Riga): Record<string, unknown> {
  return eOggetto(valutazione.avvisiModello) ? valutazione.avvisiModello : {};
}

function sottosistemaDi(v: unknown): Sottosistema | null {
  return SOTTOSISTEMI.find((s) => s === v) ?? null;
}

/** The exposure warnings of an evaluation, in the order input, logic, output; none in a stored result without them. */
export function esposizioniPfhBrevi(valutazione: Riga): EsposizioneBreve[] {
  const elenco = avvisiModello(valutazione).esposizioni;
  if (!Array.isArray(elenco)) return [];
  return elenco.flatMap((e): EsposizioneBreve[] => {
    if (!eOggetto(e)) return [];
    const sottosistema = sottosistemaDi(e.sottosistema);
    const [k, t, t1, mttr, pfh, pfhStandard] = [
      e.k,
      e.esposizioneOre,
      e.intervalloTestOre,
      e.mttrOre,
      e.pfhProgramma,
      e.pfhStandard,
    ].map(numero);
    const tempiStandard = Array.isArray(e.tempiStandardOre) ? e.tempiStandardOre.map(numero) : [];
    if (
      sottosistema === null ||
      k === null ||
      t === null ||
      t1 === null ||
      mttr === null ||
      pfh === null ||
      pfhStandard === null ||
      tempiStandard.some((x) => x === null)
    )
      return [];
    const equivalente = numero(e.esposizioneEquivalenteOre);
    const motivo = e.motivo === "voting" || e.motivo === "esteso" || e.motivo === "oltre_intervallo" ? e.motivo : null;
    // A stored warning of an earlier release has neither SILs nor a reason.
    return [
      {
        sottosistema,
        voting: typeof e.voting === "string" ? e.voting : "",
        k,
        modello: e.modello === "extended" ? "extended" : "simplified",
        t,
        t1,
        mttr,
        lambdaDu: numero(e.lambdaDuOra),
        lambdaDd: numero(e.lambdaDdOra) ?? 0,
        beta: numero(e.beta),
        betaD: numero(e.betaD),
        tempiStandard: tempiStandard as number[],
        equivalente,
        motivo: equivalente === null && motivo === null ? "voting" : motivo,
        pfh,
        silPfh: numero(e.silProgramma) ?? silDiFigura(pfh, "high"),
        pfhStandard,
        silStandard: numero(e.silStandard) ?? silDiFigura(pfhStandard, "high"),
        clausola: typeof e.clausola === "string" ? e.clausola : null,
      },
    ];
  });
}

/** One subsystem's figure beside the standard's. */
export interface SottosistemaNorma {
  sottosistema: Sottosistema;
  voting: string;
  clausola: string | null;
  valore: number;
  valoreNorma: number;
  /** Low demand, a series of unlike proof-test intervals: the standard's figure sums each device with its own. */
  intervalliPropri: boolean;
  /** A group that one failure defeats, of unlike channels: the standard's figure sums its channels as a series. */
  gruppoInSerie: boolean;
  /** The composites whose standard's figure sums their component rows, each by its own voting and interval. */
  compositiPerRiga: string[];
}

/** A SIF whose metric reads a better SIL by probability than IEC 61508-6 Annex B gives for the same data. */
export interface ConfrontoNorma {
  valore: number;
  sil: number;
  valoreNorma: number;
  silNorma: number;
  /** Low demand: detected failures do not trip the process, so their repair time is counted. */
  guastiRilevatiContati: boolean;
  mttr: number;
  sottosistemi: SottosistemaNorma[];
}

export function confrontoNorma(valutazione: Riga): ConfrontoNorma | null {
  const c = avvisiModello(valutazione).norma;
  if (!eOggetto(c)) return null;
  const [valore, sil, valoreNorma, silNorma, mttr] = [
    c.valoreProgramma,
    c.silProgramma,
    c.valoreNorma,
    c.silNorma,
    c.mttrOre,
  ].map(numero);
  if (valore === null || sil === null || valoreNorma === null || silNorma === null) return null;
  const sottosistemi = (Array.isArray(c.sottosistemi) ? c.sottosistemi : []).flatMap((x): SottosistemaNorma[] => {
    if (!eOggetto(x)) return [];
    const sottosistema = sottosistemaDi(x.sottosistema);
    const [v, n] = [x.valoreProgramma, x.valoreNorma].map(numero);
    if (sottosistema === null || v === null || n === null) return [];
    return [
      {
        sottosistema,
        voting: typeof x.voting === "string" ? x.voting : "",
        clausola: typeof x.clausola === "string" ? x.clausola : null,
        valore: v,
        valoreNorma: n,
        intervalliPropri: x.intervalliPropri === true,
        gruppoInSerie: x.gruppoInSerie === true,
        compositiPerRiga: Array.isArray(x.compositiPerRiga)
          ? x.compositiPerRiga.filter((n): n is string => typeof n === "string")
          : [],
      },
    ];
  });
  return {
    valore,
    sil,
    valoreNorma,
    silNorma,
    guastiRilevatiContati: c.guastiRilevatiContati === true,
    mttr: mttr ?? 0,
    sottosistemi,
  };
}

/**
 * A redundant subsystem whose figures take one mean channel where its channels differ:
 * unlike proof-test intervals behind a mean interval (more than one failure to defeat it:
 * the program's PFDavg in low demand, the standard's PFH in high demand), more channels
 * entered than its voting counts. Stated whatever SIL it reads.
 */
export interface CanaliMediati {
  sottosistema: Sottosistema;
  voting: string;
  n: number;
  canali: number;
  intervalliDiversi: boolean;
  intervalloMinimo: number;
  intervalloMassimo: number;
  intervalloMedio: number;
  oltreVoting: boolean;
}

export function canaliMediati(valutazione: Riga): CanaliMediati[] {
  const elenco = avvisiModello(valutazione).canali;
  if (!Array.isArray(elenco)) return [];
  return elenco.flatMap((c): CanaliMediati[] => {
    if (!eOggetto(c)) return [];
    const sottosistema = sottosistemaDi(c.sottosistema);
    const [n, canali, minimo, massimo, medio] = [
      c.n,
      c.canali,
      c.intervalloMinimoOre,
      c.intervalloMassimoOre,
      c.intervalloMedioOre,
    ].map(numero);
    if (sottosistema === null || n === null || canali === null) return [];
    return [
      {
        sottosistema,
        voting: typeof c.voting === "string" ? c.voting : "",
        n,
        canali,
        intervalliDiversi: c.intervalliDiversi === true && minimo !== null && massimo !== null && medio !== null,
        intervalloMinimo: minimo ?? 0,
        intervalloMassimo: massimo ?? 0,
        intervalloMedio: medio ?? 0,
        oltreVoting: c.oltreVoting === true,
      },
    ];
  });
}

/**
 * Low demand with detected failures: the assumption on them that the comparison with the
 * standard used, and the standard's figure and SIL under each.
 */
export interface IpotesiRilevati {
  /** Detected failures do not trip the process: each counts for its MTTR. */
  contati: boolean;
  mttr: number;
  valoreIntervento: number;
  silIntervento: number;
  valoreContati: number;
  silContati: number;
}

export function ipotesiRilevati(valutazione: Riga): IpotesiRilevati | null {
  const r = avvisiModello(valutazione).rilevati;
  if (!eOggetto(r)) return null;
  const [mttr, valoreIntervento, silIntervento, valoreContati, silContati] = [
    r.mttrOre,
    r.valoreNormaIntervento,
    r.silNormaIntervento,
    r.valoreNormaContati,
    r.silNormaContati,
  ].map(numero);
  if (
    mttr === null ||
    valoreIntervento === null ||
    silIntervento === null ||
    valoreContati === null ||
    silContati === null
  )
    return null;
  return { contati: r.contati === true, mttr, valoreIntervento, silIntervento, valoreContati, silContati };
}

/** One place where the data entered contradict an assumption of the simplified model. */
export interface IpotesiContraddetta {
  sottosistema: Sottosistema;
  voting: string;
  /** Detected failures on redundant high-demand channels, or a proof-test coverage below 100 %. */
  ipotesi: "guasti_rilevati" | "copertura";
  /** The devices with their λDD (FIT) or their coverage (%). */
  dispositivi: { nome: string; valore: number }[];
}

/** The extended model's figure beside a simplified result whose data contradict its assumptions. */
export interface ConfrontoEsteso {
  ipotesi: IpotesiContraddetta[];
  /** Null when the extended model cannot be calculated for the SIF. */
  valoreMetrica: number | null;
  silProbabilistico: number | null;
  tempoMissioneDichiarato: boolean;
}

export function confrontoEsteso(valutazione: Riga): ConfrontoEsteso | null {
  const c = avvisiModello(valutazione).esteso;
  if (!eOggetto(c) || !Array.isArray(c.ipotesi)) return null;
  const ipotesi = c.ipotesi.flatMap((i): IpotesiContraddetta[] => {
    if (!eOggetto(i)) return [];
    const sottosistema = sottosistemaDi(i.sottosistema);
    if (sottosistema === null || (i.ipotesi !== "guasti_rilevati" && i.ipotesi !== "copertura")) return [];
    const dispositivi = (Array.isArray(i.dispositivi) ? i.dispositivi : []).flatMap((d) => {
      const valore = eOggetto(d) ? numero(d.valore) : null;
      return eOggetto(d) && valore !== null ? [{ nome: typeof d.nome === "string" ? d.nome : "", valore }] : [];
    });
    return [{ sottosistema, voting: typeof i.voting === "string" ? i.voting : "", ipotesi: i.ipotesi, dispositivi }];
  });
  if (ipotesi.length === 0) return null;
  return {
    ipotesi,
    valoreMetrica: numero(c.valoreMetrica),
    silProbabilistico: numero(c.silProbabilistico),
    tempoMissioneDichiarato: c.tempoMissioneDichiarato === true,
  };
}
