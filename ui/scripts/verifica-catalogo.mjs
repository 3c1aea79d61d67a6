// Checks the invariants of the interface's text catalogue without a test runner:
// bundles the catalogue's own TypeScript with esbuild (installed with Vite) and runs
// the checks of src/catalogo/verifica.ts on the catalogue the interface builds.
//
//   node scripts/verifica-catalogo.mjs
import { build } from "esbuild";
import { fileURLToPath } from "node:url";

const ingresso = `
import { catalogo } from "./catalogo";
import { STRATI } from "./strati";
import { verificaAree, verificaLingue, verificaStrati } from "./verifica";
export const problemi = [...verificaLingue(catalogo), ...verificaAree(catalogo), ...verificaStrati(STRATI)];
export const conteggio = { en: catalogo.en.size, it: catalogo.it.size };
`;
const risultato = await build({
  stdin: { contents: ingresso, resolveDir: fileURLToPath(new URL("../src/catalogo", import.meta.url)), loader: "ts" },
  bundle: true,
  write: false,
  format: "esm",
  platform: "node",
  logLevel: "error",
});
const codice = Buffer.from(risultato.outputFiles[0].text).toString("base64");
const { problemi, conteggio } = await import(`data:text/javascript;base64,${codice}`);
for (const p of problemi) console.error(p);
console.log(`catalogue: ${conteggio.en} English and ${conteggio.it} Italian texts, ${problemi.length} problems`);
process.exit(problemi.length === 0 ? 0 : 1);
