import { cleanup, render } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { traduci } from "../catalogo/catalogo";
import { leggiNumero } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import generato from "../catalogo/schema.gen.json";
import { impostaTraduttore } from "../ponte";
import { installaPonte, rispondi } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { leggiNumeroScientifico } from "./campi";
import { ModuloEntita } from "./ModuloEntita";
import { viste } from "./viste";

// Every form for a new row shows the values the row will be created with: for each column
// of its sections that has a default in the project file's schema (as the build writes it
// from a freshly made project file), the control shows that default before anything is
// typed.

type Colonne = Record<string, { tipo: string; predefinito?: number | string }>;
const schema = (generato as unknown as { tabelle: Record<string, Colonne> }).tabelle;

beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
  rispondi((m) => JSON.stringify({ ok: m.cmd === "entita_elenco" || m.cmd === "utenti_elenco" ? [] : null }));
  useLingua.leggi().imposta("en");
  useApp.scrivi({
    attore: { id: 1, uid: "admin", nome: "Admin", globalUid: "g-1", ruoli: ["amministratore"] },
    revisione: 0,
  });
});
afterEach(cleanup);

/** What a field's control shows, read back as a value of the column. */
function mostrato(campo: Element, tipo: string): unknown {
  // A colour shows as its text beside the picker.
  const c = campo.querySelector("input:not([type=color]), select, textarea") as HTMLInputElement | null;
  if (c === null) return undefined;
  if (c.type === "checkbox") return c.checked ? 1 : 0;
  if (c.value === "") return null;
  if (tipo === "TEXT") return c.value;
  if (c.tagName === "SELECT") return Number(c.value);
  return c.classList.contains("font-mono") ? leggiNumeroScientifico(c.value) : leggiNumero(c.value, "en");
}

// The tables whose register offers New: every view with write roles.
const tabelle = Object.values(viste)
  .filter((v) => v.ruoli.length > 0)
  .map((v) => v.tabella);

// The columns compared above, filled as the tables are checked. A schema without its
// defaults would compare nothing and pass: the last case checks the comparison took place.
const confrontati: string[] = [];
const ATTESI = [
  "sif.detected_failures_trip",
  "sif.demand_mode",
  "sif.pfd_model",
  "sif.output_beta_factor",
  "device.test_interval",
  "hazard.status",
  "document.status",
];
const CONFRONTI_ATTESI = 101;

describe("a new row's form", () => {
  it("is offered for the registers' tables", () => {
    expect(tabelle.length).toBeGreaterThan(30);
    expect(tabelle).toContain("sif");
  });

  it.each(tabelle)("of %s shows the schema's defaults", (tabella) => {
    const { container } = render(<ModuloEntita tabella={tabella} riga={null} />);
    const diversi: string[] = [];
    for (const s of viste[tabella].sezioni) {
      for (const colonna of s.campi) {
        const c = schema[tabella]?.[colonna];
        if (c?.predefinito === undefined) continue;
        confrontati.push(`${tabella}.${colonna}`);
        const campo = container.querySelector(`[data-modulo="${tabella}"] [data-campo="${colonna}"]`);
        const valore = campo ? mostrato(campo, c.tipo) : undefined;
        if (valore !== c.predefinito)
          diversi.push(`${colonna}: shows ${String(valore)}, created with ${c.predefinito}`);
      }
    }
    expect(diversi).toEqual([]);
  });

  it("compared every default the registers' forms show", () => {
    // A few that users meet first, then the whole count.
    expect(confrontati).toEqual(expect.arrayContaining(ATTESI));
    expect(confrontati.length).toBe(CONFRONTI_ATTESI);
  });
});
