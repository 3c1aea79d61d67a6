import { describe, expect, it } from "vitest";
import type { StampaStandard } from "../stampe/selezione";
import {
  avvolgi,
  azioniDocumento,
  inserisciBlocco,
  inserisciInLinea,
  nomePdfDocumento,
  partiEspansione,
  pezziMarkdown,
  prefissoRighe,
  revisioneSuccessiva,
  ruoliDocumento,
  selezioneStampa,
  tabellaVuota,
  testoDaSalvare,
  testoEditor,
} from "./logica";

describe("roles, buttons and revision", () => {
  it("gives the editing roles of each kind and the buttons of each status", () => {
    expect(ruoliDocumento("fsmp")).toEqual(["amministratore", "project_manager", "safety_engineer"]);
    expect(ruoliDocumento("srs_overall")).toEqual(["amministratore", "safety_engineer"]);
    expect(ruoliDocumento("toString")).toEqual([]);
    expect(azioniDocumento("draft")).toEqual(["submit_review"]);
    expect(azioniDocumento("review")).toEqual(["review", "reject", "approve"]);
    expect([azioniDocumento("approved"), azioniDocumento("obsolete"), azioniDocumento("constructor")]).toEqual([
      [],
      [],
      [],
    ]);
  });

  it.each([
    ["01", "02"],
    ["1", "02"],
    [" 7 ", "08"],
    ["09", "10"],
    ["99", "100"],
    ["+3", "04"],
    ["1.5", "02"],
    ["3b", "04"],
    ["A", "02"],
    ["", "02"],
    ["-5", "-4"],
    ["99999999999999999999", "100000000000000000000"],
  ])("the revision after %j is %j", (r, atteso) => {
    expect(revisioneSuccessiva(r)).toBe(atteso);
  });
});

describe("print", () => {
  it("proposes the number (or the kind) with the revision, unsafe characters replaced", () => {
    expect(nomePdfDocumento({ documentNumber: "FSMP/01", kind: "fsmp", revision: "02" })).toBe("FSMP_01-rev02.pdf");
    expect(nomePdfDocumento({ documentNumber: "", kind: "fsmp", revision: "02" })).toBe("fsmp-rev02.pdf");
    expect(nomePdfDocumento({ documentNumber: 'A:*?"<>|B\\\\C', kind: "srs_overall", revision: "01" })).toBe(
      "A_B_C-rev01.pdf",
    );
  });

  it("prints with the document's title and language, watermarked unless approved", () => {
    const stampa: StampaStandard = {
      id: "fsmp",
      titolo: "FSMP",
      parametro: null,
      selezione: {
        sezioni: [{ id: "safety_document", params: { tipo: "fsmp" } }],
        opzioni: {
          titolo: "x",
          sottotitolo: "s",
          copertina: true,
          indice: true,
          filigrana: null,
          orizzontale: false,
          lingua: "en",
        },
      },
    };
    const bozza = selezioneStampa(stampa, { title: "Piano", language: "it", status: "review" }, "BOZZA");
    expect(bozza).toEqual({
      sezioni: stampa.selezione.sezioni,
      opzioni: { ...stampa.selezione.opzioni, titolo: "Piano", lingua: "it", filigrana: "BOZZA" },
    });
    expect(
      selezioneStampa(stampa, { title: "P", language: "en", status: "approved" }, "DRAFT").opzioni.filigrana,
    ).toBeNull();
    expect(stampa.selezione.opzioni.titolo).toBe("x");
  });
});

describe("line ends", () => {
  it("edits with line feeds and saves CR LF back when the stored text has them", () => {
    expect(testoEditor("a\r\nb\rc\n")).toBe("a\nb\nc\n");
    expect(testoDaSalvare("a\nb", "x\r\ny")).toBe("a\r\nb");
    expect(testoDaSalvare("a\nb", "x\ny")).toBe("a\nb");
    expect(testoDaSalvare("a\nb", "")).toBe("a\nb");
  });
});

describe("text tools", () => {
  it.each([
    // text, selection, marker, result, selection after
    ["abc", [1, 1], "**", "a**text**bc", [3, 7]],
    ["one two", [4, 7], "**", "one **two**", [6, 9]],
    ["one two", [0, 3], "*", "*one* two", [1, 4]],
  ] as const)("wraps %j at %j in %j", (t, [i, f], m, atteso, [si, sf]) => {
    expect(avvolgi(t, i, f, m, "text")).toEqual({ testo: atteso, inizio: si, fine: sf });
  });

  it.each([
    // text, selection, prefix, result, selected block
    ["### Old title\nnext", [2, 2], "## ", "## Old title\nnext", [0, 12]],
    ["a\n#b\nc", [2, 5], "## ", "a\n## b\n## c", [2, 11]],
    ["x\n- y\nz", [0, 7], "- ", "- x\n- y\n- z", [0, 11]],
    ["", [0, 0], "- ", "- ", [0, 2]],
    ["p\nq", [3, 3], "## ", "p\n## q", [2, 6]],
    ["\nq", [0, 0], "- ", "- \nq", [0, 2]],
  ] as const)("puts the prefix on the lines of %j at %j", (t, [i, f], pre, atteso, [si, sf]) => {
    expect(prefissoRighe(t, i, f, pre)).toEqual({ testo: atteso, inizio: si, fine: sf });
  });

  it.each([
    // text before the caret, separator
    ["", ""],
    ["para\n\n", ""],
    ["para\n", "\n"],
    ["para", "\n\n"],
  ])("inserts a block after %j with the separator %j", (prima, sep) => {
    const r = inserisciBlocco(`${prima}SEL rest`, prima.length, prima.length + 3, "{{sif.summary}}");
    const inserito = `${sep}{{sif.summary}}\n\n`;
    expect(r).toEqual({
      testo: `${prima}${inserito} rest`,
      inizio: prima.length + inserito.length,
      fine: prima.length + inserito.length,
    });
  });

  it("inserts a value inline and writes the table of the toolbar", () => {
    expect(inserisciInLinea("Name: X.", 6, 7, "{{project.name}}")).toEqual({
      testo: "Name: {{project.name}}.",
      inizio: 22,
      fine: 22,
    });
    expect(tabellaVuota("Column")).toBe("| Column 1 | Column 2 | Column 3 |\n| --- | --- | --- |\n|  |  |  |");
    expect(inserisciBlocco("", 0, 0, tabellaVuota("Colonna")).testo).toBe(
      "| Colonna 1 | Colonna 2 | Colonna 3 |\n| --- | --- | --- |\n|  |  |  |\n\n",
    );
  });
});

describe("preview pieces", () => {
  it("cuts a long text at blank lines outside fenced code, and the pieces give it back", () => {
    const para = `${"word ".repeat(30)}\n`;
    const testo = [para, para, "```", "code", "", "more code", "```", para, "| a |\n| - |\n| 1 |", para].join("\n");
    const pezzi = pezziMarkdown(testo, 100);
    expect(pezzi.length).toBeGreaterThan(2);
    expect(pezzi.join("\n\n")).toBe(testo);
    expect(pezzi.some((p) => p.includes("code\n\nmore code"))).toBe(true);
    expect(pezziMarkdown("short", 100)).toEqual(["short"]);
  });
});

describe("parts of a long text expanded one by one", () => {
  // Every placeholder (white space, line feeds included, around its name) lies within one part.
  const SEGNAPOSTO = /\{\{\s*[a-z][a-z0-9_]*(\.[a-z0-9_]+)*\s*\}\}/gu;
  const riga = (i: number) => `line ${i} of the text, long enough to fill a part`;
  it.each([
    ["plain lines", (i: number) => riga(i)],
    ["a placeholder on each line", (i: number) => `${riga(i)} {{project.name}}`],
    [
      "placeholders running over line feeds",
      (i: number) => (i % 3 === 0 ? `${riga(i)} {{\n\n  project.name\n}}` : riga(i)),
    ],
    [
      "a line opening a placeholder closed lines later",
      (i: number) => (i % 7 === 0 ? "{{ " : i % 7 === 3 ? "}}" : "\u00a0"),
    ],
    [
      "braces opened and closed lines later",
      (i: number) => (i % 5 === 0 ? `${riga(i)} {{` : i % 5 === 2 ? `${riga(i)} }` : riga(i)),
    ],
  ])("%s: joined, the parts give the text and no placeholder is cut", (_, righe) => {
    const testo = Array.from({ length: 400 }, (_, i) => righe(i)).join("\n");
    const parti = partiEspansione(testo, 200);
    expect(parti.join("")).toBe(testo);
    expect(parti.slice(0, -1).every((p) => p.endsWith("\n") && p.length >= 200)).toBe(true);
    const tagli = new Set<number>();
    parti.slice(0, -1).reduce((da, p) => (tagli.add(da + p.length), da + p.length), 0);
    for (const m of testo.matchAll(SEGNAPOSTO)) {
      for (let c = m.index + 1; c < m.index + m[0].length; c++) expect(tagli.has(c)).toBe(false);
    }
    expect(parti.length).toBeGreaterThan(1);
  });

  it("keeps whole a short text, one without line feeds and one after braces never closed", () => {
    expect(partiEspansione("short {{project.name}}", 200)).toEqual(["short {{project.name}}"]);
    expect(partiEspansione("x".repeat(1000), 200)).toEqual(["x".repeat(1000)]);
    const aperta = `${"x\n".repeat(150)}{{\n${"y\n".repeat(300)}`;
    expect(partiEspansione(aperta, 200)).toEqual([aperta.slice(0, 200), aperta.slice(200)]);
  });
});
