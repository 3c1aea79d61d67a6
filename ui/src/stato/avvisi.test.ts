import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../api";
import { etichettaCampo, traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { ErroreComando, impostaEtichettaCampo, impostaLimiteCampo, impostaTraduttore, testoErrore } from "../ponte";
import { limiteCampo } from "../registri/campi/limiti";
import { installaPonte, rispondiSempre } from "../prova/ponteSimulato";
import { avvisaErrore, avvisaOk, FALLITO, tentaComando, useAvvisi } from "./avvisi";

beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
});
beforeEach(() => {
  vi.useFakeTimers();
  useLingua.leggi().imposta("en");
  for (const v of useAvvisi.leggi().voci) useAvvisi.leggi().chiudi(v.id);
});
afterEach(() => {
  vi.useRealTimers();
});

const testi = () => useAvvisi.leggi().voci.map((v) => `${v.tipo}:${v.testo}`);

describe("notices", () => {
  it("an error stays 8,000 ms and an ok notice 3,500 ms, each on its own timer", () => {
    avvisaErrore(new ErroreComando("project.none_open"));
    avvisaOk("fatto");
    expect(testi()).toEqual(["errore:No project is open.", "ok:fatto"]);
    vi.advanceTimersByTime(3499);
    expect(testi()).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(testi()).toEqual(["errore:No project is open."]);
    vi.advanceTimersByTime(8000 - 3500 - 1);
    expect(testi()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(testi()).toEqual([]);
  });

  it("ids grow by one; closing one by hand leaves the other and its timer alone", () => {
    avvisaOk("uno");
    avvisaOk("due");
    const [a, b] = useAvvisi.leggi().voci;
    expect(b.id).toBe(a.id + 1);
    useAvvisi.leggi().chiudi(a.id);
    expect(testi()).toEqual(["ok:due"]);
    useAvvisi.leggi().chiudi(a.id); // already gone: nothing happens
    expect(testi()).toEqual(["ok:due"]);
    vi.advanceTimersByTime(3500);
    expect(testi()).toEqual([]);
  });

  it("a notice shown later keeps its full time when an earlier one goes", () => {
    avvisaOk("primo");
    vi.advanceTimersByTime(3000);
    avvisaOk("secondo");
    vi.advanceTimersByTime(500);
    expect(testi()).toEqual(["ok:secondo"]);
    vi.advanceTimersByTime(2999);
    expect(testi()).toEqual(["ok:secondo"]);
    vi.advanceTimersByTime(1);
    expect(testi()).toEqual([]);
  });
});

describe("tentaComando", () => {
  it.each([
    [
      "the shell's rejection text",
      '"Command progetto_foo not found"',
      "en",
      "Unexpected error: Command progetto_foo not found",
    ],
    ["an error without params", '{"key":"project.none_open"}', "en", "No project is open."],
    ["an error without params, in Italian", '{"key":"project.none_open"}', "it", "Nessun progetto aperto."],
    [
      "a key without a text",
      '{"key":"db.unknown_field","params":{"field":"x"}}',
      "en",
      "Unexpected error: db.unknown_field",
    ],
    ["a key without a text, in Italian", '{"key":"db.unknown_field"}', "it", "Errore imprevisto: db.unknown_field"],
    [
      "params that are not an object",
      '{"key":"auth.invalid_credentials","params":[1]}',
      "en",
      "Invalid user ID or password.",
    ],
  ])("%s becomes one error notice and the absent result", async (_caso, err, lingua, testo) => {
    useLingua.leggi().imposta(lingua as "en" | "it");
    rispondiSempre(`{"err":${err}}`);
    await expect(tentaComando(() => api.sessione())).resolves.toBe(FALLITO);
    expect(testi()).toEqual([`errore:${testo}`]);
  });

  it("an exception of the call itself is a failure too, and never escapes", async () => {
    const r = await tentaComando(() => {
      throw new TypeError("rotto");
    });
    expect(r).toBe(FALLITO);
    expect(testi()).toEqual(["errore:Unexpected error: rotto"]);
  });

  it("gives the result, null included, and shows nothing", async () => {
    rispondiSempre('{"ok":null}');
    const r = await tentaComando(() => api.progettoChiudi());
    expect(r).toBeNull();
    expect(r).not.toBe(FALLITO);
    rispondiSempre('{"ok":"0.1.0"}');
    await expect(tentaComando(() => api.versione())).resolves.toBe("0.1.0");
    expect(testi()).toEqual([]);
  });
});

describe("testoErrore with the catalogue", () => {
  it("a key without a text reads as the generic text with the key; params are filled", () => {
    expect(testoErrore(new ErroreComando("db.unknown_field"))).toBe("Unexpected error: db.unknown_field");
    expect(testoErrore(new ErroreComando("project.file_not_found", { path: "/x/a.velmaro" }))).toBe(
      "File not found: /x/a.velmaro",
    );
  });
});

describe("range refusals", () => {
  // As the page installs them at start-up.
  beforeAll(() => {
    impostaEtichettaCampo((colonna, tabella) => etichettaCampo(colonna, tabella));
    impostaLimiteCampo(limiteCampo);
  });
  afterAll(() => {
    impostaEtichettaCampo((colonna) => colonna);
    impostaLimiteCampo((valore) => String(valore));
  });

  // The back end's error of a value outside its column's CHECK: key and params.
  const casi: [string, Record<string, unknown>, string, string][] = [
    [
      "validation.range",
      { entity: "sif", field: "input_beta_factor", min: 0, max: 1 },
      "Input β must be between 0 and 1.",
      "Il campo «β ingressi» deve essere compreso tra 0 e 1.",
    ],
    [
      "validation.range",
      { entity: "sif", field: "sil_target", min: 1, max: 4 },
      "SIL target must be between 1 and 4.",
      "Il campo «SIL target» deve essere compreso tra 1 e 4.",
    ],
    [
      "validation.range",
      { entity: "device", field: "proof_test_coverage", min: 0, max: 100 },
      "Proof test coverage (%) must be between 0 and 100.",
      "Il campo «Copertura della prova periodica (%)» deve essere compreso tra 0 e 100.",
    ],
    // A fraction that its form edits as a percentage: the bounds as typed there.
    [
      "validation.range",
      { entity: "device", field: "sff_hft0", min: 0, max: 1 },
      "SFF (%) must be between 0 and 100.",
      "Il campo «SFF (%)» deve essere compreso tra 0 e 100.",
    ],
    // A bound with decimals in the language's own form.
    [
      "validation.range",
      { entity: "sif", field: "input_beta_d", min: 0.005, max: 0.5 },
      "Input βD must be between 0.005 and 0.5.",
      "Il campo «βD ingressi» deve essere compreso tra 0,005 e 0,5.",
    ],
    [
      "validation.minimum",
      { entity: "device_component", field: "quantity", min: 1 },
      "Quantity must be 1 or more.",
      "Il campo «Quantità» deve valere almeno 1.",
    ],
    [
      "validation.above",
      { entity: "sif", field: "mission_time_years", min: 0 },
      "Mission time (years) must be greater than 0.",
      "Il campo «Tempo di missione (anni)» deve essere maggiore di 0.",
    ],
    [
      "validation.lambda_negative",
      { entity: "device", field: "lambda_du" },
      "λDU (FIT) cannot be negative.",
      "Il campo «λDU (FIT)» non può essere negativo.",
    ],
  ];
  it.each(casi)("%s %j names the field and the bounds", (chiave, params, en, it_) => {
    const errore = new ErroreComando(chiave, { detail: "CHECK constraint failed: …", ...params });
    expect(testoErrore(errore)).toBe(en);
    useLingua.leggi().imposta("it");
    expect(testoErrore(errore)).toBe(it_);
  });
});
