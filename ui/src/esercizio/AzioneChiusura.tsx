import { useState } from "react";
import { api, type Riga } from "../api";
import { useTraduzione } from "../catalogo/useTraduzione";
import { AnnullaDialogo, Button, Dialogo, Etichetta, TestoErrore } from "../componenti/ui";
import { dataDi } from "../cruscotto/logica";
import { CampoData } from "../registri/campi/CampiTesto";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { haRuolo, ruoliScrittura } from "../stato/ruoli";
import { oggiIso } from "./logica";
import { useTestiNonLetti } from "../registri/campi/testiNonLetti";
import { useModificheNonSalvate } from "../stato/modifiche";

// The closing of a bypass or a failure from its detail: a button for the administrator
// and the safety engineer on an active bypass or an open failure, and a dialog asking
// the date, today to begin with. The dialog stays open, with its date, when the closing
// is refused.

const TESTI = {
  bypass: { azione: "operations.closeBypass", campo: "field.sif_bypass.end_date" },
  guasto: { azione: "operations.closeFailure", campo: "field.sif_failure.closed_date" },
} as const;

export function AzioneChiusura({ tipo, riga }: { tipo: "bypass" | "guasto"; riga: Riga }) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const [aperto, setAperto] = useState(false);
  const [data, setData] = useState<string | null>(null);
  const [dataIniziale, setDataIniziale] = useState<string | null>(null);
  const [occupato, setOccupato] = useState(false);
  const [errore, setErrore] = useState<string | null>(null);
  const testiNonLetti = useTestiNonLetti();
  // A date changed since the dialog opened: closing asks first.
  const modulo = useModificheNonSalvate(aperto && (data !== dataIniziale || testiNonLetti.presenti));

  const chiudibile = tipo === "bypass" ? riga.status === "active" : dataDi(riga.closed_date) === "";
  if (!chiudibile || !haRuolo(attore, ruoliScrittura(tipo === "bypass" ? "sif_bypass" : "sif_failure"))) return null;
  const testi = TESTI[tipo];

  const apri = () => {
    const oggi = oggiIso();
    setData(oggi);
    setDataIniziale(oggi);
    setAperto(true);
  };

  const conferma = async () => {
    if (data === null || occupato) return;
    // A date typed that cannot be read stops the closing, named by its label.
    const nonLetti = testiNonLetti.nonLetti();
    setErrore(nonLetti);
    if (nonLetti !== null) return;
    const id = Number(riga.id);
    setOccupato(true);
    let testo: string | null = null;
    if (tipo === "bypass") {
      const esito = await tentaComando(() => api.bypassChiudi(id, data));
      if (esito !== FALLITO) {
        testo = esito.oltreScadenza
          ? t("operations.bypassClosedLate", { days: esito.giorniRitardo, count: esito.giorniRitardo })
          : t("operations.bypassClosed");
      }
    } else {
      const esito = await tentaComando(() => api.guastoChiudi(id, data));
      if (esito !== FALLITO) testo = t("operations.failureClosed");
    }
    setOccupato(false);
    if (testo === null) return;
    useApp.leggi().dopoScrittura();
    avvisaOk(testo);
    setAperto(false);
  };

  return (
    <>
      <Button variant="secondary" data-azione={`chiudi-${tipo}`} onClick={apri}>
        {t(testi.azione)}
      </Button>
      <Dialogo
        aperto={aperto}
        onChiudi={() => setAperto(false)}
        modulo={modulo}
        titolo={t(testi.azione)}
        piede={
          <>
            <AnnullaDialogo data-azione="annulla-chiusura" />
            <Button
              data-azione="conferma-chiusura"
              disabled={data === null || occupato}
              onClick={() => void conferma()}
            >
              {t("registers.confirm")}
            </Button>
          </>
        }
      >
        <div data-chiusura={tipo}>
          <Etichetta htmlFor="data-chiusura" obbligatorio>
            {t(testi.campo)}
          </Etichetta>
          <testiNonLetti.Ambito>
            <CampoData id="data-chiusura" etichetta={t(testi.campo)} valore={data} onChange={setData} />
          </testiNonLetti.Ambito>
          <TestoErrore testo={errore} />
        </div>
      </Dialogo>
    </>
  );
}
