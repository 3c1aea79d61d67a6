import { Network } from "lucide-react";
import { useId, useState } from "react";
import { api } from "../api";
import { useTraduzione } from "../catalogo/useTraduzione";
import { AnnullaDialogo, Button, Dialogo, Etichetta, Input, TestoErrore } from "../componenti/ui";
import { scegliCartella, scegliDestinazione, testoErrore } from "../ponte";
import { mostraAccesso, useAzioneDialogo } from "./BlocchiDialoghi";
import { FILTRI_PROGETTO } from "./filtri";
import { useModificheNonSalvate } from "../stato/modifiche";

// Creates a local project file from a hub folder. After the clone the new file is the
// open project with nobody signed in, so the session is read again and the sign-in shows.
export function DialogoClona(p: { aperto: boolean; onChiudi: () => void }) {
  const t = useTraduzione();
  const id = useId();
  const [cartella, setCartella] = useState("");
  const [occupato, setOccupato] = useState(false);
  const { errore, setErrore, esegui } = useAzioneDialogo();
  // What is typed stays while the start screen is shown, the dialog closed or not; while
  // the dialog is open the window's guard asks before it goes with the window.
  useModificheNonSalvate(p.aperto && cartella !== "");

  const scegli = async () => {
    try {
      const c = await scegliCartella(t("sync.chooseFolder"));
      if (c !== null) setCartella(c);
    } catch (err) {
      setErrore(testoErrore(err));
    }
  };

  const clona = async () => {
    const fatto = await esegui(async () => {
      setErrore(null);
      const destinazione = await scegliDestinazione({
        title: t("clone.chooseDestination"),
        defaultPath: "project.velmaro",
        filters: FILTRI_PROGETTO,
      });
      if (destinazione === null) return false;
      setOccupato(true);
      try {
        await api.syncClona(cartella.trim(), destinazione);
      } finally {
        setOccupato(false);
      }
      return true;
    });
    if (!fatto) return;
    setCartella("");
    p.onChiudi();
    await mostraAccesso();
  };

  return (
    <Dialogo
      aperto={p.aperto}
      onChiudi={p.onChiudi}
      conservaValori
      titolo={t("clone.title")}
      larghezza="36rem"
      piede={
        <>
          <AnnullaDialogo disabled={occupato} />
          <Button data-azione="clona" disabled={occupato || cartella.trim() === ""} onClick={() => void clona()}>
            <Network />
            {t("clone.clone")}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3 text-sm">
        <p>{t("clone.intro")}</p>
        <p className="text-xs text-muted-foreground">{t("sync.hubRequirements")}</p>
        <div>
          <Etichetta htmlFor={`${id}-cartella`} obbligatorio>
            {t("clone.folder")}
          </Etichetta>
          <div className="flex gap-2">
            <Input
              id={`${id}-cartella`}
              name="cartella"
              value={cartella}
              disabled={occupato}
              onChange={(e) => setCartella(e.target.value)}
            />
            <Button variant="outline" data-azione="scegli-cartella" disabled={occupato} onClick={() => void scegli()}>
              {t("clone.chooseFolder")}
            </Button>
          </div>
        </div>
        <TestoErrore testo={errore} />
      </div>
    </Dialogo>
  );
}
