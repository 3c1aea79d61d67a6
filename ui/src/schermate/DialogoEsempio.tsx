import { BookOpen, KeyRound } from "lucide-react";
import { useState } from "react";
import { api, type EsitoCreaEsempio } from "../api";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { testo } from "../componenti/testo";
import { AnnullaDialogo, Button, Dialogo, EsciDialogo, TestoErrore } from "../componenti/ui";
import { scegliDestinazione } from "../ponte";
import { chiavePasswordIniziale, useApp } from "../stato/app";
import {
  mostraAccesso,
  conteggiDi,
  ElencoConteggi,
  elencoTesti,
  TestoFatto,
  useAzioneDialogo,
  UtentiSenzaPassword,
} from "./BlocchiDialoghi";
import { FILTRI_PROGETTO } from "./filtri";

/** The result of the example command, as the dialog shows it. */
export interface EsitoEsempio {
  nomeProgetto: string;
  codiceProgetto: string;
  conteggi: Record<string, number>;
  utentiSenzaPassword: string[];
}

function comeEsito(r: EsitoCreaEsempio | null): EsitoEsempio {
  return {
    nomeProgetto: testo(r?.nomeProgetto),
    codiceProgetto: testo(r?.codiceProgetto),
    conteggi: conteggiDi(r?.conteggi),
    utentiSenzaPassword: elencoTesti(r?.utentiSenzaPassword),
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
  const { errore, setErrore, esegui } = useAzioneDialogo();

  const crea = () =>
    esegui(async () => {
      const percorso = await scegliDestinazione({
        title: t("example.chooseFile"),
        defaultPath: "EX-U100-example.velmaro",
        filters: FILTRI_PROGETTO,
      });
      if (percorso === null) return false;
      setErrore(null);
      setOccupato(true);
      try {
        setEsito(comeEsito(await api.progettoCreaEsempio(percorso, useLingua.leggi().lingua)));
      } finally {
        setOccupato(false);
      }
      return true;
    });

  const chiudi = () => {
    const cerano = esito !== null;
    setEsito(null);
    setErrore(null);
    p.onChiudi();
    if (cerano) void mostraAccesso();
  };

  return (
    <Dialogo
      aperto={p.aperto}
      onChiudi={chiudi}
      titolo={t("example.title")}
      larghezza="42rem"
      piede={
        esito ? (
          <EsciDialogo data-azione="vai-accesso">{t("example.goToSignIn")}</EsciDialogo>
        ) : (
          <>
            <AnnullaDialogo disabled={occupato} />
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
          <TestoFatto>{t("example.done", { name: esito.nomeProgetto })}</TestoFatto>
          <div className="rounded-md border p-3">
            <p className="mb-1 flex items-center gap-2 font-medium">
              <KeyRound className="h-4 w-4" />
              {t("example.credentials")}
            </p>
            <p>{t(chiavePasswordIniziale("example.credentialsHint", passwordPredefinita))}</p>
          </div>
          <UtentiSenzaPassword utenti={esito.utentiSenzaPassword} nota={t("example.usersHint")} />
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
