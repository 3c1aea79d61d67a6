import { etichettaCampo, haTesto, traduci } from "../catalogo/catalogo";
import { useLingua, type Lingua } from "../catalogo/lingua";

// How the pull preview names records and keys in the interface language.

/**
 * A record's label as the preview shows it. The back end labels a row by its first
 * text column, which for a user's role is the stored word ("team_member"): the preview
 * names the role by its label instead.
 */
export function etichettaRecord(entity: string, etichetta: string, lingua?: Lingua): string {
  if (entity === "user_role" && haTesto(`role.${etichetta}`)) return traduci(`role.${etichetta}`, undefined, lingua);
  return etichetta;
}

/**
 * The key two new records share, each field with its own agreement as the catalogue
 * gives it with the noun ("la stessa SIF", "lo stesso Documento"), joined as the
 * language joins a list ("la stessa Gravità e la stessa Probabilità"). A field the
 * catalogue gives no agreement for is named in a form that needs none.
 */
export function stessaChiave(tabella: string, campi: readonly string[], lingua?: Lingua): string {
  const l = lingua ?? useLingua.leggi().lingua;
  const parti = campi.map((c) => {
    const chiave = `sync.sameKey.${tabella}.${c}`;
    return traduci(haTesto(chiave) ? chiave : "sync.sameKey.other", { field: etichettaCampo(c, tabella, l) }, l);
  });
  return new Intl.ListFormat(l, { type: "conjunction" }).format(parti);
}

/**
 * A user's roles as the preview names them: each by its label, joined as the language
 * joins a list; no role at all named as such.
 */
export function elencoRuoli(ruoli: readonly string[], lingua?: Lingua): string {
  const l = lingua ?? useLingua.leggi().lingua;
  if (ruoli.length === 0) return traduci("sync.noRole", undefined, l);
  const nomi = ruoli.map((r) => (haTesto(`role.${r}`) ? traduci(`role.${r}`, undefined, l) : r));
  return new Intl.ListFormat(l, { type: "conjunction" }).format(nomi);
}
