import { useState } from "react";
import { api, type Riga } from "../api";
import { etichettaEnum, traduci } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Badge, tonoStato } from "../componenti/Badge";
import { Button, Etichetta, Textarea } from "../componenti/ui";
import { conferma } from "../ponte";
import { CampoData } from "../registri/campi/CampiTesto";
import { oggiIso, type AzioneMoc } from "../registri/cicloVita";
import { useElencoEntita } from "../registri/elencoEntita";
import { RegistroEntita } from "../registri/RegistroEntita";
import type { ColonnaExtra } from "../registri/righe";
import { Pagina } from "../registri/SchermateRegistri";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { BoxDettaglio, DialogoAzione, PanoramicaStati, VistaFlusso } from "./Flusso";
import { azioniMoc, campiMoc, PASSI_MOC, STATI_MOC, type CampiDialogo } from "./logica";
import { campiModificati } from "../stato/modifiche";

// The change requests: counts by status, the register, and for the open request its
// workflow with the actions its status offers to the user's roles.

const TABELLA = "modification_request";

interface AzioneAperta {
  riga: Riga;
  azione: "implement" | "verify";
  campi: CampiDialogo;
  /** The fields as the dialog opened. */
  iniziali: CampiDialogo;
}

export function SchermataModifiche() {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const attore = useApp((s) => s.attore);
  const { righe } = useElencoEntita(TABELLA);
  const [aperta, setAperta] = useState<AzioneAperta | null>(null);
  const [occupato, setOccupato] = useState(false);

  async function esegui(riga: Riga, azione: AzioneMoc, campi: CampiDialogo | null) {
    setOccupato(true);
    const esito = await tentaComando(() =>
      api.mocTransizione(
        Number(riga.id),
        azione,
        azione === "implement" && campi ? campi.data : null,
        azione === "verify" && campi ? campi.note : null,
      ),
    );
    setOccupato(false);
    if (esito === FALLITO) return;
    setAperta(null);
    useApp.leggi().dopoScrittura();
    avvisaOk(traduci(`moc.done.${azione}`, { number: String(riga.request_number ?? "") }));
  }

  async function clic(riga: Riga, azione: AzioneMoc) {
    if (azione === "implement" || azione === "verify") {
      const campi = campiMoc(riga, oggiIso());
      setAperta({ riga, azione, campi, iniziali: campi });
      return;
    }
    if (azione === "reject" && !(await conferma(t("moc.confirmReject")))) return;
    await esegui(riga, azione, null);
  }

  const azioni = (riga: Riga) =>
    azioniMoc(riga.status, attore).map((azione) => (
      <Button
        key={azione}
        size="sm"
        variant={azione === "reject" ? "destructive" : "secondary"}
        data-azione-moc={azione}
        title={t(`moc.help.${azione}`)}
        disabled={occupato}
        onClick={() => void clic(riga, azione)}
      >
        {t(`moc.action.${azione}`)}
      </Button>
    ));

  const dettaglio = (riga: Riga) => (
    <BoxDettaglio titolo={t("moc.workflow")} dati="flusso">
      <VistaFlusso
        tabella={TABELLA}
        passi={PASSI_MOC}
        stato={riga.status}
        laterale="rejected"
        etichetta={t("moc.workflow")}
      />
      {(riga.status === "requested" || riga.status === "analysis") && (
        <p className="mt-2 text-xs text-muted-foreground">{t("moc.approvalNote")}</p>
      )}
    </BoxDettaglio>
  );

  const extra: ColonnaExtra[] = [
    {
      id: "stato",
      titolo: t("field.modification_request.status"),
      dopo: "sif_id",
      ordina: (r) => STATI_MOC.indexOf(r.status as (typeof STATI_MOC)[number]),
      cella: (r) => (
        <Badge tono={tonoStato(`${TABELLA}.status`, r.status)}>
          {etichettaEnum(`${TABELLA}.status`, r.status, lingua)}
        </Badge>
      ),
    },
  ];

  const cambia = (c: Partial<CampiDialogo>) => setAperta((a) => (a ? { ...a, campi: { ...a.campi, ...c } } : a));

  return (
    <Pagina titolo="nav.modifications" sottotitolo="moc.subtitle">
      <div className="flex h-full min-h-0 flex-col">
        <PanoramicaStati tabella={TABELLA} stati={STATI_MOC} righe={righe} />
        <div className="min-h-0 flex-1">
          <RegistroEntita
            tabella={TABELLA}
            colonne={["request_number", "title", "sif_id", "request_date", "approved_by", "implementation_date"]}
            extra={extra}
            predefiniti={{ requested_by: attore?.id ?? null }}
            apriDaNavigazione
            azioniDettaglio={azioni}
            dettaglio={dettaglio}
          />
        </div>
      </div>
      <DialogoAzione
        aperto={aperta !== null}
        titolo={aperta ? t(`moc.action.${aperta.azione}`) : ""}
        occupato={occupato}
        onChiudi={() => setAperta(null)}
        modificato={aperta !== null && campiModificati(aperta.campi, aperta.iniziali).length > 0}
        onConferma={() => aperta && void esegui(aperta.riga, aperta.azione, aperta.campi)}
      >
        {aperta?.azione === "implement" && (
          <div>
            <Etichetta htmlFor="moc-data" obbligatorio>
              {t("field.modification_request.implementation_date")}
            </Etichetta>
            <CampoData
              id="moc-data"
              etichetta={t("field.modification_request.implementation_date")}
              valore={aperta.campi.data}
              onChange={(v) => cambia({ data: v ?? "" })}
            />
          </div>
        )}
        {aperta?.azione === "verify" && (
          <div>
            <Etichetta htmlFor="moc-note" obbligatorio>
              {t("field.modification_request.verification_notes")}
            </Etichetta>
            <Textarea
              id="moc-note"
              value={aperta.campi.note}
              placeholder={t("moc.verifyHint")}
              onChange={(e) => cambia({ note: e.target.value })}
            />
          </div>
        )}
      </DialogoAzione>
    </Pagina>
  );
}
