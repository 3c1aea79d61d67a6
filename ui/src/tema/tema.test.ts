import { afterEach, describe, expect, it, vi } from "vitest";
import configurazione from "../../tailwind.config";
import documentoCss from "./documento.css?raw";
import tokenCss from "./token.css?raw";
import { applicaTema, temaDaPreferenza } from "./tema";

// The interface's sources, to find the colour classes they use.
const SORGENTI = import.meta.glob<string>(["../**/*.{ts,tsx}", "!../**/*.test.{ts,tsx}"], {
  query: "?raw",
  import: "default",
  eager: true,
});

// The 44 colour tokens with their light and dark values.
const TOKEN: [string, string, string][] = [
  ["--background", "0 0% 100%", "222 47% 9%"],
  ["--foreground", "222 47% 11%", "210 40% 96%"],
  ["--card", "0 0% 100%", "222 45% 12%"],
  ["--card-foreground", "222 47% 11%", "210 40% 96%"],
  ["--popover", "0 0% 100%", "222 45% 12%"],
  ["--popover-foreground", "222 47% 11%", "210 40% 96%"],
  ["--primary", "221 83% 53%", "217 91% 65%"],
  ["--primary-foreground", "0 0% 100%", "222 47% 11%"],
  ["--secondary", "220 14% 96%", "222 30% 18%"],
  ["--secondary-foreground", "222 47% 11%", "210 40% 96%"],
  ["--muted", "220 14% 96%", "222 30% 18%"],
  ["--muted-foreground", "220 9% 46%", "215 20% 65%"],
  ["--accent", "220 14% 96%", "222 30% 18%"],
  ["--accent-foreground", "222 47% 11%", "210 40% 96%"],
  ["--destructive", "0 72% 51%", "0 63% 60%"],
  ["--destructive-foreground", "0 0% 100%", "0 0% 100%"],
  ["--border", "220 13% 91%", "222 25% 22%"],
  ["--border-strong", "220 16% 76%", "222 22% 34%"],
  ["--input", "220 13% 91%", "222 25% 22%"],
  ["--ring", "221 83% 53%", "217 91% 65%"],
  ["--zona-menu", "222 47% 19%", "222 55% 6%"],
  ["--zona-menu-foreground", "210 40% 96%", "210 40% 96%"],
  ["--zona-contesto", "214 60% 96%", "222 40% 13%"],
  ["--zona-navigazione", "220 24% 93%", "222 38% 11%"],
  ["--zona-schede", "220 16% 88%", "222 45% 7%"],
  ["--zona-area", "210 25% 99%", "222 47% 9%"],
  ["--zona-dettaglio", "40 30% 96%", "222 36% 12%"],
  ["--zona-stato", "222 40% 27%", "222 55% 6%"],
  ["--zona-stato-foreground", "210 40% 92%", "215 20% 75%"],
  ["--zona-accento", "221 83% 53%", "217 91% 65%"],
  ["--semaforo-verde", "142 71% 40%", "142 60% 45%"],
  ["--semaforo-verde-fg", "0 0% 100%", "0 0% 100%"],
  ["--semaforo-giallo", "45 93% 47%", "45 80% 55%"],
  ["--semaforo-giallo-fg", "26 60% 15%", "26 70% 12%"],
  ["--semaforo-rosso", "0 72% 51%", "0 63% 60%"],
  ["--semaforo-rosso-fg", "0 0% 100%", "0 0% 100%"],
  ["--cell-input", "199 89% 92%", "199 60% 22%"],
  ["--cell-input-border", "199 89% 60%", "199 80% 55%"],
  ["--cell-calcolato", "220 14% 94%", "222 20% 20%"],
  ["--cell-calcolato-fg", "220 9% 40%", "215 20% 70%"],
  ["--cell-provvisorio", "32 95% 90%", "32 60% 20%"],
  ["--cell-provvisorio-border", "32 95% 55%", "32 85% 55%"],
  ["--cell-conflitto", "270 60% 93%", "270 40% 24%"],
  ["--cell-conflitto-border", "270 60% 60%", "270 60% 65%"],
];

const RIQUADRI: [string, string, string][] = [
  ["--riquadro-generico", "220 9% 46%", "220 9% 46%"],
  ["--riquadro-nota", "214 80% 50%", "214 90% 65%"],
  ["--riquadro-attenzione", "40 95% 40%", "42 95% 55%"],
  ["--riquadro-esempio", "152 60% 36%", "152 55% 50%"],
  ["--riquadro-app", "20 88% 50%", "30 95% 60%"],
  ["--riquadro-suggerimento", "268 55% 55%", "268 70% 72%"],
];

// The custom properties declared by the rules of a style sheet with exactly this
// selector (rules inside @supports left out).
function dichiarazioni(css: string, selettore: string): Map<string, string> {
  const piano = css.replace(/\/\*[\s\S]*?\*\//g, "").replace(/@supports[^{]*\{(?:[^{}]*\{[^{}]*\})*\s*\}/g, "");
  const valori = new Map<string, string>();
  for (const regola of piano.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    if (regola[1].trim() !== selettore) continue;
    for (const d of regola[2].matchAll(/(--[\w-]+)\s*:\s*([^;]+);/g)) valori.set(d[1], d[2].trim());
  }
  return valori;
}

const CHIARO = ":root";
const SCURO = '[data-theme="dark"]';

describe("colour tokens", () => {
  it("are 44", () => {
    expect(TOKEN).toHaveLength(44);
  });

  it.each(TOKEN)("%s is %s in light and %s in dark", (nome, chiaro, scuro) => {
    expect(dichiarazioni(tokenCss, CHIARO).get(nome)).toBe(chiaro);
    expect(dichiarazioni(tokenCss, SCURO).get(nome)).toBe(scuro);
  });

  it("the radius is one for both themes", () => {
    expect(dichiarazioni(tokenCss, CHIARO).get("--radius")).toBe("0.5rem");
    expect(dichiarazioni(tokenCss, SCURO).has("--radius")).toBe(false);
  });

  it("the dark theme declares only tokens of the light one", () => {
    const chiaro = dichiarazioni(tokenCss, CHIARO);
    expect([...dichiarazioni(tokenCss, SCURO).keys()].filter((n) => !chiaro.has(n))).toEqual([]);
  });

  it("every token is a colour of the styling system's theme", () => {
    const colori = JSON.stringify(configurazione.theme.colors);
    const usati = new Set([...colori.matchAll(/var\((--[\w-]+)\)/g)].map((m) => m[1]));
    expect(TOKEN.map(([nome]) => nome).filter((n) => !usati.has(n))).toEqual([]);
  });

  // A class naming a colour the theme lacks draws nothing of its own: the element keeps the
  // text's colour, as a warning mark drawn in a shade the palette does not hold would.
  it("every palette colour a screen names is one of the theme", () => {
    const colori = configurazione.theme.colors as Record<string, unknown>;
    const mancanti = new Set<string>();
    for (const [file, testo] of Object.entries(SORGENTI)) {
      for (const m of testo.matchAll(
        /\b(?:text|bg|border|ring|fill|stroke|from|to|outline|divide)-([a-z]+)-(\d{2,3})\b/g,
      )) {
        const tinta = colori[m[1]];
        if (typeof tinta !== "object" || tinta === null || !(m[2] in tinta)) mancanti.add(`${file}: ${m[0]}`);
      }
    }
    expect([...mancanti]).toEqual([]);
  });

  it.each(RIQUADRI)("the help documents' callout hue %s is %s in light and %s in dark", (nome, chiaro, scuro) => {
    expect(dichiarazioni(documentoCss, CHIARO).get(nome)).toBe(chiaro);
    expect(dichiarazioni(documentoCss, SCURO).get(nome)).toBe(scuro);
  });
});

describe("theme of a preference", () => {
  it.each([
    ["dark", false, "dark"],
    ["dark", true, "dark"],
    ["light", true, "light"],
    ["system", true, "dark"],
    ["system", false, "light"],
    ["blue", true, "light"],
    ["", true, "light"],
    [null, true, "light"],
  ])("%j with a dark system %s gives %s", (preferenza, sistemaScuro, atteso) => {
    expect(temaDaPreferenza(preferenza, sistemaScuro)).toBe(atteso);
  });
});

describe("applicaTema", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    document.documentElement.removeAttribute("data-theme");
  });

  function sistema(scuro: boolean) {
    const matchMedia = vi.fn((query: string) => ({ matches: scuro && query === "(prefers-color-scheme: dark)" }));
    vi.stubGlobal("matchMedia", matchMedia);
    return matchMedia;
  }

  it.each([
    ["system", true, "dark"],
    ["system", false, "light"],
    ["dark", false, "dark"],
    ["light", true, "light"],
    ["other", true, "light"],
  ])("%s with a dark system %s sets data-theme %s on the root element", (preferenza, scuro, atteso) => {
    sistema(scuro);
    expect(applicaTema(preferenza)).toBe(atteso);
    expect(document.documentElement.getAttribute("data-theme")).toBe(atteso);
  });

  it("reads the system's scheme only for the preference system", () => {
    const matchMedia = sistema(true);
    applicaTema("light");
    applicaTema("dark");
    expect(matchMedia).not.toHaveBeenCalled();
    applicaTema("system");
    expect(matchMedia).toHaveBeenCalledTimes(1);
  });
});
