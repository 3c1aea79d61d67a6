import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { etichettaCampo, traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore } from "../ponte";
import { installaPonte, rispondi, type Messaggio } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { CodiciCondivisi } from "./CodiciCondivisi";
import { SchermataSync } from "./SchermataSync";

afterEach(() => {
  cleanup();
  useLingua.leggi().imposta("en");
});

const CODICI = [
  {
    entity: "hazard",
    campo: "hazard_id",
    codice: "HZ004",
    record: [
      { entity: "hazard", entityGlobalUid: "h-a", etichetta: "HZ004 — Overpressure" },
      { entity: "hazard", entityGlobalUid: "h-b", etichetta: "HZ004 — Overfill" },
    ],
  },
  {
    entity: "modification_request",
    campo: "request_number",
    codice: "MOC-002",
    record: [
      { entity: "modification_request", entityGlobalUid: "0123456789ab", etichetta: "" },
      { entity: "modification_request", entityGlobalUid: "m-b", etichetta: "MOC-002" },
    ],
  },
];

describe("the codes a pull leaves on two records", () => {
  it.each([
    { lingua: "en" as const, titolo: "Codes this pull leaves on two records", e: " and " },
    { lingua: "it" as const, titolo: "Codici che questo pull lascia su due record", e: " e " },
  ])("are named with their field and records, in $lingua", ({ lingua, titolo, e }) => {
    useLingua.leggi().imposta(lingua);
    render(<CodiciCondivisi codici={CODICI} />);
    const avviso = document.querySelector("[data-codici-condivisi]");
    expect(avviso?.textContent).toContain(titolo);
    const voci = [...document.querySelectorAll("[data-codice]")].map((x) => x.textContent);
    expect(voci).toEqual([
      `HZ004 (${etichettaCampo("hazard_id", "hazard", lingua)}): HZ004 — Overpressure${e}HZ004 — Overfill`,
      // A record with no label is named by the start of its global id.
      `MOC-002 (${etichettaCampo("request_number", "modification_request", lingua)}): 01234567${e}MOC-002`,
    ]);
  });

  it("says nothing when there is none", () => {
    render(<CodiciCondivisi codici={undefined} />);
    render(<CodiciCondivisi codici={[]} />);
    expect(document.querySelector("[data-codici-condivisi]")).toBeNull();
  });
});

describe("the sync screen", () => {
  it("shows the notice in the pull preview", async () => {
    installaPonte();
    impostaTraduttore(traduci);
    const anteprima = {
      pacchetti: 1,
      revisioneHub: 2,
      versioni: [],
      modificheNonSalvate: 0,
      righe: [
        {
          entity: "hazard",
          entityGlobalUid: "h-b",
          etichetta: "HZ004 — Overfill",
          eNuova: true,
          eliminata: false,
          inConflitto: false,
          campi: [{ campo: "hazard_id", valorePrima: null, valoreDopo: "HZ004" }],
        },
      ],
      conflitti: [],
      codiciCondivisi: CODICI.slice(0, 1),
    };
    rispondi((m: Messaggio) => {
      if (m.cmd === "sync_stato")
        return JSON.stringify({ ok: { collegato: true, cartella: "/hub", revisioneNota: 1, revisioneHub: 2 } });
      if (m.cmd === "sync_anteprima_pull") return JSON.stringify({ ok: anteprima });
      return `"Command ${m.cmd} not found"`;
    });
    useApp.scrivi({ attore: { id: 1, uid: "admin", nome: "Admin", globalUid: "u-1", ruoli: ["admin"] } });
    render(<SchermataSync />);
    await waitFor(() => expect(document.querySelector("[data-azione=pull]")).not.toBeNull());
    fireEvent.click(document.querySelector("[data-azione=pull]")!);
    await waitFor(() => expect(document.querySelector("[data-anteprima-pull] [data-codici-condivisi]")).not.toBeNull());
    expect(document.querySelector('[data-codice="HZ004"]')?.textContent).toContain("HZ004 — Overpressure");
    // The pull is not held back by it: nothing waits for an answer.
    expect(document.querySelector<HTMLButtonElement>("[data-azione=applica-pull]")?.disabled).toBe(false);
  });
});
