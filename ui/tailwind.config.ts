import type { Config } from "tailwindcss";

// A colour of the theme: its token as hsl(var(--name)), with the opacity a class
// asks for (bg-semaforo-giallo/10).
const token = (nome: string) => `hsl(var(--${nome}) / <alpha-value>)`;

// A fixed palette colour (the same in both themes), mixed with transparent for an opacity.
const palette = (nome: string) => `color-mix(in oklab, var(--palette-${nome}) calc(<alpha-value> * 100%), transparent)`;

// Utility classes are generated for the classes the page and its scripts use. Screens
// colour their elements only through the theme tokens and the four palette colours
// below, so the palette of the styling system is replaced, not extended.
export default {
  content: ["./index.html", "./src/**/*.{ts,tsx}"],
  theme: {
    colors: {
      transparent: "transparent",
      current: "currentColor",
      inherit: "inherit",
      black: "#000",
      white: "#fff",
      orange: { 400: palette("orange-400"), 500: palette("orange-500"), 600: palette("orange-600") },
      amber: { 500: palette("amber-500") },
      background: token("background"),
      foreground: token("foreground"),
      card: { DEFAULT: token("card"), foreground: token("card-foreground") },
      popover: { DEFAULT: token("popover"), foreground: token("popover-foreground") },
      primary: { DEFAULT: token("primary"), foreground: token("primary-foreground") },
      secondary: { DEFAULT: token("secondary"), foreground: token("secondary-foreground") },
      muted: { DEFAULT: token("muted"), foreground: token("muted-foreground") },
      accent: { DEFAULT: token("accent"), foreground: token("accent-foreground") },
      destructive: { DEFAULT: token("destructive"), foreground: token("destructive-foreground") },
      border: { DEFAULT: token("border"), strong: token("border-strong") },
      input: token("input"),
      ring: token("ring"),
      zona: {
        menu: { DEFAULT: token("zona-menu"), foreground: token("zona-menu-foreground") },
        contesto: token("zona-contesto"),
        navigazione: token("zona-navigazione"),
        schede: token("zona-schede"),
        area: token("zona-area"),
        dettaglio: token("zona-dettaglio"),
        stato: { DEFAULT: token("zona-stato"), foreground: token("zona-stato-foreground") },
        accento: token("zona-accento"),
      },
      semaforo: {
        verde: { DEFAULT: token("semaforo-verde"), fg: token("semaforo-verde-fg") },
        giallo: { DEFAULT: token("semaforo-giallo"), fg: token("semaforo-giallo-fg") },
        rosso: { DEFAULT: token("semaforo-rosso"), fg: token("semaforo-rosso-fg") },
      },
      cell: {
        input: { DEFAULT: token("cell-input"), border: token("cell-input-border") },
        calcolato: { DEFAULT: token("cell-calcolato"), fg: token("cell-calcolato-fg") },
        provvisorio: { DEFAULT: token("cell-provvisorio"), border: token("cell-provvisorio-border") },
        conflitto: { DEFAULT: token("cell-conflitto"), border: token("cell-conflitto-border") },
      },
    },
    // Layout breakpoints by viewport width.
    screens: { sm: "40rem", md: "48rem", lg: "64rem", xl: "80rem" },
    // The type scale: size with its line height.
    fontSize: {
      xs: [".75rem", { lineHeight: "1rem" }],
      sm: [".875rem", { lineHeight: "1.25rem" }],
      base: ["1rem", { lineHeight: "1.5rem" }],
      lg: ["1.125rem", { lineHeight: "1.75rem" }],
      "2xl": ["1.5rem", { lineHeight: "2rem" }],
      "3xl": ["1.875rem", { lineHeight: "2.25rem" }],
    },
    fontWeight: { normal: "400", medium: "500", semibold: "600", bold: "700" },
    // No font file is shipped: the first font of the stack the system has is used.
    fontFamily: {
      sans: ["Inter", "ui-sans-serif", "system-ui", "-apple-system", "sans-serif"],
      mono: ['"JetBrains Mono"', "ui-monospace", '"SFMono-Regular"', "monospace"],
    },
    extend: {
      // Large corners take the radius, medium ones 2 px less, small ones .25rem.
      borderRadius: {
        lg: "var(--radius)",
        md: "calc(var(--radius) - 2px)",
        sm: ".25rem",
      },
      // Every border takes the border token unless a class says otherwise, and the
      // keyboard-focus ring the ring token.
      borderColor: { DEFAULT: "hsl(var(--border))" },
      ringColor: { DEFAULT: "hsl(var(--ring))" },
    },
  },
} satisfies Config;
