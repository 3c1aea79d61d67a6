import { CopyCheck } from "lucide-react";
import { etichettaCampo } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import type { CodiceCondiviso } from "./pull";

/**
 * The notice of a pull preview that names each code the pull leaves on two records
 * (numbered alike on two workstations), with the records that will hold it; nothing
 * when there is none.
 */
export function CodiciCondivisi(p: { codici: readonly CodiceCondiviso[] | undefined }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  if (!p.codici || p.codici.length === 0) return null;
  const elenco = new Intl.ListFormat(lingua, { type: "conjunction" });
  return (
    <div data-codici-condivisi="" className="flex flex-col gap-1 rounded-md border border-semaforo-giallo/60 p-2">
      <p className="flex items-center gap-2 font-medium">
        <CopyCheck className="h-4 w-4 shrink-0 text-semaforo-giallo" />
        {t("sync.sharedCodes")}
      </p>
      <ul className="flex flex-col gap-0.5 pl-6">
        {p.codici.map((c, i) => (
          <li key={`${c.entity}\u0000${c.campo}\u0000${c.codice}\u0000${i}`} data-codice={c.codice}>
            {t("sync.sharedCode", {
              code: c.codice,
              field: etichettaCampo(c.campo, c.entity, lingua),
              records: elenco.format(c.record.map((r) => r.etichetta || r.entityGlobalUid.slice(0, 8))),
            })}
          </li>
        ))}
      </ul>
    </div>
  );
}
