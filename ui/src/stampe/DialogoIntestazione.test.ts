import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ErroreComando } from "../ponte";
import { installaPonte, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { salvaIntestazione } from "./DialogoIntestazione";

let inviati: Messaggio[] = [];
let rifiuta: string | null = null;

beforeAll(() => {
  installaPonte();
  rispondi((m) => {
    inviati.push(m);
    const chiave = (m.args as { dati?: { key?: string } }).dati?.key;
    const id = (m.args as { id?: number }).id;
    if (rifiuta !== null && (chiave === rifiuta || (rifiuta === "header_lines" && id === 11))) {
      return JSON.stringify({ err: { key: "db.validation", params: { detail: "value" } } });
    }
    return JSON.stringify({ ok: {} });
  });
});
beforeEach(() => {
  inviati = [];
  rifiuta = null;
});

const righe = [
  { id: 10, config_type: "report", key: "organization_name", value: "ACME" },
  { id: 11, config_type: "report", key: "header_lines", value: "Line 1" },
];

describe("report header settings", () => {
  it("updates existing rows (also to empty), creates a missing one only for a text", async () => {
    const esito = await salvaIntestazione(righe, { organization_name: "", header_lines: "A\nB", footer_text: "" });
    expect(esito).toEqual({ scritto: true, errore: null });
    expect(inviati.map((m) => [m.cmd, m.args])).toEqual([
      ["entita_aggiorna", { tabella: "setting", id: 10, dati: { value: "" } }],
      ["entita_aggiorna", { tabella: "setting", id: 11, dati: { value: "A\nB" } }],
    ]);
    inviati = [];
    await salvaIntestazione([], { organization_name: "", header_lines: "", footer_text: "Confidential" });
    expect(inviati.map((m) => [m.cmd, m.args])).toEqual([
      [
        "entita_crea",
        {
          tabella: "setting",
          dati: { config_type: "report", key: "footer_text", value: "Confidential", is_active: 1 },
        },
      ],
    ]);
  });

  it("stops at the first failure; the keys before it stay written", async () => {
    rifiuta = "header_lines";
    const esito = await salvaIntestazione(righe, { organization_name: "X", header_lines: "Y", footer_text: "Z" });
    expect(esito.scritto).toBe(true);
    expect(esito.errore).toBeInstanceOf(ErroreComando);
    expect(inviati).toHaveLength(2);
  });
});
