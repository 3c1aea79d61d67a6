import { api, type Riga } from "../../api";
import { useLingua, type Lingua } from "../../catalogo/lingua";
import { useApp } from "../../stato/app";
import { useCaricamento } from "../../stato/caricamento";
import { statoElenco, type StatoElenco } from "../elencoEntita";
import { viste } from "../viste";

// The rows a reference can point to, loaded once per table and write: every select and
// label of one table shares one request for each value of the page's write counter. The
// cache belongs to the open project and is emptied whenever another one is opened or the
// project is closed.

/** One row a reference can point to: its id and the text that names it. */
export interface OpzioneRiferimento {
  id: number;
  testo: string;
  /** The row itself (not for users), for selects that offer only some rows. */
  riga?: Riga;
}

interface Caricamento {
  /** The write counter at which the load started. */
  revisione: number;
  /** The interface language of the labels (dates in a row's label follow it). */
  lingua: Lingua;
  promessa: Promise<OpzioneRiferimento[]>;
  /** The options once loaded: a label or select drawn later shows them at once. */
  opzioni?: OpzioneRiferimento[];
}

/** The loads by table, for the open project. */
export const opzioniCaricate = new Map<string, Caricamento>();

let percorsoCache = useApp.leggi().percorso;
useApp.osserva(() => {
  const percorso = useApp.leggi().percorso;
  if (percorso === percorsoCache) return;
  percorsoCache = percorso;
  opzioniCaricate.clear();
});

// Users by their display name; any other row by the label of its table's view, or by its
// id when the table has none. A failed load is an empty list, without a notice.
async function carica(tabella: string): Promise<OpzioneRiferimento[]> {
  try {
    if (tabella === "user_profile") return (await api.utenti()).map((u) => ({ id: u.id, testo: u.nome }));
    const vista = Object.hasOwn(viste, tabella) ? viste[tabella] : undefined;
    return (await api.elenco(tabella)).map((r) => ({
      id: Number(r.id),
      testo: vista ? vista.etichetta(r) : String(r.id),
      riga: r,
    }));
  } catch {
    return [];
  }
}

/** The options of a table at the current write counter: the running or finished load. */
export function opzioniRiferimento(tabella: string): Promise<OpzioneRiferimento[]> {
  const revisione = useApp.leggi().revisione;
  const lingua = useLingua.leggi().lingua;
  const presente = opzioniCaricate.get(tabella);
  if (presente && presente.revisione === revisione && presente.lingua === lingua) return presente.promessa;
  const voce: Caricamento = { revisione, lingua, promessa: carica(tabella) };
  voce.promessa = voce.promessa.then((opzioni) => (voce.opzioni = opzioni));
  opzioniCaricate.set(tabella, voce);
  return voce.promessa;
}

// The options of a table already loaded at the current write counter and language, if any.
function opzioniPronte(tabella: string): OpzioneRiferimento[] | undefined {
  const presente = opzioniCaricate.get(tabella);
  return presente && presente.revisione === useApp.leggi().revisione && presente.lingua === useLingua.leggi().lingua
    ? presente.opzioni
    : undefined;
}

/** The options of a table and whether they are all there (see `StatoElenco`). */
export interface StatoOpzioni {
  opzioni: readonly OpzioneRiferimento[];
  stato: StatoElenco;
}

/**
 * For components: the options of a table, empty until loaded (at once when another
 * component loaded them already), with whether they are there yet; asked again after
 * every write, in another language and when the open project changes, the previous list
 * staying until the new one arrives. The rows of another table or of another project
 * never show. No table, no request.
 */
export function useStatoOpzioni(tabella: string | null | undefined): StatoOpzioni {
  const percorso = useApp((s) => s.percorso);
  const lingua = useLingua((s) => s.lingua);
  const nome = tabella || null;
  const { dato, caricando } = useCaricamento(
    nome === null ? null : `${percorso ?? ""}\n${nome}`,
    () => opzioniRiferimento(nome ?? ""),
    { avvisa: false, aggiornamento: lingua, pronto: () => (nome === null ? undefined : opzioniPronte(nome)) },
  );
  return { opzioni: dato ?? NESSUNA, stato: nome === null ? "completo" : statoElenco(dato, caricando) };
}

/** The options of a table, as `useStatoOpzioni` gives them. */
export function useOpzioni(tabella: string | null | undefined): readonly OpzioneRiferimento[] {
  return useStatoOpzioni(tabella).opzioni;
}

const NESSUNA: readonly OpzioneRiferimento[] = [];

const NESSUNA_ETICHETTA: ReadonlyMap<string, ReadonlyMap<number, string>> = new Map();

/**
 * For lists: the labels of the rows of several tables (by table, by id), for sorting and
 * searching by what the cells show; empty until every table is loaded, asked again after
 * every write, on another project and in another language.
 */
export function useEtichetteRiferimenti(tabelle: readonly string[]): ReadonlyMap<string, ReadonlyMap<number, string>> {
  const percorso = useApp((s) => s.percorso);
  const lingua = useLingua((s) => s.lingua);
  const chiave = tabelle.join(",");
  const { dato } = useCaricamento(
    chiave === "" ? null : `${percorso ?? ""}\n${chiave}`,
    async () => {
      const nomi = chiave.split(",");
      return mappaEtichette(nomi, await Promise.all(nomi.map((t) => opzioniRiferimento(t))));
    },
    {
      avvisa: false,
      aggiornamento: lingua,
      // Tables another list or select loaded already give their labels at once.
      pronto: () => {
        const nomi = chiave.split(",");
        const liste = nomi.map(opzioniPronte);
        return liste.every((l) => l !== undefined) ? mappaEtichette(nomi, liste) : undefined;
      },
    },
  );
  return dato ?? NESSUNA_ETICHETTA;
}

// The labels of one table's options by id, built once for each loaded list of options.
const etichettePerOpzioni = new WeakMap<readonly OpzioneRiferimento[], ReadonlyMap<number, string>>();
// The last map built, given again for the same lists so that what depends on it is not computed anew.
let ultimaMappa: { nomi: string[]; liste: (readonly OpzioneRiferimento[])[]; mappa: EtichetteRiferimenti } | null =
  null;

type EtichetteRiferimenti = ReadonlyMap<string, ReadonlyMap<number, string>>;

function mappaEtichette(nomi: string[], liste: readonly (readonly OpzioneRiferimento[])[]): EtichetteRiferimenti {
  const u = ultimaMappa;
  if (
    u &&
    u.nomi.length === nomi.length &&
    u.nomi.every((n, i) => n === nomi[i]) &&
    u.liste.every((l, i) => l === liste[i])
  ) {
    return u.mappa;
  }
  const mappa = new Map<string, ReadonlyMap<number, string>>();
  nomi.forEach((t, i) => {
    let etichette = etichettePerOpzioni.get(liste[i]);
    if (!etichette) {
      etichette = new Map(liste[i].map((o) => [o.id, o.testo]));
      etichettePerOpzioni.set(liste[i], etichette);
    }
    mappa.set(t, etichette);
  });
  ultimaMappa = { nomi, liste: [...liste], mappa };
  return mappa;
}
