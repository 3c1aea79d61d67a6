import { Plus } from "lucide-react";
import { memo, useCallback, useEffect, useState } from "react";
import { api, type Utente } from "../api";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Button, Dialogo, Distintivo, IntestazionePagina } from "../componenti/ui";
import { FALLITO, tentaComando } from "../stato/avvisi";
import { useApp } from "../stato/app";
import { ModuloUtente } from "./ModuloUtente";

type Traduci = ReturnType<typeof useTraduzione>;

// One row of the list. It renders again only when its user, the language or the
// handler changes, so a long list stays quick while the dialog is being used.
const RigaUtente = memo(function RigaUtente(p: { utente: Utente; t: Traduci; onApri: (u: Utente) => void }) {
  const { utente: u, t } = p;
  return (
    <tr
      data-utente-riga={u.uid}
      tabIndex={0}
      onClick={() => p.onApri(u)}
      onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          p.onApri(u);
        }
      }}
      className="cursor-pointer border-t hover:bg-accent/60 focus-visible:bg-accent/60 focus-visible:outline-none"
    >
      <td className="px-3 py-1.5 font-mono text-xs">{u.uid}</td>
      <td className="px-3 py-1.5">{u.nome}</td>
      <td className="px-3 py-1">
        <div className="flex flex-wrap gap-1">
          {(Array.isArray(u.ruoli) ? u.ruoli : []).map((r) => (
            <Distintivo key={r}>{t(`role.${r}`)}</Distintivo>
          ))}
        </div>
      </td>
      <td className="px-3 py-1.5">{t(u.attivo ? "common.yes" : "common.no")}</td>
    </tr>
  );
});

// The project's users for the administrators: the list follows every write of the page,
// and a dialog creates a user or edits one.
export function SchermataUtenti() {
  const t = useTraduzione();
  const revisione = useApp((s) => s.revisione);
  const [utenti, setUtenti] = useState<Utente[]>([]);
  const [selezione, setSelezione] = useState<Utente | "nuovo" | null>(null);

  useEffect(() => {
    // An answer that arrives after a newer request, or after the screen went, is dropped.
    let valido = true;
    void tentaComando(() => api.utenti()).then((r) => {
      if (valido && r !== FALLITO) setUtenti(Array.isArray(r) ? r : []);
    });
    return () => {
      valido = false;
    };
  }, [revisione]);

  const apri = useCallback((u: Utente) => setSelezione(u), []);
  const chiudi = useCallback(() => setSelezione(null), []);
  const utente = selezione === "nuovo" || selezione === null ? null : selezione;

  return (
    <div data-schermata-utenti="" className="max-w-[64rem]">
      <IntestazionePagina
        titolo={t("users.title")}
        azioni={
          <Button size="sm" data-azione="nuovo-utente" onClick={() => setSelezione("nuovo")}>
            <Plus />
            {t("users.new")}
          </Button>
        }
      />
      <div className="overflow-auto rounded-lg border bg-card text-card-foreground">
        <table className="w-full text-sm">
          <thead className="bg-zona-schede text-left text-xs">
            <tr>
              <th className="px-3 py-2 font-medium">{t("field.user_profile.user_uid")}</th>
              <th className="px-3 py-2 font-medium">{t("field.user_profile.display_name")}</th>
              <th className="px-3 py-2 font-medium">{t("users.roles")}</th>
              <th className="px-3 py-2 font-medium">{t("users.active")}</th>
            </tr>
          </thead>
          <tbody>
            {utenti.map((u) => (
              <RigaUtente key={u.id} utente={u} t={t} onApri={apri} />
            ))}
          </tbody>
        </table>
      </div>
      <Dialogo
        aperto={selezione !== null}
        onChiudi={chiudi}
        titolo={selezione === "nuovo" ? t("users.new") : (utente?.nome ?? "")}
        larghezza="42rem"
      >
        {selezione !== null && <ModuloUtente key={utente?.id ?? "nuovo"} utente={utente} onFatto={chiudi} />}
      </Dialogo>
    </div>
  );
}
