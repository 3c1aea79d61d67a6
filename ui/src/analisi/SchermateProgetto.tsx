import { useEffect, useRef, useState, type ComponentType } from "react";
import { api, type Riga } from "../api";
import { etichettaEnum, traduci } from "../catalogo/catalogo";
import { formattaData, formattaEsponenziale } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Badge } from "../componenti/Badge";
import { TabellaSemplice, type ColonnaTabella } from "../componenti/TabellaSemplice";
import { testo } from "../componenti/testo";
import { Button, Dialogo, EsciDialogo, IntestazionePagina, Input, Riquadro, Select } from "../componenti/ui";
import { TIPI_DISPOSITIVO, vero } from "../libreria/costanti";
import { PannelloArchitettura } from "../libreria/PannelloArchitettura";
import { PannelloValoriCalcolati } from "../libreria/PannelloValoriCalcolati";
import { conferma } from "../ponte";
import { ValoreEntita } from "../registri/campi";
import { RegistroEntita } from "../registri/RegistroEntita";
import { componenteDi, Pagina, Sottoregistro } from "../registri/SchermateRegistri";
import { AzioniMatriceCe } from "../sif/AzioniCondivise";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { useCaricamento } from "../stato/caricamento";
import { haRuolo, ruoliScrittura } from "../stato/ruoli";
import { Codice } from "../componenti/Codice";

// The design screens with actions of their own: the cause-and-effect matrices with the
// way to their SIF, and the project devices with their library actions and panels.

const id = (riga: Riga) => riga.id as number;

function SchermataMatriciCe() {
  return (
    <Pagina titolo="nav.ceMatrices">
      <RegistroEntita
        tabella="ce_matrix"
        predefiniti={{ status: "draft", revision: "01", sif_required: 1, proof_test_interval: 12 }}
        azioniDettaglio={(matrice) => <AzioniMatriceCe matrice={matrice} />}
        dettaglio={(matrice) => (
          <Sottoregistro tabella="ce_io" vincoli={{ matrix_id: id(matrice) }} predefiniti={{ io_type: "input" }} />
        )}
      />
    </Pagina>
  );
}

/** Waiting time between the last change of the search and the library request. */
export const ATTESA_RICERCA_MS = 200;

/** `valore` once it has stood unchanged for `ms`; null at first, and at once when it becomes null. */
function useRitardato(valore: string | null, ms: number): string | null {
  const [ritardato, setRitardato] = useState<string | null>(null);
  useEffect(() => {
    if (valore === null) {
      setRitardato(null);
      return;
    }
    const timer = setTimeout(() => setRitardato(valore), ms);
    return () => clearTimeout(timer);
  }, [valore, ms]);
  return ritardato;
}

const nomeDispositivo = (r: Riga) => `${String(r.manufacturer ?? "")} ${String(r.model ?? "")}`.trim();

/** The library's devices, searched as the user types, each added to the project with one click. */
export function DialogoDaLibreria({ aperto, onChiudi }: { aperto: boolean; onChiudi: () => void }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const [ricerca, setRicerca] = useState("");
  const [tipo, setTipo] = useState("");
  const [inCorso, setInCorso] = useState<string | null>(null);
  const campoRicerca = useRef<HTMLInputElement>(null);

  // One request 200 ms after the dialog opens or the search last changed; an answer
  // overtaken by a change or by closing is dropped.
  const ricercaAttesa = useRitardato(aperto ? JSON.stringify([ricerca, tipo]) : null, ATTESA_RICERCA_MS);
  const { dato, caricando } = useCaricamento(
    ricercaAttesa,
    () => {
      const [r, t] = JSON.parse(ricercaAttesa ?? "[]") as [string, string];
      return api.libreriaElenco({ ricerca: r, tipo: t === "" ? null : t });
    },
    { dopoScritture: false },
  );
  const righe = Array.isArray(dato) ? dato : [];

  useEffect(() => {
    if (aperto) setTimeout(() => campoRicerca.current?.focus(), 0);
  }, [aperto]);

  async function aggiungi(r: Riga) {
    const uid = String(r.global_uid ?? "");
    setInCorso(uid);
    const esito = await tentaComando(() => api.dispositivoDaLibreria(uid));
    setInCorso(null);
    if (esito === FALLITO) return;
    useApp.leggi().dopoScrittura();
    avvisaOk(traduci("devices.added", { name: nomeDispositivo(r) }));
  }

  const colonneLibreria: ColonnaTabella<Riga>[] = [
    {
      chiave: "tipo",
      titolo: t("field.device.device_type"),
      cella: (r) => etichettaEnum("device.device_type", r.device_type, lingua),
    },
    { chiave: "produttore", titolo: t("field.device.manufacturer"), cella: (r) => testo(r.manufacturer) },
    {
      chiave: "modello",
      titolo: t("field.device.model"),
      cella: (r) => (
        <>
          <Codice testo={testo(r.model)} />
          {vero(r.is_composite) && (
            <span className="ml-1 text-xs text-muted-foreground">({t("library.composite")})</span>
          )}
        </>
      ),
    },
    { chiave: "sil", titolo: t("field.device.sil_capable"), cella: (r) => testo(r.sil_capable) },
    {
      chiave: "sc",
      titolo: <span title={t("compliance.scTitle")}>{t("compliance.sc")}</span>,
      cella: (r) => testo(r.systematic_capability) || "—",
    },
    {
      chiave: "pfd",
      titolo: t("field.device.pfd_value"),
      classe: "font-mono tabular-nums",
      cella: (r) => formattaEsponenziale(r.pfd_value, 2, lingua),
    },
    {
      chiave: "aggiungi",
      titolo: "",
      classe: "text-right",
      cella: (r) => (
        <Button
          size="sm"
          variant="outline"
          data-azione="aggiungi-da-libreria"
          disabled={inCorso !== null}
          onClick={() => void aggiungi(r)}
        >
          {t("common.add")}
        </Button>
      ),
    },
  ];
  return (
    <Dialogo aperto={aperto} onChiudi={onChiudi} titolo={t("devices.addFromLibraryTitle")} larghezza="60rem">
      <div data-dialogo-libreria="" className="flex flex-col gap-3">
        <div className="flex gap-2">
          <Input
            ref={campoRicerca}
            name="ricerca-libreria"
            data-filtro=""
            placeholder={t("library.searchPlaceholder")}
            value={ricerca}
            onChange={(e) => setRicerca(e.target.value)}
          />
          <Select
            name="tipo-libreria"
            data-filtro=""
            className="w-56"
            value={tipo}
            onChange={(e) => setTipo(e.target.value)}
          >
            <option value="">{t("library.allTypes")}</option>
            {TIPI_DISPOSITIVO.map((v) => (
              <option key={v} value={v}>
                {etichettaEnum("device.device_type", v, lingua)}
              </option>
            ))}
          </Select>
        </div>
        <TabellaSemplice
          colonne={colonneLibreria}
          righe={righe}
          chiaveRiga={(r) => String(r.global_uid ?? r.id)}
          attributiRiga={(r) => ({ "data-riga-libreria": testo(r.global_uid) })}
        />
        {righe.length === 0 && !caricando && (
          <p className="-mt-2 px-2 text-sm text-muted-foreground">{t("devices.libraryEmpty")}</p>
        )}
      </div>
    </Dialogo>
  );
}

/** The comparison of a project device with its library source, and its refresh. */
export function DialogoConfronto({ dispositivo, onChiudi }: { dispositivo: Riga | null; onChiudi: () => void }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const attore = useApp((s) => s.attore);
  const revisione = useApp((s) => s.revisione);
  const idDispositivo = dispositivo ? id(dispositivo) : null;
  // Keyed also by the revision: a comparison made before a write never shows after it.
  const { dato } = useCaricamento(idDispositivo === null ? null : `${idDispositivo}\n${revisione}`, () =>
    api.dispositivoConfrontaLibreria(idDispositivo ?? 0),
  );
  const dati = dato ?? null;
  const differenze = Array.isArray(dati?.differenze) ? (dati.differenze as Riga[]) : [];
  const identico = dati !== null && differenze.length === 0 && dati.componentiDiversi !== true;
  const puoAggiornare =
    dati !== null && haRuolo(attore, ruoliScrittura("device")) && dati.inLibreria === true && !identico;

  async function aggiorna() {
    if (idDispositivo === null || !(await conferma(t("devices.confirmUpdate")))) return;
    const r = await tentaComando(() => api.dispositivoAggiornaDaLibreria(idDispositivo));
    if (r === FALLITO) return;
    useApp.leggi().dopoScrittura();
    avvisaOk(traduci("devices.updated"));
    onChiudi();
  }

  const valore = (d: Riga, v: unknown) => <ValoreEntita tabella="device" colonna={testo(d.campo)} valore={v} />;
  const colonneDifferenze: ColonnaTabella<Riga>[] = [
    { chiave: "campo", titolo: t("devices.field"), cella: (d) => t(`field.device.${testo(d.campo)}`) },
    { chiave: "progetto", titolo: t("devices.projectValue"), cella: (d) => valore(d, d.progetto) },
    { chiave: "libreria", titolo: t("devices.libraryValue"), cella: (d) => valore(d, d.libreria) },
  ];
  return (
    <Dialogo
      aperto={dispositivo !== null}
      onChiudi={onChiudi}
      titolo={`${t("devices.compareTitle")} — ${dispositivo ? nomeDispositivo(dispositivo) : ""}`}
      larghezza="44rem"
      piede={
        <>
          {puoAggiornare && (
            <Button data-azione="aggiorna-da-libreria" onClick={() => void aggiorna()}>
              {t("devices.updateFromLibrary")}
            </Button>
          )}
          <EsciDialogo variant="outline">{t("common.close")}</EsciDialogo>
        </>
      }
    >
      <div
        data-confronto={dati === null ? "attesa" : identico ? "identico" : "diverso"}
        className="flex flex-col gap-2 text-sm"
      >
        {dati === null ? (
          <p className="text-muted-foreground">{t("common.loading")}</p>
        ) : (
          <>
            {dati.librarySyncedAt ? (
              <p className="text-xs text-muted-foreground">
                {t("devices.syncedAt", { date: formattaData(dati.librarySyncedAt, lingua) })}
                {dati.libraryUpdatedAt
                  ? ` · ${t("devices.libraryUpdatedAt", { date: formattaData(dati.libraryUpdatedAt, lingua) })}`
                  : ""}
              </p>
            ) : null}
            {dati.inLibreria === false && <p className="text-destructive">{t("devices.notInLibrary")}</p>}
            {dati.inLibreria === true && identico && (
              <p className="text-semaforo-verde">{t("devices.noDifferences")}</p>
            )}
            {dati.componentiDiversi === true && <p>{t("devices.componentsDiffer")}</p>}
            {differenze.length > 0 && (
              <TabellaSemplice
                colonne={colonneDifferenze}
                righe={differenze}
                chiaveRiga={(d) => testo(d.campo)}
                attributiRiga={(d) => ({ "data-differenza": testo(d.campo) })}
              />
            )}
          </>
        )}
      </div>
    </Dialogo>
  );
}

/** Compare and import documents, for a device copied from the library. */
function AzioniDispositivo({ dispositivo, onConfronta }: { dispositivo: Riga; onConfronta: () => void }) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const [occupato, setOccupato] = useState(false);
  if (!dispositivo.library_uid) return null;
  async function importa() {
    setOccupato(true);
    const r = await tentaComando(() => api.dispositivoImportaDocumenti(id(dispositivo)));
    setOccupato(false);
    if (r === FALLITO) return;
    useApp.leggi().dopoScrittura();
    avvisaOk(
      traduci("devices.documentsImported", {
        imported: Number(r?.importati ?? 0),
        present: Number(r?.giaPresenti ?? 0),
      }),
    );
  }
  return (
    <>
      <Button size="sm" variant="outline" data-azione="confronta-libreria" onClick={onConfronta}>
        {t("devices.compare")}
      </Button>
      {haRuolo(attore, ruoliScrittura("document")) && (
        <Button
          size="sm"
          variant="outline"
          data-azione="importa-documenti"
          disabled={occupato}
          onClick={() => void importa()}
        >
          {t("devices.importDocuments")}
        </Button>
      )}
    </>
  );
}

/** Calculated values, and for a composite its components and architecture. */
function DettaglioDispositivo({ dispositivo }: { dispositivo: Riga }) {
  const t = useTraduzione();
  const revisione = useApp((s) => s.revisione);
  const composito = vero(dispositivo.is_composite);
  return (
    <div className="mt-4 flex flex-col gap-4">
      <PannelloValoriCalcolati riga={dispositivo} />
      {composito && (
        <Riquadro titolo={t("library.components")}>
          <p className="mb-2 text-xs text-muted-foreground">{t("library.componentsHint")}</p>
          <RegistroEntita
            compatto
            tabella="device_component"
            vincoli={{ parent_id: id(dispositivo) }}
            predefiniti={{ quantity: 1, voting: "1oo1", beta_factor: 0.05, sort_order: 0 }}
            controlli={{ device_id: componenteDi(id(dispositivo)) }}
          />
        </Riquadro>
      )}
      {composito && (
        <PannelloArchitettura riga={dispositivo} carica={api.dispositivoDettaglioComposito} aggiornamento={revisione} />
      )}
    </div>
  );
}

function SchermataDispositivi() {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const [aggiunta, setAggiunta] = useState(false);
  const [confronto, setConfronto] = useState<Riga | null>(null);
  return (
    <div className="flex h-full min-h-0 flex-col">
      <IntestazionePagina
        titolo={t("nav.devices")}
        sottotitolo={t("devices.subtitle")}
        azioni={
          haRuolo(attore, ruoliScrittura("device")) && (
            <Button size="sm" data-azione="aggiungi-libreria" onClick={() => setAggiunta(true)}>
              {t("devices.addFromLibrary")}
            </Button>
          )
        }
      />
      <div className="min-h-0 flex-1">
        <RegistroEntita
          tabella="device"
          predefiniti={{ device_type: "input", arch_type: "B", route: "1H", hft: 0, test_interval: 12 }}
          extra={[
            {
              id: "origine",
              titolo: t("devices.origin"),
              cella: (r) => (
                <span className="flex gap-1">
                  {r.library_uid ? (
                    <Badge tono="verde">
                      <span data-origine="libreria">{t("devices.fromLibrary")}</span>
                    </Badge>
                  ) : null}
                  {vero(r.is_composite) && <Badge tono="grigio">{t("library.composite")}</Badge>}
                </span>
              ),
            },
          ]}
          azioniDettaglio={(d) => <AzioniDispositivo dispositivo={d} onConfronta={() => setConfronto(d)} />}
          dettaglio={(d) => <DettaglioDispositivo dispositivo={d} />}
        />
      </div>
      <DialogoDaLibreria aperto={aggiunta} onChiudi={() => setAggiunta(false)} />
      <DialogoConfronto dispositivo={confronto} onChiudi={() => setConfronto(null)} />
    </div>
  );
}

/** The design screens of this module, by screen id. */
export const schermateProgetto: Readonly<Record<string, ComponentType>> = {
  ceMatrices: SchermataMatriciCe,
  devices: SchermataDispositivi,
};
