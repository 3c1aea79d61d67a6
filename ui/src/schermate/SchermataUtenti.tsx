import { Plus } from "lucide-react";
import { useCallback, useState } from "react";
import { api, type Utente } from "../api";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Button, Dialogo, Distintivo, IntestazionePagina } from "../componenti/ui";
import { TabellaSemplice, type ColonnaTabella } from "../componenti/TabellaSemplice";
import { useCaricamento } from "../stato/caricamento";
import { ModuloUtente } from "./ModuloUtente";

// The project's users for the administrators: the list follows every write of the page,
// and a dialog creates a user or edits one.

/** The users' table: login name, display name, roles, active. A row opens the user. */
function TabellaUtenti(p: { utenti: readonly Utente[]; onApri: (u: Utente) => void }) {
  const t = useTraduzione();
  const colonne: ColonnaTabella<Utente>[] = [
    {
      chiave: "uid",
      titolo: t("field.user_profile.user_uid"),
      cella: (u) => <span className="font-mono text-xs">{u.uid}</span>,
    },
    { chiave: "nome", titolo: t("field.user_profile.display_name"), cella: (u) => u.nome },
    {
      chiave: "ruoli",
      titolo: t("users.roles"),
      cella: (u) => (
        <div className="flex flex-wrap gap-1">
          {(Array.isArray(u.ruoli) ? u.ruoli : []).map((r) => (
            <Distintivo key={r}>{t(`role.${r}`)}</Distintivo>
          ))}
        </div>
      ),
    },
    { chiave: "attivo", titolo: t("users.active"), cella: (u) => t(u.attivo ? "common.yes" : "common.no") },
  ];
  return (
    <TabellaSemplice
      colonne={colonne}
      righe={p.utenti}
      chiaveRiga={(u) => String(u.id)}
      attributiRiga={(u) => ({ "data-utente-riga": u.uid })}
      onRiga={p.onApri}
      intestazioneZona
    />
  );
}

export function SchermataUtenti() {
  const t = useTraduzione();
  const [selezione, setSelezione] = useState<Utente | "nuovo" | null>(null);
  // A failed reload keeps the rows as they were.
  const elenco = useCaricamento("utenti", () => api.utenti()).dato;
  const utenti = Array.isArray(elenco) ? elenco : [];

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
        <TabellaUtenti utenti={utenti} onApri={apri} />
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
