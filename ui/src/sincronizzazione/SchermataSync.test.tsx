import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { etichettaCampo, traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore } from "../ponte";
import { installaPonte, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { useAvvisi } from "../stato/avvisi";
import { SchermataSync } from "./SchermataSync";

const ok = (v: unknown) => JSON.stringify({ ok: v });

// A pull of one hazard and one device changed on the hub, the device's hours in conflict.
const ANTEPRIMA = {
  pacchetti: 1,
  revisioneHub: 2,
  versioni: [],
  modificheNonSalvate: 0,
  righe: [
    {
      entity: "hazard",
      entityGlobalUid: "h-1",
      etichetta: "HZ001 — Overpressure",
      eNuova: false,
      eliminata: false,
      inConflitto: false,
      campi: [
        { campo: "status", valorePrima: "draft", valoreDopo: "approved" },
        { campo: "approval_date", valorePrima: null, valoreDopo: "2026-03-12" },
        { campo: "category_id", valorePrima: "Mechanical", valoreDopo: "Process Safety" },
        { campo: "description", valorePrima: null, valoreDopo: "" },
      ],
    },
    {
      entity: "device",
      entityGlobalUid: "d-1",
      etichetta: "PT-101",
      eNuova: false,
      eliminata: false,
      inConflitto: true,
      campi: [
        { campo: "lambda_du", valorePrima: 2e-7, valoreDopo: 1.5e-7 },
        { campo: "is_composite", valorePrima: 0, valoreDopo: 1 },
      ],
    },
    {
      entity: "user_profile",
      entityGlobalUid: "u-dup",
      etichetta: "Anna Rossi",
      eNuova: false,
      eliminata: false,
      inConflitto: true,
      campi: [{ campo: "display_name", valorePrima: "Bruno Bianchi", valoreDopo: "Anna Rossi" }],
    },
  ],
  conflitti: [
    {
      entity: "device",
      entityGlobalUid: "d-1",
      tipo: { tipo: "campoDiverso", campo: "operational_hours", valoreMio: 8760.5, valoreLoro: 17520 },
    },
    {
      entity: "user_profile",
      entityGlobalUid: "u-dup",
      tipo: { tipo: "chiaveDoppia", campiChiave: ["user_uid"], etichettaMia: "Bruno Bianchi" },
    },
  ],
};

let anteprima: unknown = ANTEPRIMA;

beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
  rispondi((m: Messaggio) => {
    if (m.cmd === "sync_stato") {
      return ok({ collegato: true, cartella: "/hub", revisioneNota: 1, revisioneHub: 2, versioniInAttesa: 0 });
    }
    if (m.cmd === "sync_anteprima_pull") return ok(anteprima);
    return `"Command ${m.cmd} not found"`;
  });
  useApp.scrivi({ attore: { id: 1, uid: "admin", nome: "Admin", globalUid: "u-1", ruoli: ["admin"] } });
});
afterEach(cleanup);

const testo = (css: string) => document.querySelector<HTMLElement>(css)?.textContent ?? null;

describe("pull preview", () => {
  it.each([
    {
      lingua: "en" as const,
      stato: ["Draft", "Approved"],
      data: ["(empty)", "12/03/2026"],
      categoria: ["Mechanical", "Process Safety"],
      lambda: ["2.00E-07", "1.50E-07"],
      composito: ["No", "Yes"],
      conflitto: ["8,760.5", "17,520"],
    },
    {
      lingua: "it" as const,
      stato: ["Bozza", "Approvato"],
      data: ["(vuoto)", "12/03/2026"],
      categoria: ["Mechanical", "Process Safety"],
      lambda: ["2,00E-07", "1,50E-07"],
      composito: ["No", "Sì"],
      conflitto: ["8.760,5", "17.520"],
    },
  ])("shows each value as the registers do, in $lingua", async (k) => {
    useLingua.leggi().imposta(k.lingua);
    render(<SchermataSync />);
    await waitFor(() => expect(document.querySelector("[data-azione=pull]")).not.toBeNull());
    fireEvent.click(document.querySelector("[data-azione=pull]")!);
    await waitFor(() => expect(document.querySelector("[data-anteprima-pull]")).not.toBeNull());
    const valori = (campo: string) =>
      [...document.querySelectorAll(`[data-campo="${campo}"] td`)].slice(1).map((c) => c.textContent);
    expect(valori("status")).toEqual(k.stato);
    expect(valori("approval_date")).toEqual(k.data);
    expect(valori("category_id")).toEqual(k.categoria);
    expect(valori("lambda_du")).toEqual(k.lambda);
    expect(valori("is_composite")).toEqual(k.composito);
    // A field empty on both sides is not listed.
    expect(document.querySelector('[data-campo="description"]')).toBeNull();
    expect([testo("[data-conflitto] [data-valore=mio]"), testo("[data-conflitto] [data-valore=loro]")]).toEqual(
      k.conflitto,
    );
  });
});

describe("a record made on both workstations with the same key", () => {
  it.each(["en", "it"] as const)("is named with both labels and the shared field, in %s", async (lingua) => {
    useLingua.leggi().imposta(lingua);
    render(<SchermataSync />);
    await waitFor(() => expect(document.querySelector("[data-azione=pull]")).not.toBeNull());
    fireEvent.click(document.querySelector("[data-azione=pull]")!);
    await waitFor(() => expect(document.querySelector("[data-conflitto=chiaveDoppia]")).not.toBeNull());
    const riga = document.querySelector('[data-riga-pull="Anna Rossi"]');
    expect(riga?.querySelector("[data-conflitto=chiaveDoppia]")).not.toBeNull();
    const spiegazione = testo("[data-conflitto=chiaveDoppia]") ?? "";
    expect(spiegazione).toContain("Bruno Bianchi");
    expect(spiegazione).toContain(etichettaCampo("user_uid", "user_profile", lingua));
  });
});

// A role arrives as its stored word and an SRS collides on its SIF: the preview names the
// role by its label and the key with its noun's own agreement.
describe("a role and a shared SIF", () => {
  it.each([
    { lingua: "en" as const, ruolo: "Team member", chiave: "with the same SIF, and only one" },
    { lingua: "it" as const, ruolo: "Membro del team", chiave: "con la stessa SIF, e ne può" },
  ])("are named by their labels and agreement in $lingua", async (k) => {
    anteprima = {
      ...ANTEPRIMA,
      righe: [
        {
          entity: "user_role",
          entityGlobalUid: "r-1",
          etichetta: "team_member",
          eNuova: true,
          eliminata: false,
          inConflitto: false,
          campi: [{ campo: "role", valorePrima: null, valoreDopo: "team_member" }],
        },
        {
          entity: "srs",
          entityGlobalUid: "s-1",
          etichetta: "SRS-002",
          eNuova: true,
          eliminata: false,
          inConflitto: true,
          campi: [],
        },
      ],
      conflitti: [
        {
          entity: "srs",
          entityGlobalUid: "s-1",
          tipo: { tipo: "chiaveDoppia", campiChiave: ["sif_id"], etichettaMia: "SRS-001" },
        },
      ],
    };
    try {
      useLingua.leggi().imposta(k.lingua);
      render(<SchermataSync />);
      await waitFor(() => expect(document.querySelector("[data-azione=pull]")).not.toBeNull());
      fireEvent.click(document.querySelector("[data-azione=pull]")!);
      await waitFor(() => expect(document.querySelector("[data-conflitto=chiaveDoppia]")).not.toBeNull());
      const ruolo = document.querySelector('[data-riga-pull="team_member"]');
      expect(ruolo?.textContent).toContain(k.ruolo);
      expect(ruolo?.textContent).not.toContain("team_member");
      expect(testo("[data-conflitto=chiaveDoppia]")).toContain(k.chiave);
    } finally {
      anteprima = ANTEPRIMA;
    }
  });
});

// A link changed in its document on one workstation and in its SIF on the other: together the
// changes would give it the pair another link holds. The conflict says so, naming both links.
describe("a link whose two changes together take another link's pair", () => {
  it.each([
    { lingua: "en" as const, frase: "changed this item in different fields", chiave: "the same Document" },
    { lingua: "it" as const, frase: "modificato campi diversi di questo elemento", chiave: "lo stesso Documento" },
  ])("is told apart from a record made on both, in $lingua", async (k) => {
    anteprima = {
      ...ANTEPRIMA,
      righe: [
        {
          entity: "document_sif",
          entityGlobalUid: "l-1",
          etichetta: "SIF001 — Trip",
          eNuova: false,
          eliminata: false,
          inConflitto: true,
          campi: [{ campo: "document_id", valorePrima: "DOC-1", valoreDopo: "DOC-2" }],
        },
      ],
      conflitti: [
        {
          entity: "document_sif",
          entityGlobalUid: "l-1",
          tipo: {
            tipo: "chiaveDoppia",
            campiChiave: ["document_id", "sif_id"],
            etichettaMia: "SIF002 — Mine",
            etichettaAltro: "SIF002 — Other link",
          },
        },
      ],
    };
    try {
      useLingua.leggi().imposta(k.lingua);
      render(<SchermataSync />);
      await waitFor(() => expect(document.querySelector("[data-azione=pull]")).not.toBeNull());
      fireEvent.click(document.querySelector("[data-azione=pull]")!);
      await waitFor(() => expect(document.querySelector("[data-conflitto=chiaveDoppia]")).not.toBeNull());
      const spiegazione = testo("[data-conflitto=chiaveDoppia]") ?? "";
      expect(spiegazione).toContain(k.frase);
      expect(spiegazione).toContain(k.chiave);
      expect(spiegazione).toContain("SIF002 — Mine");
      expect(spiegazione).toContain("SIF002 — Other link");
    } finally {
      anteprima = ANTEPRIMA;
    }
  });
});

// A user whose roles both workstations changed: one question on the user, naming each
// side's roles by their labels, and "no role" for an empty set.
describe("a user's roles changed on both workstations", () => {
  it.each([
    { lingua: "en" as const, mio: "Safety engineer and Team member", loro: "no role" },
    { lingua: "it" as const, mio: "Safety engineer e Membro del team", loro: "nessun ruolo" },
  ])("is one question naming both sets in $lingua", async (k) => {
    anteprima = {
      ...ANTEPRIMA,
      righe: [
        {
          entity: "user_profile",
          entityGlobalUid: "u-mario",
          etichetta: "mario — Mario",
          eNuova: false,
          eliminata: false,
          inConflitto: true,
          campi: [],
        },
      ],
      conflitti: [
        {
          entity: "user_profile",
          entityGlobalUid: "u-mario",
          tipo: { tipo: "ruoliUtente", ruoliMiei: ["safety_engineer", "team_member"], ruoliLoro: [] },
        },
      ],
    };
    try {
      useLingua.leggi().imposta(k.lingua);
      render(<SchermataSync />);
      await waitFor(() => expect(document.querySelector("[data-azione=pull]")).not.toBeNull());
      fireEvent.click(document.querySelector("[data-azione=pull]")!);
      await waitFor(() => expect(document.querySelector("[data-conflitto=ruoliUtente]")).not.toBeNull());
      const riga = document.querySelector('[data-riga-pull="mario — Mario"]');
      expect(riga?.querySelector("[data-conflitto=ruoliUtente]")).not.toBeNull();
      const spiegazione = testo("[data-conflitto=ruoliUtente]") ?? "";
      expect(spiegazione).toContain(`(${k.mio})`);
      expect(spiegazione).toContain(`(${k.loro})`);
      expect(spiegazione).not.toContain("safety_engineer");
    } finally {
      anteprima = ANTEPRIMA;
    }
  });
});

// A study deleted on one side while the other moved a node beneath it: the conflict of the
// study names the node, which returns to where it was if the delete stands.
describe("a record moved beneath a deleted one", () => {
  it.each([
    {
      lingua: "en" as const,
      latoElimina: "loro",
      avviso:
        "Keeping theirs sends 1 item you moved beneath it back to where it is on the hub; keeping yours leaves it beneath it:",
    },
    {
      lingua: "it" as const,
      latoElimina: "mio",
      avviso:
        "Tenere la tua eliminazione riporta, su ogni postazione, 1 elemento che un'altra postazione ha spostato sotto di esso dove si trova qui; tenere il loro lo riporta con esso sotto di sé:",
    },
  ])("is named by the conflict of the deleted record ($latoElimina, $lingua)", async (k) => {
    anteprima = {
      ...ANTEPRIMA,
      righe: [
        {
          entity: "hazop_study",
          entityGlobalUid: "s-2",
          etichetta: "HS-002",
          eNuova: false,
          eliminata: k.latoElimina === "loro",
          inConflitto: true,
          campi: [],
        },
      ],
      conflitti: [
        {
          entity: "hazop_study",
          entityGlobalUid: "s-2",
          tipo: {
            tipo: "eliminaVsModifica",
            latoElimina: k.latoElimina,
            spostati: [{ entity: "hazop_node", entityGlobalUid: "n-2", etichetta: "HS-001 / 2 — Nodo 2" }],
          },
        },
      ],
    };
    try {
      useLingua.leggi().imposta(k.lingua);
      render(<SchermataSync />);
      await waitFor(() => expect(document.querySelector("[data-azione=pull]")).not.toBeNull());
      fireEvent.click(document.querySelector("[data-azione=pull]")!);
      await waitFor(() => expect(document.querySelector("[data-spostati]")).not.toBeNull());
      expect(testo("[data-spostati] p")).toBe(k.avviso);
      expect(testo("[data-spostati] li")).toContain("HS-001 / 2 — Nodo 2");
      expect(document.querySelector("[data-figli]")).toBeNull();
    } finally {
      anteprima = ANTEPRIMA;
    }
  });
});

describe("a record passed by beneath a delete made here", () => {
  it("shows the delete's conflict although no package arrives", async () => {
    anteprima = {
      ...ANTEPRIMA,
      pacchetti: 0,
      revisioneHub: null,
      righe: [
        {
          entity: "document_sif",
          entityGlobalUid: "l-1",
          etichetta: "DOC-1 — SIF001",
          eNuova: true,
          eliminata: false,
          inConflitto: true,
          campi: [],
        },
        {
          entity: "document",
          entityGlobalUid: "doc-1",
          etichetta: "DOC-1 — Manuale",
          eNuova: false,
          eliminata: false,
          inConflitto: true,
          campi: [],
        },
      ],
      conflitti: [
        {
          entity: "document",
          entityGlobalUid: "doc-1",
          tipo: {
            tipo: "eliminaVsModifica",
            latoElimina: "mio",
            righeRimosse: 1,
            figli: [{ entity: "document_sif", entityGlobalUid: "l-1", etichetta: "DOC-1 — SIF001" }],
          },
        },
      ],
    };
    try {
      useLingua.leggi().imposta("en");
      render(<SchermataSync />);
      await waitFor(() => expect(document.querySelector("[data-azione=pull]")).not.toBeNull());
      fireEvent.click(document.querySelector("[data-azione=pull]")!);
      await waitFor(() => expect(document.querySelector("[data-figli]")).not.toBeNull());
      expect(document.querySelector("[data-testo=aggiornato]")).toBeNull();
      expect(testo("[data-figli] li")).toContain("DOC-1 — SIF001");
      expect(document.querySelector("[data-azione=applica-pull]")).not.toBeNull();
    } finally {
      anteprima = ANTEPRIMA;
    }
  });
});

describe("a pull that repaired records", () => {
  it.each([
    {
      lingua: "en" as const,
      testo:
        "2 items ended the pull unlike the hub and were taken from it as the hub holds them: HS-002 / 3 — Flusso, 01a2f3c4.",
    },
    {
      lingua: "it" as const,
      testo:
        "2 elementi risultavano diversi dall'hub alla fine del pull e sono stati ripresi come li tiene l'hub: HS-002 / 3 — Flusso, 01a2f3c4.",
    },
  ])("names them in $lingua", async (k) => {
    anteprima = { ...ANTEPRIMA, conflitti: [] };
    rispondi((m: Messaggio) => {
      if (m.cmd === "sync_stato") {
        return ok({ collegato: true, cartella: "/hub", revisioneNota: 1, revisioneHub: 2, versioniInAttesa: 0 });
      }
      if (m.cmd === "sync_anteprima_pull") return ok(anteprima);
      if (m.cmd === "sync_applica_pull") {
        return ok({
          pacchettiApplicati: 1,
          nuovaRevisione: 2,
          conflitti: [],
          riparati: [
            {
              entity: "hazop_entry",
              entityGlobalUid: "e-2",
              etichetta: "HS-002 / 3 — Flusso",
              scarto: "mancaQui",
              campi: [],
            },
            { entity: "lopa_layer", entityGlobalUid: "01a2f3c4-0000", etichetta: "", scarto: "valori", campi: ["pfd"] },
          ],
        });
      }
      return `"Command ${m.cmd} not found"`;
    });
    try {
      useLingua.leggi().imposta(k.lingua);
      useAvvisi.scrivi({ voci: [] });
      render(<SchermataSync />);
      await waitFor(() => expect(document.querySelector("[data-azione=pull]")).not.toBeNull());
      fireEvent.click(document.querySelector("[data-azione=pull]")!);
      await waitFor(() => expect(document.querySelector("[data-azione=applica-pull]")).not.toBeNull());
      fireEvent.click(document.querySelector("[data-azione=applica-pull]")!);
      await waitFor(() => expect(useAvvisi.leggi().voci.map((v) => v.testo)).toContain(k.testo));
    } finally {
      anteprima = ANTEPRIMA;
    }
  });
});
