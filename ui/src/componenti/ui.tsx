import * as RadixDialog from "@radix-ui/react-dialog";
import { Slot } from "@radix-ui/react-slot";
import { ChevronDown, X } from "lucide-react";
import {
  createContext,
  forwardRef,
  useContext,
  useEffect,
  useImperativeHandle,
  useRef,
  type ButtonHTMLAttributes,
  type InputHTMLAttributes,
  type ReactNode,
  type RefObject,
  type SelectHTMLAttributes,
  type TextareaHTMLAttributes,
} from "react";
import { useTraduzione } from "../catalogo/useTraduzione";
import { useApp } from "../stato/app";
import {
  AmbitoModifiche,
  dopoConfermaScarto,
  segnaModificato,
  useAmbitoModifiche,
  useModificheNonSalvate,
} from "../stato/modifiche";
import { AreaAvvisi } from "./AreaAvvisi";
import { useCampiToccati } from "./campiToccati";
import { useSceltaIntera } from "./sceltaIntera";

// The building blocks of every screen. Colours come only from the theme tokens, so
// both themes follow without a class of their own.

/** Joins style classes, leaving out the empty ones. */
export function classi(...c: (string | false | null | undefined)[]): string {
  return c.filter(Boolean).join(" ");
}

export type VarianteButton = "default" | "secondary" | "ghost" | "outline" | "destructive";
export type DimensioneButton = "default" | "sm" | "icon";

const VARIANTI: Record<VarianteButton, string> = {
  default: "bg-primary text-primary-foreground hover:bg-primary/90",
  secondary: "bg-secondary text-secondary-foreground hover:bg-secondary/80",
  ghost: "hover:bg-accent hover:text-accent-foreground",
  outline: "border border-input bg-transparent hover:bg-accent hover:text-accent-foreground",
  destructive: "bg-destructive text-destructive-foreground hover:bg-destructive/90",
};

const DIMENSIONI: Record<DimensioneButton, string> = {
  default: "h-8 px-3 text-sm",
  sm: "h-7 px-2 text-xs",
  icon: "h-7 w-7",
};

export interface ProprietaButton extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: VarianteButton;
  size?: DimensioneButton;
  /** Gives the single child element the button's look instead of a button element. */
  asChild?: boolean;
}

export const Button = forwardRef<HTMLButtonElement, ProprietaButton>(function Button(
  { variant = "default", size = "default", asChild = false, className, type, ...resto },
  ref,
) {
  const Elemento = asChild ? Slot : "button";
  return (
    <Elemento
      ref={ref}
      // A button inside a form submits only when it says so.
      type={asChild ? type : (type ?? "button")}
      className={classi(
        "inline-flex shrink-0 items-center justify-center gap-2 whitespace-nowrap rounded-md font-medium transition-colors",
        "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring disabled:pointer-events-none disabled:opacity-50",
        "[&_svg]:h-4 [&_svg]:w-4 [&_svg]:shrink-0",
        VARIANTI[variant],
        DIMENSIONI[size],
        className,
      )}
      {...resto}
    />
  );
});

const CAMPO =
  "w-full rounded-md border border-input bg-background px-2 text-sm text-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring disabled:cursor-not-allowed disabled:bg-muted disabled:opacity-70";

export const Input = forwardRef<HTMLInputElement, InputHTMLAttributes<HTMLInputElement>>(function Input(
  { className, ...resto },
  ref,
) {
  return <input ref={ref} className={classi(CAMPO, "h-8", className)} {...resto} />;
});

export const Textarea = forwardRef<HTMLTextAreaElement, TextareaHTMLAttributes<HTMLTextAreaElement>>(function Textarea(
  { className, ...resto },
  ref,
) {
  return <textarea ref={ref} className={classi(CAMPO, "min-h-20 py-1.5", className)} {...resto} />;
});

export const Select = forwardRef<HTMLSelectElement, SelectHTMLAttributes<HTMLSelectElement>>(function Select(
  { className, ...resto },
  ref,
) {
  // Drawn by the page, not by the system's toolkit, so it matches the other fields in
  // both themes; the arrow sits in the space kept free on the right. The box never asks
  // for more room than its column has, whatever the length of its choices: a chosen text
  // longer than the box is clipped by the box itself and shown whole on hover.
  const proprio = useRef<HTMLSelectElement>(null);
  useImperativeHandle(ref, () => proprio.current!, []);
  useSceltaIntera(proprio, resto.value);
  return (
    <span className="relative block w-full min-w-0 max-w-full">
      <select
        ref={proprio}
        className={classi(CAMPO, "h-8 min-w-0 max-w-full appearance-none overflow-hidden pr-6", className)}
        {...resto}
      />
      <ChevronDown className="pointer-events-none absolute right-1.5 top-1/2 h-3.5 w-3.5 -translate-y-1/2 text-muted-foreground" />
    </span>
  );
});

export function CasellaSpunta(p: {
  checked: boolean;
  onChange: (valore: boolean) => void;
  label: ReactNode;
  disabled?: boolean;
}) {
  return (
    <label className={classi("inline-flex items-center gap-2 text-sm", p.disabled ? "opacity-70" : "cursor-pointer")}>
      <input
        type="checkbox"
        className="h-4 w-4 accent-[hsl(var(--primary))]"
        checked={p.checked}
        disabled={p.disabled}
        onChange={(e) => p.onChange(e.target.checked)}
      />
      <span>{p.label}</span>
    </label>
  );
}

export function Etichetta(p: { children?: ReactNode; obbligatorio?: boolean; htmlFor?: string }) {
  return (
    <label htmlFor={p.htmlFor} className="mb-1 block text-xs font-medium text-muted-foreground">
      {p.children}
      {p.obbligatorio && <span className="ml-0.5 text-destructive">*</span>}
    </label>
  );
}

/** The error text of a form or dialog, in the destructive colour; nothing when there is none. */
export function TestoErrore({ testo }: { testo: string | null }) {
  if (testo === null) return null;
  return (
    <p data-errore="" className="whitespace-pre-line text-sm text-destructive">
      {testo}
    </p>
  );
}

export function Distintivo(p: { children?: ReactNode; className?: string }) {
  return (
    <span
      className={classi("inline-flex items-center rounded-full border px-2 py-0.5 text-xs font-medium", p.className)}
    >
      {p.children}
    </span>
  );
}

export function Riquadro(p: { titolo?: ReactNode; azioni?: ReactNode; children?: ReactNode; className?: string }) {
  return (
    <section className={classi("rounded-lg border bg-card text-card-foreground", p.className)}>
      {(p.titolo || p.azioni) && (
        <div className="flex items-center justify-between gap-2 border-b px-4 py-2">
          <h2 className="text-sm font-semibold">{p.titolo}</h2>
          {p.azioni && <div className="flex items-center gap-2">{p.azioni}</div>}
        </div>
      )}
      <div className="p-4">{p.children}</div>
    </section>
  );
}

export function IntestazionePagina(p: { titolo: ReactNode; sottotitolo?: ReactNode; azioni?: ReactNode }) {
  return (
    <div className="mb-4 flex flex-wrap items-start justify-between gap-2">
      <div className="min-w-0">
        <h1 className="text-lg font-semibold">{p.titolo}</h1>
        {p.sottotitolo && <p className="text-sm text-muted-foreground">{p.sottotitolo}</p>}
      </div>
      {p.azioni && <div className="flex items-center gap-2">{p.azioni}</div>}
    </div>
  );
}

/**
 * A form's row of buttons. Inside a dialog's scrolling body it stays in sight at the
 * body's bottom edge while the fields above it scroll (see stile.css).
 */
export function RigaAzioni({ children }: { children?: ReactNode }) {
  return (
    <div data-riga-azioni="" className="flex flex-wrap items-center gap-2">
      {children}
    </div>
  );
}

// The way out of the dialog the children lie in, asked about first when a form inside
// holds edits not yet saved.
const ContestoChiusura = createContext<(() => void) | null>(null);
// The part of the screen (for the unsaved-edits guard) of the dialog the children lie in.
const ContestoAmbitoDialogo = createContext<string | null>(null);

/**
 * The part of the screen of the dialog a component lies in, null outside any dialog. A
 * form's own Cancel inside a dialog asks about the whole dialog with it (a device chosen
 * above the form counts), since leaving the form leaves the dialog.
 */
export function useAmbitoDialogo(): string | null {
  return useContext(ContestoAmbitoDialogo);
}

/**
 * A modal dialog. Escape, a click on the dimming layer and the close button all call
 * `onChiudi`: the caller decides, the dialog never closes itself. The forms inside it
 * (and the one named by `modulo`) are a part of the window's unsaved-edits guard of their
 * own: while one holds edits, these ways out (and `AnnullaDialogo`) ask first, and only
 * about them. Whatever its forms report, the dialog itself counts every box inside it
 * that the user changed, as the text changes (a number or a date not yet read included):
 * a dialog cannot leave a box out of the guard.
 */
export function Dialogo(p: {
  aperto: boolean;
  onChiudi: () => void;
  titolo: ReactNode;
  children?: ReactNode;
  piede?: ReactNode;
  /** The panel's maximum width, a CSS length (32rem when not given). */
  larghezza?: string;
  /**
   * The form the dialog shows when its values are kept by the component that draws the
   * dialog (the id `useValoriModulo` gives): closing asks about it as about the forms inside.
   */
  modulo?: string;
  /**
   * What is typed stays when the dialog closes (its values live on in the component
   * that draws it, which reports them to the window's guard itself): closing loses
   * nothing and asks nothing.
   */
  conservaValori?: boolean;
}) {
  const t = useTraduzione();
  const proprio = useAmbitoModifiche();
  const ambito = p.modulo ?? proprio;
  const chiudi = () => void dopoConfermaScarto(p.onChiudi, ambito);
  const idGuardia = useRef<string | null>(null);
  const caselle = useCampiToccati((toccati) => {
    if (idGuardia.current !== null) segnaModificato(idGuardia.current, toccati);
  });
  // A write (a save from inside the dialog) makes what the boxes hold the stored state.
  const revisione = useApp((s) => s.revisione);
  const { ricomincia } = caselle;
  useEffect(() => ricomincia(), [revisione, ricomincia]);
  return (
    <RadixDialog.Root open={p.aperto} onOpenChange={(aperto) => !aperto && chiudi()}>
      <RadixDialog.Portal>
        <RadixDialog.Overlay className="fixed inset-0 z-40 bg-black/40" />
        <RadixDialog.Content
          ref={caselle.collega}
          data-dialogo=""
          // The width is the caller's value: set through the style object, never as markup.
          style={{ maxWidth: p.larghezza ?? "32rem" }}
          className="fixed left-1/2 top-1/2 z-50 flex max-h-[90vh] w-[95vw] -translate-x-1/2 -translate-y-1/2 flex-col rounded-lg border bg-popover text-popover-foreground shadow-2xl focus:outline-none"
        >
          <AmbitoModifiche id={ambito}>
            {!p.conservaValori && (
              <GuardiaCaselle modificate={p.aperto && caselle.toccati} reimposta={ricomincia} id={idGuardia} />
            )}
            <ContestoAmbitoDialogo.Provider value={ambito}>
              <ContestoChiusura.Provider value={chiudi}>
                <div className="flex items-center justify-between gap-2 border-b px-4 py-2.5">
                  <RadixDialog.Title className="text-base font-semibold">{p.titolo}</RadixDialog.Title>
                  <RadixDialog.Close asChild>
                    <Button variant="ghost" size="icon" aria-label={t("common.close")} data-azione="chiudi-dialogo">
                      <X />
                    </Button>
                  </RadixDialog.Close>
                </div>
                {typeof p.titolo === "string" ? (
                  <RadixDialog.Description className="sr-only">{p.titolo}</RadixDialog.Description>
                ) : (
                  <RadixDialog.Description className="sr-only" />
                )}
                <div data-corpo-dialogo="" className="min-h-0 flex-1 overflow-auto p-4">
                  {p.children}
                </div>
                <AreaAvvisi nelDialogo />
                {p.piede && <div className="flex justify-end gap-2 border-t px-4 py-2.5">{p.piede}</div>}
              </ContestoChiusura.Provider>
            </ContestoAmbitoDialogo.Provider>
          </AmbitoModifiche>
        </RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}

/** Reports the boxes a dialog's user changed to the guard of the part it lies in. */
function GuardiaCaselle(p: { modificate: boolean; reimposta: () => void; id: RefObject<string | null> }) {
  const id = useModificheNonSalvate(p.modificate, p.reimposta);
  const { id: perId } = p;
  useEffect(() => {
    perId.current = id;
    return () => {
      perId.current = null;
    };
  }, [id, perId]);
  return null;
}

/**
 * A button that leaves the dialog it lies in as its close button does, asking first while
 * a box inside holds edits not yet saved. The only way a dialog's own button closes it.
 */
export function EsciDialogo(p: Omit<ProprietaButton, "onClick">) {
  const chiudi = useContext(ContestoChiusura);
  return <Button {...p} onClick={() => chiudi?.()} />;
}

/** The Cancel button of a dialog (`EsciDialogo`). The text is "Cancel" unless given. */
export function AnnullaDialogo({ children, ...resto }: Omit<ProprietaButton, "onClick">) {
  const t = useTraduzione();
  return (
    <EsciDialogo variant="outline" data-azione="annulla-dialogo" {...resto}>
      {children ?? t("common.cancel")}
    </EsciDialogo>
  );
}

/** The select of the dark header bar, drawn as a dark control in both themes. */
export const SelettoreIntestazione = forwardRef<HTMLSelectElement, SelectHTMLAttributes<HTMLSelectElement>>(
  function SelettoreIntestazione({ className, ...resto }, ref) {
    return (
      <span className="relative inline-flex">
        <select
          ref={ref}
          className={classi(
            "h-7 appearance-none rounded-md border border-white/20 bg-zona-menu pl-2 pr-6 text-xs text-zona-menu-foreground [color-scheme:dark] hover:bg-white/10 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring",
            className,
          )}
          {...resto}
        />
        <ChevronDown className="pointer-events-none absolute right-1.5 top-1/2 h-3 w-3 -translate-y-1/2 opacity-70" />
      </span>
    );
  },
);
