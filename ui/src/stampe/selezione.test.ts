import { describe, expect, it } from "vitest";
import { nomeFileExcel, parametriExport, TIPI_EXPORT } from "./SchermataExcel";
import { casiPerArea, esitoDa, testoValore } from "./SchermataValidazione";
import {
  aggiungiSezione,
  catalogoDa,
  gruppiSezioni,
  impostaParametro,
  larghezzaPagina,
  nomeFilePdf,
  rimuoviSezione,
  selezioneDaPreset,
  selezioneDaStampa,
  selezioneIniziale,
  spostaSezione,
  stampeDa,
} from "./selezione";

const par = (nome: string, tabella = nome) => ({
  nome,
  etichetta: `${nome} (all if empty)`,
  tabella,
  obbligatorio: false,
});

const CATALOGO = catalogoDa([
  {
    id: "project.summary",
    titolo: "Project summary",
    gruppo: "Project",
    parametri: [],
    orizzontale: false,
    consentita: true,
  },
  {
    id: "hazards.detail",
    titolo: "Hazard detail",
    gruppo: "Hazard analysis",
    parametri: [par("hazard")],
    orizzontale: false,
    consentita: true,
  },
  {
    id: "sif.report",
    titolo: "SIF report",
    gruppo: "Safety design",
    parametri: [par("sif")],
    orizzontale: false,
    consentita: true,
  },
  {
    id: "operations.register",
    titolo: "Operation",
    gruppo: "Lifecycle",
    parametri: [par("sif")],
    orizzontale: true,
    consentita: false,
  },
  { id: "signatures", titolo: "Signatures", gruppo: "Project", parametri: [], orizzontale: false, consentita: true },
  { titolo: "no id" },
]);

const STAMPA_SIF = stampeDa([
  {
    id: "sif",
    titolo: "SIF report",
    parametro: par("sif"),
    selezione: {
      sezioni: [
        { id: "sif.report", params: {} },
        { id: "signatures", params: {} },
      ],
      opzioni: {
        titolo: "SIF report",
        sottotitolo: "",
        copertina: true,
        indice: true,
        filigrana: null,
        orizzontale: false,
        lingua: "en",
      },
    },
  },
  { id: "senza-selezione" },
])[0];

describe("report selection", () => {
  it("reads the catalogue and groups the sections the user may print, in order of first appearance", () => {
    expect(CATALOGO.map((v) => v.id)).toEqual([
      "project.summary",
      "hazards.detail",
      "sif.report",
      "operations.register",
      "signatures",
    ]);
    expect(gruppiSezioni(CATALOGO).map((g) => [g.gruppo, g.voci.map((v) => v.id)])).toEqual([
      ["Project", ["project.summary", "signatures"]],
      ["Hazard analysis", ["hazards.detail"]],
      ["Safety design", ["sif.report"]],
    ]);
  });

  it("adds, moves, removes sections and sets their parameters without touching the original", () => {
    const vuota = selezioneIniziale("it");
    expect(vuota.opzioni).toEqual({
      titolo: "",
      sottotitolo: "",
      copertina: true,
      indice: true,
      filigrana: null,
      orizzontale: false,
      lingua: "it",
    });
    let s = aggiungiSezione(aggiungiSezione(aggiungiSezione(vuota, "sif.report"), "signatures"), "sif.report");
    expect(vuota.sezioni).toEqual([]);
    expect(s.sezioni.map((x) => x.id)).toEqual(["sif.report", "signatures", "sif.report"]);
    s = spostaSezione(s, 0, 1);
    expect(s.sezioni.map((x) => x.id)).toEqual(["signatures", "sif.report", "sif.report"]);
    expect(spostaSezione(s, 0, -1)).toBe(s);
    expect(spostaSezione(s, 2, 1)).toBe(s);
    s = impostaParametro(s, 1, "sif", 7);
    expect(s.sezioni[1].params).toEqual({ sif: 7 });
    expect(s.sezioni[2].params).toEqual({});
    // "—" leaves the parameter out: all rows.
    expect(impostaParametro(s, 1, "sif", null).sezioni[1].params).toEqual({});
    expect(rimuoviSezione(s, 0).sezioni.map((x) => x.id)).toEqual(["sif.report", "sif.report"]);
  });

  it("uses a standard print with the row chosen in its picker on the sections that take it", () => {
    expect(selezioneDaStampa(STAMPA_SIF, 12, CATALOGO).sezioni).toEqual([
      { id: "sif.report", params: { sif: 12 } },
      { id: "signatures", params: {} },
    ]);
    const senza = selezioneDaStampa(STAMPA_SIF, null, CATALOGO);
    expect(senza.sezioni).toEqual([
      { id: "sif.report", params: {} },
      { id: "signatures", params: {} },
    ]);
    expect(senza.opzioni.titolo).toBe("SIF report");
    // A copy: the print itself keeps its empty parameters.
    senza.sezioni[0].params.sif = 1;
    expect(STAMPA_SIF.selezione.sezioni[0].params).toEqual({});
  });

  it("loads a preset's selection as stored and refuses text that is no JSON object", () => {
    const s = { sezioni: [{ id: "signatures", params: {} }], opzioni: { lingua: "it" } };
    expect(selezioneDaPreset(JSON.stringify(s))).toEqual(s);
    for (const cattivo of ["{", "[1,2]", "null", "42", 42, null]) expect(selezioneDaPreset(cattivo)).toBeNull();
  });

  it.each([
    ["Plant A/B: final", "Plant A_B_ final.pdf"],
    ["", "report.pdf"],
    ['a\\b*?"<>|c', "a_b_c.pdf"],
    ["Dossier", "Dossier.pdf"],
  ])("proposes the file name of the title %j", (titolo, nome) => {
    expect(nomeFilePdf(titolo)).toBe(nome);
  });

  it.each([
    [100, 240],
    [500, 440],
    [931, 880],
    [5000, 900],
  ])("draws pages %d px wide in steps of 40 px", (area, w) => {
    expect(larghezzaPagina(area)).toBe(w);
  });
});

describe("Excel export", () => {
  it("proposes the prefix with the UTC date, which near midnight differs from the local one", () => {
    expect(nomeFileExcel("Hazards", new Date("2025-03-14T23:59:59Z"))).toBe("Hazards_20250314.xlsx");
    expect(nomeFileExcel("FSM_Audits", new Date("2025-03-15T00:00:01+02:00"))).toBe("FSM_Audits_20250314.xlsx");
  });

  it("sends the chosen row under the parameter's name, else null", () => {
    const per = (tipo: string) => TIPI_EXPORT.find((x) => x.tipo === tipo)!;
    expect(TIPI_EXPORT.map((x) => x.tipo)).toEqual([
      "hazards",
      "ce",
      "sif",
      "srs",
      "documents",
      "proof_tests",
      "operations",
      "cybersecurity",
      "application_programs",
      "audits",
    ]);
    expect(parametriExport(per("operations"), 4)).toEqual({ sif: 4 });
    expect(parametriExport(per("ce"), 2)).toEqual({ matrix: 2 });
    expect(parametriExport(per("sif"), null)).toBeNull();
    expect(parametriExport(per("audits"), 3)).toBeNull();
  });
});

describe("tool validation", () => {
  const caso = (id: string, area: string, superato: boolean) => ({
    id,
    area,
    descrizione: id,
    descrizioneIt: id,
    riferimento: "",
    ingressi: "",
    derivazione: "",
    atteso: { tipo: "numero", valore: 0.000123 },
    ottenuto: null,
    scarto: null,
    superato,
    errore: null,
  });

  it("lists the areas with cases in the fixed order", () => {
    const esito = esitoDa({
      versione: "0.1.0",
      data: "2026-01-01T00:00:00Z",
      esiti: [
        caso("L1", "lopa", true),
        caso("P1", "pfd", false),
        caso("L2", "lopa", true),
        caso("S1", "spurio", true),
        7,
      ],
    });
    expect(casiPerArea(esito.casi).map((g) => [g.area, g.casi.map((c) => c.id)])).toEqual([
      ["pfd", ["P1"]],
      ["lopa", ["L1", "L2"]],
      ["spurio", ["S1"]],
    ]);
    expect(esitoDa(null)).toEqual({ versione: "", data: "", casi: [] });
  });

  it("shows values as the interface formats them", () => {
    const t = (k: string) => (k === "validation.notAllowed" ? "non ammesso" : k);
    expect(testoValore(null, t)).toBe("—");
    expect(testoValore({ tipo: "numero", valore: 0.000123 }, t)).toBe("1.230000E-04");
    expect(testoValore({ tipo: "testo", valore: "not allowed" }, t)).toBe("non ammesso");
    expect(testoValore({ tipo: "testo", valore: "SIL 2" }, t)).toBe("SIL 2");
  });
});
