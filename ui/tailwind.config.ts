import type { Config } from "tailwindcss";

// Utility classes are generated for the classes the page and its scripts use.
export default {
  content: ["./index.html", "./src/**/*.{ts,tsx}"],
  theme: {},
} satisfies Config;
