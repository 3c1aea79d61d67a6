import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { api } from "../api";
import { invocaComando } from "../ponte";
import { installaPonte, messaggiFuoriContratto, rispondiSempre } from "./ponteSimulato";

// The simulated bridge holds every command to the back end's table before the test's own
// answer: it answers what the back end's dispatcher answers (the same texts) and keeps the
// message, so that the tests' common set-up fails the test that sent it.

beforeAll(installaPonte);
afterEach(() => expect(messaggiFuoriContratto()).toEqual([]));

const USER = {
  id: 2,
  globalUid: "g-2",
  uid: "bverdi",
  nome: "Bruno Verdi",
  email: "",
  jobTitle: "",
  department: "",
  phone: "",
  attivo: true,
  haPassword: false,
  ruoli: ["team_member"],
};
const MEMBRI_UTENTE =
  "`uid`, `nome`, `email`, `jobTitle`, `department`, `phone`, `attivo`, `ruoli`, `id`, `globalUid`, `haPassword`";

describe("the simulated bridge", () => {
  // The members in the order of their names, as the back end reads an object: the first
  // one it lacks is named.
  it.each([
    ["an unknown command", "utente_aggiorn", { id: 1 }, "Command utente_aggiorn not found"],
    [
      "a member of a record its command does not take",
      "utente_aggiorna",
      { id: 2, dati: { ...USER, ruolo: "x", haPasword: true } },
      `invalid args \`dati\` for command \`utente_aggiorna\`: unknown field \`haPasword\`, expected one of ${MEMBRI_UTENTE}`,
    ],
    [
      "a member of one record of a list",
      "sync_applica_pull",
      { risoluzioni: [{ entity: "hazard" }, { entity: "hazard", campoo: "title" }], escludi: [] },
      "invalid args `risoluzioni` for command `sync_applica_pull`: unknown field `campoo`, expected one of `entity`, `entityGlobalUid`, `campo`, `lato`",
    ],
    [
      "a key its command does not declare",
      "entita_leggi",
      { tabella: "sif", id: 1, riga: 1 },
      "invalid args `riga` for command `entita_leggi`: command entita_leggi does not declare key riga",
    ],
    ["arguments that are no object", "versione", [1], "invalid args for command versione: expected an object"],
  ])("refuses %s as the back end does, and keeps the message", async (_caso, cmd, args, rifiuto) => {
    rispondiSempre(JSON.stringify({ ok: "the test's own answer" }));
    await expect(invocaComando(cmd, args as never)).rejects.toBe(rifiuto);
    expect(messaggiFuoriContratto()).toEqual([{ messaggio: { cmd, args }, rifiuto }]);
  });

  it("passes what the table takes to the test's answer: a listed user sent back as it stands, a shell operation", async () => {
    rispondiSempre(JSON.stringify({ ok: null }));
    await expect(api.utenteAggiorna(2, USER)).resolves.toBeNull();
    await expect(api.utenteCrea({ ...USER, uid: "nuovo" }, "pw12")).resolves.toBeNull();
    await expect(invocaComando("entita_aggiorna", { tabella: "sif", id: 1, dati: { title: "x" } })).resolves.toBeNull();
    await expect(invocaComando("finestra:elenco")).resolves.toBeNull();
  });
});
