import type { ReactNode } from "react";
import { classi } from "./ui";

/**
 * A read-only value with its label above it, inside a `<dl>`; "—" when there is no value.
 * `nome` is the cell's `data-valore` (the tests and the window find it by that). `inLinea`
 * puts the label on the left and the value on the right over a light rule (a list of figures).
 */
export function Voce(p: {
  etichetta: ReactNode;
  nome: string;
  children?: ReactNode;
  title?: string;
  className?: string;
  inLinea?: boolean;
}) {
  const vuota = p.children === null || p.children === undefined || p.children === false || p.children === "";
  return (
    <div
      className={classi(
        p.inLinea ? "flex justify-between gap-3 border-b border-border/50 py-1 text-sm" : "flex min-w-0 flex-col",
      )}
    >
      <dt className={classi("text-muted-foreground", !p.inLinea && "text-xs")}>{p.etichetta}</dt>
      <dd data-valore={p.nome} title={p.title} className={classi("min-w-0 break-words text-sm", p.className)}>
        {vuota ? "—" : p.children}
      </dd>
    </div>
  );
}
