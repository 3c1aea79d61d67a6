import { FileText, Paperclip, Plus, Trash2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { api, type Riga } from "../api";
import { etichettaCampo, etichettaEnum } from "../catalogo/catalogo";
import { formattaData, nomeFile } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { DialogoTransizione, PulsantiDettaglio } from "../componenti/Dettaglio";
import { Schede } from "../componenti/Schede";
import {
  Button,
  CasellaSpunta,
  classi,
  Dialogo,
  Distintivo,
  Etichetta,
  Input,
  IntestazionePagina,
  Riquadro,
  Select,
  Textarea,
  TestoErrore,
} from "../componenti/ui";
import { ESTENSIONI_DOCUMENTO } from "../libreria/costanti";
import { conferma, scegliDestinazione, scegliFile, testoErrore } from "../ponte";
import { CampoEntita, ValoreEntita } from "../registri/campi";
import { useElencoEntita } from "../registri/elencoEntita";
import { ModuloEntita } from "../registri/ModuloEntita";
import { RegistroEntita } from "../registri/RegistroEntita";
import { StoriaEntita } from "../registri/storia/StoriaEntita";
import { TabellaEntita } from "../registri/TabellaEntita";
import { vistaDi } from "../registri/viste";
import { BANDE_PREDEFINITE, esp, testo, testoBanda } from "../sif/logica";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { useNavigazione } from "../stato/navigazione";
import { haRuolo, ruoliIngegneria, ruoliScrittura } from "../stato/ruoli";
import {
  azioniSrs,
  campiSezioni,
  etichettaSrs,
  filtraSrs,
  ordinaPerCampo,
  riepilogoSrs,
  srsModificabile,
  STATI_SRS,
  targetSuggerito,
  testoTarget,
  testoTrip,
} from "./logica";

// The SRS screen: the list of the project's SRS with search and status filter, the
// dialog that creates the SRS of a SIF with its prefill, and the detail of one SRS beside
// the list with its seven tabs.

export function SchermataSrs() {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const editore = haRuolo(attore, ruoliScrittura("srs"));
  const { righe } = useElencoEntita("srs");
  const { righe: sif } = useElencoEntita("sif");
  const apriId = useNavigazione((s) => s.apriId);
  const [aperta, setAperta] = useState<number | null>(null);
  const [ricerca, setRicerca] = useState("");
  const [stato, setStato] = useState("");
  const [creando, setCreando] = useState(false);

  useEffect(() => {
    if (apriId === null || !righe.some((r) => r.id === apriId)) return;
    useNavigazione.scrivi({ apriId: null });
    setAperta(apriId);
  }, [apriId, righe]);

  const filtrate = useMemo(() => filtraSrs(righe, sif, ricerca, stato), [righe, sif, ricerca, stato]);
  const conta = riepilogoSrs(righe);
  const selezionata = aperta !== null && righe.some((r) => r.id === aperta) ? aperta : null;

  return (
    <div data-schermata-srs={selezionata === null ? "elenco" : "dettaglio"} className="flex min-h-0 flex-col">
      <IntestazionePagina
        titolo={t("nav.srs")}
        sottotitolo={t("srs.summary", conta)}
        azioni={
          editore && (
            <Button size="sm" data-azione="crea-da-sif" onClick={() => setCreando(true)}>
              <Plus />
              {t("srs.createFromSif")}
            </Button>
          )
        }
      />
      <div className={classi("grid min-h-0 gap-4", selezionata !== null && "grid-cols-2")}>
        <div className="flex min-w-0 flex-col gap-2">
          <div className="grid grid-cols-[minmax(0,1fr)_12rem] gap-2">
            <Input
              data-campo-ricerca="srs"
              value={ricerca}
              placeholder={t("srs.searchPlaceholder")}
              onChange={(e) => setRicerca(e.target.value)}
            />
            <Select data-filtro-stato="" value={stato} onChange={(e) => setStato(e.target.value)}>
              <option value="">{t("documents.allStatuses")}</option>
              {STATI_SRS.map((s) => (
                <option key={s} value={s}>
                  {etichettaEnum("srs.status", s)}
                </option>
              ))}
            </Select>
          </div>
          <div data-registro="srs" className="min-h-0">
            <TabellaEntita
              tabella="srs"
              righe={filtrate}
              colonne={vistaDi("srs").colonne}
              ricerca={false}
              selezionata={selezionata}
              onSeleziona={(r) => setAperta(Number(r.id))}
            />
          </div>
        </div>
        {selezionata !== null && <DettaglioSrs key={selezionata} id={selezionata} onChiudi={() => setAperta(null)} />}
      </div>
      <DialogoCrea
        aperto={creando}
        onChiudi={() => setCreando(false)}
        onCreata={(id) => {
          setCreando(false);
          setAperta(id);
        }}
      />
    </div>
  );
}

function DialogoCrea(p: { aperto: boolean; onChiudi: () => void; onCreata: (id: number) => void }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const [disponibili, setDisponibili] = useState<Riga[] | null>(null);
  const [scelta, setScelta] = useState("");
  const [errore, setErrore] = useState<string | null>(null);
  const [invio, setInvio] = useState(false);

  useEffect(() => {
    if (!p.aperto) return;
    let valido = true;
    setDisponibili(null);
    setScelta("");
    setErrore(null);
    void tentaComando(() => api.srsSifDisponibili()).then((r) => {
      if (valido) setDisponibili(r === FALLITO ? [] : r);
    });
    return () => {
      valido = false;
    };
  }, [p.aperto]);

  async function crea() {
    setInvio(true);
    setErrore(null);
    try {
      const riga = await api.srsCreaDaSif(Number(scelta), lingua);
      dopoScrittura();
      avvisaOk(t("srs.created", { number: testo(riga.document_number) }));
      p.onCreata(Number(riga.id));
    } catch (e) {
      setErrore(testoErrore(e, undefined, "srs"));
    } finally {
      setInvio(false);
    }
  }

  let corpo;
  if (disponibili === null) corpo = <p className="text-sm text-muted-foreground">{t("common.loading")}</p>;
  else if (disponibili.length === 0) corpo = <p data-nessuna-sif="">{t("srs.noSifWithoutSrs")}</p>;
  else
    corpo = (
      <div className="flex flex-col gap-3">
        <p className="text-sm text-muted-foreground">{t("srs.prefillHint")}</p>
        <div className="flex flex-col gap-1">
          <Etichetta obbligatorio htmlFor="srs-sif">
            {t("entity.sif")}
          </Etichetta>
          <Select id="srs-sif" data-scelta-sif="" value={scelta} onChange={(e) => setScelta(e.target.value)}>
            <option value="">{t("common.select")}</option>
            {disponibili.map((s) => (
              <option key={String(s.id)} value={String(s.id)}>
                {`${testo(s.sif_id)} — ${testo(s.title)} (SIL ${s.sil_target ?? "—"})`}
              </option>
            ))}
          </Select>
        </div>
        <TestoErrore testo={errore} />
      </div>
    );
  return (
    <Dialogo
      aperto={p.aperto}
      onChiudi={p.onChiudi}
      titolo={t("srs.createFromSif")}
      piede={
        disponibili !== null &&
        disponibili.length > 0 && (
          <Button data-azione="crea" disabled={scelta === "" || invio} onClick={() => void crea()}>
            {t("common.create")}
          </Button>
        )
      }
    >
      {corpo}
    </Dialogo>
  );
}

/** The colours of the status badge of a document in the workflow statuses. */
export const COLORI_STATO: Record<string, string> = {
  draft: "text-muted-foreground",
  review: "border-transparent bg-semaforo-giallo text-semaforo-giallo-fg",
  approved: "border-transparent bg-semaforo-verde text-semaforo-verde-fg",
  implemented: "border-transparent bg-primary text-primary-foreground",
  obsolete: "text-muted-foreground line-through",
};

function DettaglioSrs({ id, onChiudi }: { id: number; onChiudi: () => void }) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const revisione = useApp((s) => s.revisione);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const editore = haRuolo(attore, ruoliScrittura("srs"));
  const [riga, setRiga] = useState<Riga | null>(null);
  const [datiSif, setDatiSif] = useState<Riga | null>(null);
  const [azione, setAzione] = useState<string | null>(null);
  const [storia, setStoria] = useState(false);

  useEffect(() => {
    let valido = true;
    void tentaComando(() => api.leggi("srs", id)).then((r) => {
      if (valido && r !== FALLITO) setRiga(r);
    });
    void tentaComando(() => api.srsDatiSif(id)).then((d) => {
      if (valido && d !== FALLITO) setDatiSif(d);
    });
    return () => {
      valido = false;
    };
  }, [id, revisione]);

  // The form tells whether it holds unsaved changes; leaving the tab asks first.
  const modificato = useRef(false);
  const segna = useCallback((m: boolean) => {
    modificato.current = m;
  }, []);
  const dopoScarto = useCallback(
    (fai: () => void) => {
      if (!modificato.current) return fai();
      void conferma(t("common.confirmDiscard")).then((si) => {
        if (si) {
          modificato.current = false;
          fai();
        }
      });
    },
    [t],
  );

  if (!riga) return <p className="text-sm text-muted-foreground">{t("common.loading")}</p>;
  const stato = testo(riga.status);
  const modificabile = editore && srsModificabile(stato);

  async function elimina() {
    if (!(await conferma(t("srs.confirmDelete")))) return;
    if ((await tentaComando(() => api.elimina("srs", id))) === FALLITO) return;
    onChiudi();
    dopoScrittura();
    avvisaOk(t("common.saved"));
  }

  return (
    <div data-dettaglio-srs={String(id)} className="min-w-0 rounded-lg border bg-card p-4">
      <div className="mb-3 flex flex-wrap items-start justify-between gap-2">
        <div className="flex min-w-0 flex-col gap-1">
          <span className="flex flex-wrap items-center gap-2 text-base font-semibold">
            <span>{etichettaSrs(riga)}</span>
            <Distintivo className={classi(COLORI_STATO[stato])}>
              <span data-stato-srs={stato}>{etichettaEnum("srs.status", stato)}</span>
            </Distintivo>
          </span>
          <span className="text-sm text-muted-foreground">
            {t("field.srs.revision")} <span data-revisione-srs="">{testo(riga.revision)}</span>
            {datiSif && ` · ${testo(datiSif.codiceSif)} — ${testo(datiSif.titoloSif)}`}
          </span>
        </div>
        <div className="flex gap-1">
          <PulsantiDettaglio
            onStoria={() => setStoria(true)}
            onElimina={editore ? () => void elimina() : undefined}
            onChiudi={() => dopoScarto(onChiudi)}
          />
        </div>
      </div>
      {editore && azioniSrs(stato).length > 0 && (
        <div className="mb-3 flex flex-wrap gap-2">
          {azioniSrs(stato).map((a) => (
            <Button
              key={a}
              size="sm"
              variant={a === "review" ? "secondary" : "default"}
              data-azione-srs={a}
              onClick={() => setAzione(a)}
            >
              {t(`srs.action.${a}`)}
            </Button>
          ))}
        </div>
      )}
      <Schede
        primaDiCambiare={dopoScarto}
        schede={[
          {
            id: "specification",
            titolo: t("srs.tab.specification"),
            contenuto: () => (
              <SchedaSpecifica riga={riga} datiSif={datiSif} modificabile={modificabile} onModifiche={segna} />
            ),
          },
          { id: "sif", titolo: t("srs.tab.sif"), contenuto: () => (datiSif ? <SchedaSif dati={datiSif} /> : null) },
          { id: "workflow", titolo: t("srs.tab.workflow"), contenuto: () => <SchedaFlusso riga={riga} /> },
          {
            id: "revisions",
            titolo: t("entity.srs_revision"),
            contenuto: () => <RegistroEntita tabella="srs_revision" compatto vincoli={{ srs_id: id }} />,
          },
          { id: "comments", titolo: t("entity.srs_comment"), contenuto: () => <SchedaCommenti srsId={id} /> },
          { id: "attachments", titolo: t("entity.srs_attachment"), contenuto: () => <SchedaAllegati srsId={id} /> },
          {
            id: "references",
            titolo: t("entity.srs_cross_reference"),
            contenuto: () => <RegistroEntita tabella="srs_cross_reference" compatto vincoli={{ srs_id: id }} />,
          },
        ]}
      />
      {azione && (
        <DialogoTransizione
          titolo={t(`srs.action.${azione}`)}
          suggerimento={t(`srs.actionHint.${azione}`)}
          etichettaCommento={azione === "submit_review" ? null : t(`srs.actionComment.${azione}`)}
          tabella="srs"
          esegui={async (commenti) => {
            await api.srsTransizione(id, azione, commenti);
            dopoScrittura();
            avvisaOk(t("common.saved"));
            setAzione(null);
          }}
          onChiudi={() => setAzione(null)}
        />
      )}
      <Dialogo aperto={storia} onChiudi={() => setStoria(false)} titolo={t("common.history")} larghezza="56rem">
        <StoriaEntita tabella="srs" id={id} />
      </Dialogo>
    </div>
  );
}

function SchedaSpecifica(p: {
  riga: Riga;
  datiSif: Riga | null;
  modificabile: boolean;
  onModifiche: (m: boolean) => void;
}) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const [completa, setCompleta] = useState(false);
  const { riga, datiSif, modificabile } = p;
  const id = Number(riga.id);
  const revisione = testo(riga.revision);
  return (
    <div className="flex flex-col gap-3">
      {!srsModificabile(riga.status) && (
        <p data-non-modificabile="" className="rounded-md border bg-muted px-3 py-2 text-sm">
          {t("srs.notEditable")}
        </p>
      )}
      <ModuloEntita
        tabella="srs"
        riga={riga}
        solaLettura={!modificabile}
        onModifiche={p.onModifiche}
        salvaRiga={(dati) => api.srsAggiorna(id, dati)}
        avvisoSalvato={(s) =>
          testo(s.revision) === revisione ? t("common.saved") : t("srs.newRevision", { revision: testo(s.revision) })
        }
        prima={({ valori, cambia, modificato }) => {
          const suggerito = modificabile ? targetSuggerito(datiSif, valori) : null;
          return (
            <div className="flex flex-col gap-2">
              {datiSif && (
                <div
                  data-striscia-target=""
                  className="flex flex-wrap items-center gap-x-4 gap-y-1 rounded-md border bg-muted/50 px-3 py-2 text-sm"
                >
                  <span>
                    {t("srs.demandMode")}: <strong>{etichettaEnum("sif.demand_mode", datiSif.demandMode)}</strong>
                  </span>
                  <span>
                    {t("srs.target", { metric: testo(datiSif.metrica) })}:{" "}
                    <strong className="font-mono">{testo(datiSif.targetTesto)}</strong>
                  </span>
                  <span className="font-mono text-muted-foreground">{testo(datiSif.intervalloTesto)}</span>
                  {suggerito !== null && (
                    <Button
                      type="button"
                      size="sm"
                      variant="outline"
                      data-azione="usa-target"
                      onClick={() => cambia("pfd_target", suggerito)}
                    >
                      {t("srs.useTarget", { value: testoTarget(suggerito, lingua) })}
                    </Button>
                  )}
                </div>
              )}
              <div className="flex flex-wrap items-center justify-between gap-2">
                <p className="text-xs text-muted-foreground">{t("srs.clauseNote")}</p>
                {modificabile && (
                  <Button
                    type="button"
                    size="sm"
                    variant="outline"
                    data-azione="completa"
                    disabled={modificato}
                    title={t(modificato ? "srs.prefill.saveFirst" : "srs.prefill.hint")}
                    onClick={() => setCompleta(true)}
                  >
                    <FileText />
                    {t("srs.prefill.action")}
                  </Button>
                )}
              </div>
            </div>
          );
        }}
        azioniExtra={modificabile && <span className="text-xs text-muted-foreground">{t("srs.revisionHint")}</span>}
      />
      {completa && <DialogoCompleta srsId={id} revisione={revisione} onChiudi={() => setCompleta(false)} />}
    </div>
  );
}

function DialogoCompleta(p: { srsId: number; revisione: string; onChiudi: () => void }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const [voci, setVoci] = useState<Riga[] | null>(null);
  const [spuntate, setSpuntate] = useState<Set<string>>(new Set());
  const [errore, setErrore] = useState<string | null>(null);
  const [invio, setInvio] = useState(false);

  useEffect(() => {
    let valido = true;
    void tentaComando(() => api.srsCampiDaCompletare(p.srsId, lingua)).then((r) => {
      if (!valido) return;
      const elenco = r === FALLITO ? [] : ordinaPerCampo(r, campiSezioni(vistaDi("srs").sezioni));
      setVoci(elenco);
      setSpuntate(new Set(elenco.map((v) => testo(v.campo))));
    });
    return () => {
      valido = false;
    };
  }, [p.srsId, lingua]);

  async function conferma() {
    setInvio(true);
    setErrore(null);
    try {
      const salvata = await api.srsCompleta(p.srsId, lingua, [...spuntate]);
      dopoScrittura();
      avvisaOk(
        testo(salvata.revision) === p.revisione
          ? t("srs.prefill.done", { count: spuntate.size })
          : t("srs.newRevision", { revision: testo(salvata.revision) }),
      );
      p.onChiudi();
    } catch (e) {
      setErrore(testoErrore(e, undefined, "srs"));
    } finally {
      setInvio(false);
    }
  }

  const vuoto = voci !== null && voci.length === 0;
  return (
    <Dialogo
      aperto
      onChiudi={p.onChiudi}
      titolo={t("srs.prefill.action")}
      larghezza="48rem"
      piede={
        vuoto ? (
          <Button variant="outline" onClick={p.onChiudi}>
            {t("common.close")}
          </Button>
        ) : (
          voci !== null && (
            <>
              <Button
                data-azione="conferma-completa"
                disabled={invio || spuntate.size === 0}
                onClick={() => void conferma()}
              >
                {t("srs.prefill.confirm", { count: spuntate.size })}
              </Button>
              <Button variant="outline" onClick={p.onChiudi}>
                {t("common.cancel")}
              </Button>
            </>
          )
        )
      }
    >
      {voci === null ? (
        <p className="text-sm text-muted-foreground">{t("common.loading")}</p>
      ) : vuoto ? (
        <p>{t("srs.prefill.nothing")}</p>
      ) : (
        <div className="flex flex-col gap-3">
          <p className="text-sm text-muted-foreground">{t("srs.prefill.intro")}</p>
          <ul className="flex flex-col gap-2">
            {voci.map((v) => {
              const campo = testo(v.campo);
              return (
                <li key={campo} data-voce-completa={campo} className="rounded-md border p-2">
                  <CasellaSpunta
                    checked={spuntate.has(campo)}
                    onChange={(si) =>
                      setSpuntate((s) => {
                        const n = new Set(s);
                        if (si) n.add(campo);
                        else n.delete(campo);
                        return n;
                      })
                    }
                    label={etichettaCampo(campo, "srs")}
                  />
                  <div className="mt-1 line-clamp-6 whitespace-pre-line pl-6 text-sm text-muted-foreground">
                    {typeof v.valore === "string" ? (
                      v.valore
                    ) : (
                      <ValoreEntita tabella="srs" colonna={campo} valore={v.valore} />
                    )}
                  </div>
                </li>
              );
            })}
          </ul>
          <TestoErrore testo={errore} />
        </div>
      )}
    </Dialogo>
  );
}

function Valore(p: { etichetta: string; children?: React.ReactNode; nome: string }) {
  return (
    <div data-valore-sif={p.nome} className="flex min-w-0 flex-col">
      <span className="text-xs text-muted-foreground">{p.etichetta}</span>
      <span className="min-w-0 break-words">{p.children || "—"}</span>
    </div>
  );
}

function SchedaSif({ dati }: { dati: Riga }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const vai = useNavigazione((s) => s.vai);
  const righeDispositivi = (elenco: unknown, ingressi: boolean) => {
    const righe = Array.isArray(elenco) ? (elenco as Riga[]) : [];
    if (righe.length === 0) return <p className="text-sm text-muted-foreground">{t("srs.noDevices")}</p>;
    return (
      <table className="w-full text-sm">
        <thead>
          <tr className="text-left text-muted-foreground">
            <th className="py-1 pr-2 font-medium">{t("srs.device.tag")}</th>
            <th className="py-1 pr-2 font-medium">{t("srs.device.description")}</th>
            <th className="py-1 font-medium">{t(ingressi ? "srs.device.trip" : "srs.device.safeState")}</th>
          </tr>
        </thead>
        <tbody>
          {righe.map((r, i) => (
            <tr key={i} className="border-t">
              <td className="py-1 pr-2">{testo(r.tag).trim() || "—"}</td>
              <td className="py-1 pr-2">{testo(r.descrizione).trim() || "—"}</td>
              <td className="py-1">{(ingressi ? testoTrip(r, lingua) : testo(r.statoSicuro).trim()) || "—"}</td>
            </tr>
          ))}
        </tbody>
      </table>
    );
  };
  return (
    <div data-scheda-sif="" className="flex flex-col gap-4">
      <div className="grid grid-cols-[repeat(auto-fill,minmax(12rem,1fr))] gap-3">
        <Valore nome="sif" etichetta={t("entity.sif")}>
          <button
            type="button"
            data-apri-sif=""
            className="text-left text-primary underline-offset-2 hover:underline"
            onClick={() => vai("sifs", Number(dati.sifId))}
          >
            {`${testo(dati.codiceSif)} — ${testo(dati.titoloSif)}`}
          </button>
        </Valore>
        <Valore nome="demandMode" etichetta={t("srs.demandMode")}>
          {etichettaEnum("sif.demand_mode", dati.demandMode)}
        </Valore>
        <Valore nome="sil" etichetta={t("srs.requiredSil")}>
          {`SIL ${String(dati.sil ?? "—")}`}
        </Valore>
        <Valore nome="target" etichetta={t("srs.target", { metric: testo(dati.metrica) })}>
          <span className="font-mono">
            {`${typeof dati.target === "number" ? `< ${esp(dati.target, 0, lingua)}` : testo(dati.targetTesto)} ${testo(dati.unita)}`.trim()}
          </span>
        </Valore>
        <Valore nome="range" etichetta={t("srs.requiredRange")}>
          <span className="font-mono">
            {testoBanda(
              dati.sil,
              testo(dati.metrica),
              BANDE_PREDEFINITE[dati.demandMode === "high" ? "high" : "low"],
              lingua,
            )}
          </span>
        </Valore>
        <Valore nome="matrix" etichetta={t("entity.ce_matrix")}>
          {testo(dati.matriceCe)}
        </Valore>
        <Valore nome="hazard" etichetta={t("entity.hazard")}>
          {testo(dati.hazard)}
        </Valore>
      </div>
      <Riquadro titolo={t("srs.inputDevices")}>{righeDispositivi(dati.input, true)}</Riquadro>
      <Riquadro titolo={t("srs.outputDevices")}>{righeDispositivi(dati.output, false)}</Riquadro>
    </div>
  );
}

const BLOCCHI_FLUSSO = [
  ["srs.reviewBlock", "reviewed_by", "review_date", "review_comments"],
  ["srs.approvalBlock", "approved_by", "approval_date", "approval_comments"],
  ["srs.implementationBlock", "implemented_by", "implementation_date", "implementation_comments"],
] as const;

function SchedaFlusso({ riga }: { riga: Riga }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  return (
    <div className="grid grid-cols-[repeat(auto-fill,minmax(14rem,1fr))] gap-3">
      {BLOCCHI_FLUSSO.map(([titolo, utente, data, commenti]) => (
        <Riquadro key={titolo} titolo={t(titolo)}>
          <dl data-blocco-flusso={utente} className="flex flex-col gap-2 text-sm">
            <div>
              <dt className="text-xs text-muted-foreground">{etichettaCampo(utente, "srs")}</dt>
              <dd data-valore={utente}>
                {riga[utente] ? <ValoreEntita tabella="srs" colonna={utente} valore={riga[utente]} /> : "—"}
              </dd>
            </div>
            <div>
              <dt className="text-xs text-muted-foreground">{etichettaCampo(data, "srs")}</dt>
              <dd data-valore={data}>{formattaData(riga[data], lingua) || "—"}</dd>
            </div>
            <div>
              <dt className="text-xs text-muted-foreground">{etichettaCampo(commenti, "srs")}</dt>
              <dd data-valore={commenti} className="whitespace-pre-line">
                {testo(riga[commenti]) || "—"}
              </dd>
            </div>
          </dl>
        </Riquadro>
      ))}
    </div>
  );
}

const STATI_COMMENTO = ["open", "addressed", "resolved", "deferred"] as const;

function SchedaCommenti({ srsId }: { srsId: number }) {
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
  const [stato, setStato] = useState(
    p.commento.status === "open" ? "resolved" : testo(p.commento.status) || "resolved",
  );
  const [risoluzione, setRisoluzione] = useState(testo(p.commento.resolution));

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
      onChiudi={p.onChiudi}
      titolo={t("srs.comment.resolve")}
      piede={
        <>
          <Button data-azione="salva-risoluzione" onClick={() => void salva()}>
            {t("common.save")}
          </Button>
          <Button variant="outline" onClick={p.onChiudi}>
            {t("common.cancel")}
          </Button>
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
            onChange={(e) => setStato(e.target.value)}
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
            onChange={(e) => setRisoluzione(e.target.value)}
          />
        </div>
      </div>
    </Dialogo>
  );
}

function filtroAllegati(t: (k: string) => string) {
  return [{ name: t("documents.chooseFile"), extensions: [...ESTENSIONI_DOCUMENTO] }];
}

function SchedaAllegati({ srsId }: { srsId: number }) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const editore = haRuolo(attore, ruoliScrittura("srs_attachment"));
  const { righe } = useElencoEntita("srs_attachment", { srs_id: srsId });
  const [aggiungi, setAggiungi] = useState(false);
  const [aperto, setAperto] = useState<number | null>(null);
  const allegato = aperto !== null ? righe.find((r) => r.id === aperto) : undefined;
  return (
    <div className="flex flex-col gap-2">
      {editore && (
        <div>
          <Button size="sm" data-azione="aggiungi-allegato" onClick={() => setAggiungi(true)}>
            <Paperclip />
            {t("srs.attachment.add")}
          </Button>
        </div>
      )}
      <div data-registro="srs_attachment">
        <TabellaEntita
          tabella="srs_attachment"
          righe={righe}
          colonne={vistaDi("srs_attachment").colonne}
          ricerca={false}
          onSeleziona={(r) => setAperto(Number(r.id))}
        />
      </div>
      {aggiungi && <DialogoAggiungiAllegato srsId={srsId} onChiudi={() => setAggiungi(false)} />}
      {allegato && <DialogoAllegato allegato={allegato} onChiudi={() => setAperto(null)} />}
    </div>
  );
}

const CAMPI_ALLEGATO = ["attachment_type", "title", "version", "description"] as const;

function DialogoAggiungiAllegato(p: { srsId: number; onChiudi: () => void }) {
  const t = useTraduzione();
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const [dati, setDati] = useState<Riga>({ attachment_type: "other", title: "", version: "", description: "" });
  const [percorso, setPercorso] = useState<string | null>(null);
  const [errore, setErrore] = useState<string | null>(null);
  const [invio, setInvio] = useState(false);

  async function scegli() {
    const scelta = await tentaComando(() =>
      scegliFile({ title: t("documents.chooseFile"), multiple: false, directory: false, filters: filtroAllegati(t) }),
    );
    if (scelta !== FALLITO && scelta !== null) setPercorso(scelta);
  }

  async function crea() {
    if (!percorso) return;
    setInvio(true);
    setErrore(null);
    try {
      await api.srsAllegatoCrea(p.srsId, dati, percorso);
      dopoScrittura();
      avvisaOk(t("common.saved"));
      p.onChiudi();
    } catch (e) {
      setErrore(testoErrore(e, undefined, "srs_attachment"));
    } finally {
      setInvio(false);
    }
  }

  return (
    <Dialogo
      aperto
      onChiudi={p.onChiudi}
      titolo={t("srs.attachment.add")}
      larghezza="40rem"
      piede={
        <>
          <Button data-azione="crea-allegato" disabled={!percorso || invio} onClick={() => void crea()}>
            {t("common.create")}
          </Button>
          <Button variant="outline" onClick={p.onChiudi}>
            {t("common.cancel")}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <div data-modulo="srs_attachment" className="grid grid-cols-[repeat(auto-fill,minmax(11rem,1fr))] gap-3">
          {CAMPI_ALLEGATO.map((c) => (
            <div key={c} className="min-w-0 has-[textarea]:col-span-full">
              <CampoEntita
                tabella="srs_attachment"
                colonna={c}
                valore={dati[c] ?? null}
                onChange={(v) => setDati((d) => ({ ...d, [c]: v }))}
              />
            </div>
          ))}
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <Button type="button" variant="outline" data-azione="scegli-file" onClick={() => void scegli()}>
            {t("documents.chooseFile")}
          </Button>
          <span data-file-scelto="" className={classi("text-sm", !percorso && "text-muted-foreground")}>
            {percorso ? nomeFile(percorso) : t("srs.attachment.fileRequired")}
          </span>
        </div>
        <TestoErrore testo={errore} />
      </div>
    </Dialogo>
  );
}

function DialogoAllegato(p: { allegato: Riga; onChiudi: () => void }) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const editore = haRuolo(attore, ruoliScrittura("srs_attachment"));
  const id = Number(p.allegato.id);
  const nome = testo(p.allegato.file_name);

  async function apri() {
    await tentaComando(() => api.srsAllegatoApri(id));
  }
  async function esporta() {
    const destinazione = await tentaComando(() =>
      scegliDestinazione({ title: t("documents.exportFile"), defaultPath: nome || "attachment" }),
    );
    if (destinazione === FALLITO || destinazione === null) return;
    if ((await tentaComando(() => api.srsAllegatoEsporta(id, destinazione))) === FALLITO) return;
    avvisaOk(t("documents.fileExported"));
  }
  async function sostituisci() {
    const scelta = await tentaComando(() =>
      scegliFile({ title: t("documents.chooseFile"), multiple: false, directory: false, filters: filtroAllegati(t) }),
    );
    if (scelta === FALLITO || scelta === null) return;
    if ((await tentaComando(() => api.srsAllegatoSostituisci(id, scelta))) === FALLITO) return;
    dopoScrittura();
    avvisaOk(t("documents.fileUploaded"));
  }
  async function elimina() {
    if (!(await conferma(t("common.confirmDelete")))) return;
    if ((await tentaComando(() => api.elimina("srs_attachment", id))) === FALLITO) return;
    p.onChiudi();
    dopoScrittura();
  }

  return (
    <Dialogo aperto onChiudi={p.onChiudi} titolo={t("entity.srs_attachment")} larghezza="40rem">
      <div data-dialogo-allegato={String(id)} className="flex flex-col gap-3">
        <p data-nome-file="" className="font-mono text-sm">
          {nome || "—"}
        </p>
        <div className="flex flex-wrap gap-2">
          <Button size="sm" variant="outline" data-azione="apri-file" onClick={() => void apri()}>
            {t("documents.openFile")}
          </Button>
          <Button size="sm" variant="outline" data-azione="esporta-file" onClick={() => void esporta()}>
            {t("documents.exportFile")}
          </Button>
          {editore && (
            <>
              <Button size="sm" variant="outline" data-azione="sostituisci-file" onClick={() => void sostituisci()}>
                {t("documents.replaceFile")}
              </Button>
              <Button size="sm" variant="destructive" data-azione="elimina-allegato" onClick={() => void elimina()}>
                <Trash2 />
                {t("common.delete")}
              </Button>
            </>
          )}
        </div>
        <ModuloEntita tabella="srs_attachment" riga={p.allegato} />
      </div>
    </Dialogo>
  );
}
