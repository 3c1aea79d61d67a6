import { Check, Library, Pencil, Plus, Trash2, X } from "lucide-react";
import { useMemo, useState } from "react";
import { api, type Riga } from "../api";
import { formattaNumero } from "../catalogo/formati";
import { useLingua, type Lingua } from "../catalogo/lingua";
import { traduci } from "../catalogo/catalogo";
import { useTraduzione } from "../catalogo/useTraduzione";
import { type ColonnaTabella, TabellaSemplice } from "../componenti/TabellaSemplice";
import { testo } from "../componenti/testo";
import { Button, classi, Dialogo, Etichetta, Input, Riquadro, Select } from "../componenti/ui";
import { conferma, testoErrore } from "../ponte";
import { silTesto } from "../registri/campi";
import { messaggioNonLetto } from "../registri/campi/testiNonLetti";
import { useElencoEntita } from "../registri/elencoEntita";
import { ModuloEntita, type ProprietaControllo } from "../registri/ModuloEntita";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando, useAvvisi } from "../stato/avvisi";
import { useCaricamento } from "../stato/caricamento";
import { useValoriModificabili } from "../stato/modifiche";
import { haRuolo, ruoliScrittura } from "../stato/ruoli";
import { AvvisoVoting } from "./AvvisoVoting";
import "./sif.css";
import {
  CAMPI_SOTTOSISTEMA,
  canali,
  leggiBeta,
  leggiTag,
  numero,
  ordinaTag,
  quantitaDaiTag,
  scriviBeta,
  scriviTag,
  SOTTOSISTEMI,
  type Sottosistema,
} from "./logica";
import { Codice } from "../componenti/Codice";

// The devices tab: one panel per subsystem with its voting and β, the rows of the SIF's
// devices in it, and the dialog that assigns a project device (or one copied from the
// library) with the subsystem fixed by the panel.

function nomeDispositivo(d: Riga | undefined, id: unknown): string {
  if (!d) return `#${String(id)}`;
  return `${testo(d.manufacturer)} ${testo(d.model)}`.trim() || `#${String(id)}`;
}

export function SchedaDispositivi({ sif }: { sif: Riga }) {
  const sifId = Number(sif.id);
  const { righe } = useElencoEntita("sif_device", { sif_id: sifId });
  const { righe: dispositivi } = useElencoEntita("device");
  const matrice = typeof sif.ce_matrix_id === "number" ? sif.ce_matrix_id : -1;
  const { righe: punti } = useElencoEntita("ce_io", { matrix_id: matrice });
  const perId = useMemo(() => new Map(dispositivi.map((d) => [d.id as number, d])), [dispositivi]);
  return (
    <div data-scheda-dispositivi="" className="flex flex-col gap-4">
      {SOTTOSISTEMI.map((s) => (
        <PannelloSottosistema
          key={s}
          sif={sif}
          sottosistema={s}
          righe={righe.filter((r) => r.subsystem === s)}
          dispositivi={dispositivi}
          perId={perId}
          punti={punti.filter((p) => p.io_type === s)}
        />
      ))}
    </div>
  );
}

/** A voting reads the same without its outer spaces, a β as the number it reads. */
function stessoValoreArchitettura(campo: string | number | symbol, a: unknown, b: unknown): boolean {
  const x = String(a);
  const y = String(b);
  return campo === "beta" ? leggiBeta(x) === leggiBeta(y) && (leggiBeta(x) !== null || x === y) : x.trim() === y.trim();
}

function PannelloSottosistema(p: {
  sif: Riga;
  sottosistema: Sottosistema;
  righe: Riga[];
  dispositivi: Riga[];
  perId: Map<number, Riga>;
  punti: Riga[];
}) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const attore = useApp((s) => s.attore);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const puoScrivere = haRuolo(attore, ruoliScrittura("sif_device"));
  const { sif, sottosistema: s, righe } = p;
  const votingSalvato = testo(sif[`${s}_voting`]) || "1oo1";
  const betaSalvato = numero(sif[`${s}_beta_factor`]) ?? 0.05;
  // A voting or β typed and not saved is an unsaved edit like any form field: every way
  // out (another tab, the Calculation tab whose figures use the stored values, Back, the
  // menu, the window's close button) asks first; once discarded, the stored values return.
  // A reloaded row (a save, the other box's change, another language) fills only the box
  // the user has not edited.
  const {
    valori,
    cambia,
    modificato: cambiato,
  } = useValoriModificabili(
    { voting: votingSalvato, beta: scriviBeta(betaSalvato, lingua) },
    { attiva: puoScrivere, uguali: stessoValoreArchitettura },
  );
  const { voting, beta } = valori;
  const betaLetto = leggiBeta(beta);
  const betaNonLetto = betaLetto === null && beta.trim() !== "";
  const [dialogo, setDialogo] = useState<{ riga: Riga | null } | null>(null);

  async function salvaArchitettura() {
    // A β that reads as no number, or as two (1,500 in English), is refused by name as in
    // any form, and nothing is sent.
    if (betaNonLetto) {
      const etichetta = t(`field.sif.${s}_beta_factor`);
      useAvvisi.leggi().mostra("errore", messaggioNonLetto({ etichetta, testo: beta, tipo: "numero" }));
      return;
    }
    const esito = await tentaComando(() =>
      api.aggiorna("sif", Number(sif.id), {
        [`${s}_voting`]: voting.trim(),
        // An emptied β goes as it is, for the back end to ask for it by name.
        [`${s}_beta_factor`]: betaLetto ?? beta.trim(),
      }),
    );
    if (esito === FALLITO) return;
    dopoScrittura();
    avvisaOk(t("common.saved"));
  }

  return (
    <div data-pannello-sottosistema={s}>
      <Riquadro
        titolo={`${t(`sif.subsystem.${s}`)} · ${t("sif.devices.channels", { count: canali(righe) })}`}
        azioni={
          <>
            <label className="flex items-center gap-1 text-xs">
              Voting
              <Input
                data-campo-voting={s}
                aria-label={t(`field.sif.${s}_voting`)}
                className="h-7 !w-20"
                value={voting}
                disabled={!puoScrivere}
                onChange={(e) => cambia("voting", e.target.value)}
              />
            </label>
            <label className="flex items-center gap-1 text-xs">
              β
              <Input
                data-campo-beta={s}
                aria-label={t(`field.sif.${s}_beta_factor`)}
                // A text that is no number stays as typed, marked; saving it is refused by name.
                className={classi("h-7 !w-20", betaNonLetto && "border-destructive ring-1 ring-destructive")}
                aria-invalid={betaNonLetto || undefined}
                inputMode="decimal"
                value={beta}
                disabled={!puoScrivere}
                onChange={(e) => cambia("beta", e.target.value)}
              />
            </label>
            {puoScrivere && cambiato && (
              <Button size="sm" data-azione="salva-architettura" onClick={() => void salvaArchitettura()}>
                {t("common.save")}
              </Button>
            )}
            {puoScrivere && (
              <Button size="sm" variant="outline" data-azione="aggiungi" onClick={() => setDialogo({ riga: null })}>
                <Plus />
                {t("common.add")}
              </Button>
            )}
          </>
        }
      >
        {righe.length > 0 && (
          <div className="mb-2">
            <AvvisoVoting voting={votingSalvato} canali={canali(righe)} />
          </div>
        )}
        {righe.length === 0 ? (
          <p className="text-sm text-muted-foreground">{t("sif.devices.none")}</p>
        ) : (
          <TabellaRigheDispositivi
            sottosistema={s}
            righe={righe}
            perId={p.perId}
            onModifica={puoScrivere ? (r) => setDialogo({ riga: r }) : null}
          />
        )}
      </Riquadro>
      {dialogo && (
        <DialogoAssegna
          sif={sif}
          sottosistema={s}
          riga={dialogo.riga}
          righe={righe}
          dispositivi={p.dispositivi}
          perId={p.perId}
          punti={p.punti}
          onChiudi={() => setDialogo(null)}
        />
      )}
    </div>
  );
}

/** The detail column of a device row: the trip condition and value, the logic or the safe state. */
function dettaglioRiga(s: Sottosistema, r: Riga, lingua: Lingua): string {
  if (s !== "input") return testo(s === "logic" ? r.logic_description : r.safe_state);
  const valore = r.trip_value === null || r.trip_value === undefined ? "" : formattaNumero(r.trip_value, 4, lingua);
  return [testo(r.trip_condition), valore].filter((x) => x !== "").join(" ");
}

/** The device rows of a subsystem with their device's figures; `onModifica` null for a reader. */
function TabellaRigheDispositivi(p: {
  sottosistema: Sottosistema;
  righe: readonly Riga[];
  perId: Map<number, Riga>;
  onModifica: ((r: Riga) => void) | null;
}) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const { sottosistema: s, onModifica } = p;
  const dispositivo = (r: Riga) => p.perId.get(r.device_id as number);
  async function rimuovi(r: Riga) {
    if (!(await conferma(t("sif.devices.confirmRemove")))) return;
    if ((await tentaComando(() => api.elimina("sif_device", Number(r.id)))) === FALLITO) return;
    dopoScrittura();
  }
  const colonne: ColonnaTabella<Riga>[] = [
    {
      chiave: "dispositivo",
      titolo: t("field.sif_device.device_id"),
      cella: (r) => {
        const d = dispositivo(r);
        return (
          <span className="inline-flex items-center gap-1">
            {nomeDispositivo(d, r.device_id)}
            {d && testo(d.library_uid) !== "" && (
              <span title={t("sif.devices.fromLibrary")} data-da-libreria="">
                <Library className="h-3.5 w-3.5 text-muted-foreground" />
              </span>
            )}
          </span>
        );
      },
    },
    {
      chiave: "quantita",
      titolo: t("field.sif_device.quantity"),
      classe: "tabular-nums",
      cella: (r) => numero(r.quantity) ?? "",
    },
    { chiave: "tag", titolo: t("field.sif_device.tag_numbers"), cella: (r) => <Codice testo={testo(r.tag_numbers)} /> },
    { chiave: "dettaglio", titolo: t(`sif.devices.detail.${s}`), cella: (r) => dettaglioRiga(s, r, lingua) },
    {
      chiave: "lambda",
      titolo: "λDU (FIT)",
      classe: "tabular-nums",
      cella: (r) => formattaNumero(dispositivo(r)?.lambda_du, 2, lingua) || "—",
    },
    {
      chiave: "sil",
      titolo: "SIL",
      cella: (r) => {
        const d = dispositivo(r);
        const sff = d?.sff_sil;
        return `${d && numero(d.sil_capable) !== null ? String(d.sil_capable) : "—"} / ${numero(sff) === null ? "—" : silTesto(sff)}`;
      },
    },
    {
      chiave: "sc",
      titolo: <span title={t("compliance.scTitle")}>{t("compliance.sc")}</span>,
      cella: (r) => {
        const d = dispositivo(r);
        return d && numero(d.systematic_capability) !== null ? String(d.systematic_capability) : "—";
      },
    },
  ];
  if (onModifica) {
    colonne.push({
      chiave: "azioni",
      titolo: "",
      classe: "w-16 whitespace-nowrap !px-1 text-right",
      cella: (r) => (
        <>
          <Button
            variant="ghost"
            size="icon"
            data-azione="modifica-dispositivo"
            title={t("common.edit")}
            aria-label={t("common.edit")}
            onClick={() => onModifica(r)}
          >
            <Pencil />
          </Button>
          <Button
            variant="ghost"
            size="icon"
            data-azione="rimuovi-dispositivo"
            title={t("common.remove")}
            aria-label={t("common.remove")}
            onClick={() => void rimuovi(r)}
          >
            <Trash2 />
          </Button>
        </>
      ),
    });
  }
  return (
    <div className="overflow-x-auto">
      <TabellaSemplice
        colonne={colonne}
        righe={p.righe}
        chiaveRiga={(r) => String(r.id)}
        attributiRiga={(r) => ({ "data-riga-dispositivo": String(r.id) })}
      />
    </div>
  );
}

function DialogoAssegna(p: {
  sif: Riga;
  sottosistema: Sottosistema;
  riga: Riga | null;
  righe: Riga[];
  dispositivi: Riga[];
  perId: Map<number, Riga>;
  punti: Riga[];
  onChiudi: () => void;
}) {
  const t = useTraduzione();
  const { sottosistema: s, riga } = p;
  const [scelto, setScelto] = useState<number | null>(riga ? Number(riga.device_id) : null);
  const [libreria, setLibreria] = useState(false);
  const candidati = p.dispositivi.filter((d) => d.device_type === s);
  // A device copied from the library a moment ago may not be in the loaded list yet.
  const nome = scelto !== null ? nomeDispositivo(p.perId.get(scelto), scelto) : "";
  const useSelettore = p.punti.length > 0 && (s === "input" || s === "output");
  const altri = p.righe.filter((r) => !riga || r.id !== riga.id);
  const controlli = useSelettore
    ? {
        tag_numbers: (c: ProprietaControllo) => (
          <SelettoreTag {...c} sottosistema={s} punti={p.punti} altreRighe={altri} />
        ),
      }
    : undefined;

  return (
    <Dialogo
      aperto
      onChiudi={p.onChiudi}
      titolo={`${t(`sif.subsystem.${s}`)} — ${t(riga ? "common.edit" : "sif.devices.assign")}`}
      larghezza="48rem"
    >
      <div data-dialogo-assegna={s} className="flex flex-col gap-4">
        {riga ? (
          <p className="text-sm font-medium">{nome}</p>
        ) : (
          <div className="flex items-end gap-2">
            <div className="min-w-0 flex-1">
              <Etichetta obbligatorio htmlFor="dispositivo-progetto">
                {t("sif.devices.projectDevice")}
              </Etichetta>
              <Select
                id="dispositivo-progetto"
                data-campo-dispositivo=""
                value={scelto === null ? "" : String(scelto)}
                onChange={(e) => setScelto(e.target.value === "" ? null : Number(e.target.value))}
              >
                <option value="">{t("common.select")}</option>
                {candidati.map((d) => (
                  <option key={String(d.id)} value={String(d.id)}>
                    {nomeDispositivo(d, d.id)}
                    {testo(d.part_number) !== "" ? ` (${testo(d.part_number)})` : ""}
                  </option>
                ))}
                {scelto !== null && !candidati.some((d) => d.id === scelto) && (
                  <option value={String(scelto)}>{nome}</option>
                )}
              </Select>
            </div>
            <Button variant="outline" data-azione="da-libreria" onClick={() => setLibreria(true)}>
              <Library />
              {t("sif.devices.fromLibrary")}
            </Button>
          </div>
        )}
        {scelto !== null && (
          <ModuloEntita
            key={scelto}
            tabella="sif_device"
            riga={riga}
            sezioni={[{ campi: CAMPI_SOTTOSISTEMA[s] }]}
            vincoli={{ sif_id: Number(p.sif.id), subsystem: s, ...(riga ? {} : { device_id: scelto }) }}
            predefiniti={{ quantity: 1, sort_order: p.righe.length }}
            controlli={controlli}
            derivati={(colonna, valore, prima) => {
              // Ticking three tags means three channels: the quantity follows the tags.
              if (colonna !== "tag_numbers") return undefined;
              const quantita = quantitaDaiTag(prima.tag_numbers, valore, prima.quantity);
              return quantita === undefined ? undefined : { quantity: quantita };
            }}
            onSalvato={p.onChiudi}
            annullaDialogo
          />
        )}
      </div>
      {libreria && (
        <SceltaLibreria
          sottosistema={s}
          onChiudi={() => setLibreria(false)}
          onScelto={(id) => {
            setScelto(id);
            setLibreria(false);
          }}
        />
      )}
    </Dialogo>
  );
}

/** The tag picker: one toggle per point of the matrix of the subsystem's kind, and chips for other tags. */
export function SelettoreTag(
  p: ProprietaControllo & { sottosistema: Sottosistema; punti: readonly Riga[]; altreRighe: readonly Riga[] },
) {
  const t = useTraduzione();
  const valori = leggiTag(p.valore);
  const tagPunti = p.punti.map((x) => testo(x.tag_number)).filter((x) => x !== "");
  const usati = new Set(p.altreRighe.flatMap((r) => leggiTag(r.tag_numbers)));
  const fuori = valori.filter((v) => !tagPunti.includes(v));
  const scrivi = (nuovi: string[]) => p.onChange(scriviTag(ordinaTag(nuovi, tagPunti)));
  const alterna = (tag: string) => scrivi(valori.includes(tag) ? valori.filter((v) => v !== tag) : [...valori, tag]);
  return (
    <div data-selettore-tag="">
      <Etichetta>{t("field.sif_device.tag_numbers")}</Etichetta>
      <p className="mb-2 text-xs text-muted-foreground">{t(`sif.devices.ceTagsHint.${p.sottosistema}`)}</p>
      <div className="flex flex-wrap gap-1.5">
        {p.punti.map((x) => {
          const tag = testo(x.tag_number);
          const scelto = valori.includes(tag);
          const altrove = usati.has(tag);
          const descrizione = testo(x.description);
          const titolo = `${tag}${descrizione ? ` · ${descrizione}` : ""}`;
          return (
            <button
              key={String(x.id)}
              type="button"
              data-tag={tag}
              aria-pressed={scelto}
              disabled={p.disabled}
              title={altrove ? `${titolo} — ${t("sif.devices.tagAssignedElsewhere")}` : titolo}
              onClick={() => alterna(tag)}
              className={classi(
                "inline-flex items-center gap-1 rounded-md border px-2 py-1 text-xs",
                scelto ? "border-primary bg-primary text-primary-foreground" : "bg-background hover:bg-accent",
                altrove && "border-dashed",
              )}
            >
              {scelto && <Check className="h-3.5 w-3.5" />}
              {titolo}
            </button>
          );
        })}
        {fuori.map((tag) => (
          <span
            key={tag}
            data-tag-fuori={tag}
            className="inline-flex items-center gap-1 rounded-md border border-semaforo-giallo bg-semaforo-giallo/15 px-2 py-1 text-xs"
          >
            {tag} — {t("sif.devices.tagNotInCe")}
            <button
              type="button"
              title={t("common.remove")}
              aria-label={t("common.remove")}
              disabled={p.disabled}
              onClick={() => scrivi(valori.filter((v) => v !== tag))}
            >
              <X className="h-3.5 w-3.5" />
            </button>
          </span>
        ))}
      </div>
    </div>
  );
}

/** The library picker: the library's devices of the subsystem's type, searchable; the chosen one is copied into the project. */
export function SceltaLibreria(p: { sottosistema: string; onChiudi: () => void; onScelto: (id: number) => void }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const [errore, setErrore] = useState<string | null>(null);
  const [cerca, setCerca] = useState("");
  const [occupato, setOccupato] = useState(false);
  // The library's devices of the subsystem's type (and those of no type); a failed load
  // is said inside the dialog.
  const elenco = useCaricamento(
    `libreria:${p.sottosistema}`,
    () =>
      api.libreriaElenco({ tipo: p.sottosistema }).then(
        (r) => ({
          voci: (Array.isArray(r) ? r : []).filter(
            (d) => testo(d.device_type) === "" || d.device_type === p.sottosistema,
          ),
          errore: null,
        }),
        (e: unknown) => ({ voci: null, errore: testoErrore(e) }),
      ),
    { dopoScritture: false },
  );
  const voci = elenco.dato?.voci ?? null;
  const erroreMostrato = errore ?? elenco.dato?.errore ?? null;

  const q = cerca.trim().toLowerCase();
  const mostrate = (voci ?? []).filter(
    (d) =>
      q === "" ||
      [d.manufacturer, d.model, d.part_number, d.description].some((v) => testo(v).toLowerCase().includes(q)),
  );

  async function scegli(d: Riga) {
    setOccupato(true);
    setErrore(null);
    try {
      const id = await api.dispositivoDaLibreria(testo(d.global_uid));
      dopoScrittura();
      avvisaOk(
        traduci("sif.devices.copiedFromLibrary", { device: `${testo(d.manufacturer)} ${testo(d.model)}`.trim() }),
      );
      p.onScelto(Number(id));
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setOccupato(false);
    }
  }

  return (
    <Dialogo aperto onChiudi={p.onChiudi} titolo={t("sif.devices.fromLibrary")} larghezza="40rem">
      <div data-scelta-libreria="" className="flex flex-col gap-3">
        <p className="text-xs text-muted-foreground">{t("sif.devices.libraryCopyNote")}</p>
        <Input
          data-campo-cerca=""
          data-filtro=""
          placeholder={t("common.search")}
          aria-label={t("common.search")}
          value={cerca}
          onChange={(e) => setCerca(e.target.value)}
        />
        {erroreMostrato !== null && (
          <div data-errore="" className="rounded-md border border-destructive p-2 text-sm text-destructive">
            {erroreMostrato}
          </div>
        )}
        {voci === null && erroreMostrato === null && (
          <p className="text-sm text-muted-foreground">{t("common.loading")}</p>
        )}
        {voci !== null && mostrate.length === 0 && <p className="text-sm text-muted-foreground">{t("common.empty")}</p>}
        <ul className={mostrate.length === 0 ? "hidden" : "flex flex-col divide-y rounded-md border"}>
          {mostrate.map((d) => (
            <li key={testo(d.global_uid) || String(d.id)}>
              <button
                type="button"
                data-libreria={testo(d.global_uid)}
                disabled={occupato}
                onClick={() => void scegli(d)}
                className="flex w-full flex-wrap items-baseline gap-x-3 px-3 py-2 text-left text-sm hover:bg-accent disabled:opacity-50"
              >
                <span className="font-medium">
                  {`${testo(d.manufacturer)} ${testo(d.model)}`.trim()}
                  {testo(d.part_number) !== "" && ` · ${testo(d.part_number)}`}
                </span>
                <span className="text-xs text-muted-foreground">
                  SIL {numero(d.sil_capable) ?? "—"} · λDU {formattaNumero(d.lambda_du, 2, lingua) || "—"} FIT
                </span>
              </button>
            </li>
          ))}
        </ul>
      </div>
    </Dialogo>
  );
}
