import { describe, expect, it } from "vitest";
import { etichettaCampo, haTesto, traduci } from "../catalogo/catalogo";
import { colonnaSchema } from "../registri/schema";
import { etichettaRecord, stessaChiave } from "./testi";

// The pull preview names a role by its label and a shared key with each noun's own
// agreement, in both languages.

// The project schema's own SQL files.
const SCHEMA_SQL = import.meta.glob<string>("../../../libs/db/sql/*.sql", {
  query: "?raw",
  import: "default",
  eager: true,
});

describe("a record of the preview", () => {
  it.each([
    ["team_member", "Team member", "Membro del team"],
    ["amministratore", traduci("role.amministratore", undefined, "en"), "Amministratore"],
  ])("of a user's role %s is named by the role's label", (parola, en, it_) => {
    expect(etichettaRecord("user_role", parola, "en")).toBe(en);
    expect(etichettaRecord("user_role", parola, "it")).toBe(it_);
  });

  it("of any other table keeps the label the back end made", () => {
    expect(etichettaRecord("hazard", "team_member", "it")).toBe("team_member");
    expect(etichettaRecord("user_role", "unknown_word", "it")).toBe("unknown_word");
  });
});

describe("the key two new records share", () => {
  it.each([
    ["srs", ["sif_id"], "the same SIF", "la stessa SIF"],
    [
      "risk_matrix",
      ["severity", "likelihood"],
      `the same ${etichettaCampo("severity", "risk_matrix", "en")} and the same ${etichettaCampo("likelihood", "risk_matrix", "en")}`,
      "la stessa Gravità e la stessa Probabilità",
    ],
    ["sif", ["ce_matrix_id"], "the same Cause & Effect matrix", "la stessa Matrice causa-effetto"],
    [
      "document_sif",
      ["document_id", "sif_id"],
      "the same Document and the same SIF",
      "lo stesso Documento e la stessa SIF",
    ],
    ["user_profile", ["user_uid"], "the same User UID", "lo stesso UID utente"],
  ])("in %s %j", (tabella, campi, en, it_) => {
    expect(stessaChiave(tabella, campi, "en")).toBe(en);
    expect(stessaChiave(tabella, campi, "it")).toBe(it_);
  });

  it("reads whole in the conflict's sentence", () => {
    const frase = traduci("sync.conflict.sameKey", { fields: stessaChiave("srs", ["sif_id"], "it"), mine: "x" }, "it");
    expect(frase).toContain("creato questo elemento con la stessa SIF, e ne può");
    expect(
      traduci("sync.conflict.sameKey", { fields: stessaChiave("srs", ["sif_id"], "en"), mine: "x" }, "en"),
    ).toContain("created this item with the same SIF, and only");
  });

  it("has its agreement in the catalogue for every unique key of every shared table of the schema", () => {
    // The unique keys as the project schema declares them: a UNIQUE column, a UNIQUE or
    // PRIMARY KEY list of columns, a key column other than the row id.
    const chiavi: [string, string][] = [];
    for (const sql of Object.values(SCHEMA_SQL)) {
      for (const m of sql.matchAll(/CREATE TABLE (\w+) \(([\s\S]*?)\n\);/g)) {
        const [, tabella, corpo] = m;
        // Only the tables that travel between workstations: those with a global identifier.
        if (colonnaSchema(tabella, "global_uid") === undefined) continue;
        for (const riga of corpo.split("\n").map((r) => r.trim())) {
          const lista = /^(?:UNIQUE|PRIMARY KEY) \(([^)]*)\)/.exec(riga);
          if (lista) for (const c of lista[1].split(",")) chiavi.push([tabella, c.trim()]);
          const colonna = /^(\w+) [A-Z]+\b.*\b(UNIQUE|PRIMARY KEY)\b/.exec(riga);
          if (colonna && !["id", "global_uid"].includes(colonna[1])) chiavi.push([tabella, colonna[1]]);
        }
      }
    }
    expect(chiavi.length).toBeGreaterThan(20);
    const senza = chiavi.filter(([t, c]) => !haTesto(`sync.sameKey.${t}.${c}`)).map(([t, c]) => `${t}.${c}`);
    expect(senza).toEqual([]);
  });

  it("names a field without an agreement in a form that needs none", () => {
    expect(stessaChiave("hazard", ["title"], "it")).toBe(
      `lo stesso valore in «${etichettaCampo("title", "hazard", "it")}»`,
    );
  });
});
