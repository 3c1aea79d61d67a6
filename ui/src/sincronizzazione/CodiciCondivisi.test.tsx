import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { etichettaCampo } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { CodiciCondivisi } from "./CodiciCondivisi";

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
