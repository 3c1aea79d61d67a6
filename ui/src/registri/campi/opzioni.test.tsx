import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useApp } from "../../stato/app";
import { useAvvisi } from "../../stato/avvisi";
import { opzioniCaricate, opzioniRiferimento, useStatoOpzioni } from "./opzioni";
import {
  azzera,
  dimenticaRichieste,
  guasta,
  installaRetro,
  richieste,
  rilascia,
  trattieniRisposte,
} from "./provaCampi";
import { EtichettaRiferimento, SelezioneRiferimento } from "./Riferimenti";

vi.mock("../viste", async () => ({ viste: { sif: (await import("./provaVista")).VISTA_SIF } }));

beforeAll(installaRetro);
beforeEach(azzera);
afterEach(cleanup);

const testi = (select: HTMLElement) => Array.from((select as HTMLSelectElement).options).map((o) => o.text);

describe("reference options", () => {
  it("are loaded once per table and write, however many selects and labels show the table", async () => {
    render(
      <>
        <SelezioneRiferimento id="a" tabella="sif" valore={null} onChange={() => {}} />
        <SelezioneRiferimento id="b" tabella="sif" valore={12} onChange={() => {}} />
        <span data-testid="etichetta">
          <EtichettaRiferimento tabella="sif" id={12} />
        </span>
        <EtichettaRiferimento tabella="user_profile" id={1} />
        <SelezioneRiferimento id="c" tabella="user_profile" valore={null} onChange={() => {}} />
      </>,
    );
    await waitFor(() => expect(screen.getByTestId("etichetta").textContent).toBe("SIF-001 — High pressure trip"));
    await waitFor(() => expect(testi(document.getElementById("c")!)).toHaveLength(4));
    expect(richieste()).toEqual(["sif", "user_profile"]);
    dimenticaRichieste();

    // A write makes every table load again, once.
    act(() => useApp.leggi().dopoScrittura());
    await waitFor(() => expect(richieste()).toEqual(["sif", "user_profile"]));
    await waitFor(() => expect(screen.getByTestId("etichetta").textContent).toBe("SIF-001 — High pressure trip"));
    // Asking again at the same write counter shares the finished load.
    await opzioniRiferimento("sif");
    expect(richieste()).toEqual(["sif", "user_profile"]);
  });

  it("share a load that is still running", async () => {
    trattieniRisposte("sif");
    const prima = opzioniRiferimento("sif");
    const seconda = opzioniRiferimento("sif");
    expect(seconda).toBe(prima);
    rilascia("sif");
    expect((await prima).map(({ id, testo }) => ({ id, testo }))).toEqual([
      { id: 12, testo: "SIF-001 — High pressure trip" },
      { id: 14, testo: "" },
    ]);
    expect(richieste()).toEqual(["sif"]);
  });

  it("name users by display name and rows of a table without view by their id", async () => {
    expect(await opzioniRiferimento("user_profile")).toEqual([
      { id: 3, testo: "Administrator" },
      { id: 1, testo: "anna Bianchi" },
      { id: 2, testo: "Carlo Verdi" },
    ]);
    expect((await opzioniRiferimento("device")).map(({ id, testo }) => ({ id, testo }))).toEqual([
      { id: 7, testo: "7" },
      { id: 8, testo: "8" },
    ]);
  });

  it("are forgotten when another project is opened, and the old rows never show", async () => {
    render(<SelezioneRiferimento id="s" tabella="sif" valore={null} onChange={() => {}} />);
    const select = document.getElementById("s")!;
    await waitFor(() => expect(testi(select)).toEqual(["—", "SIF-001 — High pressure trip", ""]));
    dimenticaRichieste();

    // Closing and opening another project without any write in between.
    trattieniRisposte("sif");
    act(() => {
      useApp.scrivi({ percorso: null });
      useApp.scrivi({ percorso: "/b.velmaro" });
    });
    await waitFor(() => expect(richieste()).toEqual(["sif"]));
    expect(testi(select)).toEqual(["—"]);
    await act(async () => rilascia("sif"));
    await waitFor(() => expect(testi(select)).toEqual(["—", "SIF-B1 — Other project"]));
  });

  it("are emptied on closing the project, not by other changes of the session", async () => {
    await opzioniRiferimento("sif");
    useApp.scrivi({ modificheNonSalvate: 3 });
    expect([...opzioniCaricate.keys()]).toEqual(["sif"]);
    useApp.scrivi({ percorso: null });
    expect(opzioniCaricate.size).toBe(0);
  });

  it("fail silently: an empty list, labels with the id, kept until the next write", async () => {
    guasta("sif");
    render(
      <>
        <SelezioneRiferimento id="s" tabella="sif" valore={12} onChange={() => {}} />
        <span data-testid="etichetta">
          <EtichettaRiferimento tabella="sif" id={12} />
        </span>
      </>,
    );
    await waitFor(() => expect(richieste()).toEqual(["sif"]));
    expect(await opzioniRiferimento("sif")).toEqual([]);
    expect(testi(document.getElementById("s")!)).toEqual(["—"]);
    expect(screen.getByTestId("etichetta").textContent).toBe("#12");
    expect(useAvvisi.leggi().voci).toEqual([]);
    expect(richieste()).toEqual(["sif"]);
  });
});

describe("the options' state", () => {
  it("is on its way until the options come, and a late answer of another project never lands", async () => {
    trattieniRisposte("sif");
    const { result } = renderHook(() => useStatoOpzioni("sif"));
    expect(result.current).toEqual({ opzioni: [], stato: "inArrivo" });
    await waitFor(() => expect(richieste()).toEqual(["sif"]));
    act(() => useApp.scrivi({ percorso: "/b.velmaro" }));
    await waitFor(() => expect(richieste()).toEqual(["sif", "sif"]));
    expect(result.current.stato).toBe("inArrivo");
    // The first project's answer comes first, then the open one's.
    await act(async () => rilascia("sif"));
    await waitFor(() => expect(result.current.stato).toBe("completo"));
    expect(result.current.opzioni.map((o) => o.testo)).toEqual(["SIF-B1 — Other project"]);
  });

  it("is whole at once where another component loaded the options, and for no table", async () => {
    await opzioniRiferimento("sif");
    const { result } = renderHook(({ t }: { t: string | null }) => useStatoOpzioni(t), {
      initialProps: { t: "sif" as string | null },
    });
    expect(result.current.stato).toBe("completo");
    expect(result.current.opzioni).toHaveLength(2);
    expect(richieste()).toEqual(["sif"]);
    const { result: nessuna } = renderHook(() => useStatoOpzioni(null));
    expect(nessuna.current).toEqual({ opzioni: [], stato: "completo" });
  });
});

describe("reference labels", () => {
  it("show the number sign and the id until loaded, then the row's text, also an empty one", async () => {
    trattieniRisposte("sif");
    const casi: [number | null, string][] = [
      [12, "SIF-001 — High pressure trip"],
      [14, ""],
      [99, "#99"],
      [null, ""],
    ];
    render(
      <>
        {casi.map(([id], i) => (
          <span key={i} data-testid={`e${i}`}>
            <EtichettaRiferimento tabella="sif" id={id} />
          </span>
        ))}
      </>,
    );
    expect(casi.map((_, i) => screen.getByTestId(`e${i}`).textContent)).toEqual(["#12", "#14", "#99", ""]);
    await act(async () => rilascia("sif"));
    await waitFor(() =>
      expect(casi.map((_, i) => screen.getByTestId(`e${i}`).textContent)).toEqual(casi.map(([, t]) => t)),
    );
  });

  it("drawn once the table's rows are loaded, show the row's text from their first drawing", async () => {
    await opzioniRiferimento("sif");
    // Drawn in a new list row: never "#12" first.
    render(
      <span data-testid="nuova">
        <EtichettaRiferimento tabella="sif" id={12} />
      </span>,
    );
    expect(screen.getByTestId("nuova").textContent).toBe("SIF-001 — High pressure trip");
    // After a write the rows are loaded again: a label drawn meanwhile waits for them.
    act(() => useApp.leggi().dopoScrittura());
    trattieniRisposte("sif");
    cleanup();
    render(
      <span data-testid="dopo">
        <EtichettaRiferimento tabella="sif" id={12} />
      </span>,
    );
    expect(screen.getByTestId("dopo").textContent).toBe("#12");
    await act(async () => rilascia("sif"));
    await waitFor(() => expect(screen.getByTestId("dopo").textContent).toBe("SIF-001 — High pressure trip"));
  });
});

describe("reference selects", () => {
  it("offer the rows in the loaded order after a first option that depends on the requirement", async () => {
    const casi: [boolean | undefined, string][] = [
      [true, "Select…"],
      [false, "—"],
      [undefined, "—"],
    ];
    for (const [obbligatorio, primo] of casi) {
      const { unmount } = render(
        <SelezioneRiferimento
          id="u"
          tabella="user_profile"
          valore={2}
          obbligatorio={obbligatorio}
          onChange={() => {}}
        />,
      );
      const select = document.getElementById("u") as HTMLSelectElement;
      await waitFor(() => expect(testi(select)).toEqual([primo, "Administrator", "anna Bianchi", "Carlo Verdi"]));
      expect(select.value).toBe("2");
      unmount();
    }
  });

  it("give the id as a number and the first option as null", async () => {
    const onChange = vi.fn();
    render(<SelezioneRiferimento id="s" tabella="sif" valore={null} obbligatorio onChange={onChange} />);
    const select = document.getElementById("s") as HTMLSelectElement;
    await waitFor(() => expect(select.options).toHaveLength(3));
    fireEvent.change(select, { target: { value: "12" } });
    fireEvent.change(select, { target: { value: "" } });
    expect(onChange.mock.calls).toEqual([[12], [null]]);
  });
});
