import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { impostaTraduttore } from "../ponte";
import { installaPonte, rispondi } from "../prova/ponteSimulato";
import { useApp } from "../stato/app";
import { useAvvisi } from "../stato/avvisi";
import { SceltaLibreria } from "./SchedaDispositivi";

const ok = (v: unknown) => JSON.stringify({ ok: v });
let elenco: string;
beforeAll(() => {
  installaPonte();
  impostaTraduttore(traduci);
  rispondi((m) => {
    switch (m.cmd) {
      case "libreria_elenco":
        return elenco;
      case "dispositivo_da_libreria":
        return ok(77);
      default:
        return `"Command ${m.cmd} not found"`;
    }
  });
});
beforeEach(() => {
  useLingua.leggi().imposta("en");
  useApp.scrivi({ revisione: 0 });
  for (const v of useAvvisi.leggi().voci) useAvvisi.leggi().chiudi(v.id);
});
afterEach(cleanup);

const voci = () => [...document.querySelectorAll("[data-libreria]")].map((e) => e.getAttribute("data-libreria"));

it("lists the library's devices of the subsystem and of no type, and copies the chosen one", async () => {
  elenco = ok([
    { global_uid: "a", device_type: "logic", manufacturer: "Libra", model: "PLC", sil_capable: 3, lambda_du: 8 },
    { global_uid: "b", device_type: "input", manufacturer: "Acme", model: "PT" },
    { global_uid: "c", device_type: null, manufacturer: "Any", model: "Relay" },
  ]);
  const scelto = vi.fn();
  render(<SceltaLibreria sottosistema="logic" onChiudi={() => {}} onScelto={scelto} />);
  await waitFor(() => expect(voci()).toEqual(["a", "c"]));
  expect(document.querySelector('[data-libreria="a"]')!.textContent).toContain("SIL 3 · λDU 8 FIT");
  fireEvent.change(document.querySelector("[data-campo-cerca]")!, { target: { value: "relay" } });
  expect(voci()).toEqual(["c"]);
  fireEvent.click(document.querySelector('[data-libreria="c"]')!);
  await waitFor(() => expect(scelto).toHaveBeenCalledWith(77));
  expect(useAvvisi.leggi().voci.map((v) => v.testo)).toEqual([
    "Any Relay copied from the library into the project devices.",
  ]);
});

it("says inside the dialog that the library cannot be read, with no notice over it", async () => {
  elenco = `"The library file cannot be opened"`;
  render(<SceltaLibreria sottosistema="input" onChiudi={() => {}} onScelto={() => {}} />);
  await waitFor(() => expect(document.querySelector("[data-errore]")).not.toBeNull());
  expect(document.querySelector("[data-errore]")!.textContent).toContain("The library file cannot be opened");
  expect(document.body.textContent).not.toContain("Loading");
  expect(useAvvisi.leggi().voci).toEqual([]);
});
