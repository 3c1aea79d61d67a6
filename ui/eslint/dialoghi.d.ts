// The type of the dialog rules' plugin, for the test that runs them.
import type { ESLint } from "eslint";

declare const dialoghi: ESLint.Plugin;
export default dialoghi;
