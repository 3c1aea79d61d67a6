import { describe, expect, it } from "vitest";
import { ancoraDaTesto, creaAssegnatoreAncore } from "./ancore";
import { classificaCollegamento, type Collegamento } from "./collegamenti";
import { caricaDocumento, percorsoDocumento } from "./documenti";
import { percorsoImmagine, risolviImmagine } from "./immagini";
import { tipoRiquadro, type TipoRiquadro } from "./riquadri";

describe("heading anchors", () => {
  it.each([
    ["3. The example project", "3-the-example-project"],
    ["18.1 English / Italian glossary", "181-english--italian-glossary"],
    ["5.8 LOPA", "58-lopa"],
    ["7.5 Calculation tab and compliance checks", "75-calculation-tab-and-compliance-checks"],
    ["1.1 Che cos'è Velmaro", "11-che-cosè-velmaro"],
    ["2.9 Guasti di causa comune e fattore β", "29-guasti-di-causa-comune-e-fattore-β"],
    ["131 IEC 61508 — the basic standard", "131-iec-61508--the-basic-standard"],
    ["  snake_case and-hyphen ", "snake_case-and-hyphen"],
    ["Rate $\\lambda_{DU}$", "rate-lambda_du"],
    ["", ""],
  ])("%j → %j", (testo, ancora) => {
    expect(ancoraDaTesto(testo)).toBe(ancora);
  });

  it("numbers repeats of the same anchor -1, -2 in order", () => {
    const assegna = creaAssegnatoreAncore();
    expect(["Good practice", "Other", "Good practice", "good practice!", "Other"].map(assegna)).toEqual([
      "good-practice",
      "other",
      "good-practice-1",
      "good-practice-2",
      "other-1",
    ]);
  });
});

describe("links of a help document", () => {
  it.each<[string, Collegamento]>([
    ["#3-the-example-project", { tipo: "ancora", ancora: "3-the-example-project" }],
    ["#5.8%20LOPA", { tipo: "ancora", ancora: "5.8 LOPA" }],
    ["#%E0%A4%A", { tipo: "ancora", ancora: "%E0%A4%A" }],
    ["#", { tipo: "ancora", ancora: "" }],
    ["guida-iec.en.md#58-lopa", { tipo: "documento", doc: "guida-iec", lingua: "en", ancora: "58-lopa" }],
    ["guida-iec.md", { tipo: "documento", doc: "guida-iec" }],
    [
      "../manuale/manuale.it.md#3-il-progetto-di-esempio",
      { tipo: "documento", doc: "manuale", lingua: "it", ancora: "3-il-progetto-di-esempio" },
    ],
    ["manuale.en.md#11-che-cos%C3%A8", { tipo: "documento", doc: "manuale", lingua: "en", ancora: "11-che-cosè" }],
    ["manuale.fr.md", { tipo: "altro" }],
    ["altromanuale.md", { tipo: "altro" }],
    ["https://www.iec.ch/", { tipo: "esterno", indirizzo: "https://www.iec.ch/" }],
    ["HTTP://example.com", { tipo: "esterno", indirizzo: "HTTP://example.com" }],
    ["mailto:safety@example.com", { tipo: "esterno", indirizzo: "mailto:safety@example.com" }],
    ["ftp://example.com/file", { tipo: "altro" }],
    ["img/home.en.webp", { tipo: "altro" }],
  ])("%j", (indirizzo, atteso) => {
    expect(classificaCollegamento(indirizzo)).toEqual(atteso);
  });
});

describe("pictures", () => {
  const tabella = new Map([
    ["/docs/manuale/img/home.en.webp", "/assets/home.en-abc.webp"],
    ["/docs/guida-iec/img/architetture-moon.svg", "/assets/architetture-moon-def.svg"],
  ]);

  it.each([
    ["manuale", "img/home.en.webp", "/docs/manuale/img/home.en.webp"],
    ["manuale", "./img/home.en.webp", "/docs/manuale/img/home.en.webp"],
    ["manuale", "img/./sub/../home.en.webp", "/docs/manuale/img/home.en.webp"],
    ["manuale", "../guida-iec/img/architetture-moon.svg", "/docs/guida-iec/img/architetture-moon.svg"],
  ])("%s: %s → %s", (doc, indirizzo, percorso) => {
    expect(percorsoImmagine(doc, indirizzo)).toBe(percorso);
  });

  it("are resolved through the table, web addresses used directly, unknown ones kept as written", () => {
    expect(risolviImmagine("manuale", "img/home.en.webp", tabella)).toBe("/assets/home.en-abc.webp");
    expect(risolviImmagine("manuale", "../guida-iec/img/architetture-moon.svg", tabella)).toBe(
      "/assets/architetture-moon-def.svg",
    );
    expect(risolviImmagine("manuale", "https://example.com/a.png", tabella)).toBe("https://example.com/a.png");
    expect(risolviImmagine("guida-iec", "img/home.en.webp", tabella)).toBe("img/home.en.webp");
  });
});

describe("callouts", () => {
  it.each<[string, TipoRiquadro]>([
    ["Warning", "attenzione"],
    ["ATTENZIONE", "attenzione"],
    ["Avvertenza:", "attenzione"],
    ["Caution", "attenzione"],
    ["Important", "attenzione"],
    ["Importante", "attenzione"],
    ["Example 3", "esempio"],
    ["Esempio", "esempio"],
    ["In Velmaro", "app"],
    ["  in velmaro  ", "app"],
    ["Suggerimento", "suggerimento"],
    ["Consiglio", "suggerimento"],
    ["Tip", "suggerimento"],
    ["Nota", "nota"],
    ["Note", "nota"],
    ["Info", "nota"],
    ["Notes", "generico"],
    ["Tipping point", "generico"],
    ["Information", "generico"],
    ["In Velmarone", "generico"],
    ["Remark", "generico"],
  ])("%j → %s", (testo, tipo) => {
    expect(tipoRiquadro(testo)).toBe(tipo);
  });
});

describe("document texts", () => {
  const testi = {
    "../../docs/manuale/manuale.en.md": () => Promise.resolve("# Manual"),
    "../../docs/guida-iec/guida-iec.it.md": () => Promise.reject(new Error("missing chunk")),
    "../../docs/guida-iec/guida-iec.en.md": () => Promise.resolve("# Guide"),
  };

  it("loads the language asked for, else the English text; a failed load is unavailable", async () => {
    expect(percorsoDocumento("manuale", "it")).toBe("/docs/manuale/manuale.it.md");
    expect(await caricaDocumento("manuale", "it", testi)).toBe("# Manual");
    expect(await caricaDocumento("guida-iec", "en", testi)).toBe("# Guide");
    expect(await caricaDocumento("guida-iec", "it", testi)).toBeNull();
    expect(await caricaDocumento("manuale", "en", {})).toBeNull();
  });

  it("the four documents of the application exist", async () => {
    for (const doc of ["manuale", "guida-iec"] as const) {
      for (const lingua of ["it", "en"] as const) {
        expect(await caricaDocumento(doc, lingua)).toMatch(/^# /);
      }
    }
  });
});
