import type { Riga } from "../api";
import { etichettaCampo } from "../catalogo/catalogo";
import { formattaData } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { testo } from "../componenti/testo";
import { Riquadro } from "../componenti/ui";
import { Voce } from "../componenti/Voce";
import { ValoreEntita } from "./campi/ValoreEntita";

// The steps of a record's review and approval as read-only blocks: who, when and with
// which comments, one block per step. Documents, SRS and safety documents show theirs so.

/** One step: its title's catalogue key and the record's columns of who, when and comments. */
export interface PassoFlusso {
  titolo: string;
  utente: string;
  data: string;
  commenti: string;
}

export function BlocchiFlusso(p: { tabella: string; passi: readonly PassoFlusso[]; riga: Riga }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const { tabella, riga } = p;
  return (
    <div className="grid grid-cols-[repeat(auto-fill,minmax(14rem,1fr))] gap-3">
      {p.passi.map(({ titolo, utente, data, commenti }) => (
        <Riquadro key={titolo} titolo={t(titolo)}>
          <dl data-blocco-flusso={utente} className="flex flex-col gap-2">
            <Voce etichetta={etichettaCampo(utente, tabella)} nome={utente}>
              {riga[utente] !== null && riga[utente] !== undefined && riga[utente] !== "" && (
                <ValoreEntita tabella={tabella} colonna={utente} valore={riga[utente]} />
              )}
            </Voce>
            <Voce etichetta={etichettaCampo(data, tabella)} nome={data}>
              {formattaData(riga[data], lingua)}
            </Voce>
            <Voce etichetta={etichettaCampo(commenti, tabella)} nome={commenti} className="whitespace-pre-line">
              {testo(riga[commenti])}
            </Voce>
          </dl>
        </Riquadro>
      ))}
    </div>
  );
}
