import { BookOpen, CheckCircle2, KeyRound, UserX } from "lucide-react";
import { useRef, useState } from "react";
import { api, type Riga } from "../api";
import { etichettaTabella } from "../catalogo/etichettaTabella";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Button, Dialogo, TestoErrore } from "../componenti/ui";
import { scegliDestinazione, testoErrore } from "../ponte";
import { tentaComando } from "../stato/avvisi";
import { chiavePasswordIniziale, useApp } from "../stato/app";
import { FILTRI_PROGETTO } from "./filtri";

/** The result of the example command, as the dialog shows it. */
export interface EsitoEsempio {
  nomeProgetto: string;
  codiceProgetto: string;
  conteggi: Record<string, number>;
  utentiSenzaPassword: string[];
}

/** The client of the example command: the path and the language of the example texts. */
export const apiEsempio = {
  crea: (percorso: string, lingua: "it" | "en") => api.progettoCreaEsempio(percorso, lingua) as Promise<Riga>,
};

/** The rows of a count table, in the alphabetical order of their labels in the interface language. */
export function righeConteggi(conteggi: Record<string, number>, etichetta: (tabella: string) => string) {
  return Object.entries(conteggi)
    .map(([tabella, n]) => ({ tabella, etichetta: etichetta(tabella), n }))
    .sort((a, b) => a.etichetta.localeCompare(b.etichetta));
}

/** A table-count list: one line per table, its label and its number of rows. */
export function ElencoConteggi({ conteggi }: { conteggi: Record<string, number> }) {
  const lingua = useLingua((s) => s.lingua);
  useTraduzione();
  return (
    <ul data-conteggi="" className="grid grid-cols-2 gap-x-6 gap-y-0.5 text-sm">
      {righeConteggi(conteggi, (x) => etichettaTabella(x, lingua)).map((r) => (
        <li key={r.tabella} data-tabella={r.tabella} className="flex justify-between gap-2 border-b border-border/50">
          <span className="truncate">{r.etichetta}</span>
          <span className="tabular-nums">{r.n.toLocaleString(lingua === "it" ? "it-IT" : "en-GB")}</span>
        </li>
      ))}
    </ul>
  );
}

function comeEsito(r: Riga): EsitoEsempio {
  return {
    nomeProgetto: String(r.nomeProgetto ?? ""),
    codiceProgetto: String(r.codiceProgetto ?? ""),
    conteggi: (r.conteggi as Record<string, number>) ?? {},
    utentiSenzaPassword: Array.isArray(r.utentiSenzaPassword) ? r.utentiSenzaPassword.map(String) : [],
  };
}

// Creates the example project. The dialog stays mounted while the start screen is shown,
// so a creation still running when the dialog is closed shows its result on reopening.
// Every close with a result shown leads to the sign-in of the new file.
export function DialogoEsempio(p: { aperto: boolean; onChiudi: () => void }) {
  const t = useTraduzione();
  const passwordPredefinita = useApp((s) => s.passwordInizialePredefinita);
  const [esito, setEsito] = useState<EsitoEsempio | null>(null);
  const [occupato, setOccupato] = useState(false);
  const [errore, setErrore] = useState<string | null>(null);
  const inCorso = useRef(false);

  const crea = async () => {
    if (inCorso.current) return;
    inCorso.current = true;
    try {
      const percorso = await scegliDestinazione({
        title: t("example.chooseFile"),
        defaultPath: "EX-U100-example.velmaro",
        filters: FILTRI_PROGETTO,
      });
      if (percorso === null) return;
      setErrore(null);
      setOccupato(true);
      try {
        setEsito(comeEsito(await apiEsempio.crea(percorso, useLingua.leggi().lingua)));
      } catch (err) {
        setErrore(testoErrore(err));
      } finally {
        setOccupato(false);
      }
    } catch (err) {
      setErrore(testoErrore(err));
    } finally {
      inCorso.current = false;
    }
  };

  const chiudi = () => {
    const cerano = esito !== null;
    setEsito(null);
    setErrore(null);
    p.onChiudi();
    if (cerano) void tentaComando(() => useApp.leggi().aggiornaSessione());
  };

  return (
    <Dialogo
      aperto={p.aperto}
      onChiudi={chiudi}
      titolo={t("example.title")}
      larghezza="42rem"
      piede={
        esito ? (
          <Button data-azione="vai-accesso" onClick={chiudi}>
            {t("example.goToSignIn")}
          </Button>
        ) : (
          <>
            <Button variant="outline" disabled={occupato} onClick={chiudi}>
              {t("common.cancel")}
            </Button>
            <Button data-azione="crea-esempio" disabled={occupato} onClick={() => void crea()}>
              <BookOpen />
              {occupato ? t("example.creating") : t("example.create")}
            </Button>
          </>
        )
      }
    >
      {esito ? (
        <div data-esito-esempio="" className="flex flex-col gap-3 text-sm">
          <p className="flex items-start gap-2">
            <CheckCircle2 className="mt-0.5 h-4 w-4 shrink-0 text-semaforo-verde" />
            <span data-testo="fatto">{t("example.done", { name: esito.nomeProgetto })}</span>
          </p>
          <div className="rounded-md border p-3">
            <p className="mb-1 flex items-center gap-2 font-medium">
              <KeyRound className="h-4 w-4" />
              {t("example.credentials")}
            </p>
            <p>{t(chiavePasswordIniziale("example.credentialsHint", passwordPredefinita))}</p>
          </div>
          {esito.utentiSenzaPassword.length > 0 && (
            <div className="rounded-md border border-semaforo-giallo p-3">
              <p className="mb-1 flex items-center gap-2 font-medium">
                <UserX className="h-4 w-4" />
                {t("quorvan.usersWithoutPassword")}
              </p>
              <p data-utenti-senza-password="">{esito.utentiSenzaPassword.join(", ")}</p>
              <p className="mt-1 text-xs text-muted-foreground">{t("example.usersHint")}</p>
            </div>
          )}
          <div>
            <p className="mb-1 font-medium">{t("example.contents")}</p>
            <ElencoConteggi conteggi={esito.conteggi} />
          </div>
        </div>
      ) : (
        <div className="flex flex-col gap-3 text-sm">
          <p>{t("example.intro")}</p>
          <ul className="list-disc pl-5 text-muted-foreground">
            <li>{t("example.item.pha")}</li>
            <li>{t("example.item.sif")}</li>
            <li>{t("example.item.documents")}</li>
            <li>{t("example.item.registers")}</li>
          </ul>
          <p className="text-xs text-muted-foreground">{t("example.disclaimer")}</p>
          <TestoErrore testo={errore} />
        </div>
      )}
    </Dialogo>
  );
}
