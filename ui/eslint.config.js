// Lint of the interface (`npm run lint`, run by `make test`): the recommended JavaScript and
// TypeScript rules and React's rules of hooks. Type checking itself is `tsc`, in the build.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// The rules of hooks know a hook by its name ("use…"); this interface names its own hooks in
// Italian ("usa…", and the list loader `elencoEntita`). The rule is kept whole for components
// and "use…" hooks; only its report that such a function is neither a component nor a hook
// is left out.
const NOSTRO_HOOK = /is called in function "(usa([A-Z]\w*)?|elencoEntita)" that is neither/;
const regoleHook = reactHooks.rules["rules-of-hooks"];
const regoleHookNostre = {
  meta: regoleHook.meta,
  create(context) {
    const filtrato = Object.create(context, {
      report: {
        value: (d) => {
          if (!NOSTRO_HOOK.test(d.message ?? "")) context.report(d);
        },
      },
    });
    return regoleHook.create(filtrato);
  },
};

export default tseslint.config(
  { ignores: ["dist/", "node_modules/", "public/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks, velmaro: { rules: { "rules-of-hooks": regoleHookNostre } } },
    rules: {
      "velmaro/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // A parameter named "_…" is unused on purpose (a stand-in with the real signature).
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["scripts/**/*.mjs", "*.config.{js,ts}"],
    languageOptions: { globals: globals.node },
  },
);
