import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { useLingua } from "../catalogo/lingua";
import { SelettoreTag } from "./SchedaDispositivi";

const punti = [
  { id: 1, io_type: "output", tag_number: "XV-101", description: "Inlet A" },
  { id: 2, io_type: "output", tag_number: "XV-102", description: "" },
];
beforeEach(() => useLingua.leggi().imposta("en"));
afterEach(cleanup);

function mostra(valore: string, onChange = vi.fn()) {
  render(
    <SelettoreTag
      valore={valore}
      disabled={false}
      onChange={onChange}
      sottosistema="output"
      punti={punti}
      altreRighe={[{ tag_numbers: "XV-102" }]}
    />,
  );
  return onChange;
}
const bottone = (tag: string) => document.querySelector<HTMLButtonElement>(`[data-tag="${tag}"]`)!;

it("shows each point with its description, marks the chosen ones and those used by another row", () => {
  mostra("XV-101");
  expect([bottone("XV-101").textContent, bottone("XV-101").getAttribute("aria-pressed")]).toEqual([
    "XV-101 · Inlet A",
    "true",
  ]);
  expect(bottone("XV-102").className).toContain("border-dashed");
  expect(bottone("XV-102").title).toBe("XV-102 — already assigned to another device");
});

it("writes the matrix's points in its order, then the other tags", () => {
  const cambio = mostra("ZZ-9; XV-102");
  fireEvent.click(bottone("XV-101"));
  expect(cambio).toHaveBeenLastCalledWith("XV-101, XV-102, ZZ-9");
  fireEvent.click(bottone("XV-102"));
  expect(cambio).toHaveBeenLastCalledWith("ZZ-9");
});

it("shows a tag that is not a point of the matrix as a chip that can be removed", () => {
  const cambio = mostra("XV-101; PT-9");
  const chip = document.querySelector('[data-tag-fuori="PT-9"]')!;
  expect(chip.textContent).toBe("PT-9 — not a point of the C&E matrix");
  fireEvent.click(chip.querySelector("button")!);
  expect(cambio).toHaveBeenLastCalledWith("XV-101");
});
