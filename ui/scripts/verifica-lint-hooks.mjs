// The hooks lint must be able to fail: the interface's ESLint configuration, run on small
// sources that break the rules of hooks, must report each one, and must pass the same
// hooks called as React expects. A configuration that silenced the rule (or hooks named
// so that the rule cannot see them) would make `make lint` pass whatever the screens do.
// Likewise the length limit of a function: reported in a screen, not in a test's cases.
import { ESLint } from "eslint";

const eslint = new ESLint({ cwd: process.cwd() });

const casi = [
  {
    nome: "a project hook called under a condition in a component",
    testo: `import { useContatore } from "./contatore";
export function Pannello({ x }: { x: boolean }) {
  if (x) useContatore();
  return null;
}`,
    errori: 1,
  },
  {
    nome: "a project hook called in a loop",
    testo: `import { useContatore } from "./contatore";
export function Elenco({ n }: { n: number }) {
  for (let i = 0; i < n; i++) useContatore();
  return null;
}`,
    errori: 1,
  },
  {
    nome: "useState under a condition inside a project hook",
    testo: `import { useState } from "react";
export function useFiltro(attivo: boolean) {
  if (attivo) {
    const [f] = useState("");
    return f;
  }
  return "";
}`,
    errori: 1,
  },
  {
    nome: "the same hooks called as React expects",
    testo: `import { useState } from "react";
import { useContatore } from "./contatore";
export function useFiltro(attivo: boolean) {
  const [f] = useState("");
  useContatore();
  return attivo ? f : "";
}`,
    errori: 0,
  },
];

// A component of 160 statements, as a screen file and as a test file.
const lungo = `export function Lungo() {\n${Array.from({ length: 160 }, (_, i) => `  console.log(${i});`).join("\n")}\n  return null;\n}`;
casi.push(
  { nome: "a component over the length limit", testo: lungo, errori: 1, regola: "max-lines-per-function" },
  {
    nome: "the same length in a test file",
    testo: lungo,
    errori: 0,
    regola: "max-lines-per-function",
    file: "src/prova-lunghezza.test.tsx",
  },
);

let falliti = 0;
for (const c of casi) {
  const regola = c.regola ?? "react-hooks/rules-of-hooks";
  const [esito] = await eslint.lintText(c.testo, { filePath: c.file ?? "src/prova-hooks.tsx" });
  const trovati = esito.messages.filter((m) => m.ruleId === regola);
  if (trovati.length !== c.errori) {
    falliti++;
    console.error(`${c.nome}: ${trovati.length} ${regola} reports, expected ${c.errori}`);
    for (const m of esito.messages) console.error(`  ${m.line}:${m.column} ${m.ruleId} ${m.message}`);
  }
}
if (falliti > 0) process.exit(1);
console.log(`rules of hooks and function length: ${casi.length} cases as expected`);
