import { describe, expect, it } from "vitest";
import type { Riga } from "../api";
import {
  azioniDocumento,
  datiDaInviare,
  FILTRI_VUOTI,
  filtraDocumenti,
  filtraOpzioni,
  hashBreve,
  riepilogoDocumenti,
  sottotipoPerTipo,
  stessoInsieme,
  varianteAzione,
} from "./logica";

const righe: Riga[] = [
  {
    id: 1,
    document_number: "PROCE-A",
    title: "Start-up",
    document_type: "procedure",
    status: "draft",
    category_id: 3,
    description: "",
    keywords: "",
  },
  {
    id: 2,
    document_number: "MANSF-B",
    title: "Valve manual",
    document_type: "manual",
    status: "draft",
    category_id: null,
    description: "see the PROCEdure",
    keywords: "",
  },
  {
    id: 3,
    document_number: "CERT-C",
    title: "SIL cert",
    document_type: "certificate",
    status: "draft",
    category_id: 4,
    description: "",
    keywords: "proc, sil",
  },
  {
    id: 4,
    document_number: "OTHER-D",
    title: "Notes",
    document_type: "other",
    status: "approved",
    category_id: 3,
    description: "",
    keywords: "",
  },
];

describe("list filters and summary", () => {
  it("counts over all rows whatever the filters", () => {
    expect(riepilogoDocumenti(righe)).toEqual({ total: 4, draft: 3, review: 0, approved: 1, active: 0 });
    expect(riepilogoDocumenti([])).toEqual({ total: 0, draft: 0, review: 0, approved: 0, active: 0 });
  });

  it.each([
    ["search in capitals with spaces, any field", { ricerca: "  PROC  " }, [1, 2, 3]],
    ["type", { tipo: "manual" }, [2]],
    ["status", { stato: "approved" }, [4]],
    ["category compared as text", { categoria: "3" }, [1, 4]],
    ["all filters together", { ricerca: "notes", stato: "approved", categoria: "3" }, [4]],
    ["no filter", {}, [1, 2, 3, 4]],
  ])("%s", (_, filtri, attesi) => {
    expect(filtraDocumenti(righe, { ...FILTRI_VUOTI, ...filtri }).map((r) => r.id)).toEqual(attesi);
  });
});

describe("workflow actions", () => {
  it.each([
    ["draft", ["submit_review", "obsolete"]],
    ["review", ["review", "reject", "approve", "obsolete"]],
    ["approved", ["activate", "archive", "new_revision", "obsolete"]],
    ["active", ["archive", "new_revision", "obsolete"]],
    ["archived", ["new_revision", "obsolete"]],
    ["obsolete", []],
    ["toString", []],
    [null, []],
  ])("status %s offers %j", (stato, azioni) => {
    expect(azioniDocumento(stato)).toEqual(azioni);
  });

  it("styles the forward steps as primary and the undoing ones as destructive", () => {
    expect(
      ["approve", "submit_review", "activate", "obsolete", "reject", "review", "archive", "new_revision"].map(
        varianteAzione,
      ),
    ).toEqual(["default", "default", "default", "destructive", "destructive", "outline", "outline", "outline"]);
  });
});

describe("form values", () => {
  const dettaglio = {
    tabellaSottotipo: "document_procedure",
    sottotipo: { document_id: 1, procedure_type: "testing", purpose: "Check" },
  };

  it("restores the stored subtype row only for the type it belongs to", () => {
    expect(sottotipoPerTipo("manual", dettaglio)).toEqual({});
    expect(sottotipoPerTipo("procedure", dettaglio)).toEqual(dettaglio.sottotipo);
    expect(sottotipoPerTipo("photo", dettaglio)).toEqual({});
    expect(sottotipoPerTipo("manual", null)).toEqual({});
    expect(sottotipoPerTipo("procedure", { tabellaSottotipo: "document_procedure", sottotipo: null })).toEqual({});
  });

  it("sends only the sections' columns, and no subtype for a type without one", () => {
    const valori = {
      id: 9,
      document_number: "",
      title: "T",
      document_type: "manual",
      status: "draft",
      file_name: "x.pdf",
      created_at: "x",
    };
    const sotto = { manual_type: "user", document_id: 9, purpose: "stale" };
    expect(datiDaInviare(valori, sotto)).toEqual({
      documento: { document_number: "", title: "T", document_type: "manual", status: "draft" },
      sottotipo: { manual_type: "user" },
    });
    expect(datiDaInviare({ ...valori, document_type: "photo" }, sotto).sottotipo).toBeNull();
  });
});

describe("small readings", () => {
  it("compares link selections as sets", () => {
    expect(stessoInsieme([3, 1], [1, 3])).toBe(true);
    expect(stessoInsieme([1], [1, 3])).toBe(false);
    expect(stessoInsieme([], [])).toBe(true);
  });

  it("keeps the picker options whose label holds the trimmed text in any case", () => {
    const o = [
      { id: 1, testo: "SIF001 — High Pressure" },
      { id: 2, testo: "SIF002 — Low level" },
    ];
    expect(filtraOpzioni(o, " high ").map((x) => x.id)).toEqual([1]);
    expect(filtraOpzioni(o, "")).toHaveLength(2);
  });

  it("shortens a hash to 16 digits and an ellipsis", () => {
    expect(hashBreve("a".repeat(64))).toBe(`${"a".repeat(16)}…`);
    expect(hashBreve(null)).toBe("");
  });
});
