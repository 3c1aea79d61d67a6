import type { ReactNode } from "react";
import { classi } from "./ui";

/**
 * A read-only value with its label above it, inside a `<dl>`; "—" when there is no value.
 * `nome` is the cell's `data-valore` (the tests and the window find it by that).
 */
export function Voce(p: {
  etichetta: ReactNode;
  nome: string;
  children?: ReactNode;
  title?: string;
  className?: string;
}) {
  const vuota = p.children === null || p.children === undefined || p.children === false || p.children === "";
  return (
    <div className="flex min-w-0 flex-col">
      <dt className="text-xs text-muted-foreground">{p.etichetta}</dt>
      <dd data-valore={p.nome} title={p.title} className={classi("min-w-0 break-words text-sm", p.className)}>
        {vuota ? "—" : p.children}
      </dd>
    </div>
  );
}
