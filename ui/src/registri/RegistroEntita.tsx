import { Clock, Plus, Trash2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { api, type Riga } from "../api";
import { conferma } from "../ponte";
import { usaTraduzione } from "../catalogo/usaTraduzione";
import { Button, Dialogo } from "../componenti/ui";
import { usaApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { usaNavigazione } from "../stato/navigazione";
import { haRuolo } from "../stato/ruoli";
import { elencoEntita } from "./elencoEntita";
import { ModuloEntita } from "./ModuloEntita";
import type { ColonnaExtra } from "./righe";
import { StoriaEntita } from "./storia/StoriaEntita";
import { TabellaEntita } from "./TabellaEntita";
import { vistaDi } from "./viste";

export interface ProprietaRegistro {
  tabella: string;
  /** Fixed values: the list shows only rows holding them, the form writes them. */
  vincoli?: Riga;
  /** List columns; the view's by default. */
  colonne?: readonly string[];
  /** Computed list columns. */
  extra?: readonly ColonnaExtra[];
  /** Content under the form of an open row. */
  dettaglio?: (riga: Riga) => ReactNode;
  /** Buttons after Save and Cancel in the form of an open row. */
  azioniDettaglio?: (riga: Riga) => ReactNode;
  /** Initial values of a new row. */
  predefiniti?: Riga;
  /** No search box, and the detail in a dialog. */
  compatto?: boolean;
  /** Opens the row that navigation asks for, once it is among the loaded rows. */
  apriDaNavigazione?: boolean;
  /** A locked row cannot be deleted and its form is read-only. */
  bloccata?: (riga: Riga) => boolean;
}

/** The width of the compact register's dialog and of the history dialog (max-w-4xl). */
const LARGHEZZA_DIALOGO = "56rem";

/**
 * The rows of one table beside (or, compact, above) the form of the row picked, with
 * New, Delete and History. Before the form's unsaved changes would be thrown away (another
 * row, New, Cancel, closing the dialog) the user is asked.
 */
export function RegistroEntita({
  tabella,
  vincoli,
  colonne,
  extra,
  dettaglio,
  azioniDettaglio,
  predefiniti,
  compatto = false,
  apriDaNavigazione = false,
  bloccata,
}: ProprietaRegistro) {
  const t = usaTraduzione();
  const vista = vistaDi(tabella);
  const attore = usaApp((s) => s.attore);
  const dopoScrittura = usaApp((s) => s.dopoScrittura);
  const puoScrivere = haRuolo(attore, vista.ruoli);
  const apriId = usaNavigazione((s) => s.apriId);
  const { righe } = elencoEntita(tabella, vincoli);

  const [aperta, setAperta] = useState<Riga | null>(null);
  const [creando, setCreando] = useState(false);
  const [storia, setStoria] = useState(false);

  // Whether the form holds changes not yet saved, as the form reports it.
  const modificato = useRef(false);
  const segnaModifiche = useCallback((m: boolean) => {
    modificato.current = m;
  }, []);
  // Runs `azione` once the form's unsaved changes may go: at once when there are none,
  // else when the user agrees in the confirmation box, which may answer later.
  const dopoScarto = useCallback(
    (azione: () => void) => {
      if (!modificato.current) {
        azione();
        return;
      }
      void conferma(t("common.confirmDiscard")).then((si) => {
        if (si) azione();
      });
    },
    [t],
  );

  // New rows (after any write, or a filter change) replace the open row by its fresh
  // copy, or close it when it is gone; a navigation request opens its row once loaded.
  useEffect(() => {
    if (apriDaNavigazione && apriId !== null) {
      const chiesta = righe.find((r) => r.id === apriId);
      if (chiesta) {
        usaNavigazione.scrivi({ apriId: null });
        const subito = !modificato.current;
        dopoScarto(() => {
          setCreando(false);
          setAperta(chiesta);
        });
        if (subito) return;
      }
    }
    setAperta((a) => (a ? (righe.find((r) => r.id === a.id) ?? null) : null));
  }, [righe, apriId, apriDaNavigazione, dopoScarto]);

  const chiudi = useCallback(() => {
    setCreando(false);
    setAperta(null);
    setStoria(false);
  }, []);

  const nuovo = () => {
    if (creando) return;
    dopoScarto(() => {
      setAperta(null);
      setStoria(false);
      setCreando(true);
    });
  };

  // Another row (or a row while creating) replaces the form only once the user agrees
  // to drop its unsaved changes. The handler stays the same from render to render, so
  // the list's rows are not drawn again when the open row changes.
  const corrente = useRef({ aperta, creando });
  corrente.current = { aperta, creando };
  const apriRiga = useCallback(
    (r: Riga) => {
      const { aperta: a, creando: c } = corrente.current;
      if (!c && a !== null && a.id === r.id) return;
      dopoScarto(() => {
        setStoria(false);
        setCreando(false);
        setAperta(r);
      });
    },
    [dopoScarto],
  );

  const chiudiDialogo = () => dopoScarto(chiudi);

  async function elimina() {
    if (!aperta || !(await conferma(t("common.confirmDelete")))) return;
    const esito = await tentaComando(() => api.elimina(tabella, Number(aperta.id)));
    if (esito === FALLITO) return;
    chiudi();
    dopoScrittura();
    avvisaOk(t("common.saved"));
  }

  const salvata = useCallback((r: Riga) => {
    setCreando(false);
    setAperta(r);
  }, []);

  const bloccataAperta = aperta !== null && bloccata !== undefined && bloccata(aperta);
  const mostraDettaglio = aperta !== null || creando;

  const pulsanteNuovo = puoScrivere && (
    <div>
      <Button size="sm" data-azione="nuovo" onClick={nuovo}>
        <Plus />
        {t("common.new")}
      </Button>
    </div>
  );

  const tabellaElenco = (
    <TabellaEntita
      tabella={tabella}
      righe={righe}
      colonne={colonne ?? vista.colonne}
      extra={extra}
      selezionata={aperta && typeof aperta.id === "number" ? aperta.id : null}
      onSeleziona={apriRiga}
      ricerca={!compatto}
    />
  );

  const contenutoDettaglio = mostraDettaglio && (
    <div className="flex flex-col gap-4">
      <div className="flex items-center gap-1">
        <h2 className="mr-2 min-w-0 truncate text-base font-semibold">
          {aperta ? vista.etichetta(aperta) || t(vista.titolo) : t("common.new")}
        </h2>
        {aperta && (
          <>
            <Button
              variant="ghost"
              size="icon"
              data-azione="storia"
              title={t("common.history")}
              aria-label={t("common.history")}
              onClick={() => setStoria(true)}
            >
              <Clock />
            </Button>
            {puoScrivere && !bloccataAperta && (
              <Button
                variant="ghost"
                size="icon"
                data-azione="elimina"
                title={t("common.delete")}
                aria-label={t("common.delete")}
                onClick={() => void elimina()}
              >
                <Trash2 />
              </Button>
            )}
          </>
        )}
      </div>
      <ModuloEntita
        tabella={tabella}
        riga={aperta}
        vincoli={vincoli}
        predefiniti={predefiniti}
        onSalvato={salvata}
        onAnnulla={chiudi}
        azioniExtra={aperta && azioniDettaglio ? azioniDettaglio(aperta) : undefined}
        solaLettura={bloccataAperta}
        onModifiche={segnaModifiche}
      />
      {aperta && dettaglio?.(aperta)}
    </div>
  );

  const dialogoStoria = aperta && (
    <Dialogo
      aperto={storia}
      onChiudi={() => setStoria(false)}
      titolo={t("common.history")}
      larghezza={LARGHEZZA_DIALOGO}
    >
      <StoriaEntita tabella={tabella} id={Number(aperta.id)} />
    </Dialogo>
  );

  if (compatto) {
    return (
      <div data-registro={tabella} className="flex min-w-0 flex-col gap-2">
        {pulsanteNuovo}
        {tabellaElenco}
        <Dialogo
          aperto={mostraDettaglio}
          onChiudi={chiudiDialogo}
          titolo={t(vista.titolo)}
          larghezza={LARGHEZZA_DIALOGO}
        >
          {contenutoDettaglio}
        </Dialogo>
        {dialogoStoria}
      </div>
    );
  }

  return (
    <div data-registro={tabella} className="flex min-h-0 min-w-0 gap-4">
      <div className="flex min-w-0 flex-1 flex-col gap-2">
        {pulsanteNuovo}
        {tabellaElenco}
      </div>
      {mostraDettaglio && (
        <div
          data-dettaglio=""
          className="max-h-[calc(100vh-8rem)] w-[48%] min-w-[26rem] shrink-0 overflow-auto rounded-lg border bg-zona-dettaglio p-4"
        >
          {contenutoDettaglio}
        </div>
      )}
      {dialogoStoria}
    </div>
  );
}
