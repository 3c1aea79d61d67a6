// @vitest-environment node
import { Linter } from "eslint";
import tseslint from "typescript-eslint";
import { describe, expect, it } from "vitest";
import dialoghi from "../../eslint/dialoghi.js";

// The lint rules that keep every way out of a dialog behind its question, however the way
// out is written: each shape of a Cancel that reaches the dialog's closing function from
// its body is refused, and so is a layer over the window drawn by hand; the ways out that
// go through the dialog, and the callbacks that close once the work is saved, pass. `make
// lint` runs the same rules over every source of the interface.

const linter = new Linter({ configType: "flat" });
const configurazione: Linter.Config[] = [
  {
    files: ["**/*.tsx"],
    languageOptions: {
      parser: tseslint.parser,
      parserOptions: { ecmaFeatures: { jsx: true } },
    },
    plugins: { dialoghi },
    rules: { "dialoghi/uscita-dialogo": "error", "dialoghi/overlay-fuori-dialogo": "error" },
  },
];

/** The rules that refuse a component's source. */
function rifiuti(sorgente: string): string[] {
  return linter.verify(sorgente, configurazione, "Prova.tsx").map((m) => m.ruleId ?? m.message);
}

/** A component drawing a dialog closed by `onChiudi`, with `corpo` inside and `prima` before it. */
function conDialogo(onChiudi: string, corpo: string, prima = "", attributi = ""): string {
  return `export function Prova(p: { onChiudi: () => void }) {
  const [aperto, setAperto] = useState(true);
  ${prima}
  return (
    <Dialogo aperto={aperto} onChiudi={${onChiudi}} titolo="x"${attributi}>
      ${corpo}
    </Dialogo>
  );
}`;
}

describe("a dialog's ways out", () => {
  const USCITA = "dialoghi/uscita-dialogo";
  it.each([
    [
      "the closing function given to a button",
      conDialogo("p.onChiudi", `<Button onClick={p.onChiudi}>Cancel</Button>`),
    ],
    ["an arrow calling it", conDialogo("p.onChiudi", `<Button onClick={() => p.onChiudi()}>Cancel</Button>`)],
    [
      "a block body calling it",
      conDialogo("p.onChiudi", `<Button onClick={() => { pulisci(); void p.onChiudi(); }}>Cancel</Button>`),
    ],
    ["a form's Cancel handed it", conDialogo("p.onChiudi", `<ModuloEntita tabella="x" onAnnulla={p.onChiudi} />`)],
    [
      "a button of the footer",
      conDialogo("p.onChiudi", "", "", ` piede={<Button onClick={p.onChiudi}>Cancel</Button>}`),
    ],
    [
      "the call an arrow closing function makes",
      conDialogo("() => setAperto(false)", `<Button onClick={() => { if (pronto) setAperto(false); }}>Cancel</Button>`),
    ],
    [
      "a handler of the component that calls it",
      conDialogo(
        "p.onChiudi",
        `<Button onClick={annulla}>Cancel</Button>`,
        "const annulla = () => { pulisci(); p.onChiudi(); };",
      ),
    ],
    [
      "a named function of the component that calls it",
      conDialogo("p.onChiudi", `<Button onClick={() => esci()}>Cancel</Button>`, "function esci() { p.onChiudi(); }"),
    ],
    [
      "a helper of the module handed the props",
      `function chiudiTutto(q: { onChiudi: () => void }) { pulisci(); q.onChiudi(); }\n` +
        conDialogo("p.onChiudi", `<Button onClick={() => chiudiTutto(p)}>Cancel</Button>`),
    ],
    [
      "a helper of the module reaching it through another helper",
      `const chiudi = (q: Props) => q.onChiudi();\nexport function annulla(q: Props) { chiudi(q); }\n` +
        conDialogo("p.onChiudi", `<Button onClick={() => annulla(p)}>Cancel</Button>`),
    ],
  ])("refuses %s", (_nome, sorgente) => {
    expect(rifiuti(sorgente)).toEqual([USCITA]);
  });

  it.each([
    ["the dialog's own Cancel", conDialogo("p.onChiudi", "<AnnullaDialogo />")],
    [
      "closing once a form saved",
      conDialogo("p.onChiudi", `<ModuloEntita tabella="x" onSalvato={p.onChiudi} annullaDialogo />`),
    ],
    [
      "closing in an arrow once a choice is made",
      conDialogo("() => setAperto(false)", `<Scelta onScelto={(id) => { usa(id); setAperto(false); }} />`),
    ],
    [
      "a handler that closes after the work it waits for",
      conDialogo(
        "p.onChiudi",
        `<Button onClick={() => void salva()}>Save</Button>`,
        "const salva = async () => { await scrivi(); p.onChiudi(); };",
      ),
    ],
    [
      "a helper of the module that closes after the work it waits for",
      `async function salvaEChiudi(q: Props) { await scrivi(); q.onChiudi(); }\n` +
        conDialogo("p.onChiudi", `<Button onClick={() => void salvaEChiudi(p)}>Save</Button>`),
    ],
  ])("lets through %s", (_nome, sorgente) => {
    expect(rifiuti(sorgente)).toEqual([]);
  });
});

describe("layers over the window", () => {
  const OVERLAY = "dialoghi/overlay-fuori-dialogo";
  it.each([
    ["a dimming layer", `const x = <div className="fixed inset-0 z-40 bg-black/40" />;`],
    ["a panel centred on the window", `const x = <div className="fixed left-1/2 top-1/2 z-50 -translate-x-1/2" />;`],
    ["a dialog role", `const x = <div role="dialog">x</div>;`],
    ["a modal flag", `const x = <div aria-modal>x</div>;`],
    ["a fixed position by style", `const x = <div style={{ position: "fixed", inset: 0 }} />;`],
    ["the dialog primitive itself", `import * as D from "@radix-ui/react-dialog";`],
    ["a dimming layer's classes joined by a helper", `const x = <div className={classi("fixed inset-0 z-40")} />;`],
    ["a layer's classes kept in a constant", `const VELO = "fixed inset-x-0 inset-y-0 bg-black/40";`],
    ["a centred panel's classes in a template", "const x = `fixed ${z} left-1/2 top-1/2`;"],
    ["a layer's classes spread over one helper call", `const x = classi("fixed", aperto && "inset-0");`],
  ])("refuses %s", (_nome, sorgente) => {
    expect(rifiuti(sorgente)).toEqual([OVERLAY]);
  });

  it.each([
    ["a notice fixed in a corner", `const x = <div className="pointer-events-none fixed bottom-8 right-4 z-[100]" />;`],
    ["a table of fixed layout over the width", `const x = <table className={classi("w-full table-fixed inset-0")} />;`],
    ["a notice fixed at the top's middle", `const x = classi("fixed left-1/2 top-2", "z-50");`],
  ])("lets through %s", (_nome, sorgente) => {
    expect(rifiuti(sorgente)).toEqual([]);
  });
});
