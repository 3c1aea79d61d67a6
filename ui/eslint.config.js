// Lint of the interface (`npm run lint`, run by `make test`): the recommended JavaScript and
// TypeScript rules, React's rules of hooks, the layers of the interface and the length of
// a function; a warning fails it too. Type checking itself is `tsc`, in the build.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";
import dialoghi from "./eslint/dialoghi.js";

// The layers of the interface, from the bottom: the base modules at the top of src (the
// bridge, the command contract, the store), the catalogue of texts and formats, the state,
// the shared widgets, the registers' building blocks; the screens on top. A layer imports
// only from the layers below it, named here by their top folder or module under src.
const BASE = ["api", "ponte", "creaStore", "comandi\\.gen\\.json"];
const STRATI = {
  catalogo: BASE,
  stato: [...BASE, "catalogo", "tema", "registri/ruoli\\.gen\\.json"],
  componenti: [...BASE, "catalogo", "stato", "prova"],
  registri: [...BASE, "catalogo", "stato", "componenti", "tema", "prova"],
};

// One block per layer and folder depth: an import that climbs to src from a file of the
// layer must land in the layer itself or in one it may use. Tests may reach across layers
// (a catalogue test checks texts as the screens build them).
function strati() {
  return Object.entries(STRATI).flatMap(([strato, ammessi]) =>
    ["", "*/"].map((sotto) => {
      const suSrc = sotto === "" ? "\\.\\./" : "\\.\\./\\.\\./";
      const ammesso = [strato, ...ammessi].join("|");
      return {
        files: [`src/${strato}/${sotto}*.{ts,tsx}`],
        ignores: ["**/*.test.{ts,tsx}"],
        rules: {
          "no-restricted-imports": [
            "error",
            {
              patterns: [
                {
                  regex: `^${suSrc}(?!(?:${ammesso})(?:/|$))`,
                  message: `The ${strato} layer imports only from ${ammessi.join(", ").replaceAll("\\", "")}.`,
                },
              ],
            },
          ],
        },
      };
    }),
  );
}

export default tseslint.config(
  { ignores: ["dist/", "node_modules/", "public/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      // Hooks are named "use…", so the rule sees every one of them.
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // A parameter named "_…" is unused on purpose (a stand-in with the real signature).
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  ...strati(),
  {
    // A function a reader can hold in mind: a component longer than this is cut into named
    // pieces. A warning, which `make lint` does not let through; tests' case blocks excepted.
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["**/*.test.{ts,tsx}"],
    rules: { "max-lines-per-function": ["warn", { max: 150, skipBlankLines: true, skipComments: true }] },
  },
  {
    // A dialog's ways out ask before they drop what was typed, however a button is written:
    // none reaches the dialog's closing function from its body, and no layer over the
    // window is drawn outside the shared dialog blocks (eslint/dialoghi.js).
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["**/*.test.{ts,tsx}", "src/prova/**"],
    plugins: { dialoghi },
    rules: { "dialoghi/uscita-dialogo": "error", "dialoghi/overlay-fuori-dialogo": "error" },
  },
  {
    files: ["src/componenti/ui.tsx"],
    rules: { "dialoghi/overlay-fuori-dialogo": "off" },
  },
  {
    files: ["scripts/**/*.mjs", "eslint/*.js", "*.config.{js,ts}"],
    languageOptions: { globals: globals.node },
  },
);
