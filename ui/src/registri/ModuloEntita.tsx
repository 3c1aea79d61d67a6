import { useEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import { api, type Riga } from "../api";
import { useTraduzione } from "../catalogo/useTraduzione";
import { AnnullaDialogo, Button, RigaAzioni, TestoErrore, useAmbitoDialogo } from "../componenti/ui";
import { testoErrore } from "../ponte";
import { useApp } from "../stato/app";
import { avvisaOk } from "../stato/avvisi";
import {
  AmbitoModifiche,
  campiModificati as modificate,
  dopoConfermaScarto,
  stessoValore as uguali,
  useModificheNonSalvate,
} from "../stato/modifiche";
import { haRuolo } from "../stato/ruoli";
import { AiutoSezione, CampoEntita } from "./campi";
import { predefinitiSchema } from "./schema";
import { useTestiNonLetti } from "./campi/testiNonLetti";
import type { SezioneVista, TipoWidget } from "./tipi";
import { vistaDi } from "./viste";

/** What a custom control of a form receives. */
export interface ProprietaControllo {
  valore: unknown;
  disabled: boolean;
  onChange: (valore: unknown) => void;
}

export interface ProprietaModulo {
  tabella: string;
  /** The row to edit, or null for a new row. */
  riga: Riga | null;
  /** Fixed values: their fields are disabled and every save writes them. */
  vincoli?: Riga;
  /** Initial values of a new row. */
  predefiniti?: Riga;
  /** The sections shown; the view's by default. */
  sezioni?: readonly SezioneVista[];
  /** Widget kinds by column, before the view's. */
  widget?: Readonly<Partial<Record<string, TipoWidget>>>;
  /** Custom controls by column. */
  controlli?: Readonly<Record<string, (p: ProprietaControllo) => ReactNode>>;
  /** Called with the row as stored after a save. */
  onSalvato?: (riga: Riga) => void;
  /** Shows a Cancel button that calls it (after asking, when there are unsaved changes). */
  onAnnulla?: () => void;
  /** Shows the Cancel of the dialog the form lies in: it leaves the dialog through its guarded exit. */
  annullaDialogo?: boolean;
  /** Content after the buttons. */
  azioniExtra?: ReactNode;
  /** The whole form read-only. */
  solaLettura?: boolean;
  /** Told whether the values differ from the row (or from the new row's initial values). */
  onModifiche?: (modificato: boolean) => void;
  /** Writes an existing row in place of the generic update (a table with a command of its own). */
  salvaRiga?: (dati: Riga) => Promise<Riga>;
  /** The notice after a save of an existing row, from the row as stored; "saved" by default. */
  avvisoSalvato?: (salvata: Riga) => string;
  /** Further values that follow a change: given the column, its new value and the values before it. */
  derivati?: (colonna: string, valore: unknown, prima: Riga) => Riga | undefined;
  /** Content before the sections, given the current values, a setter and whether they differ from the row. */
  prima?: (p: { valori: Riga; cambia: (colonna: string, valore: unknown) => void; modificato: boolean }) => ReactNode;
}

const NIENTE: Riga = {};

// Ctrl+S saves the form being worked in: the one holding the focus, else the one opened
// last (a nested register's dialog comes after its parent's form). One listener serves
// every form on the page.
const moduliAperti: HTMLFormElement[] = [];
let tastieraInstallata = false;

function salvaConTastiera(e: KeyboardEvent): void {
  if (e.key.toLowerCase() !== "s" || !(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey) return;
  e.preventDefault();
  const attivo = document.activeElement;
  const modulo =
    moduliAperti.find((m) => attivo !== null && m.contains(attivo)) ??
    [...moduliAperti].reverse().find((m) => m.isConnected);
  if (!modulo || !modulo.querySelector('[data-azione="salva"]')) return;
  // A field whose text is read when left (numbers, dates) gives its value first.
  if (attivo instanceof HTMLElement && modulo.contains(attivo)) attivo.blur();
  setTimeout(() => {
    if (modulo.isConnected) modulo.requestSubmit();
    if (attivo instanceof HTMLElement && attivo.isConnected) attivo.focus();
  }, 0);
}

/** Puts a form under the Ctrl+S listener; gives the function that takes it off. */
export function registraModulo(modulo: HTMLFormElement): () => void {
  if (!tastieraInstallata) {
    document.addEventListener("keydown", salvaConTastiera);
    tastieraInstallata = true;
  }
  moduliAperti.push(modulo);
  return () => {
    const i = moduliAperti.indexOf(modulo);
    if (i >= 0) moduliAperti.splice(i, 1);
  };
}

interface StatoModulo {
  /** The row these values belong to, as last received. */
  riga: Riga | null;
  /** The starting point of the values: the row, or a new row's initial values. */
  base: Riga;
  valori: Riga;
  errore: string | null;
}

/**
 * The values a form starts from: the row's own, or for a new row those it will be created
 * with: the schema's defaults, then the screen's defaults and the fixed values.
 */
export function valoriIniziali(tabella: string, riga: Riga | null, predefiniti: Riga, vincoli: Riga): Riga {
  return riga ? { ...riga } : { ...predefinitiSchema(tabella), ...predefiniti, ...vincoli };
}

function iniziale(tabella: string, riga: Riga | null, predefiniti: Riga, vincoli: Riga): StatoModulo {
  const base = valoriIniziali(tabella, riga, predefiniti, vincoli);
  return { riga, base, valori: { ...base }, errore: null };
}

/**
 * The form of one row of a table, with its view's sections. A fresh copy of the same
 * row (after any write of the page) keeps the changes not yet saved and takes the rest
 * from the copy; another row, or none, starts again from it.
 */
/** A form's Cancel: the dialog's own (`dialogo`), or one that runs `annulla`; none without either. */
function Annulla(p: { dialogo: boolean; annulla: (() => unknown) | undefined }) {
  const t = useTraduzione();
  if (p.dialogo) return <AnnullaDialogo data-azione="annulla" />;
  if (!p.annulla) return null;
  const { annulla } = p;
  return (
    <Button variant="outline" data-azione="annulla" onClick={() => void annulla()}>
      {t("common.cancel")}
    </Button>
  );
}

export function ModuloEntita({
  tabella,
  riga,
  vincoli = NIENTE,
  predefiniti = NIENTE,
  sezioni,
  widget,
  controlli,
  onSalvato,
  onAnnulla,
  annullaDialogo = false,
  azioniExtra,
  solaLettura = false,
  onModifiche,
  salvaRiga,
  avvisoSalvato,
  prima,
  derivati,
}: ProprietaModulo) {
  const t = useTraduzione();
  const vista = vistaDi(tabella);
  const attore = useApp((s) => s.attore);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const scrivibile = !solaLettura && haRuolo(attore, vista.ruoli);
  const elencoSezioni = sezioni ?? vista.sezioni;

  const [stato, setStato] = useState(() => iniziale(tabella, riga, predefiniti, vincoli));
  const [salvando, setSalvando] = useState(false);

  if (stato.riga !== riga) {
    const stessa = riga !== null && stato.riga !== null && riga.id === stato.riga.id;
    const tenute = stessa ? modificate(stato.valori, stato.base) : [];
    if (tenute.length === 0) {
      setStato(iniziale(tabella, riga, predefiniti, vincoli));
    } else {
      const valori: Riga = { ...riga };
      for (const k of tenute) valori[k] = stato.valori[k];
      setStato({ riga, base: { ...riga }, valori, errore: stato.errore });
    }
  }

  // A typed number or date that cannot be read is an edit not yet saved too.
  const testiNonLetti = useTestiNonLetti();
  const modificato = scrivibile && (modificate(stato.valori, stato.base).length > 0 || testiNonLetti.presenti);
  useEffect(() => {
    onModifiche?.(modificato);
  }, [modificato, onModifiche]);
  // The window's guard asks before any way out throws these edits away; once the user
  // agreed while the form stays (another language), it starts again from its row.
  const idModulo = useModificheNonSalvate(modificato, () => setStato(iniziale(tabella, riga, predefiniti, vincoli)));
  const elementoModulo = useRef<HTMLFormElement>(null);
  useEffect(() => (elementoModulo.current ? registraModulo(elementoModulo.current) : undefined), []);
  // A form that goes away holds nothing unsaved any more.
  useEffect(() => () => onModifiche?.(false), [onModifiche]);

  const cambia = (colonna: string, valore: unknown) =>
    setStato((s) => ({
      ...s,
      valori: { ...s.valori, ...derivati?.(colonna, valore, s.valori), [colonna]: valore },
    }));

  async function salva(e: FormEvent) {
    e.preventDefault();
    if (!scrivibile || salvando) return;
    // Nothing is saved while a field holds a text it cannot read: the message names it.
    const nonLetti = testiNonLetti.nonLetti();
    if (nonLetti !== null) {
      setStato((s) => ({ ...s, errore: nonLetti }));
      return;
    }
    setSalvando(true);
    setStato((s) => ({ ...s, errore: null }));
    // An existing row sends every field of the sections; a new one its defaults and the
    // fields holding a value. The fixed values are always written.
    // A schema default the form only showed is left to the back end, which gives it alike.
    const dati: Riga = riga ? {} : { ...predefiniti };
    const schema = predefinitiSchema(tabella);
    for (const s of elencoSezioni) {
      for (const c of s.campi) {
        if (stato.valori[c] === undefined) continue;
        const soloMostrato = Object.hasOwn(schema, c) && !Object.hasOwn(predefiniti, c);
        if (!riga && soloMostrato && uguali(stato.valori[c], schema[c])) continue;
        dati[c] = stato.valori[c];
      }
    }
    Object.assign(dati, vincoli);
    try {
      const salvata = riga
        ? await (salvaRiga ? salvaRiga(dati) : api.aggiorna(tabella, Number(riga.id), dati))
        : await api.crea(tabella, dati);
      dopoScrittura();
      avvisaOk(riga && avvisoSalvato ? avvisoSalvato(salvata) : t(riga ? "common.saved" : "common.created"));
      const copia = { ...salvata };
      setStato((s) => ({ ...s, base: copia, valori: { ...copia }, errore: null }));
      onSalvato?.(salvata);
    } catch (errore) {
      // Fields named by the error read as their labels in this table.
      setStato((s) => ({ ...s, errore: testoErrore(errore, undefined, tabella) }));
    } finally {
      setSalvando(false);
    }
  }

  // Cancel asks about this form's edits alone; inside a dialog about the whole dialog's,
  // since leaving the form there leaves what else the dialog holds.
  const ambitoDialogo = useAmbitoDialogo();
  const annulla = () => dopoConfermaScarto(() => onAnnulla?.(), ambitoDialogo ?? idModulo);

  return (
    <form ref={elementoModulo} data-modulo={tabella} onSubmit={salva} className="flex flex-col gap-4">
      {/* The fields' own reports (a number typed and not yet read) belong to this form. */}
      <AmbitoModifiche id={idModulo}>
        <testiNonLetti.Ambito>
          {prima?.({ valori: stato.valori, cambia, modificato })}
          {elencoSezioni.map((s, i) => (
            <fieldset key={`${i}-${s.titolo ?? ""}`} className="flex min-w-0 flex-col gap-2">
              <AiutoSezione sezione={s} />
              {/* As many columns as the form's own width holds (a narrow detail pane, a wide dialog). */}
              <div className="grid grid-cols-[repeat(auto-fill,minmax(11rem,1fr))] gap-3">
                {s.campi.map((c) => {
                  const disabled = !scrivibile || Object.prototype.hasOwnProperty.call(vincoli, c);
                  const onChange = (v: unknown) => cambia(c, v);
                  const controllo = controlli?.[c];
                  return (
                    // A multi-line text takes the whole width of the grid. A field editor names
                    // its column itself; a custom control is named here.
                    <div
                      key={c}
                      data-campo={controllo ? c : undefined}
                      className="min-w-0 has-[textarea]:col-span-full"
                    >
                      {controllo ? (
                        controllo({ valore: stato.valori[c], disabled, onChange })
                      ) : (
                        <CampoEntita
                          tabella={tabella}
                          colonna={c}
                          valore={stato.valori[c] ?? null}
                          onChange={onChange}
                          widget={widget?.[c] ?? vista.widget?.[c]}
                          disabled={disabled}
                        />
                      )}
                    </div>
                  );
                })}
              </div>
            </fieldset>
          ))}
        </testiNonLetti.Ambito>
      </AmbitoModifiche>
      <TestoErrore testo={stato.errore} />
      <RigaAzioni>
        {scrivibile && (
          <Button type="submit" data-azione="salva" disabled={salvando}>
            {t(riga ? "common.save" : "common.create")}
          </Button>
        )}
        <Annulla dialogo={annullaDialogo} annulla={onAnnulla && annulla} />
        {azioniExtra}
      </RigaAzioni>
    </form>
  );
}
