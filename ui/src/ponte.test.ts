import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { api, type Api } from "./api";
import { traduci } from "./catalogo/catalogo";
import { useLingua } from "./catalogo/lingua";
import {
  conferma,
  ErroreComando,
  fineElementi,
  impostaTraduttore,
  invocaComando,
  invocaElenco,
  RIGHE_ANTICIPATE,
  RIGHE_PER_PARTE,
  SOGLIA_ANTICIPO,
  scegliDestinazione,
  scegliFile,
  tagliaElementi,
  testoErrore,
  type Traduttore,
} from "./ponte";
import { installaPonte, messaggiInviati, rispondi, rispondiInParti, rispondiSempre } from "./prova/ponteSimulato";

beforeAll(installaPonte);
beforeEach(() => {
  rispondiSempre('{"ok":null}');
  messaggiInviati();
});

// A stand-in of the catalogue's lookup: the current language, then English, then the
// key itself; {name} placeholders filled from the params, unknown ones left as they are.
const TESTI: Record<"en" | "it", Record<string, string>> = {
  en: {
    "error.generic": "Unexpected error: {detail}",
    "error.project.none_open": "No project is open.",
    "error.auth.password_too_short": "The password must have at least {min} characters.",
    "error.user.uid_taken": "The user ID {uid} is already used.",
    "error.validation.required": "{field} is required.",
  },
  it: {
    "error.generic": "Errore imprevisto: {detail}",
    "error.project.none_open": "Nessun progetto aperto.",
    "error.auth.password_too_short": "La password deve avere almeno {min} caratteri.",
    "error.user.uid_taken": "L'identificativo {uid} è già usato.",
  },
};

function traduttore(lingua: "en" | "it"): Traduttore {
  return (chiave, params) => {
    const testo = TESTI[lingua][chiave] ?? TESTI.en[chiave] ?? chiave;
    if (!params) return testo;
    return testo.replace(/\{(\w+)\}/g, (intero, nome: string) =>
      params[nome] === undefined ? intero : String(params[nome]),
    );
  };
}

describe("invocaComando", () => {
  it.each([
    ["a text", '{"ok":"0.1.0"}', "0.1.0"],
    ["JSON null", '{"ok":null}', null],
    [
      "an object",
      '{"ok":{"percorso":null,"attore":null,"modificheNonSalvate":0}}',
      { percorso: null, attore: null, modificheNonSalvate: 0 },
    ],
    ["raw bytes", '{"byte":"AAEC/w=="}', new Uint8Array([0, 1, 2, 255])],
    ["no bytes", '{"byte":""}', new Uint8Array([])],
  ])("resolves with %s", async (_caso, risposta, atteso) => {
    rispondiSempre(risposta);
    await expect(invocaComando("versione")).resolves.toEqual(atteso);
  });

  it("sends the name and the argument object, an empty one when none is given", async () => {
    await invocaComando("versione");
    await invocaComando("entita_leggi", { tabella: "sif", id: 3 });
    expect(messaggiInviati()).toEqual([
      { cmd: "versione", args: {} },
      { cmd: "entita_leggi", args: { tabella: "sif", id: 3 } },
    ]);
  });

  it.each([
    [
      "with params",
      '{"err":{"key":"auth.password_too_short","params":{"min":4}}}',
      "auth.password_too_short",
      { min: 4 },
    ],
    ["without params", '{"err":{"key":"db.busy"}}', "db.busy", {}],
    ["with params that are not an object", '{"err":{"key":"db.busy","params":[1,2]}}', "db.busy", {}],
    ["with null params", '{"err":{"key":"db.busy","params":null}}', "db.busy", {}],
  ])("turns an error record %s into an ErroreComando", async (_caso, risposta, chiave, params) => {
    rispondiSempre(risposta);
    const errore = await invocaComando("versione").catch((e: unknown) => e);
    expect(errore).toBeInstanceOf(ErroreComando);
    expect(errore).toBeInstanceOf(Error);
    expect(errore).toMatchObject({ key: chiave, params, message: chiave });
  });

  it.each([
    ["the shell's text", '{"err":"Command sync_stato not found"}', "Command sync_stato not found"],
    ["an object whose key is no text", '{"err":{"key":5}}', { key: 5 }],
    ["an object without a key", '{"err":{"message":"x"}}', { message: "x" }],
    ["null", '{"err":null}', null],
    ["a number", '{"err":42}', 42],
  ])("passes any other rejection on unchanged: %s", async (_caso, risposta, atteso) => {
    rispondiSempre(risposta);
    const errore = await invocaComando("sync_stato").then(
      () => "resolved",
      (e: unknown) => e,
    );
    expect(errore).toEqual(atteso);
    expect(errore).not.toBeInstanceOf(ErroreComando);
  });

  it("passes on a refusal of the native reply and an answer that is no JSON", async () => {
    rispondiSempre(new Error("not a page of the application"));
    await expect(invocaComando("versione")).rejects.toThrow("not a page of the application");
    rispondiSempre("{ok");
    await expect(invocaComando("versione")).rejects.toBeInstanceOf(SyntaxError);
  });

  it("calls run independently and each caller gets its own answer", async () => {
    rispondi((m) => JSON.stringify({ ok: m.cmd }));
    await expect(Promise.all([invocaComando("sessione"), invocaComando("preferenze")])).resolves.toEqual([
      "sessione",
      "preferenze",
    ]);
  });
});

describe("a long list read in parts", () => {
  // Each case: the array's text, how many elements, and whether they end before the array does.
  it.each([
    ["objects", '[{"a":1},{"b":2},{"c":3}]', 2],
    ["texts holding the array's own signs and escapes", '[{"t":"a,}]\\"x"},{"t":"\\\\"},{"t":"{["},{"u":1}]', 3],
    ["nested arrays and objects", '[{"a":[1,2,{"b":[3]}]},{"c":{"d":[4,5]}},7, null]', 2],
    ["plain values", '[1, "2", true,null]', 3],
    ["spaces", '[ {"a" : 1} , {"b":2} ]', 1],
  ])("finds where the first elements of %s end", (_caso, testo, n) => {
    const fine = fineElementi(testo, n);
    expect(fine).toBeGreaterThan(0);
    expect(JSON.parse(`${testo.slice(0, fine)}]`)).toEqual((JSON.parse(testo) as unknown[]).slice(0, n));
  });

  it.each([
    ["as many elements as asked", "[1,2]", 2],
    ["fewer", '[{"a":[1,2,3,4]}]', 2],
    ["an empty array", "[]", 1],
    ["an object", '{"a":[1,2,3,4]}', 1],
    ["a text", '"[1,2,3]"', 1],
    ["none asked", "[1,2,3]", 0],
  ])("finds no first part in %s", (_caso, testo, n) => {
    expect(fineElementi(testo, n)).toBe(-1);
  });

  // Rows long enough that the answer passes the size above which it is read in parts.
  const righe = (n: number, lunghezza: number) =>
    Array.from({ length: n }, (_, i) => ({ id: i + 1, testo: `riga "${i}" ${"x".repeat(lunghezza)}` }));

  it("gives the first rows of a long answer ahead of the rest, and reads the rest once they are drawn", async () => {
    const tutte = righe(RIGHE_ANTICIPATE * 3, Math.ceil(SOGLIA_ANTICIPO / (RIGHE_ANTICIPATE * 2)));
    expect(JSON.stringify(tutte).length).toBeGreaterThan(SOGLIA_ANTICIPO);
    rispondiSempre(JSON.stringify({ ok: tutte }));
    const anticipate: unknown[][] = [];
    let stima = 0;
    let disegnate = () => {};
    let finita = false;
    const chiamata = invocaElenco("entita_elenco", { tabella: "hazard", filtri: null }, (primi, totale) => {
      anticipate.push(primi);
      stima = totale;
      return new Promise<void>((r) => (disegnate = r));
    }).then((r) => {
      finita = true;
      return r;
    });
    await vi.waitFor(() => expect(anticipate).toHaveLength(1));
    expect(anticipate[0]).toEqual(tutte.slice(0, RIGHE_ANTICIPATE));
    // The whole list's length, reckoned from the answer's.
    expect(Math.abs(stima - tutte.length)).toBeLessThanOrEqual(tutte.length / 50);
    await new Promise((r) => setTimeout(r, 20));
    expect(finita).toBe(false);
    disegnate();
    await expect(chiamata).resolves.toEqual(tutte);
    expect(messaggiInviati()).toEqual([{ cmd: "entita_elenco", args: { tabella: "hazard", filtri: null } }]);
  });

  it.each([
    ["a short answer", JSON.stringify({ ok: righe(RIGHE_ANTICIPATE * 2, 10) })],
    ["a long answer of few rows", JSON.stringify({ ok: righe(RIGHE_ANTICIPATE, SOGLIA_ANTICIPO / 100) })],
    ["a long answer that is not a list", JSON.stringify({ ok: { righe: righe(RIGHE_ANTICIPATE * 2, 2000) } })],
  ])("reads %s in one go", async (_caso, risposta) => {
    rispondiSempre(risposta);
    const anticipa = vi.fn();
    await expect(invocaElenco("entita_elenco", {}, anticipa)).resolves.toEqual(
      (JSON.parse(risposta) as { ok: unknown }).ok,
    );
    expect(anticipa).not.toHaveBeenCalled();
  });

  it("reads the rest of a long answer a part at a time, never the whole answer in one go", async () => {
    // The first rows, three whole parts and a few rows more.
    const n = RIGHE_ANTICIPATE + 3 * RIGHE_PER_PARTE + 17;
    const tutte = righe(n, Math.ceil(SOGLIA_ANTICIPO / n));
    const testo = JSON.stringify(tutte);
    expect(testo.length).toBeGreaterThan(SOGLIA_ANTICIPO);
    rispondiSempre(JSON.stringify({ ok: tutte }));
    const letti: number[] = [];
    const originale = JSON.parse.bind(JSON);
    const spia = vi.spyOn(JSON, "parse").mockImplementation((t: string, r?: Parameters<typeof JSON.parse>[1]) => {
      if (t.length > 1000) letti.push(t.length);
      return originale(t, r) as unknown;
    });
    try {
      await expect(invocaElenco("entita_elenco", {}, () => {})).resolves.toEqual(tutte);
    } finally {
      spia.mockRestore();
    }
    // The first rows, then four parts: none near the whole answer, which is never read in one go.
    expect(letti.length).toBe(5);
    expect(letti[0]).toBeLessThan(testo.length / 2);
    expect(Math.max(...letti.slice(1))).toBeLessThan(testo.length / 4);
  });

  // Each case: an answer that is no valid array past its first rows; it fails as reading
  // it whole does, whichever part holds the fault.
  it.each([
    ["a comma before the closing bracket", (t: string) => `${t.slice(0, -1)},]`],
    ["text after the closing bracket", (t: string) => `${t} x`],
    [
      "a faulty row in a later part",
      (t: string) => t.replace(`"id":${RIGHE_ANTICIPATE + RIGHE_PER_PARTE + 50},`, '"id":0,,'),
    ],
    ["no closing bracket", (t: string) => t.slice(0, -1)],
    ["a text left open", (t: string) => `${t.slice(0, -2)}]`],
  ])("fails as a whole reading does with %s", async (_caso, guasta) => {
    const n = RIGHE_ANTICIPATE + 2 * RIGHE_PER_PARTE;
    const testo = guasta(JSON.stringify(righe(n, Math.ceil(SOGLIA_ANTICIPO / n))));
    expect(testo.length).toBeGreaterThan(SOGLIA_ANTICIPO);
    expect(() => JSON.parse(testo)).toThrow(SyntaxError);
    rispondiSempre(`{"ok":${testo}}`);
    const anticipa = vi.fn();
    await expect(invocaElenco("entita_elenco", {}, anticipa)).rejects.toBeInstanceOf(SyntaxError);
    expect(anticipa).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["the next elements", '[1,{"a":[2,3]},"4,5",6]', 1, 2, 14],
    ["fewer than asked: the closing bracket", '[1,{"a":[2,3]},"4,5",6]', 15, 5, 22],
    ["a text left open", '[1,"2', 1, 5, -1],
    ["texts ending in backslashes", String.raw`[1,"a\\",",\\\",]","\\\\\\",2]`, 1, 3, 18],
    ["a text whose last quote is escaped", String.raw`[1,"a\",2]`, 1, 2, -1],
    ["a text ended by its last character", '[1,"a"', 1, 2, -1],
  ])("finds where %s end", (_caso, testo, da, n, atteso) => {
    expect(tagliaElementi(testo, da, n)).toBe(atteso);
  });

  it("fails as any command does, also when the whole answer cannot be read after its first rows", async () => {
    const anticipa = vi.fn();
    rispondiSempre('{"err":{"key":"db.busy"}}');
    await expect(invocaElenco("entita_elenco", {}, anticipa)).rejects.toMatchObject({ key: "db.busy" });
    rispondiSempre(new Error("not a page of the application"));
    await expect(invocaElenco("entita_elenco", {}, anticipa)).rejects.toThrow("not a page of the application");
    expect(anticipa).not.toHaveBeenCalled();

    const testo = JSON.stringify({ ok: righe(RIGHE_ANTICIPATE * 3, 1000) });
    rispondiSempre(`${testo.slice(0, -20)}}`);
    await expect(invocaElenco("entita_elenco", {}, anticipa)).rejects.toBeInstanceOf(SyntaxError);
    expect(anticipa).toHaveBeenCalledTimes(1);
  });
});

describe("a long answer in parts", () => {
  // Rows whose text holds every awkward spot: quotes, backslashes, \u escapes, characters
  // beyond ASCII (one of them outside the basic plane), nested arrays and objects.
  const righe = (n: number) =>
    Array.from({ length: n }, (_, i) => ({
      id: i + 1,
      testo: `riga "${i}" \\ é ≤ 😀 \u0001`,
      annidato: [i, { a: [i % 3], b: null }],
    }));
  const tutte = righe(RIGHE_ANTICIPATE + 2 * RIGHE_PER_PARTE + 37);
  const valore = JSON.stringify(tutte);

  // Every place in the text where `cosa` is found, plus `oltre` characters.
  const dove = (cosa: string, oltre: number) => {
    const tagli: number[] = [];
    for (let i = valore.indexOf(cosa); i >= 0; i = valore.indexOf(cosa, i + 1)) tagli.push(i + oltre);
    return tagli;
  };
  const ogni = (passo: number) =>
    Array.from({ length: Math.ceil(valore.length / passo) - 1 }, (_, i) => (i + 1) * passo);

  it.each([
    ["inside a text", dove("riga", 2)],
    ["between an escaped quote's backslash and the quote", dove('\\"', 1)],
    ["right after a backslash", dove("\\\\", 1)],
    ["inside a \\u escape", dove("\\u0001", 3)],
    ["just before a comma between rows", dove("},{", 1)],
    ["just after a comma between rows", dove("},{", 2)],
    ["inside a nested array", dove('"a":[', 5)],
    ["right after the opening bracket and before the closing one", [1, valore.length - 1]],
    ["every 7 characters", ogni(7)],
    ["every 4096 characters", ogni(4096)],
  ])("reads the rows whole when the text is cut %s", async (_caso, tagli) => {
    expect(tagli.length).toBeGreaterThan(0);
    rispondiInParti(valore, tagli);
    const anticipa = vi.fn();
    await expect(invocaElenco("entita_elenco", { tabella: "hazard" }, anticipa)).resolves.toEqual(JSON.parse(valore));
    expect(anticipa).toHaveBeenCalledTimes(1);
    expect(anticipa.mock.calls[0][0]).toEqual(tutte.slice(0, RIGHE_ANTICIPATE));
    // Each part asked for once, in order, after the command.
    const inviati = messaggiInviati();
    expect(inviati[0]).toEqual({ cmd: "entita_elenco", args: { tabella: "hazard" } });
    expect(inviati.slice(1)).toEqual(
      Array.from({ length: tagli.length }, (_, k) => ({ cmd: "risposta:parte", args: { id: "r-1", parte: k + 1 } })),
    );
  });

  // Each case: how long the rows after the first ones are beside them, and in how many
  // parts the answer comes. Where rows run from one part of the answer into the next, only
  // their text is joined, looked for further into the next part the longer they are.
  it.each([
    ["longer, in parts of many rows", 6, 3],
    ["far longer than a part", 40, 11],
    ["far shorter", 1 / 8, 11],
  ])("reads the rows whole when those after the first ones are %s", async (_caso, fattore, quante) => {
    const lunghe = tutte.map((r, i) =>
      i < RIGHE_ANTICIPATE ? r : { ...r, testo: r.testo.repeat(Math.max(1, Math.round(fattore))) },
    );
    const corte = tutte.map((r, i) => (i < RIGHE_ANTICIPATE ? { ...r, testo: r.testo.repeat(8) } : r));
    const elenco = fattore > 1 ? lunghe : corte;
    const testo = JSON.stringify(elenco);
    const passo = Math.ceil(testo.length / quante);
    rispondiInParti(
      testo,
      Array.from({ length: quante - 1 }, (_, i) => (i + 1) * passo + (i % 3)),
    );
    await expect(invocaElenco("entita_elenco", {}, () => {})).resolves.toEqual(elenco);
  });

  // Each case: rows in which "},{" is no end of a row, in every part of the answer.
  it.each([
    ["inside their texts", (i: number) => ({ id: i, testo: `a},{"b":${i}},{`, altro: "},{" })],
    ["between the objects of a nested list", (i: number) => ({ id: i, annidato: [{ a: i }, { b: [{ c: 1 }, {}] }] })],
  ])('reads the rows whole when "},{" lies %s', async (_caso, riga) => {
    const elenco = Array.from({ length: RIGHE_ANTICIPATE + 3 * RIGHE_PER_PARTE + 11 }, (_, i) => riga(i));
    const testo = JSON.stringify(elenco);
    for (const tagli of [[], Array.from({ length: 6 }, (_, i) => Math.round(((i + 1) * testo.length) / 7))]) {
      rispondiInParti(testo, tagli);
      await expect(invocaElenco("entita_elenco", {}, () => {})).resolves.toEqual(elenco);
    }
  });

  it("reckons the list's length from its first part, and reads the rest once the first rows are drawn", async () => {
    const parti = ogni(Math.ceil(valore.length / 6));
    let rilascia = () => {};
    const trattenuta = new Promise<void>((r) => (rilascia = r));
    rispondiInParti(valore, parti);
    const stime: number[] = [];
    const chiamata = invocaElenco("entita_elenco", {}, (primi, stima) => {
      stime.push(stima);
      expect(primi).toHaveLength(RIGHE_ANTICIPATE);
      return trattenuta;
    });
    await vi.waitFor(() => expect(stime).toHaveLength(1));
    expect(Math.abs(stime[0] - tutte.length)).toBeLessThanOrEqual(tutte.length / 10);
    rilascia();
    await expect(chiamata).resolves.toEqual(tutte);
  });

  it("gives the whole value to callers that do not read in parts", async () => {
    rispondiInParti(valore, ogni(1000));
    await expect(invocaComando("entita_elenco", {})).resolves.toEqual(tutte);
    rispondiInParti(valore, ogni(1000));
    await expect(window.__vlm?.invoca("entita_elenco", {}, { testo: true })).resolves.toBe(valore);
  });

  // Each case: a text that is no valid list, cut in parts; it fails with the very error of
  // reading the whole text, whichever part holds the fault.
  it.each([
    ["a comma before the closing bracket", (t: string) => `${t.slice(0, -1)},]`],
    ["text after the closing bracket", (t: string) => `${t} x`],
    ["a faulty row in a later part", (t: string) => t.replace(`"id":${RIGHE_ANTICIPATE + 50},`, '"id":0,,')],
    ["no closing bracket", (t: string) => t.slice(0, -1)],
    ["a text left open", (t: string) => `${t.slice(0, -2)}]`],
    ["a faulty row among the first", (t: string) => t.replace('"id":3,', '"id":,')],
  ])("fails as a whole reading does with %s", async (_caso, guasta) => {
    const testo = guasta(valore);
    let atteso = "";
    try {
      JSON.parse(testo);
    } catch (e) {
      atteso = (e as Error).message;
    }
    expect(atteso).not.toBe("");
    const passo = Math.ceil(testo.length / 9);
    rispondiInParti(
      testo,
      Array.from({ length: 8 }, (_, i) => (i + 1) * passo),
    );
    const errore = await invocaElenco("entita_elenco", {}, () => {}).catch((e: unknown) => e);
    expect(errore).toBeInstanceOf(SyntaxError);
    expect((errore as Error).message).toBe(atteso);
  });

  // Each case: which of the outstanding parts the shell answers next, and the parts it
  // refuses. The bridge asks for several parts before the first of them comes back; it
  // gives them in order whatever order they come in, each asked for once, and a refused
  // part fails the reading with the shell's refusal.
  it.each([
    ["the newest first", (attese: number[]) => Math.max(...attese), []],
    ["the oldest last", (attese: number[]) => attese.find((k) => k !== Math.min(...attese)) ?? attese[0], []],
    ["the newest first, one of them refused", (attese: number[]) => Math.max(...attese), [9]],
  ])("reads the parts whole when they come back in a changed order: %s", async (_caso, prossima, rifiutate) => {
    const tagli = ogni(Math.ceil(valore.length / 12));
    const inAttesa = new Map<number, () => void>();
    rispondiInParti(valore, tagli, rifiutate, (parte) => new Promise<void>((r) => inAttesa.set(parte, r)));
    const anticipa = vi.fn();
    const esito = invocaElenco("entita_elenco", {}, anticipa).then(
      (r) => ({ r }),
      (e: unknown) => ({ e }),
    );
    let finito = false;
    void esito.then(() => (finito = true));
    let massimo = 0;
    while (!finito) {
      await vi.waitFor(() => expect(finito || inAttesa.size > 0).toBe(true));
      if (finito) break;
      massimo = Math.max(massimo, inAttesa.size);
      const k = prossima([...inAttesa.keys()]);
      inAttesa.get(k)?.();
      inAttesa.delete(k);
    }
    expect(massimo).toBeGreaterThan(1);
    const chieste = messaggiInviati()
      .slice(1)
      .map((m) => (m.args as { parte: number }).parte);
    expect(new Set(chieste).size).toBe(chieste.length);
    if (rifiutate.length === 0) {
      await expect(esito).resolves.toEqual({ r: tutte });
      expect(chieste.sort((a, b) => a - b)).toEqual(tagli.map((_, k) => k + 1));
    } else {
      await expect(esito).resolves.toEqual({ e: `no part ${rifiutate[0]} of an answer kept under the id r-1` });
      expect(anticipa).toHaveBeenCalledTimes(1);
    }
  });

  it("fails with the shell's refusal when a part is refused", async () => {
    rispondiInParti(valore, ogni(Math.ceil(valore.length / 5)), [3]);
    const anticipa = vi.fn();
    await expect(invocaElenco("entita_elenco", {}, anticipa)).rejects.toBe(
      "no part 3 of an answer kept under the id r-1",
    );
    expect(anticipa).toHaveBeenCalledTimes(1);
    rispondiInParti(valore, ogni(Math.ceil(valore.length / 5)), [1]);
    await expect(invocaComando("entita_elenco", {})).rejects.toBe("no part 1 of an answer kept under the id r-1");
  });
});

describe("testoErrore", () => {
  const generico = (detail: string) => `Unexpected error: ${detail}`;

  it.each<[string, unknown, "en" | "it", string]>([
    ["a key with a text", new ErroreComando("project.none_open"), "en", "No project is open."],
    ["a key with a text, in Italian", new ErroreComando("project.none_open"), "it", "Nessun progetto aperto."],
    [
      "a key with params",
      new ErroreComando("auth.password_too_short", { min: 4 }),
      "en",
      "The password must have at least 4 characters.",
    ],
    [
      "a key with params, in Italian",
      new ErroreComando("auth.password_too_short", { min: 4 }),
      "it",
      "La password deve avere almeno 4 caratteri.",
    ],
    [
      "a text param",
      new ErroreComando("user.uid_taken", { uid: "mrossi" }),
      "it",
      "L'identificativo mrossi è già usato.",
    ],
    ["a key without params", new ErroreComando("validation.required"), "en", "{field} is required."],
    [
      "a key known only in English",
      new ErroreComando("validation.required", { field: "Code" }),
      "it",
      "Code is required.",
    ],
    ["a key without a text", new ErroreComando("db.unknown_field", { field: "x" }), "en", generico("db.unknown_field")],
    [
      "a key without a text, in Italian",
      new ErroreComando("db.unknown_field"),
      "it",
      "Errore imprevisto: db.unknown_field",
    ],
    [
      "a key without a text with a detail",
      new ErroreComando("auth.hash_failed", { detail: "out of memory" }),
      "en",
      generico("auth.hash_failed: out of memory"),
    ],
    [
      "a key without a text with an empty detail",
      new ErroreComando("auth.hash_failed", { detail: "" }),
      "en",
      generico("auth.hash_failed"),
    ],
    [
      "a key without a text with a null detail",
      new ErroreComando("auth.hash_failed", { detail: null }),
      "en",
      generico("auth.hash_failed"),
    ],
    [
      "a key without a text with a number as detail",
      new ErroreComando("io.code", { detail: 28 }),
      "en",
      generico("io.code: 28"),
    ],
    ["the shell's rejection text", "Command sync_stato not found", "en", generico("Command sync_stato not found")],
    [
      "the shell's rejection text, in Italian",
      "Command sync_stato not found",
      "it",
      "Errore imprevisto: Command sync_stato not found",
    ],
    ["an error object", new Error("not a page of the application"), "en", generico("not a page of the application")],
    ["an error object without a message", new TypeError(), "en", generico("TypeError")],
    ["null", null, "en", generico("null")],
    ["undefined", undefined, "en", generico("undefined")],
    ["a number", 42, "en", generico("42")],
    ["an object whose key is no text", { key: 5 }, "en", generico('{"key":5}')],
    ["an array", ["a", 1], "en", generico('["a",1]')],
  ])("shows %s", (_caso, errore, lingua, atteso) => {
    expect(testoErrore(errore, traduttore(lingua))).toBe(atteso);
  });

  it("shows the failures that come through the bridge", async () => {
    const casi: [string, string][] = [
      ['{"err":{"key":"project.none_open"}}', "No project is open."],
      ['{"err":{"key":"auth.password_too_short","params":{"min":4}}}', "The password must have at least 4 characters."],
      ['{"err":{"key":"validation.required"}}', "{field} is required."],
      ['{"err":{"key":"db.unknown_field","params":{"field":"x"}}}', generico("db.unknown_field")],
      ['{"err":"Command sync_stato not found"}', generico("Command sync_stato not found")],
      [
        '{"err":"invalid args `id` for command `entita_leggi`: wrong type"}',
        generico("invalid args `id` for command `entita_leggi`: wrong type"),
      ],
    ];
    for (const [risposta, atteso] of casi) {
      rispondiSempre(risposta);
      const errore = await invocaComando("versione").catch((e: unknown) => e);
      expect(testoErrore(errore, traduttore("en"))).toBe(atteso);
    }
  });

  it("never throws: a failing lookup or an unprintable value still gives a text", () => {
    const rotto: Traduttore = () => {
      throw new Error("no catalogue");
    };
    expect(testoErrore(new ErroreComando("auth.hash_failed", { detail: "x" }), rotto)).toBe("auth.hash_failed: x");
    const ciclico: Record<string, unknown> = {};
    ciclico.se = ciclico;
    expect(testoErrore(ciclico, traduttore("en"))).toBe(generico("[object Object]"));
    expect(testoErrore(Object.create(null), traduttore("en"))).toBe(generico("{}"));
  });

  it("uses the lookup the page installed when none is given", () => {
    impostaTraduttore(traduttore("it"));
    try {
      expect(testoErrore(new ErroreComando("project.none_open"))).toBe("Nessun progetto aperto.");
      expect(testoErrore("x")).toBe("Errore imprevisto: x");
    } finally {
      impostaTraduttore((chiave) => chiave);
    }
  });
});

describe("the confirmation box", () => {
  it.each<["en" | "it", "light" | "dark", string, string]>([
    ["en", "light", "OK", "Cancel"],
    ["en", "dark", "OK", "Cancel"],
    ["it", "light", "OK", "Annulla"],
    ["it", "dark", "OK", "Annulla"],
  ])(
    "gives the box its buttons in the window's language (%s) and the page's theme (%s)",
    async (lingua, tema, ok, annulla) => {
      impostaTraduttore(traduci);
      useLingua.leggi().imposta(lingua);
      document.documentElement.setAttribute("data-theme", tema);
      const chiedi = vi.spyOn(window, "confirm").mockReturnValue(true);
      try {
        expect(await conferma("Discard?")).toBe(true);
        expect(chiedi.mock.calls).toEqual([["Discard?", { okLabel: ok, cancelLabel: annulla, theme: tema }]]);
      } finally {
        chiedi.mockRestore();
        useLingua.leggi().imposta("en");
        document.documentElement.removeAttribute("data-theme");
      }
    },
  );

  // The shell's box answers later; only OK (true) agrees, whatever else comes back.
  it.each<[string, unknown, boolean]>([
    ["OK", true, true],
    ["Cancel", false, false],
    ["OK, answered later", Promise.resolve(true), true],
    ["Cancel, answered later", Promise.resolve(false), false],
    ["a box closed with its window", Promise.resolve(null), false],
    ["a text", "true", false],
    ["a number", 1, false],
  ])("agrees only on OK: %s", async (_caso, risposta, attesa) => {
    const chiedi = vi.spyOn(window, "confirm").mockReturnValue(risposta as boolean);
    try {
      expect(await conferma("Discard?")).toBe(attesa);
    } finally {
      chiedi.mockRestore();
    }
  });
});

describe("file dialogs", () => {
  const filtri = [{ name: "Velmaro", extensions: ["velmaro"] }];

  it("the open-file dialog gives the chosen path, with the options as its one argument", async () => {
    rispondiSempre('{"ok":"/home/u/impianto.velmaro"}');
    await expect(scegliFile({ title: "Open", multiple: false, directory: false, filters: filtri })).resolves.toBe(
      "/home/u/impianto.velmaro",
    );
    expect(messaggiInviati()).toEqual([
      { cmd: "dialog:apri", args: { options: { title: "Open", multiple: false, directory: false, filters: filtri } } },
    ]);
  });

  it("the save-file dialog gives the chosen path", async () => {
    rispondiSempre('{"ok":"/home/u/copia.velmaro"}');
    await expect(scegliDestinazione({ defaultPath: "copia.velmaro", filters: filtri })).resolves.toBe(
      "/home/u/copia.velmaro",
    );
    expect(messaggiInviati()).toEqual([
      { cmd: "dialog:salva", args: { options: { defaultPath: "copia.velmaro", filters: filtri } } },
    ]);
  });

  it.each([
    ["open", () => scegliFile()],
    ["save", () => scegliDestinazione()],
  ])("cancelling the %s dialog gives null and calls nothing else", async (_caso, dialogo) => {
    await expect(dialogo()).resolves.toBeNull();
    expect(messaggiInviati()).toHaveLength(1);
  });

  it("a refusal of the dialog reaches the caller", async () => {
    rispondiSempre('{"err":"dialog:apri not allowed on window manuale"}');
    await expect(scegliFile()).rejects.toBe("dialog:apri not allowed on window manuale");
  });
});

// Every command of the back end, with the member of `api` that calls it and the
// argument object that member sends (keys in the order they are built).
type Caso = [
  membro: keyof Api,
  chiama: (a: Api) => Promise<unknown>,
  comando: string,
  argomenti: Record<string, unknown>,
];

// A record passed through unchanged; its shape is not under test here.
const D = { a: 1 } as never;
// The same for a record argument whose members the command declares: one member it takes
// (the simulated bridge refuses any other, as the back end does).
const R = (membro: string) => ({ [membro]: 1 }) as never;
const CASI: Caso[] = [
  ["versione", (a) => a.versione(), "versione", {}],
  ["preferenze", (a) => a.preferenze(), "preferenze", {}],
  ["impostaPreferenze", (a) => a.impostaPreferenze({ tema: "dark" }), "imposta_preferenze", { tema: "dark" }],
  ["sessione", (a) => a.sessione(), "sessione", {}],
  [
    "progettoCrea",
    (a) => a.progettoCrea("/p/x", { name: "N", projectCode: "C" }),
    "progetto_crea",
    { percorso: "/p/x", dati: { name: "N", projectCode: "C" } },
  ],
  ["progettoApri", (a) => a.progettoApri("/p/x.velmaro"), "progetto_apri", { percorso: "/p/x.velmaro" }],
  [
    "progettoDaAggiornare",
    (a) => a.progettoDaAggiornare("/p/x.velmaro"),
    "progetto_da_aggiornare",
    { percorso: "/p/x.velmaro" },
  ],
  ["progettoChiudi", (a) => a.progettoChiudi(), "progetto_chiudi", {}],
  ["progettoEsportaCopia", (a) => a.progettoEsportaCopia("/p/c"), "progetto_esporta_copia", { percorso: "/p/c" }],
  ["accedi", (a) => a.accedi("admin", "pw"), "accedi", { uid: "admin", password: "pw" }],
  ["esci", (a) => a.esci(), "esci", {}],
  ["cambiaPassword", (a) => a.cambiaPassword("old", "new"), "cambia_password", { attuale: "old", nuova: "new" }],
  ["utenti", (a) => a.utenti(), "utenti_elenco", {}],
  ["utenteCrea", (a) => a.utenteCrea({ uid: "u" }, "pw"), "utente_crea", { dati: { uid: "u" }, password: "pw" }],
  ["utenteAggiorna", (a) => a.utenteAggiorna(2, { nome: "N" }), "utente_aggiorna", { id: 2, dati: { nome: "N" } }],
  [
    "utenteReimpostaPassword",
    (a) => a.utenteReimpostaPassword(2, "pw"),
    "utente_reimposta_password",
    { id: 2, nuova: "pw" },
  ],
  [
    "elenco",
    (a) => a.elenco("hazard", { status: "draft" }),
    "entita_elenco",
    { tabella: "hazard", filtri: { status: "draft" } },
  ],
  ["leggi", (a) => a.leggi("sif", 3), "entita_leggi", { tabella: "sif", id: 3 }],
  ["crea", (a) => a.crea("sif", D), "entita_crea", { tabella: "sif", dati: D }],
  ["aggiorna", (a) => a.aggiorna("sif", 3, D), "entita_aggiorna", { tabella: "sif", id: 3, dati: D }],
  ["elimina", (a) => a.elimina("sif", 3), "entita_elimina", { tabella: "sif", id: 3 }],
  ["salvaVersione", (a) => a.salvaVersione("m"), "versione_salva", { messaggio: "m" }],
  ["versioni", (a) => a.versioni(10), "versioni_elenco", { limite: 10 }],
  ["versioneDettaglio", (a) => a.versioneDettaglio("v1"), "versione_dettaglio", { versionUid: "v1" }],
  ["storiaEntita", (a) => a.storiaEntita("sif", 3), "storia_entita", { tabella: "sif", id: 3 }],
  [
    "progettoCreaEsempio",
    (a) => a.progettoCreaEsempio("/p/e", "it"),
    "progetto_crea_esempio",
    { percorso: "/p/e", lingua: "it" },
  ],
  ["sifAnteprimaCalcolo", (a) => a.sifAnteprimaCalcolo(1), "sif_anteprima_calcolo", { sifId: 1 }],
  ["sifCalcolaVerifica", (a) => a.sifCalcolaVerifica(1), "sif_calcola_verifica", { sifId: 1 }],
  [
    "sifVerificaAggiorna",
    (a) => a.sifVerificaAggiorna(4, R("assumptions")),
    "sif_verifica_aggiorna",
    { id: 4, dati: R("assumptions") },
  ],
  [
    "sifVerificaApprova",
    (a) => a.sifVerificaApprova(4, R("assumptions")),
    "sif_verifica_approva",
    { id: 4, dati: R("assumptions") },
  ],
  ["sifVerificaRevoca", (a) => a.sifVerificaRevoca(4), "sif_verifica_revoca", { id: 4 }],
  [
    "sifValidazioneStato",
    (a) => a.sifValidazioneStato(4, "completed"),
    "sif_validazione_stato",
    { id: 4, nuovo: "completed" },
  ],
  ["sifProssimoCodice", (a) => a.sifProssimoCodice(), "sif_prossimo_codice", {}],
  ["sifDaMatrice", (a) => a.sifDaMatrice(5, D), "sif_da_matrice", { ceMatrixId: 5, dati: D }],
  ["sifCopia", (a) => a.sifCopia(1), "sif_copia", { sifId: 1 }],
  ["ceMatriceCopia", (a) => a.ceMatriceCopia(5), "ce_matrice_copia", { ceMatrixId: 5 }],
  ["hazopPromuovi", (a) => a.hazopPromuovi(6), "hazop_promuovi", { entryId: 6 }],
  ["lopaValuta", (a) => a.lopaValuta(7), "lopa_valuta", { scenarioId: 7 }],
  ["dispositivoDaLibreria", (a) => a.dispositivoDaLibreria("g1"), "dispositivo_da_libreria", { libraryUid: "g1" }],
  [
    "dispositivoDettaglioComposito",
    (a) => a.dispositivoDettaglioComposito(8),
    "dispositivo_dettaglio_composito",
    { id: 8 },
  ],
  [
    "dispositivoConfrontaLibreria",
    (a) => a.dispositivoConfrontaLibreria(8),
    "dispositivo_confronta_libreria",
    { id: 8 },
  ],
  [
    "dispositivoAggiornaDaLibreria",
    (a) => a.dispositivoAggiornaDaLibreria(8),
    "dispositivo_aggiorna_da_libreria",
    { id: 8 },
  ],
  ["dispositivoImportaDocumenti", (a) => a.dispositivoImportaDocumenti(8), "dispositivo_importa_documenti", { id: 8 }],
  ["libreriaInfo", (a) => a.libreriaInfo(), "libreria_info", {}],
  ["libreriaScegli", (a) => a.libreriaScegli("/l.vlmlib"), "libreria_scegli", { percorso: "/l.vlmlib" }],
  ["libreriaElenco", (a) => a.libreriaElenco({ tipo: null }), "libreria_elenco", { filtro: { tipo: null } }],
  ["libreriaLeggi", (a) => a.libreriaLeggi(9), "libreria_leggi", { id: 9 }],
  ["libreriaCrea", (a) => a.libreriaCrea(D), "libreria_crea", { dati: D }],
  ["libreriaAggiorna", (a) => a.libreriaAggiorna(9, D), "libreria_aggiorna", { id: 9, dati: D }],
  ["libreriaElimina", (a) => a.libreriaElimina(9), "libreria_elimina", { id: 9 }],
  ["libreriaComponenti", (a) => a.libreriaComponenti(9), "libreria_componenti", { padre: 9 }],
  ["libreriaDettaglioComposito", (a) => a.libreriaDettaglioComposito(9), "libreria_dettaglio_composito", { id: 9 }],
  ["libreriaComponenteCrea", (a) => a.libreriaComponenteCrea(D), "libreria_componente_crea", { dati: D }],
  [
    "libreriaComponenteAggiorna",
    (a) => a.libreriaComponenteAggiorna(9, D),
    "libreria_componente_aggiorna",
    { id: 9, dati: D },
  ],
  ["libreriaComponenteElimina", (a) => a.libreriaComponenteElimina(9), "libreria_componente_elimina", { id: 9 }],
  ["libreriaDocumenti", (a) => a.libreriaDocumenti(9), "libreria_documenti", { deviceId: 9 }],
  [
    "libreriaDocumentoCarica",
    (a) => a.libreriaDocumentoCarica(9, "/d.pdf", D),
    "libreria_documento_carica",
    { deviceId: 9, percorso: "/d.pdf", dati: D },
  ],
  [
    "libreriaDocumentoAggiorna",
    (a) => a.libreriaDocumentoAggiorna(10, D),
    "libreria_documento_aggiorna",
    { id: 10, dati: D },
  ],
  ["libreriaDocumentoElimina", (a) => a.libreriaDocumentoElimina(10), "libreria_documento_elimina", { id: 10 }],
  [
    "libreriaDocumentoEsporta",
    (a) => a.libreriaDocumentoEsporta(10, "/o.pdf"),
    "libreria_documento_esporta",
    { id: 10, percorso: "/o.pdf" },
  ],
  ["libreriaDocumentoApri", (a) => a.libreriaDocumentoApri(10), "libreria_documento_apri", { id: 10 }],
  [
    "libreriaEsportaZip",
    (a) => a.libreriaEsportaZip("/l.zip", [1, 2]),
    "libreria_esporta_zip",
    { percorso: "/l.zip", ids: [1, 2] },
  ],
  ["libreriaAnteprimaZip", (a) => a.libreriaAnteprimaZip("/l.zip"), "libreria_anteprima_zip", { percorso: "/l.zip" }],
  [
    "libreriaImportaZip",
    (a) => a.libreriaImportaZip("/l.zip", "update"),
    "libreria_importa_zip",
    { percorso: "/l.zip", modo: "update" },
  ],
  ["libreriaEsportaCsv", (a) => a.libreriaEsportaCsv("/l.csv"), "libreria_esporta_csv", { percorso: "/l.csv" }],
  ["libreriaImportaCsv", (a) => a.libreriaImportaCsv("/l.csv"), "libreria_importa_csv", { percorso: "/l.csv" }],
  ["documentoDettaglio", (a) => a.documentoDettaglio(11, true), "documento_dettaglio", { id: 11, registraVista: true }],
  [
    "documentoCrea",
    (a) => a.documentoCrea(R("documento"), "/f.pdf"),
    "documento_crea",
    { dati: R("documento"), percorsoFile: "/f.pdf" },
  ],
  [
    "documentoAggiorna",
    (a) => a.documentoAggiorna(11, R("documento")),
    "documento_aggiorna",
    { id: 11, dati: R("documento") },
  ],
  ["documentoImpostaSif", (a) => a.documentoImpostaSif(11, [1]), "documento_imposta_sif", { id: 11, ids: [1] }],
  [
    "documentoImpostaHazard",
    (a) => a.documentoImpostaHazard(11, [2, 3]),
    "documento_imposta_hazard",
    { id: 11, ids: [2, 3] },
  ],
  [
    "documentoCaricaFile",
    (a) => a.documentoCaricaFile(11, "/f.pdf"),
    "documento_carica_file",
    { id: 11, percorso: "/f.pdf" },
  ],
  [
    "documentoEsportaFile",
    (a) => a.documentoEsportaFile(11, "/o.pdf"),
    "documento_esporta_file",
    { id: 11, destinazione: "/o.pdf" },
  ],
  ["documentoApriFile", (a) => a.documentoApriFile(11), "documento_apri_file", { id: 11 }],
  [
    "documentoTransizione",
    (a) => a.documentoTransizione(11, "approve", "ok"),
    "documento_transizione",
    { id: 11, azione: "approve", commenti: "ok" },
  ],
  ["documentoAccessi", (a) => a.documentoAccessi(11, 50), "documento_accessi", { id: 11, limite: 50 }],
  ["srsSifDisponibili", (a) => a.srsSifDisponibili(), "srs_sif_disponibili", {}],
  ["srsCreaDaSif", (a) => a.srsCreaDaSif(1, "en", D), "srs_crea_da_sif", { sifId: 1, lingua: "en", dati: D }],
  [
    "srsCampiDaCompletare",
    (a) => a.srsCampiDaCompletare(12, "it"),
    "srs_campi_da_completare",
    { id: 12, lingua: "it" },
  ],
  [
    "srsCompleta",
    (a) => a.srsCompleta(12, "it", ["a", "b"]),
    "srs_completa",
    { id: 12, lingua: "it", campi: ["a", "b"] },
  ],
  ["srsAggiorna", (a) => a.srsAggiorna(12, D), "srs_aggiorna", { id: 12, dati: D }],
  [
    "srsTransizione",
    (a) => a.srsTransizione(12, "submit", "c"),
    "srs_transizione",
    { id: 12, azione: "submit", commenti: "c" },
  ],
  ["srsDatiSif", (a) => a.srsDatiSif(12), "srs_dati_sif", { id: 12 }],
  [
    "srsRisolviCommento",
    (a) => a.srsRisolviCommento(13, "resolved", "r"),
    "srs_risolvi_commento",
    { id: 13, statoCommento: "resolved", risoluzione: "r" },
  ],
  [
    "srsAllegatoCrea",
    (a) => a.srsAllegatoCrea(12, D, "/a.pdf"),
    "srs_allegato_crea",
    { srsId: 12, dati: D, percorso: "/a.pdf" },
  ],
  [
    "srsAllegatoSostituisci",
    (a) => a.srsAllegatoSostituisci(14, "/a.pdf"),
    "srs_allegato_sostituisci",
    { id: 14, percorso: "/a.pdf" },
  ],
  [
    "srsAllegatoEsporta",
    (a) => a.srsAllegatoEsporta(14, "/o.pdf"),
    "srs_allegato_esporta",
    { id: 14, destinazione: "/o.pdf" },
  ],
  ["srsAllegatoApri", (a) => a.srsAllegatoApri(14), "srs_allegato_apri", { id: 14 }],
  ["docmdLeggi", (a) => a.docmdLeggi("fsmp"), "docmd_leggi", { tipo: "fsmp" }],
  ["docmdSalva", (a) => a.docmdSalva("fsmp", R("titolo")), "docmd_salva", { tipo: "fsmp", dati: R("titolo") }],
  ["docmdEspandi", (a) => a.docmdEspandi("fsmp", "# T"), "docmd_espandi", { tipo: "fsmp", contenuto: "# T" }],
  [
    "docmdTransizione",
    (a) => a.docmdTransizione("srs_overall", "approve", "c"),
    "docmd_transizione",
    { tipo: "srs_overall", azione: "approve", commenti: "c" },
  ],
  [
    "docmdRipristinaModello",
    (a) => a.docmdRipristinaModello("fsmp", "en"),
    "docmd_ripristina_modello",
    { tipo: "fsmp", lingua: "en" },
  ],
  ["docmdSegnaposti", (a) => a.docmdSegnaposti(), "docmd_segnaposti", {}],
  [
    "mocTransizione",
    (a) => a.mocTransizione(15, "approve", "2025-01-31", "n"),
    "moc_transizione",
    { id: 15, azione: "approve", data: "2025-01-31", note: "n" },
  ],
  ["mocProssimoNumero", (a) => a.mocProssimoNumero(), "moc_prossimo_numero", {}],
  ["bypassChiudi", (a) => a.bypassChiudi(16, "2025-02-01"), "bypass_chiudi", { id: 16, data: "2025-02-01" }],
  ["guastoChiudi", (a) => a.guastoChiudi(17, "2025-02-02"), "guasto_chiudi", { id: 17, data: "2025-02-02" }],
  ["esercizioStatistiche", (a) => a.esercizioStatistiche(R("sifId")), "esercizio_statistiche", { filtro: R("sifId") }],
  ["registri2Riepilogo", (a) => a.registri2Riepilogo(), "registri2_riepilogo", {}],
  ["fsaIndipendenza", (a) => a.fsaIndipendenza(18), "fsa_indipendenza", { id: 18 }],
  [
    "programmaTransizione",
    (a) => a.programmaTransizione(19, "release", R("note")),
    "programma_transizione",
    { id: 19, azione: "release", dati: R("note") },
  ],
  ["programmaNuovaVersione", (a) => a.programmaNuovaVersione(19), "programma_nuova_versione", { id: 19 }],
  ["reportSezioni", (a) => a.reportSezioni("it"), "report_sezioni", { lingua: "it" }],
  ["reportStampeStandard", (a) => a.reportStampeStandard("en"), "report_stampe_standard", { lingua: "en" }],
  ["reportComponi", (a) => a.reportComponi(R("sezioni")), "report_componi", { selezione: R("sezioni") }],
  [
    "reportSalva",
    (a) => a.reportSalva(R("sezioni"), "/r.pdf"),
    "report_salva",
    { selezione: R("sezioni"), percorso: "/r.pdf" },
  ],
  ["reportImpostaLogo", (a) => a.reportImpostaLogo("/logo.png"), "report_imposta_logo", { percorso: "/logo.png" }],
  [
    "excelEsporta",
    (a) => a.excelEsporta("sif", "en", "/x.xlsx", R("sif")),
    "excel_esporta",
    { tipo: "sif", lingua: "en", percorso: "/x.xlsx", params: R("sif") },
  ],
  ["validazioneStrumento", (a) => a.validazioneStrumento(), "validazione_strumento", {}],
  ["syncStato", (a) => a.syncStato(), "sync_stato", {}],
  ["syncPubblica", (a) => a.syncPubblica("/hub"), "sync_pubblica", { cartella: "/hub" }],
  ["syncCollega", (a) => a.syncCollega("/hub"), "sync_collega", { cartella: "/hub" }],
  ["syncPush", (a) => a.syncPush(), "sync_push", {}],
  ["syncAnteprimaPull", (a) => a.syncAnteprimaPull(), "sync_anteprima_pull", {}],
  [
    "syncApplicaPull",
    (a) => a.syncApplicaPull([R("entity")], []),
    "sync_applica_pull",
    { risoluzioni: [R("entity")], escludi: [] },
  ],
  ["syncClona", (a) => a.syncClona("/hub", "/p/n"), "sync_clona", { cartella: "/hub", destinazione: "/p/n" }],
  ["syncAccantonate", (a) => a.syncAccantonate(), "sync_accantonate", {}],
  ["syncAccantonataRifai", (a) => a.syncAccantonataRifai("v1"), "sync_accantonata_rifai", { versione: "v1" }],
  ["syncAccantonataScarta", (a) => a.syncAccantonataScarta("v1"), "sync_accantonata_scarta", { versione: "v1" }],
  ["quorvanAnteprima", (a) => a.quorvanAnteprima("/e.zip"), "quorvan_anteprima", { percorso: "/e.zip" }],
  [
    "quorvanImporta",
    (a) => a.quorvanImporta("/e.zip", "/p/n", R("documentiDispositivi")),
    "quorvan_importa",
    { percorso: "/e.zip", destinazione: "/p/n", opzioni: R("documentiDispositivi") },
  ],
];

// An optional argument left out goes as null (or false for registraVista).
const OMESSI: [string, (a: Api) => Promise<unknown>, string, Record<string, unknown>][] = [
  ["elenco without filters", (a) => a.elenco("hazard"), "entita_elenco", { tabella: "hazard", filtri: null }],
  [
    "elenco of some columns",
    (a) => a.elenco("hazard", null, ["id", "risk_level"]),
    "entita_elenco",
    { tabella: "hazard", filtri: null, colonne: ["id", "risk_level"] },
  ],
  ["versioni without a limit", (a) => a.versioni(), "versioni_elenco", { limite: null }],
  [
    "sifVerificaApprova without a checklist",
    (a) => a.sifVerificaApprova(4),
    "sif_verifica_approva",
    { id: 4, dati: null },
  ],
  ["libreriaElenco without a filter", (a) => a.libreriaElenco(), "libreria_elenco", { filtro: null }],
  [
    "libreriaEsportaZip of the whole library",
    (a) => a.libreriaEsportaZip("/l.zip"),
    "libreria_esporta_zip",
    { percorso: "/l.zip", ids: null },
  ],
  [
    "documentoDettaglio without registraVista",
    (a) => a.documentoDettaglio(11),
    "documento_dettaglio",
    { id: 11, registraVista: false },
  ],
  [
    "documentoCrea without a file",
    (a) => a.documentoCrea(R("documento")),
    "documento_crea",
    { dati: R("documento"), percorsoFile: null },
  ],
  [
    "documentoTransizione without comments",
    (a) => a.documentoTransizione(11, "approve"),
    "documento_transizione",
    { id: 11, azione: "approve", commenti: null },
  ],
  ["documentoAccessi without a limit", (a) => a.documentoAccessi(11), "documento_accessi", { id: 11, limite: null }],
  [
    "srsCreaDaSif without data",
    (a) => a.srsCreaDaSif(1, "it"),
    "srs_crea_da_sif",
    { sifId: 1, lingua: "it", dati: null },
  ],
  [
    "srsTransizione without comments",
    (a) => a.srsTransizione(12, "submit"),
    "srs_transizione",
    { id: 12, azione: "submit", commenti: null },
  ],
  [
    "srsRisolviCommento without a resolution",
    (a) => a.srsRisolviCommento(13, "open"),
    "srs_risolvi_commento",
    { id: 13, statoCommento: "open", risoluzione: null },
  ],
  ["docmdEspandi without content", (a) => a.docmdEspandi("fsmp"), "docmd_espandi", { tipo: "fsmp", contenuto: null }],
  [
    "docmdTransizione without comments",
    (a) => a.docmdTransizione("fsmp", "submit"),
    "docmd_transizione",
    { tipo: "fsmp", azione: "submit", commenti: null },
  ],
  [
    "mocTransizione without date and note",
    (a) => a.mocTransizione(15, "reject"),
    "moc_transizione",
    { id: 15, azione: "reject", data: null, note: null },
  ],
  [
    "programmaTransizione without data",
    (a) => a.programmaTransizione(19, "verify"),
    "programma_transizione",
    { id: 19, azione: "verify", dati: null },
  ],
  [
    "excelEsporta without params",
    (a) => a.excelEsporta("sif", "it", "/x.xlsx"),
    "excel_esporta",
    { tipo: "sif", lingua: "it", percorso: "/x.xlsx", params: null },
  ],
  [
    "impostaPreferenze with only the language",
    (a) => a.impostaPreferenze({ lingua: "it" }),
    "imposta_preferenze",
    { lingua: "it" },
  ],
];

// The command table of the back end.
const COMANDI = `versione preferenze imposta_preferenze sessione progetto_crea progetto_apri progetto_chiudi
progetto_da_aggiornare progetto_esporta_copia accedi esci cambia_password utenti_elenco utente_crea utente_aggiorna utente_reimposta_password
entita_elenco entita_leggi entita_crea entita_aggiorna entita_elimina versione_salva versioni_elenco versione_dettaglio
storia_entita libreria_info libreria_scegli libreria_elenco libreria_leggi libreria_crea libreria_aggiorna libreria_elimina
libreria_componenti libreria_dettaglio_composito libreria_componente_crea libreria_componente_aggiorna
libreria_componente_elimina libreria_documenti libreria_documento_carica libreria_documento_aggiorna
libreria_documento_elimina libreria_documento_esporta libreria_documento_apri libreria_esporta_zip libreria_anteprima_zip
libreria_importa_zip libreria_esporta_csv libreria_importa_csv dispositivo_da_libreria dispositivo_dettaglio_composito
dispositivo_confronta_libreria dispositivo_aggiorna_da_libreria dispositivo_importa_documenti sif_anteprima_calcolo
sif_calcola_verifica sif_verifica_aggiorna sif_verifica_approva sif_verifica_revoca sif_validazione_stato
sif_prossimo_codice sif_da_matrice sif_copia ce_matrice_copia hazop_promuovi lopa_valuta documento_dettaglio
documento_crea documento_aggiorna documento_imposta_sif documento_imposta_hazard documento_carica_file
documento_esporta_file documento_apri_file documento_transizione documento_accessi srs_sif_disponibili srs_crea_da_sif
srs_campi_da_completare srs_completa srs_aggiorna srs_transizione srs_dati_sif srs_risolvi_commento srs_allegato_crea
srs_allegato_sostituisci srs_allegato_esporta srs_allegato_apri sync_stato sync_pubblica sync_collega sync_push
sync_anteprima_pull sync_applica_pull sync_clona sync_accantonate sync_accantonata_rifai sync_accantonata_scarta docmd_leggi docmd_salva docmd_espandi docmd_transizione
docmd_ripristina_modello docmd_segnaposti moc_transizione moc_prossimo_numero bypass_chiudi guasto_chiudi
esercizio_statistiche registri2_riepilogo fsa_indipendenza programma_transizione programma_nuova_versione
validazione_strumento report_sezioni report_stampe_standard report_componi report_salva report_imposta_logo excel_esporta
quorvan_anteprima quorvan_importa progetto_crea_esempio`.split(/\s+/);

describe("api", () => {
  it("has one member per command of the back end, 122 in all", () => {
    expect(COMANDI).toHaveLength(122);
    expect(new Set(COMANDI).size).toBe(122);
    expect(CASI.map(([, , comando]) => comando).sort()).toEqual([...COMANDI].sort());
    expect(CASI.map(([membro]) => membro).sort()).toEqual(Object.keys(api).sort());
  });

  it.each([...CASI.map(([m, f, c, a]): [string, Caso[1], string, Record<string, unknown>] => [m, f, c, a]), ...OMESSI])(
    "%s calls %s with its arguments",
    async (_caso, chiama, comando, argomenti) => {
      await chiama(api);
      const inviati = messaggiInviati();
      expect(inviati).toEqual([{ cmd: comando, args: argomenti }]);
      // The keys in the order they are built.
      expect(JSON.stringify(inviati[0].args)).toBe(JSON.stringify(argomenti));
    },
  );

  it("gives the command's result unchanged, bytes as bytes", async () => {
    rispondiSempre('{"byte":"JVBERi0="}');
    await expect(api.reportComponi(R("sezioni"))).resolves.toEqual(new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x2d]));
    rispondiSempre('{"ok":{"percorso":"/p/x.velmaro","attore":null,"modificheNonSalvate":0}}');
    await expect(api.sessione()).resolves.toEqual({ percorso: "/p/x.velmaro", attore: null, modificheNonSalvate: 0 });
  });

  it("a command the back end does not have yet fails with the shell's text, shown as any rejection", async () => {
    rispondi((m) => JSON.stringify({ err: `Command ${m.cmd} not found` }));
    const errore = await api.syncStato().catch((e: unknown) => e);
    expect(errore).toBe("Command sync_stato not found");
    expect(testoErrore(errore, traduttore("en"))).toBe("Unexpected error: Command sync_stato not found");
  });
});
