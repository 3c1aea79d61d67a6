import { useId, useState } from "react";
import { api } from "../api";
import { useTraduzione } from "../catalogo/useTraduzione";
import { AnnullaDialogo, Button, Dialogo, Etichetta, Input } from "../componenti/ui";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { useModificheNonSalvate } from "../stato/modifiche";

// Saves a version of the project with a message. The text typed stays while the shell
// is on screen, through cancelling and failures; it is emptied once a save succeeds.
export function DialogoSalvaVersione({ aperto, onChiudi }: { aperto: boolean; onChiudi: () => void }) {
  const t = useTraduzione();
  const id = useId();
  const [messaggio, setMessaggio] = useState("");
  const [inCorso, setInCorso] = useState(false);
  // What is typed stays while the shell is on screen, the dialog closed or not; while the
  // dialog is open the window's guard asks before it goes with the window.
  useModificheNonSalvate(aperto && messaggio !== "");

  const salva = async () => {
    if (inCorso) return;
    setInCorso(true);
    const esito = await tentaComando(() => api.salvaVersione(messaggio));
    setInCorso(false);
    // A failure is already an error notice; the dialog stays open with its text.
    if (esito === FALLITO) return;
    avvisaOk(esito?.versionUid ? t("saveVersion.done", { count: esito.entitaVersionate }) : t("saveVersion.nothing"));
    setMessaggio("");
    useApp.leggi().dopoScrittura();
    onChiudi();
  };

  return (
    <Dialogo
      aperto={aperto}
      onChiudi={onChiudi}
      conservaValori
      titolo={t("saveVersion.title")}
      piede={
        <>
          <AnnullaDialogo />
          <Button data-azione="conferma-salva-versione" disabled={inCorso} onClick={() => void salva()}>
            {t("shell.saveVersion")}
          </Button>
        </>
      }
    >
      <Etichetta htmlFor={id}>{t("saveVersion.message")}</Etichetta>
      <Input
        id={id}
        name="messaggio"
        autoFocus
        autoComplete="off"
        value={messaggio}
        onChange={(e) => setMessaggio(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && !e.nativeEvent.isComposing) {
            e.preventDefault();
            void salva();
          }
        }}
      />
    </Dialogo>
  );
}
