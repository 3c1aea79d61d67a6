import { useId, useState } from "react";
import { api } from "../api";
import { useTraduzione } from "../catalogo/useTraduzione";
import { AnnullaDialogo, Button, Dialogo, Etichetta, Input, TestoErrore } from "../componenti/ui";
import { testoErrore } from "../ponte";
import { useApp } from "../stato/app";
import { avvisaOk, tentaComando } from "../stato/avvisi";
import { useModificheNonSalvate } from "../stato/modifiche";

// The signed-in user changes their own password. A new password that differs from its
// confirmation is caught here, before anything is sent; every other refusal is the back
// end's, shown in the dialog. Cancelling keeps what was typed and the message.
export function DialogoPassword({ aperto, onChiudi }: { aperto: boolean; onChiudi: () => void }) {
  const t = useTraduzione();
  const id = useId();
  const [attuale, setAttuale] = useState("");
  const [nuova, setNuova] = useState("");
  const [conferma, setConferma] = useState("");
  const [errore, setErrore] = useState<string | null>(null);
  const [inCorso, setInCorso] = useState(false);
  const iniziale = useApp((s) => s.passwordIniziale);
  // What is typed stays while the shell is on screen, the dialog closed or not; while the
  // dialog is open the window's guard asks before it goes with the window.
  useModificheNonSalvate(aperto && (attuale !== "" || nuova !== "" || conferma !== ""));

  const salva = async () => {
    if (inCorso) return;
    if (nuova !== conferma) {
      setErrore(t("password.mismatch"));
      return;
    }
    setInCorso(true);
    try {
      await api.cambiaPassword(attuale, nuova);
    } catch (e) {
      setErrore(testoErrore(e));
      return;
    } finally {
      setInCorso(false);
    }
    avvisaOk(t("password.changed"));
    setAttuale("");
    setNuova("");
    setConferma("");
    setErrore(null);
    onChiudi();
    // The header's warning about the initial password follows the back end's session.
    await tentaComando(() => useApp.leggi().aggiornaSessione());
  };

  const campi = [
    { nome: "attuale", titolo: "password.current", valore: attuale, imposta: setAttuale, completa: "current-password" },
    { nome: "nuova", titolo: "password.new", valore: nuova, imposta: setNuova, completa: "new-password" },
    { nome: "conferma", titolo: "password.confirm", valore: conferma, imposta: setConferma, completa: "new-password" },
  ];

  return (
    <Dialogo
      aperto={aperto}
      onChiudi={onChiudi}
      conservaValori
      titolo={t("password.title")}
      piede={
        <>
          <AnnullaDialogo />
          <Button data-azione="conferma-password" disabled={inCorso} onClick={() => void salva()}>
            {t("common.save")}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        {iniziale && (
          <p
            data-password-iniziale=""
            className="rounded-md border border-semaforo-giallo bg-semaforo-giallo/10 p-2 text-sm"
          >
            {t("password.initialInUse")}
          </p>
        )}
        {campi.map((c) => (
          <div key={c.nome}>
            <Etichetta htmlFor={`${id}-${c.nome}`}>{t(c.titolo)}</Etichetta>
            <Input
              id={`${id}-${c.nome}`}
              name={c.nome}
              type="password"
              autoFocus={c.nome === "attuale"}
              autoComplete={c.completa}
              value={c.valore}
              onChange={(e) => c.imposta(e.target.value)}
            />
          </div>
        ))}
        <TestoErrore testo={errore} />
      </div>
    </Dialogo>
  );
}
