import type { ReactNode } from "react";
import { classi } from "./ui";

// The small read-only table of the screens: a header row and one row per item, with an
// optional text for no rows and an optional action on a row (click, Enter or Space).

export interface ColonnaTabella<R> {
  /** React key of the column; also the cell's `data-colonna`. */
  chiave: string;
  titolo: ReactNode;
  cella: (riga: R, indice: number) => ReactNode;
  /** Numbers sit on the right, in figures of equal width. */
  numerica?: boolean;
  classe?: string;
}

export function TabellaSemplice<R>(p: {
  colonne: readonly ColonnaTabella<R>[];
  righe: readonly R[];
  chiaveRiga: (riga: R, indice: number) => string;
  /** `data-*` attributes of a row, for the tests and the styles that find it. */
  attributiRiga?: (riga: R) => Record<string, string>;
  /** Shown in place of the table when there are no rows; the empty table shows otherwise. */
  vuota?: ReactNode;
  onRiga?: (riga: R) => void;
  /** The header on the tabs' ground (as the registers) rather than plain. */
  intestazioneZona?: boolean;
  className?: string;
}) {
  if (p.righe.length === 0 && p.vuota !== undefined) return <p className="text-sm text-muted-foreground">{p.vuota}</p>;
  const cella = (c: ColonnaTabella<R>) => classi("px-2 py-1", c.numerica && "text-right tabular-nums", c.classe);
  return (
    <table className={classi("w-full text-sm", p.className)}>
      <thead className={classi("text-left text-xs", p.intestazioneZona ? "bg-zona-schede" : "text-muted-foreground")}>
        <tr>
          {p.colonne.map((c) => (
            <th key={c.chiave} className={classi(cella(c), "font-medium")}>
              {c.titolo}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {p.righe.map((r, i) => {
          const apri = p.onRiga;
          return (
            <tr
              key={p.chiaveRiga(r, i)}
              {...p.attributiRiga?.(r)}
              className={classi("border-t", apri && "cursor-pointer hover:bg-muted/50 focus-visible:bg-muted/50")}
              tabIndex={apri ? 0 : undefined}
              onClick={apri ? () => apri(r) : undefined}
              onKeyDown={
                apri
                  ? (e) => {
                      if (e.key !== "Enter" && e.key !== " ") return;
                      e.preventDefault();
                      apri(r);
                    }
                  : undefined
              }
            >
              {p.colonne.map((c) => (
                <td key={c.chiave} data-colonna={c.chiave} className={cella(c)}>
                  {c.cella(r, i)}
                </td>
              ))}
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}
