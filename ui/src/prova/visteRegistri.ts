// Small views of a few real tables for the tests of the generic register, put in place
// of the views module with `vi.mock("./viste", () => import("../prova/visteRegistri"))`.
// Real table and column names keep the field widgets and value displays meaningful.
import type { Riga } from "../api";
import type { VistaEntita } from "../registri/tipi";
import { ruoliIngegneria, ruoliRedattori, ruoliTutti } from "../stato/ruoli";

const testo = (v: unknown) => (typeof v === "string" ? v : "");

export const viste: Readonly<Record<string, VistaEntita>> = {
  hazard: {
    tabella: "hazard",
    titolo: "entity.hazard",
    colonne: ["hazard_id", "title", "risk_level"],
    etichetta: (r: Riga) => [testo(r.hazard_id), testo(r.title)].filter(Boolean).join(" — "),
    ruoli: ruoliRedattori,
    sezioni: [{ campi: ["hazard_id", "title", "description", "risk_level"] }],
    widget: { risk_level: "solaLettura" },
  },
  hazop_study: {
    tabella: "hazop_study",
    titolo: "entity.hazop_study",
    colonne: ["title"],
    etichetta: (r: Riga) => testo(r.title),
    ruoli: ruoliRedattori,
    sezioni: [{ campi: ["title", "scope"] }],
  },
  hazop_node: {
    tabella: "hazop_node",
    titolo: "entity.hazop_node",
    colonne: ["name"],
    etichetta: (r: Riga) => testo(r.name),
    ruoli: ruoliRedattori,
    sezioni: [{ campi: ["study_id", "name", "design_intent"] }],
  },
  application_program: {
    tabella: "application_program",
    titolo: "entity.application_program",
    colonne: ["code", "name", "status"],
    etichetta: (r: Riga) => testo(r.code),
    ruoli: ruoliIngegneria,
    sezioni: [{ campi: ["code", "name"] }],
  },
  srs_comment: {
    tabella: "srs_comment",
    titolo: "entity.srs_comment",
    colonne: ["comment"],
    etichetta: () => "",
    ruoli: ruoliTutti,
    sezioni: [{ campi: ["comment"] }],
  },
};

export function vistaDi(tabella: string): VistaEntita {
  const v = Object.prototype.hasOwnProperty.call(viste, tabella) ? viste[tabella] : undefined;
  if (!v) throw new Error(`vista mancante: ${tabella}`);
  return v;
}
