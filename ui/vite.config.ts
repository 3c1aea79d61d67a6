/// <reference types="vitest/config" />
import { defineConfig } from "vite";

// The build output is compiled into the program, which serves it from its own
// scheme: no inline scripts (the page's content-security policy forbids them).
export default defineConfig(({ mode }) => ({
  base: "/",
  esbuild: { jsx: "automatic" },
  build: {
    target: "es2022",
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  // The Markdown analysis of the safety-document preview runs in a worker, which has no
  // document: character references are decoded there by the package's own table.
  worker: {
    plugins: () => [
      {
        name: "riferimenti-senza-documento",
        enforce: "pre" as const,
        resolveId: (id: string) =>
          id === "decode-named-character-reference"
            ? decodeURIComponent(
                new URL("./node_modules/decode-named-character-reference/index.js", import.meta.url).pathname,
              )
            : null,
      },
    ],
  },
  // The unit tests read the shell's page scripts, to run the real bridge script, and
  // its list of operations, to check the interface's calls; and the project schema's SQL.
  server:
    mode === "test"
      ? { fs: { allow: [".", "../libs/shell/src", "../libs/shell/include", "../libs/db/sql"] } }
      : undefined,
  // Unit tests of the interface run in a simulated page (jsdom).
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/prova/preparazione.ts"],
    // A test's own limit stays above the longest wait of the one above.
    testTimeout: 30_000,
    // The unit tests run beside the build and the other suites of `make test`: at most
    // half the processors run test files, so a loaded machine still answers each worker's
    // messages in time.
    maxWorkers: "50%",
    minWorkers: 1,
    // Style sheets are read as text by the tests of the theme.
    css: { include: [/\.css\?raw$/] },
  },
}));
