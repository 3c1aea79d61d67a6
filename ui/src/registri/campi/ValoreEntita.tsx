import type { ReactNode } from "react";
import { formattaData, formattaEsponenziale, formattaNumero } from "../../catalogo/formati";
import { useLingua, type Lingua } from "../../catalogo/lingua";
import { Badge, tonoStato } from "../../componenti/Badge";
import { colonnaBooleana, colonnaRiferimento, colonnaSchema } from "../schema";
import type { TipoWidget } from "../tipi";
import { nomeEnum, widgetDaColonna } from "./inferenza";
import { etichettaValore } from "./mostrati";
import { EtichettaRiferimento } from "./Riferimenti";
import { silTesto } from "./sil";

// One stored value as lists and change histories show it, chosen by the column's schema
// and widget kind.

/** A risk level as its badge, in the level's tone; `data-rischio` carries the stored level. */
export function BadgeRischio(p: { livello: string; testo: string }) {
  return (
    <Badge tono={tonoStato("risk_matrix.risk_level", p.livello)}>
      <span data-rischio={p.livello}>{p.testo}</span>
    </Badge>
  );
}

/** A text longer than this many characters is cut, the whole of it in the tooltip. */
const LUNGHEZZA_MASSIMA = 80;

/** The label of a referenced row, as `EtichettaRiferimento` draws it. */
export type MostraRiferimento = (tabella: string, id: number) => ReactNode;

const etichettaCaricata: MostraRiferimento = (tabella, id) => <EtichettaRiferimento tabella={tabella} id={id} />;

export function ValoreEntita(p: { tabella: string; colonna: string; valore: unknown; widget?: TipoWidget }) {
  const lingua = useLingua((s) => s.lingua);
  return valoreMostrato(p.tabella, p.colonna, p.valore, lingua, etichettaCaricata, p.widget);
}

/**
 * What `ValoreEntita` draws, without a hook of its own: a long list draws its cells with
 * it, in its language and with the labels of references it loaded once for all its rows.
 */
export function valoreMostrato(
  tabella: string,
  colonna: string,
  valore: unknown,
  lingua: Lingua,
  riferimento: MostraRiferimento,
  widget?: TipoWidget,
): ReactNode {
  if (valore === null || valore === undefined || valore === "") return null;
  const schema = colonnaSchema(tabella, colonna);
  const tipo = widget ?? widgetDaColonna(colonna);
  const numero = typeof valore === "number" && Number.isFinite(valore);

  if (colonnaBooleana(schema)) {
    return Number(valore) !== 0 ? <span className="text-semaforo-verde">✓</span> : null;
  }
  if (tipo === "utente") return riferimento("user_profile", Number(valore));
  if (colonnaRiferimento(schema)) return riferimento(schema!.ref!, Number(valore));

  const scala = nomeEnum(tabella, colonna);
  // List words (also of columns holding another column's words, and roles) by their labels.
  const etichetta = etichettaValore(tabella, colonna, valore, lingua);
  if (etichetta !== undefined) {
    if (colonna === "risk_level" || colonna === "residual_risk_level") {
      return <BadgeRischio livello={String(valore)} testo={etichetta} />;
    }
    if (scala !== undefined) return <>{`${String(valore)} – ${etichetta}`}</>;
    return <>{etichetta}</>;
  }
  if (valore === 0 && (colonna === "sff_sil" || colonna === "sil_architecture")) return <>{silTesto(0)}</>;
  if (tipo === "scientifico") {
    return <span className="font-mono tabular-nums">{formattaEsponenziale(valore, 2, lingua)}</span>;
  }
  if (tipo === "data") return <>{formattaData(valore, lingua)}</>;
  if (tipo === "percentuale" && numero) {
    const n = schema?.tipo === "REAL" ? (valore as number) * 100 : (valore as number);
    return <>{`${formattaNumero(n, 1, lingua)}%`}</>;
  }
  if (numero) return <span className="tabular-nums">{formattaNumero(valore, 4, lingua)}</span>;

  // A stored text is isolated from what stands around it: bidirectional control characters
  // inside it (a right-to-left override) act on the text itself only, never on the labels,
  // marks and other values around it.
  const testo = String(valore);
  const caratteri = Array.from(testo);
  if (caratteri.length <= LUNGHEZZA_MASSIMA) return <bdi>{testo}</bdi>;
  return (
    <span title={testo}>
      <bdi>{caratteri.slice(0, LUNGHEZZA_MASSIMA).join("")}</bdi>…
    </span>
  );
}
