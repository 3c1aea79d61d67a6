import { memo } from "react";
import type { VoceStoria } from "../../api";
import { formattaData } from "../../catalogo/formati";
import { useTraduzione } from "../../catalogo/useTraduzione";
import { ValoreEntita } from "../campi";
import { etichettaValore } from "../campi/mostrati";

type Traduci = ReturnType<typeof useTraduzione>;

// The back end names a user's role row by the role's stored word: shown as the role's name.
function etichettaRiga(v: VoceStoria): string {
  if (v.entity === "user_role") return etichettaValore("user_role", "role", v.etichetta) ?? v.etichetta;
  return v.etichetta;
}

// One commit: who changed which row when, and each changed column with its value before
// (struck through) and after, shown as the column's own display shows it. A long list of
// commits renders each card again only when its entry or the language changes.
const SchedaCommit = memo(function SchedaCommit(p: { voce: VoceStoria; mostraEntita: boolean; t: Traduci }) {
  const { voce: v, t } = p;
  // A malformed answer shows its header alone.
  const campi = Array.isArray(v.campi) ? v.campi : [];
  return (
    <div data-commit={v.id} className="rounded-md border bg-card px-3 py-2 text-card-foreground">
      <div className="flex flex-wrap items-baseline gap-x-2 text-xs">
        <span className="font-semibold">{formattaData(v.ts)}</span>
        <span>{v.utente}</span>
        {p.mostraEntita && (
          <>
            <span data-entita="" className="font-medium">
              {t(`entity.${v.entity}`)}
            </span>
            {v.etichetta && <span data-etichetta="">{etichettaRiga(v)}</span>}
          </>
        )}
        <span data-azione-commit={v.azione} className="text-muted-foreground">
          {t(`versions.action.${v.azione}`)}
        </span>
      </div>
      {campi.length > 0 && (
        <table className="mt-1.5 w-full table-fixed text-xs">
          <thead className="text-left text-muted-foreground">
            <tr>
              <th className="w-1/4 py-0.5 pr-2 font-medium">{t("versions.field")}</th>
              <th className="py-0.5 pr-2 font-medium">{t("versions.before")}</th>
              <th className="py-0.5 font-medium">{t("versions.after")}</th>
            </tr>
          </thead>
          <tbody>
            {campi.map((c) => (
              <tr key={c.campo} data-campo={c.campo} className="border-t align-top">
                <td className="py-0.5 pr-2 font-medium">{t(`field.${v.entity}.${c.campo}`)}</td>
                <td className="break-words py-0.5 pr-2 text-muted-foreground line-through">
                  <ValoreEntita tabella={v.entity} colonna={c.campo} valore={c.prima} />
                </td>
                <td className="break-words py-0.5">
                  <ValoreEntita tabella={v.entity} colonna={c.campo} valore={c.dopo} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
});

/**
 * The commits given, in their order, one card under the other. With `mostraEntita` each
 * header also names the table and the row, for lists that mix rows.
 */
export function DiffCommit({ commit, mostraEntita = false }: { commit: VoceStoria[]; mostraEntita?: boolean }) {
  const t = useTraduzione();
  return (
    <div className="flex flex-col gap-2">
      {commit.map((v) => (
        <SchedaCommit key={v.id} voce={v} mostraEntita={mostraEntita} t={t} />
      ))}
    </div>
  );
}
