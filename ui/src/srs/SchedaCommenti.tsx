import { useState } from "react";
import { api, type Riga } from "../api";
import { etichettaCampo, etichettaEnum } from "../catalogo/catalogo";
import { useTraduzione } from "../catalogo/useTraduzione";
import { testo } from "../componenti/testo";
import { AnnullaDialogo, Button, Dialogo, Etichetta, Select, Textarea } from "../componenti/ui";
import { RegistroEntita } from "../registri/RegistroEntita";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { haRuolo, ruoliIngegneria } from "../stato/ruoli";
import { useValoriModulo } from "../stato/modifiche";

// The SRS's comments tab: the register of the SRS's comments (status and resolution
// read-only there) and the dialog in which an engineer sets a comment's status and
// resolution.

const STATI_COMMENTO = ["open", "addressed", "resolved", "deferred"] as const;

export function SchedaCommenti({ srsId }: { srsId: number }) {
  const attore = useApp((s) => s.attore);
  const editore = haRuolo(attore, ruoliIngegneria);
  const [risolvi, setRisolvi] = useState<Riga | null>(null);
  const t = useTraduzione();
  return (
    <>
      <RegistroEntita
        tabella="srs_comment"
        compatto
        vincoli={{ srs_id: srsId }}
        predefiniti={{ comment_type: "general", priority: "medium" }}
        widget={{
          status: "solaLettura",
          resolution: "solaLettura",
          resolved_by: "solaLettura",
          resolved_date: "solaLettura",
        }}
        azioniDettaglio={(r) =>
          editore && (
            <Button type="button" variant="secondary" data-azione="risolvi-commento" onClick={() => setRisolvi(r)}>
              {t("srs.comment.resolve")}
            </Button>
          )
        }
      />
      {risolvi && <DialogoRisolvi commento={risolvi} onChiudi={() => setRisolvi(null)} />}
    </>
  );
}

function DialogoRisolvi(p: { commento: Riga; onChiudi: () => void }) {
  const t = useTraduzione();
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  // What is chosen and typed is guarded: closing the dialog asks first.
  const {
    valori,
    imposta,
    id: modulo,
  } = useValoriModulo({
    stato: p.commento.status === "open" ? "resolved" : testo(p.commento.status) || "resolved",
    risoluzione: testo(p.commento.resolution),
  });
  const { stato, risoluzione } = valori;

  async function salva() {
    const esito = await tentaComando(() => api.srsRisolviCommento(Number(p.commento.id), stato, risoluzione));
    if (esito === FALLITO) return;
    p.onChiudi();
    dopoScrittura();
    avvisaOk(t("common.saved"));
  }

  return (
    <Dialogo
      aperto
      modulo={modulo}
      onChiudi={p.onChiudi}
      titolo={t("srs.comment.resolve")}
      piede={
        <>
          <Button data-azione="salva-risoluzione" onClick={() => void salva()}>
            {t("common.save")}
          </Button>
          <AnnullaDialogo />
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <div className="flex flex-col gap-1">
          <Etichetta htmlFor="srs-stato-commento">{etichettaCampo("status", "srs_comment")}</Etichetta>
          <Select
            id="srs-stato-commento"
            data-stato-commento=""
            value={stato}
            onChange={(e) => imposta("stato", e.target.value)}
          >
            {STATI_COMMENTO.map((s) => (
              <option key={s} value={s}>
                {etichettaEnum("srs_comment.status", s)}
              </option>
            ))}
          </Select>
        </div>
        <div className="flex flex-col gap-1">
          <Etichetta htmlFor="srs-risoluzione">{etichettaCampo("resolution", "srs_comment")}</Etichetta>
          <Textarea
            id="srs-risoluzione"
            data-risoluzione=""
            rows={4}
            value={risoluzione}
            onChange={(e) => imposta("risoluzione", e.target.value)}
          />
        </div>
      </div>
    </Dialogo>
  );
}
