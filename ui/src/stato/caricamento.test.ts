import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { useApp } from "./app";
import { useAvvisi } from "./avvisi";
import { useCaricamento, type Anticipa } from "./caricamento";

// Loads whose answers (and first parts) the test hands out by hand, in any order.
function sospese() {
  const attese: {
    chiave: string;
    risolvi: (v: string) => void;
    rifiuta: (e: unknown) => void;
    anticipa: Anticipa<string>;
  }[] = [];
  const carica = (chiave: string) => (anticipa: Anticipa<string>) =>
    new Promise<string>((risolvi, rifiuta) => attese.push({ chiave, risolvi, rifiuta, anticipa }));
  return { attese, carica };
}

afterEach(() => useAvvisi.scrivi({ voci: [] }));

describe("useCaricamento", () => {
  it("never shows one key's answer for another, and drops late answers", async () => {
    const { attese, carica } = sospese();
    const { result, rerender } = renderHook(({ k }: { k: string }) => useCaricamento(k, carica(k)), {
      initialProps: { k: "a" },
    });
    expect(result.current).toMatchObject({ dato: null, caricando: true });
    await act(async () => attese[0].risolvi("A"));
    expect(result.current).toMatchObject({ dato: "A", caricando: false });

    rerender({ k: "b" });
    expect(result.current.dato).toBeNull();
    rerender({ k: "c" });
    // b's answer comes after c was asked for: it never shows.
    await act(async () => attese[1].risolvi("B"));
    expect(result.current).toMatchObject({ dato: null, caricando: true });
    await act(async () => attese[2].risolvi("C"));
    expect(result.current.dato).toBe("C");
  });

  it("tells no failure of a load whose answer no longer counts", async () => {
    const { attese, carica } = sospese();
    const { rerender, unmount } = renderHook(({ k }: { k: string }) => useCaricamento(k, carica(k)), {
      initialProps: { k: "a" },
    });
    rerender({ k: "b" });
    await act(async () => attese[0].rifiuta({ key: "db.error", params: { detail: "late" } }));
    unmount();
    await act(async () => attese[1].rifiuta({ key: "db.error", params: { detail: "gone" } }));
    expect(useAvvisi.leggi().voci).toEqual([]);
  });

  it("loads again after a write and on demand, keeping what it had when that fails", async () => {
    const { attese, carica } = sospese();
    const { result } = renderHook(() => useCaricamento("x", carica("x")));
    await act(async () => attese[0].risolvi("1"));
    act(() => useApp.scrivi({ revisione: useApp.leggi().revisione + 1 }));
    expect(attese).toHaveLength(2);
    await act(async () => attese[1].rifiuta({ key: "db.error", params: { detail: "busy" } }));
    expect(result.current).toMatchObject({ dato: "1", caricando: false });
    await waitFor(() => expect(useAvvisi.leggi().voci).toHaveLength(1));

    act(() => result.current.ricarica());
    await act(async () => attese[2].risolvi("2"));
    expect(result.current.dato).toBe("2");
  });

  it("loads nothing for a null key, and not after writes when told so", async () => {
    const { attese, carica } = sospese();
    const { result, rerender } = renderHook(
      ({ k }: { k: string | null }) => useCaricamento(k, carica(String(k)), { dopoScritture: false }),
      { initialProps: { k: null as string | null } },
    );
    expect(result.current).toMatchObject({ dato: null, caricando: false });
    expect(attese).toHaveLength(0);
    rerender({ k: "k" });
    await act(async () => attese[0].risolvi("K"));
    act(() => useApp.scrivi({ revisione: useApp.leggi().revisione + 1 }));
    expect(attese).toHaveLength(1);
    expect(result.current.dato).toBe("K");
  });
  it("loads again when its update value changes, keeping what it shows until the answer comes", async () => {
    const { attese, carica } = sospese();
    const { result, rerender } = renderHook(
      ({ n }: { n: number }) => useCaricamento("k", carica("k"), { dopoScritture: false, aggiornamento: n }),
      { initialProps: { n: 0 } },
    );
    await act(async () => attese[0].risolvi("1"));
    rerender({ n: 0 });
    expect(attese).toHaveLength(1);
    rerender({ n: 1 });
    expect(attese).toHaveLength(2);
    expect(result.current).toMatchObject({ dato: "1", caricando: true });
    await act(async () => attese[1].risolvi("2"));
    expect(result.current).toMatchObject({ dato: "2", caricando: false });
  });

  it("shows a first part only where its key shows nothing yet, and nothing of it after a failure", async () => {
    const { attese, carica } = sospese();
    const { result, rerender } = renderHook(({ k }: { k: string }) => useCaricamento(k, carica(k)), {
      initialProps: { k: "a" },
    });
    // Drawn as the page's next rendering; anticipa settles once the part can be on screen.
    let disegnata = false;
    act(() => void attese[0].anticipa("a…").then(() => (disegnata = true)));
    expect(result.current).toMatchObject({ dato: "a…", caricando: true, parziale: true });
    await waitFor(() => expect(disegnata).toBe(true));
    await act(async () => attese[0].risolvi("A"));
    expect(result.current).toMatchObject({ dato: "A", caricando: false, parziale: false });

    // A reload keeps what it shows until the whole answer.
    act(() => result.current.ricarica());
    await act(async () => attese[1].anticipa("a2…"));
    expect(result.current).toMatchObject({ dato: "A", parziale: false });
    await act(async () => attese[1].risolvi("A2"));

    // Another key: its part shows; its failure keeps nothing of it; a late part never lands.
    rerender({ k: "b" });
    act(() => void attese[2].anticipa("b…"));
    expect(result.current).toMatchObject({ dato: "b…", parziale: true });
    await act(async () => attese[2].rifiuta({ key: "db.error", params: { detail: "busy" } }));
    expect(result.current).toMatchObject({ dato: null, caricando: false, parziale: false });
    rerender({ k: "c" });
    await act(async () => attese[2].anticipa("b late"));
    expect(result.current).toMatchObject({ dato: null, parziale: false });
  });

  it("shows an answer at hand from the first drawing without loading, and loads once it is gone", async () => {
    const { attese, carica } = sospese();
    const cache = new Map<string, string>([["a", "A at hand"]]);
    const { result, rerender } = renderHook(
      ({ k }: { k: string }) => useCaricamento(k, carica(k), { pronto: () => cache.get(k) }),
      { initialProps: { k: "a" } },
    );
    expect(result.current).toMatchObject({ dato: "A at hand", caricando: false });
    expect(attese).toHaveLength(0);
    // After a write the cache holds nothing for it: it loads, keeping what it shows.
    cache.clear();
    act(() => useApp.scrivi({ revisione: useApp.leggi().revisione + 1 }));
    expect(attese).toHaveLength(1);
    expect(result.current).toMatchObject({ dato: "A at hand", caricando: true });
    await act(async () => attese[0].risolvi("A2"));
    expect(result.current.dato).toBe("A2");
    cache.set("b", "B at hand");
    rerender({ k: "b" });
    expect(result.current).toMatchObject({ dato: "B at hand", caricando: false });
    expect(attese).toHaveLength(1);
  });
});
