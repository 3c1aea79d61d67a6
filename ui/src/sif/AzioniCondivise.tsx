import { useState } from "react";
import { api, type Riga } from "../api";
import { traduci } from "../catalogo/catalogo";
import { useTraduzione } from "../catalogo/useTraduzione";
import { testo } from "../componenti/testo";
import { Button } from "../componenti/ui";
import { useElencoEntita } from "../registri/elencoEntita";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { useNavigazione } from "../stato/navigazione";
import { haRuolo, ruoliScrittura } from "../stato/ruoli";
import { DialogoDaMatrice } from "./DialogoDaMatrice";
import {} from "./logica";

// The actions other screens embed beside a row's form: the promotion of a HAZOP entry to
// a hazard, the actions of a cause-and-effect matrix and the status changes of a SIF
// validation.

/** Promotes a HAZOP worksheet entry to a hazard, or updates the hazard it already made. */
export function AzionePromuoviHazop({ voce }: { voce: Riga }) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const [occupato, setOccupato] = useState(false);
  if (!haRuolo(attore, ruoliScrittura("hazard"))) return null;
  const collegata = voce.hazard_record_id !== null && voce.hazard_record_id !== undefined;
  async function promuovi() {
    setOccupato(true);
    const esito = await tentaComando(async () => {
      const id = await api.hazopPromuovi(Number(voce.id));
      return api.leggi("hazard", Number(id));
    });
    setOccupato(false);
    if (esito === FALLITO) return;
    useApp.leggi().dopoScrittura();
    avvisaOk(traduci(collegata ? "hazop.hazardUpdated" : "hazop.hazardCreated", { hazard: testo(esito.hazard_id) }));
  }
  return (
    <Button
      size="sm"
      variant="outline"
      data-azione="promuovi-hazop"
      title={t("hazop.promoteHelp")}
      disabled={occupato}
      onClick={() => void promuovi()}
    >
      {t(collegata ? "hazop.updateHazard" : "hazop.promote")}
    </Button>
  );
}

/** Copy of a matrix, and the way to the SIF that implements it or to a new one. */
export function AzioniMatriceCe({ matrice }: { matrice: Riga }) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const vai = useNavigazione((s) => s.vai);
  const { righe: sif } = useElencoEntita("sif");
  const [dialogo, setDialogo] = useState(false);
  const id = Number(matrice.id);
  const collegata = sif.find((s) => s.ce_matrix_id === id);
  async function copia() {
    const esito = await tentaComando(async () => {
      const nuova = await api.ceMatriceCopia(id);
      return api.leggi("ce_matrix", Number(nuova));
    });
    if (esito === FALLITO) return;
    useApp.leggi().dopoScrittura();
    avvisaOk(traduci("ce.copied", { matrix: testo(esito.matrix_id) }));
  }
  return (
    <>
      {haRuolo(attore, ruoliScrittura("ce_matrix")) && (
        <Button size="sm" variant="outline" data-azione="copia-matrice" onClick={() => void copia()}>
          {t("common.copy")}
        </Button>
      )}
      {collegata ? (
        <Button size="sm" variant="outline" data-azione="apri-sif" onClick={() => vai("sifs", Number(collegata.id))}>
          {t("ce.openSif", { sif: testo(collegata.sif_id) })}
        </Button>
      ) : (
        haRuolo(attore, ruoliScrittura("sif")) && (
          <Button size="sm" variant="outline" data-azione="crea-sif" onClick={() => setDialogo(true)}>
            {t("ce.createSif")}
          </Button>
        )
      )}
      <DialogoDaMatrice
        aperto={dialogo}
        matrice={id}
        onChiudi={() => setDialogo(false)}
        onCreata={(sifId) => {
          setDialogo(false);
          vai("sifs", sifId);
        }}
      />
    </>
  );
}

/** The status changes of a validation row that its status allows. */
export function AzioniValidazione({ validazione }: { validazione: Riga }) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const [occupato, setOccupato] = useState(false);
  if (!haRuolo(attore, ruoliScrittura("sil_validation"))) return null;
  const imposta = async (nuovo: string) => {
    setOccupato(true);
    const esito = await tentaComando(() => api.sifValidazioneStato(Number(validazione.id), nuovo));
    setOccupato(false);
    if (esito === FALLITO) return;
    useApp.leggi().dopoScrittura();
    avvisaOk(traduci("sif.validation.updated"));
  };
  if (validazione.status === "pending") {
    return (
      <Button
        size="sm"
        variant="outline"
        data-azione="avvia-validazione"
        disabled={occupato}
        onClick={() => void imposta("in_progress")}
      >
        {t("sif.validation.start")}
      </Button>
    );
  }
  if (validazione.status === "in_progress") {
    return (
      <>
        <Button
          size="sm"
          variant="outline"
          data-azione="completa-validazione"
          title={t("sif.validation.completeHelp")}
          disabled={occupato}
          onClick={() => void imposta("completed")}
        >
          {t("sif.validation.complete")}
        </Button>
        <Button
          size="sm"
          variant="destructive"
          data-azione="fallisci-validazione"
          title={t("sif.validation.failHelp")}
          disabled={occupato}
          onClick={() => void imposta("failed")}
        >
          {t("sif.validation.fail")}
        </Button>
      </>
    );
  }
  return null;
}
