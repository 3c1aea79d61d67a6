import { act, cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { VoceStoria } from "../../api";
import { traduci } from "../../catalogo/catalogo";
import { formattaData } from "../../catalogo/formati";
import { useLingua } from "../../catalogo/lingua";
import { ErroreComando, impostaTraduttore, testoErrore } from "../../ponte";
import { installaPonte, rispondi, type Messaggio, type Risposta } from "../../prova/ponteSimulato";
import { useAvvisi } from "../../stato/avvisi";
import { DiffCommit } from "./DiffCommit";
import { StoriaEntita } from "./StoriaEntita";

// The value display of a column is its own component: here it shows what it was given,
// so each cell tells the table, the column and the value it was asked to show.
vi.mock("../campi", () => ({
  ValoreEntita: (p: { tabella: string; colonna: string; valore: unknown }) =>
    p.valore === null || p.valore === undefined ? null : (
      <i>{`${p.tabella}.${p.colonna}=${JSON.stringify(p.valore)}`}</i>
    ),
}));

const ok = (v: unknown) => JSON.stringify({ ok: v });
const err = (key: string, params?: unknown) => JSON.stringify({ err: { key, params } });

function voce(
  id: number,
  azione: VoceStoria["azione"],
  campi: VoceStoria["campi"],
  altro: Partial<VoceStoria> = {},
): VoceStoria {
  return {
    id,
    ts: `2026-03-${String(id).padStart(2, "0")}T10:15:00Z`,
    utente: "Anna Bianchi",
    versionUid: `v-${id}`,
    entity: "hazard",
    entityId: 4,
    entityGlobalUid: "g-4",
    azione,
    etichetta: "HZ001 — Overpressure",
    campi,
    ...altro,
  };
}

const CREATA = voce(1, "create", [
  { campo: "hazard_id", prima: null, dopo: "HZ001" },
  { campo: "severity", prima: null, dopo: 3 },
  { campo: "title", prima: null, dopo: "Overpressure" },
]);
const AGGIORNATA = voce(2, "update", [
  { campo: "category_id", prima: 2, dopo: 5 },
  { campo: "status", prima: "draft", dopo: "review" },
]);
const ELIMINATA = voce(3, "delete", [
  { campo: "hazard_id", prima: "HZ001", dopo: null },
  { campo: "title", prima: "Overpressure", dopo: null },
]);

// The cards as texts: each header's parts, each field change as [label, before, after].
const q = (css: string) => [...document.querySelectorAll<HTMLElement>(css)];
const schede = () =>
  q("[data-commit]").map((c) => ({
    id: Number(c.dataset.commit),
    intestazione: [...c.firstElementChild!.children].map((s) => s.textContent),
    campi: [...c.querySelectorAll("tr[data-campo]")].map((r) => [...r.children].map((td) => td.textContent)),
  }));

beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
});
beforeEach(() => {
  useLingua.leggi().imposta("en");
  for (const v of useAvvisi.leggi().voci) useAvvisi.leggi().chiudi(v.id);
});
afterEach(cleanup);

describe("commit list", () => {
  it.each([
    [
      CREATA,
      "created",
      [
        ["Hazard ID", "", 'hazard.hazard_id="HZ001"'],
        ["Severity", "", "hazard.severity=3"],
        ["Title", "", 'hazard.title="Overpressure"'],
      ],
    ],
    [
      AGGIORNATA,
      "updated",
      [
        ["Category", "hazard.category_id=2", "hazard.category_id=5"],
        ["Status", 'hazard.status="draft"', 'hazard.status="review"'],
      ],
    ],
    [
      ELIMINATA,
      "deleted",
      [
        ["Hazard ID", 'hazard.hazard_id="HZ001"', ""],
        ["Title", 'hazard.title="Overpressure"', ""],
      ],
    ],
  ])("an entry %# shows its action %j and each changed column before and after", (v, azione, campi) => {
    render(<DiffCommit commit={[v]} />);
    expect(schede()).toEqual([{ id: v.id, intestazione: [formattaData(v.ts), "Anna Bianchi", azione], campi }]);
    expect(q("th").map((th) => th.textContent)).toEqual(["Field", "Before", "After"]);
    // The value before is muted and struck through; the value after is plain.
    for (const r of q("tr[data-campo]")) {
      expect(r.children[1].className).toMatch(/\bline-through\b/);
      expect(r.children[1].className).toMatch(/\btext-muted-foreground\b/);
      expect(r.children[2].className).not.toMatch(/line-through|muted/);
    }
  });

  it.each([
    // entity, label, header between the user and the action
    ["hazard", "HZ001 — Overpressure", ["Hazards", "HZ001 — Overpressure"]],
    ["risk_matrix", "", ["Risk matrix"]],
  ])("with the entity shown, a %s entry's header names the table and the label %j", (entity, etichetta, nomi) => {
    const v = voce(2, "update", [{ campo: "title", prima: "a", dopo: "b" }], { entity, etichetta });
    render(<DiffCommit commit={[v]} mostraEntita />);
    expect(schede()[0].intestazione).toEqual([formattaData(v.ts), "Anna Bianchi", ...nomi, "updated"]);
    expect(schede()[0].campi).toEqual([
      [traduci(`field.${entity}.title`), `${entity}.title="a"`, `${entity}.title="b"`],
    ]);
  });

  it("keeps the order given, and an entry without field changes shows its header alone", () => {
    // A password change: the stored hashes are both "<redacted>", so no column is listed.
    const password = voce(7, "update", [], { entity: "user_profile", etichetta: "admin — Administrator" });
    render(<DiffCommit commit={[ELIMINATA, password, CREATA]} mostraEntita />);
    expect(schede().map((s) => s.id)).toEqual([3, 7, 1]);
    const scheda = document.querySelector('[data-commit="7"]')!;
    expect(scheda.querySelector("table")).toBeNull();
    expect(schede()[1].intestazione).toEqual([
      formattaData(password.ts),
      "Anna Bianchi",
      "User",
      "admin — Administrator",
      "updated",
    ]);
  });

  it("follows the interface language", () => {
    render(<DiffCommit commit={[AGGIORNATA]} mostraEntita />);
    act(() => useLingua.leggi().imposta("it"));
    const it_ = (k: string) => traduci(k, undefined, "it");
    expect(schede()[0].intestazione).toEqual([
      formattaData(AGGIORNATA.ts, "it"),
      "Anna Bianchi",
      it_("entity.hazard"),
      "HZ001 — Overpressure",
      it_("versions.action.update"),
    ]);
    expect(q("th").map((th) => th.textContent)).toEqual(
      ["versions.field", "versions.before", "versions.after"].map(it_),
    );
  });

  it("an empty list draws no card", () => {
    render(<DiffCommit commit={[]} mostraEntita />);
    expect(q("[data-commit]")).toEqual([]);
  });
});

describe("history of one row", () => {
  // Each history request waits for its answer from the test.
  let richieste: { args: unknown; risolvi: (r: Risposta) => void }[] = [];
  beforeEach(() => {
    richieste = [];
    rispondi(
      (m: Messaggio) =>
        new Promise<Risposta>((risolvi) => {
          if (m.cmd === "storia_entita") richieste.push({ args: m.args, risolvi });
          else risolvi(`"Command ${m.cmd} not found"`);
        }),
    );
  });
  const testo = () => document.body.textContent;
  const avvisi = () => useAvvisi.leggi().voci.map((v) => `${v.tipo}:${v.testo}`);
  const attendiRichieste = (n: number) => waitFor(() => expect(richieste).toHaveLength(n));

  it("shows the loading text, then the entries newest first without entity names", async () => {
    render(<StoriaEntita tabella="hazard" id={4} />);
    expect(testo()).toBe("Loading…");
    await attendiRichieste(1);
    expect(richieste[0].args).toEqual({ tabella: "hazard", id: 4 });
    richieste[0].risolvi(ok([AGGIORNATA, CREATA]));
    await waitFor(() => expect(schede().map((s) => s.id)).toEqual([2, 1]));
    expect(schede()[0].intestazione).toEqual([formattaData(AGGIORNATA.ts), "Anna Bianchi", "updated"]);
    expect(avvisi()).toEqual([]);
  });

  it.each([
    ["an empty history", ok([]), []],
    [
      "a failure",
      err("db.unknown_table", { table: "nope" }),
      [new ErroreComando("db.unknown_table", { table: "nope" })],
    ],
    ["a malformed answer", ok({ voci: [] }), []],
  ])("%s shows that there are no versions", async (_caso, risposta, notizie) => {
    render(<StoriaEntita tabella="hazard" id={4} />);
    await attendiRichieste(1);
    richieste[0].risolvi(risposta);
    await waitFor(() => expect(testo()).toBe("No versions yet."));
    expect(avvisi()).toEqual(notizie.map((e) => `errore:${testoErrore(e)}`));
  });

  it("loads again for another row, and drops the late answer of the row before", async () => {
    const { rerender } = render(<StoriaEntita tabella="hazard" id={4} />);
    await attendiRichieste(1);
    rerender(<StoriaEntita tabella="sif" id={9} />);
    await attendiRichieste(2);
    expect(richieste[1].args).toEqual({ tabella: "sif", id: 9 });
    richieste[1].risolvi(ok([voce(5, "create", [], { entity: "sif" })]));
    await waitFor(() => expect(schede().map((s) => s.id)).toEqual([5]));
    richieste[0].risolvi(ok([AGGIORNATA, CREATA]));
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    expect(schede().map((s) => s.id)).toEqual([5]);

    // The same row again is no new request; another id is, with the loading text until it answers.
    rerender(<StoriaEntita tabella="sif" id={9} />);
    rerender(<StoriaEntita tabella="sif" id={10} />);
    await attendiRichieste(3);
    expect(testo()).toBe("Loading…");
  });
});
