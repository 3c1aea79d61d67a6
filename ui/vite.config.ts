import { defineConfig } from "vite";

// The build output is compiled into the program, which serves it from its own
// scheme: no inline scripts (the page's content-security policy forbids them).
export default defineConfig({
  base: "/",
  esbuild: { jsx: "automatic" },
  build: {
    target: "es2022",
    assetsInlineLimit: 0,
    sourcemap: false,
  },
});
