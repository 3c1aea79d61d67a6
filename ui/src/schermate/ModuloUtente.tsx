import { useId, useRef, useState } from "react";
import { api, type Utente } from "../api";
import { useTraduzione } from "../catalogo/useTraduzione";
import { AnnullaDialogo, Button, CasellaSpunta, Etichetta, Input, TestoErrore } from "../componenti/ui";
import { testoErrore } from "../ponte";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { useApp } from "../stato/app";
import { useValoriModulo } from "../stato/modifiche";
import { ruoliTutti } from "../stato/ruoli";

/** What the form edits: a new user's members, or a copy of a listed user with all of its. */
export type StatoModuloUtente = Omit<Utente, "id" | "globalUid" | "haPassword"> &
  Partial<Pick<Utente, "id" | "globalUid" | "haPassword">>;

/** The texts of the form, each a member of the user and the name of its input. */
const CAMPI = [
  ["uid", "field.user_profile.user_uid", true],
  ["nome", "field.user_profile.display_name", true],
  ["email", "field.user_profile.email", false],
  ["jobTitle", "field.user_profile.job_title", false],
  ["department", "field.user_profile.department", false],
  ["phone", "field.user_profile.phone", false],
] as const;

function statoIniziale(utente: Utente | null): StatoModuloUtente {
  if (utente) return { ...utente, ruoli: Array.isArray(utente.ruoli) ? [...utente.ruoli] : [] };
  return {
    uid: "",
    nome: "",
    email: "",
    jobTitle: "",
    department: "",
    phone: "",
    attivo: true,
    ruoli: ["team_member"],
  };
}

/** Ticking a role appends it, so the list follows the clicks; unticking removes it. */
export function cambiaRuolo(ruoli: readonly string[], ruolo: string, spuntato: boolean): string[] {
  if (!spuntato) return ruoli.filter((r) => r !== ruolo);
  return ruoli.includes(ruolo) ? [...ruoli] : [...ruoli, ruolo];
}

// The form of one user. The rules on users are the back end's: this form sends what was
// typed and shows the back end's answer. On an existing user the password field only
// serves "Reset password"; saving waits until it is empty, so a typed password is never
// silently left out of a save.
export function ModuloUtente({ utente, onFatto }: { utente: Utente | null; onFatto: () => void }) {
  const t = useTraduzione();
  const id = useId();
  const [password, setPassword] = useState("");
  // What is typed is guarded: closing the dialog, or the window, asks first.
  const { valori: modulo, imposta } = useValoriModulo<StatoModuloUtente>(statoIniziale(utente), {
    altre: password !== "",
  });
  const [errore, setErrore] = useState<string | null>(null);
  const inCorso = useRef(false);
  const esistente = utente !== null;
  const passwordInAttesa = esistente && password !== "";

  const salva = async () => {
    if (inCorso.current) return;
    inCorso.current = true;
    setErrore(null);
    try {
      if (utente) await api.utenteAggiorna(utente.id, modulo);
      else await api.utenteCrea(modulo, password);
    } catch (err) {
      setErrore(testoErrore(err));
      return;
    } finally {
      inCorso.current = false;
    }
    useApp.leggi().dopoScrittura();
    avvisaOk(t("common.saved"));
    onFatto();
  };

  const reimposta = async () => {
    if (!utente || password === "") return;
    const nuova = password;
    if ((await tentaComando(() => api.utenteReimpostaPassword(utente.id, nuova))) === FALLITO) return;
    avvisaOk(t("password.changed"));
    setPassword("");
  };

  return (
    <div className="flex flex-col gap-4">
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
        {CAMPI.map(([nome, chiave, obbligatorio]) => (
          <div key={nome}>
            <Etichetta htmlFor={`${id}-${nome}`} obbligatorio={obbligatorio}>
              {t(chiave)}
            </Etichetta>
            <Input
              id={`${id}-${nome}`}
              name={nome}
              autoComplete="off"
              value={modulo[nome]}
              onChange={(e) => imposta(nome, e.target.value)}
            />
          </div>
        ))}
      </div>
      <div>
        <Etichetta obbligatorio>{t("users.roles")}</Etichetta>
        <div className="flex flex-wrap gap-x-4 gap-y-2">
          {ruoliTutti.map((r) => (
            <span key={r} data-ruolo={r}>
              <CasellaSpunta
                checked={modulo.ruoli.includes(r)}
                onChange={(v) => imposta("ruoli", cambiaRuolo(modulo.ruoli, r, v))}
                label={t(`role.${r}`)}
              />
            </span>
          ))}
        </div>
      </div>
      <div data-campo="attivo">
        <CasellaSpunta checked={modulo.attivo} onChange={(v) => imposta("attivo", v)} label={t("users.active")} />
      </div>
      <div className="max-w-[24rem]">
        <Etichetta htmlFor={`${id}-password`} obbligatorio={!esistente}>
          {t(esistente ? "users.resetPassword" : "users.password")}
        </Etichetta>
        <div className="flex gap-2">
          <Input
            id={`${id}-password`}
            name="password"
            type="password"
            autoComplete="new-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
          {esistente && (
            <Button
              variant="outline"
              data-azione="reimposta-password"
              disabled={password === ""}
              onClick={() => void reimposta()}
            >
              {t("users.resetPassword")}
            </Button>
          )}
        </div>
        {passwordInAttesa && (
          <p data-suggerimento="password" className="mt-1 text-xs text-muted-foreground">
            {t("users.passwordNotSaved")}
          </p>
        )}
      </div>
      <TestoErrore testo={errore} />
      <div className="flex gap-2">
        <Button data-azione="salva-utente" disabled={passwordInAttesa} onClick={() => void salva()}>
          {t(esistente ? "common.save" : "common.create")}
        </Button>
        <AnnullaDialogo />
      </div>
    </div>
  );
}
