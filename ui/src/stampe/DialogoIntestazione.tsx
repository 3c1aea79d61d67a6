import { useEffect, useState } from "react";
import { api, type Riga } from "../api";
import { useTraduzione } from "../catalogo/useTraduzione";
import { AnnullaDialogo, Button, Dialogo, Etichetta, Input, Textarea } from "../componenti/ui";
import { scegliFile } from "../ponte";
import { useElencoEntita } from "../registri/elencoEntita";
import { useApp } from "../stato/app";
import { avvisaErrore, avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { useCaricamento } from "../stato/caricamento";
import { campiModificati, useModificheNonSalvate } from "../stato/modifiche";

// The report header of the project: the organisation, the header lines and the footer
// text (report settings kept as rows of the setting table), and the logo. The texts are
// written on Save; the logo buttons act at once.

/** The three text settings, in the order they are written. */
export const CHIAVI_INTESTAZIONE = ["organization_name", "header_lines", "footer_text"] as const;
type ChiaveIntestazione = (typeof CHIAVI_INTESTAZIONE)[number];

const FILTRO_REPORT: Riga = { config_type: "report" };

function rigaDi(righe: readonly Riga[], chiave: string): Riga | undefined {
  return righe.find((r) => r.key === chiave);
}

function valoreDi(righe: readonly Riga[], chiave: string): string {
  const v = rigaDi(righe, chiave)?.value;
  return typeof v === "string" ? v : "";
}

function valoriDa(righe: readonly Riga[]): Record<ChiaveIntestazione, string> {
  return {
    organization_name: valoreDi(righe, "organization_name"),
    header_lines: valoreDi(righe, "header_lines"),
    footer_text: valoreDi(righe, "footer_text"),
  };
}

/**
 * Writes the three settings one after the other: a row that exists takes the field's
 * text (an empty one too); a missing row is created only for a text that is not empty.
 * The first failure stops the writing; the keys written before it stay written. Gives
 * whether anything was written, and the failure if there was one.
 */
export async function salvaIntestazione(
  righe: readonly Riga[],
  valori: Readonly<Record<ChiaveIntestazione, string>>,
): Promise<{ scritto: boolean; errore: unknown }> {
  let scritto = false;
  for (const chiave of CHIAVI_INTESTAZIONE) {
    const riga = rigaDi(righe, chiave);
    const value = valori[chiave];
    try {
      if (riga) await api.aggiorna("setting", Number(riga.id), { value });
      else if (value !== "") await api.crea("setting", { config_type: "report", key: chiave, value, is_active: 1 });
      else continue;
      scritto = true;
    } catch (errore) {
      return { scritto, errore };
    }
  }
  return { scritto, errore: null };
}

export function DialogoIntestazione(p: { aperto: boolean; onChiudi: () => void }) {
  const t = useTraduzione();
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const { righe } = useElencoEntita("setting", FILTRO_REPORT);
  const [lavoro, setLavoro] = useState(false);

  // The fields start from the stored values each time the dialog opens, once they are
  // loaded (empty when they cannot be read); a write while it is open (the logo) leaves
  // them as typed. Each opening has a key of its own.
  const [apertura, setApertura] = useState(0);
  useEffect(() => {
    if (!p.aperto) setApertura((n) => n + 1);
  }, [p.aperto]);
  const { dato: lette, caricando } = useCaricamento(
    p.aperto ? `apertura-${apertura}` : null,
    () => api.elenco("setting", FILTRO_REPORT),
    { dopoScritture: false },
  );
  const [scritti, setScritti] = useState<{ apertura: number; valori: Record<ChiaveIntestazione, string> } | null>(null);
  const valori: Record<ChiaveIntestazione, string> | null =
    scritti?.apertura === apertura
      ? scritti.valori
      : !p.aperto || caricando
        ? null
        : valoriDa(Array.isArray(lette) ? lette : []);

  // What was typed since the dialog opened: closing asks before it goes.
  const modulo = useModificheNonSalvate(
    p.aperto &&
      scritti?.apertura === apertura &&
      campiModificati(scritti.valori, valoriDa(Array.isArray(lette) ? lette : [])).length > 0,
  );

  const salva = async () => {
    if (!valori) return;
    setLavoro(true);
    try {
      // The rows as they are now: another row may have appeared since the dialog opened.
      const attuali = await tentaComando(() => api.elenco("setting", FILTRO_REPORT));
      if (attuali === FALLITO) return;
      const { scritto, errore } = await salvaIntestazione(Array.isArray(attuali) ? attuali : [], valori);
      if (scritto) dopoScrittura();
      if (errore !== null) {
        avvisaErrore(errore);
        return;
      }
      avvisaOk(t("common.saved"));
      p.onChiudi();
    } finally {
      setLavoro(false);
    }
  };

  const logo = async (percorso: string | null) => {
    setLavoro(true);
    try {
      if ((await tentaComando(() => api.reportImpostaLogo(percorso))) === FALLITO) return;
      dopoScrittura();
      avvisaOk(t("common.saved"));
    } finally {
      setLavoro(false);
    }
  };
  const scegliLogo = async () => {
    const scelta = await tentaComando(() =>
      scegliFile({ title: t("report.chooseLogo"), filters: [{ name: "Image", extensions: ["png", "jpg", "jpeg"] }] }),
    );
    if (scelta === FALLITO || scelta === null) return;
    await logo(scelta);
  };

  const campo = (chiave: ChiaveIntestazione, testo: string) => {
    if (valori) setScritti({ apertura, valori: { ...valori, [chiave]: testo } });
  };
  const conLogo = valoreDi(righe, "logo_sha256").trim() !== "";

  return (
    <Dialogo
      aperto={p.aperto}
      onChiudi={p.onChiudi}
      modulo={modulo}
      titolo={t("report.headerSettings")}
      larghezza="40rem"
      piede={
        <>
          <AnnullaDialogo />
          <Button data-azione="salva-intestazione" disabled={valori === null || lavoro} onClick={() => void salva()}>
            {t("common.save")}
          </Button>
        </>
      }
    >
      {valori === null ? (
        <p className="text-sm text-muted-foreground">{t("common.loading")}</p>
      ) : (
        <div data-intestazione-report="" className="space-y-3">
          <div>
            <Etichetta htmlFor="report-organizzazione">{t("report.organizationName")}</Etichetta>
            <Input
              id="report-organizzazione"
              name="organization_name"
              value={valori.organization_name}
              onChange={(e) => campo("organization_name", e.target.value)}
            />
          </div>
          <div>
            <Etichetta htmlFor="report-righe">{t("report.headerLines")}</Etichetta>
            <Textarea
              id="report-righe"
              name="header_lines"
              rows={4}
              value={valori.header_lines}
              onChange={(e) => campo("header_lines", e.target.value)}
            />
          </div>
          <div>
            <Etichetta htmlFor="report-piede">{t("report.footerText")}</Etichetta>
            <Input
              id="report-piede"
              name="footer_text"
              value={valori.footer_text}
              onChange={(e) => campo("footer_text", e.target.value)}
            />
          </div>
          <div className="flex flex-wrap gap-2 border-t pt-3">
            <Button variant="outline" data-azione="scegli-logo" disabled={lavoro} onClick={() => void scegliLogo()}>
              {t("report.chooseLogo")}
            </Button>
            {conLogo && (
              <Button variant="outline" data-azione="rimuovi-logo" disabled={lavoro} onClick={() => void logo(null)}>
                {t("report.removeLogo")}
              </Button>
            )}
          </div>
        </div>
      )}
    </Dialogo>
  );
}
