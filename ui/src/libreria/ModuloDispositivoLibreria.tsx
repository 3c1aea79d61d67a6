import { useState, type FormEvent } from "react";
import { api, type Riga } from "../api";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Button, TestoErrore } from "../componenti/ui";
import { testoErrore } from "../ponte";
import { AiutoSezione, CampoEntita } from "../registri/campi";
import { sezioniDispositivo, vistaDi } from "../registri/viste";
import { avvisaOk } from "../stato/avvisi";
import { campiModificati, dopoConfermaScarto, useModificheNonSalvate } from "../stato/modifiche";
import { CAMPI_CALCOLATI, CAMPI_DA_COMPONENTI, PREDEFINITI_DISPOSITIVO, vero } from "./costanti";
import { useTestiNonLetti } from "../registri/campi/testiNonLetti";

export interface ProprietaModuloDispositivoLibreria {
  /** The device to edit, or null for a new device. */
  riga: Riga | null;
  /** Receives the row as stored after a save. */
  onSalvato: (riga: Riga) => void;
  onAnnulla: () => void;
}

const SEZIONI = sezioniDispositivo();
const CAMPI = SEZIONI.flatMap((s) => s.campi);

interface Stato {
  riga: Riga | null;
  /** What the values start from: the device, or a new device's defaults. */
  base: Riga;
  valori: Riga;
  /** The fields entered since the form started (what a new device sends beside its defaults). */
  inseriti: ReadonlySet<string>;
  errore: string | null;
}

function iniziale(riga: Riga | null): Stato {
  const base = { ...(riga ?? PREDEFINITI_DISPOSITIVO) };
  return { riga, base, valori: { ...base }, inseriti: new Set(), errore: null };
}

/**
 * The state for a new `riga`: a fresh copy of the same device (after a change of its
 * components or documents) keeps what was typed and takes the rest from the copy;
 * another device, or none, starts again from it.
 */
function conRiga(stato: Stato, riga: Riga | null): Stato {
  const stessa = riga !== null && stato.riga !== null && riga.id === stato.riga.id;
  const tenuti = stessa ? campiModificati(stato.valori, stato.base) : [];
  if (tenuti.length === 0) return iniziale(riga);
  const valori: Riga = { ...riga };
  for (const c of tenuti) valori[c] = stato.valori[c];
  return { ...stato, riga, base: { ...riga }, valori };
}

/**
 * The form of a library device, with the sections of the device form. Calculated fields
 * are read-only; a composite's fields taken from its components are too. What was typed
 * is under the window's unsaved-edits guard: the screen asks before another device, New
 * or the side menu throws it away, and so does Cancel.
 */
export function ModuloDispositivoLibreria({ riga, onSalvato, onAnnulla }: ProprietaModuloDispositivoLibreria) {
  const t = useTraduzione();
  const widget = vistaDi("device").widget;
  const [stato, setStato] = useState(() => iniziale(riga));
  const [salvando, setSalvando] = useState(false);
  if (stato.riga !== riga) setStato(conRiga(stato, riga));

  // A typed number or date that cannot be read is an edit not yet saved too.
  const testiNonLetti = useTestiNonLetti();
  const modificato = campiModificati(stato.valori, stato.base).length > 0 || testiNonLetti.presenti;
  const idModulo = useModificheNonSalvate(modificato, () => setStato(iniziale(riga)));

  const { valori } = stato;
  const composito = vero(valori.is_composite);
  const disabilitato = (c: string) =>
    CAMPI_CALCOLATI.has(c) ||
    (c === "sff_sil" && !vero(valori.sff_sil_manual)) ||
    (composito && CAMPI_DA_COMPONENTI.has(c));

  const cambia = (c: string, v: unknown) =>
    setStato((s) => ({ ...s, valori: { ...s.valori, [c]: v }, inseriti: new Set(s.inseriti).add(c) }));

  const ricalcola = () =>
    setStato((s) => ({
      ...s,
      valori: { ...s.valori, pfd_value: null, pfh_value_hdm: null },
      inseriti: new Set(s.inseriti).add("pfd_value").add("pfh_value_hdm"),
    }));

  async function salva(e: FormEvent) {
    e.preventDefault();
    if (salvando) return;
    // Nothing is saved while a field holds a text it cannot read: the message names it.
    const nonLetti = testiNonLetti.nonLetti();
    if (nonLetti !== null) {
      setStato((s) => ({ ...s, errore: nonLetti }));
      return;
    }
    // An existing device sends every field of the sections as the form holds it; a new
    // one its defaults and the fields entered.
    const dati: Riga = {};
    for (const c of CAMPI) {
      const presente = riga ? valori[c] !== undefined : c in PREDEFINITI_DISPOSITIVO || stato.inseriti.has(c);
      if (presente) dati[c] = valori[c] ?? null;
    }
    setSalvando(true);
    setStato((s) => ({ ...s, errore: null }));
    try {
      const salvata = riga ? await api.libreriaAggiorna(Number(riga.id), dati) : await api.libreriaCrea(dati);
      avvisaOk(t("common.saved"));
      // Saved: the form starts from the stored row, even before the screen passes it back.
      const copia = { ...salvata };
      setStato((s) => ({ ...s, base: copia, valori: { ...copia }, inseriti: new Set(), errore: null }));
      onSalvato(salvata);
    } catch (errore) {
      setStato((s) => ({ ...s, errore: testoErrore(errore) }));
    } finally {
      setSalvando(false);
    }
  }

  return (
    <form data-modulo="library_device" onSubmit={salva} className="flex flex-col gap-4">
      <testiNonLetti.Ambito>
        {SEZIONI.map((s, i) => (
          <fieldset key={`${i}-${s.titolo ?? ""}`} className="flex min-w-0 flex-col gap-2">
            <AiutoSezione sezione={s} />
            <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
              {s.campi.map((c) => (
                <div key={c} className="min-w-0 has-[textarea]:col-span-full">
                  <CampoEntita
                    tabella="device"
                    colonna={c}
                    valore={valori[c] ?? null}
                    onChange={(v) => cambia(c, v)}
                    widget={widget?.[c]}
                    disabled={disabilitato(c)}
                  />
                </div>
              ))}
            </div>
          </fieldset>
        ))}
      </testiNonLetti.Ambito>
      <p data-suggerimento="" className="text-xs text-muted-foreground">
        {t(composito ? "library.compositeHint" : "library.pfdHint")}
      </p>
      <TestoErrore testo={stato.errore} />
      <div className="flex flex-wrap items-center gap-2">
        <Button type="submit" data-azione="salva" disabled={salvando}>
          {t(riga ? "common.save" : "common.create")}
        </Button>
        <Button variant="outline" data-azione="annulla" onClick={() => void dopoConfermaScarto(onAnnulla, idModulo)}>
          {t("common.cancel")}
        </Button>
        {!composito && (
          <Button variant="outline" data-azione="ricalcola" title={t("library.recalculateHint")} onClick={ricalcola}>
            {t("library.recalculate")}
          </Button>
        )}
      </div>
    </form>
  );
}
