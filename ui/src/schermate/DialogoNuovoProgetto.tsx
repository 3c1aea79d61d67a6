import { useId, useState } from "react";
import { api } from "../api";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { AnnullaDialogo, Button, Dialogo, Etichetta, Input, TestoErrore, Textarea } from "../componenti/ui";
import { scegliDestinazione } from "../ponte";
import { chiavePasswordIniziale, useApp } from "../stato/app";
import { mostraAccesso, useAzioneDialogo } from "./BlocchiDialoghi";
import { FILTRI_PROGETTO } from "./filtri";
import { campiModificati, useModificheNonSalvate } from "../stato/modifiche";

/** The five texts of a new project, as typed. */
export interface ModuloProgetto {
  name: string;
  projectCode: string;
  client: string;
  location: string;
  description: string;
}

const VUOTO: ModuloProgetto = { name: "", projectCode: "", client: "", location: "", description: "" };

/** The file name the save dialog proposes: the code as typed, or "project" without a code. */
export function nomeFileProposto(codice: string): string {
  return `${codice === "" ? "project" : codice}.velmaro`;
}

/** Name and code are needed; the other texts may stay empty. */
export function creabile(m: ModuloProgetto): boolean {
  return m.name.trim() !== "" && m.projectCode.trim() !== "";
}

// The texts go to the back end as typed (it trims them), with the interface language,
// which decides the language of the safety documents generated in the new file. A
// failure stays in the dialog, which keeps what was typed.
export function DialogoNuovoProgetto(p: { aperto: boolean; onChiudi: () => void }) {
  const t = useTraduzione();
  const passwordPredefinita = useApp((s) => s.passwordInizialePredefinita);
  const id = useId();
  const [modulo, setModulo] = useState<ModuloProgetto>(VUOTO);
  // A second click while the save dialog or the command is still running does nothing.
  const { errore, setErrore, esegui } = useAzioneDialogo();
  // What is typed stays while the start screen is shown, the dialog closed or not; while
  // the dialog is open the window's guard asks before it goes with the window.
  useModificheNonSalvate(p.aperto && campiModificati(modulo, VUOTO).length > 0);

  const campo = (nome: keyof ModuloProgetto) => ({
    id: `${id}-${nome}`,
    name: nome,
    value: modulo[nome],
    onChange: (e: { target: { value: string } }) => {
      const valore = e.target.value;
      setModulo((m) => ({ ...m, [nome]: valore }));
    },
  });

  const crea = async () => {
    const fatto = await esegui(async () => {
      setErrore(null);
      const percorso = await scegliDestinazione({
        title: t("newProject.chooseFile"),
        defaultPath: nomeFileProposto(modulo.projectCode),
        filters: FILTRI_PROGETTO,
      });
      if (percorso === null) return false;
      await api.progettoCrea(percorso, { ...modulo, lingua: useLingua.leggi().lingua });
      return true;
    });
    if (!fatto) return;
    p.onChiudi();
    await mostraAccesso();
  };

  return (
    <Dialogo
      aperto={p.aperto}
      onChiudi={p.onChiudi}
      conservaValori
      titolo={t("newProject.title")}
      piede={
        <>
          <AnnullaDialogo />
          <Button data-azione="crea" disabled={!creabile(modulo)} onClick={() => void crea()}>
            {t("common.create")}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <div>
          <Etichetta htmlFor={`${id}-name`} obbligatorio>
            {t("newProject.name")}
          </Etichetta>
          <Input autoFocus {...campo("name")} />
        </div>
        <div>
          <Etichetta htmlFor={`${id}-projectCode`} obbligatorio>
            {t("newProject.code")}
          </Etichetta>
          <Input {...campo("projectCode")} />
        </div>
        <div>
          <Etichetta htmlFor={`${id}-client`}>{t("newProject.client")}</Etichetta>
          <Input {...campo("client")} />
        </div>
        <div>
          <Etichetta htmlFor={`${id}-location`}>{t("newProject.location")}</Etichetta>
          <Input {...campo("location")} />
        </div>
        <div>
          <Etichetta htmlFor={`${id}-description`}>{t("newProject.description")}</Etichetta>
          <Textarea {...campo("description")} />
        </div>
        <p className="text-xs text-muted-foreground">
          {t(chiavePasswordIniziale("newProject.defaultAdmin", passwordPredefinita))}
        </p>
        <TestoErrore testo={errore} />
      </div>
    </Dialogo>
  );
}
