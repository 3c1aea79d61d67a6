import { act, cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore } from "../ponte";
import { azzera, installaRetro, rilascia, richieste, trattieniRisposte } from "./campi/provaCampi";
import { TabellaEntita } from "./TabellaEntita";

vi.mock("./viste", async () => ({ viste: { sif: (await import("./campi/provaVista")).VISTA_SIF } }));

beforeAll(() => {
  impostaTraduttore(traduci);
  installaRetro();
});
beforeEach(() => {
  azzera();
  useLingua.leggi().imposta("en");
});
afterEach(cleanup);

const celle = (id: number) => [...document.querySelectorAll(`[data-riga="${id}"] td`)].map((c) => c.textContent);

// Devices pointing to a known SIF, to one that is gone, and to users.
const righe = [
  { id: 1, sif_id: 12, verified_by: 2 },
  { id: 2, sif_id: 77, verified_by: 3 },
];

describe("reference cells of a list", () => {
  it("show #id until the labels are loaded, then each row's label from one load per table", async () => {
    trattieniRisposte("sif");
    render(<TabellaEntita tabella="sif_device" righe={righe} colonne={["sif_id", "verified_by"]} />);
    expect(celle(1)).toEqual(["#12", "#2"]);
    expect(celle(2)).toEqual(["#77", "#3"]);
    await act(async () => rilascia("sif"));
    await waitFor(() => expect(celle(1)).toEqual(["SIF-001 — High pressure trip", "Carlo Verdi"]));
    // A row no longer there keeps its id.
    expect(celle(2)).toEqual(["#77", "Administrator"]);
    // Every cell drew from the same load: one request for each referenced table.
    expect(richieste()).toEqual(["sif", "user_profile"]);
  });

  it("show the labels at once when another list or select loaded them already", async () => {
    const { unmount } = render(
      <TabellaEntita tabella="sif_device" righe={righe} colonne={["sif_id", "verified_by"]} />,
    );
    await waitFor(() => expect(celle(1)).toEqual(["SIF-001 — High pressure trip", "Carlo Verdi"]));
    unmount();
    render(<TabellaEntita tabella="sif_device" righe={righe} colonne={["sif_id", "verified_by"]} />);
    expect(celle(1)).toEqual(["SIF-001 — High pressure trip", "Carlo Verdi"]);
  });
});
