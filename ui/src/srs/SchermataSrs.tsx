import { Plus } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { api } from "../api";
import { etichettaEnum } from "../catalogo/catalogo";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { BadgeStato } from "../componenti/Badge";
import { DialogoTransizione, PulsantiDettaglio } from "../componenti/Dettaglio";
import { Schede } from "../componenti/Schede";
import { testo } from "../componenti/testo";
import { Button, classi, Dialogo, Etichetta, Input, IntestazionePagina, Select, TestoErrore } from "../componenti/ui";
import { conferma, testoErrore } from "../ponte";
import { BlocchiFlusso } from "../registri/BlocchiFlusso";
import { useElencoEntita } from "../registri/elencoEntita";
import { RegistroEntita } from "../registri/RegistroEntita";
import { StoriaEntita } from "../registri/storia/StoriaEntita";
import { TabellaEntita } from "../registri/TabellaEntita";
import { vistaDi } from "../registri/viste";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { useCaricamento } from "../stato/caricamento";
import { useNavigazione } from "../stato/navigazione";
import { haRuolo, ruoliScrittura } from "../stato/ruoli";
import { azioniSrs, etichettaSrs, filtraSrs, riepilogoSrs, srsModificabile, STATI_SRS } from "./logica";
import { SchedaAllegati } from "./SchedaAllegati";
import { SchedaCommenti } from "./SchedaCommenti";
import { SchedaSif } from "./SchedaSif";
import { SchedaSpecifica } from "./SchedaSpecifica";

// The SRS screen: the list of the project's SRS with search and status filter, the
// dialog that creates the SRS of a SIF with its prefill, and the detail of one SRS beside
// the list with its seven tabs.

export function SchermataSrs() {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const editore = haRuolo(attore, ruoliScrittura("srs"));
  const { righe, stato: statoElenco } = useElencoEntita("srs");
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
              stato={statoElenco}
              colonne={vistaDi("srs").colonne}
              ricerca={false}
              selezionata={selezionata}
              onSeleziona={(r) => setAperta(Number(r.id))}
            />
          </div>
        </div>
        {selezionata !== null && <DettaglioSrs key={selezionata} id={selezionata} onChiudi={() => setAperta(null)} />}
      </div>
      {creando && (
        <DialogoCrea
          onChiudi={() => setCreando(false)}
          onCreata={(id) => {
            setCreando(false);
            setAperta(id);
          }}
        />
      )}
    </div>
  );
}

function DialogoCrea(p: { onChiudi: () => void; onCreata: (id: number) => void }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const { dato: disponibili, caricando } = useCaricamento("srs-sif-disponibili", () => api.srsSifDisponibili());
  const [scelta, setScelta] = useState("");
  const [errore, setErrore] = useState<string | null>(null);
  const [invio, setInvio] = useState(false);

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

  let corpo: ReactNode;
  if (disponibili === null) corpo = caricando && <p className="text-sm text-muted-foreground">{t("common.loading")}</p>;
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
      aperto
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

const PASSI_FLUSSO = [
  { titolo: "srs.reviewBlock", utente: "reviewed_by", data: "review_date", commenti: "review_comments" },
  { titolo: "srs.approvalBlock", utente: "approved_by", data: "approval_date", commenti: "approval_comments" },
  {
    titolo: "srs.implementationBlock",
    utente: "implemented_by",
    data: "implementation_date",
    commenti: "implementation_comments",
  },
] as const;

/**
 * The SRS form tells whether it holds unsaved changes; `dopoScarto` runs a way out of the
 * form (another tab, closing the detail) at once when it holds none, else once the user
 * agrees to drop them.
 */
function useScarto() {
  const t = useTraduzione();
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
  return { segna, dopoScarto };
}

function DettaglioSrs({ id, onChiudi }: { id: number; onChiudi: () => void }) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const editore = haRuolo(attore, ruoliScrittura("srs"));
  const chiave = String(id);
  const { dato: riga } = useCaricamento(chiave, () => api.leggi("srs", id));
  const { dato: datiSif } = useCaricamento(chiave, () => api.srsDatiSif(id));
  const [azione, setAzione] = useState<string | null>(null);
  const [storia, setStoria] = useState(false);
  const { segna, dopoScarto } = useScarto();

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
    <div data-dettaglio-srs={chiave} className="min-w-0 rounded-lg border bg-card p-4">
      <div className="mb-3 flex flex-wrap items-start justify-between gap-2">
        <div className="flex min-w-0 flex-col gap-1">
          <span className="flex flex-wrap items-center gap-2 text-base font-semibold">
            <span>{etichettaSrs(riga)}</span>
            <BadgeStato enumerazione="srs.status" stato={stato} attributo="data-stato-srs" />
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
      {editore && <AzioniSrs stato={stato} onAzione={setAzione} />}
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
          {
            id: "workflow",
            titolo: t("srs.tab.workflow"),
            contenuto: () => <BlocchiFlusso tabella="srs" passi={PASSI_FLUSSO} riga={riga} />,
          },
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

/** The workflow buttons of the SRS's status, for the editing roles. */
function AzioniSrs(p: { stato: string; onAzione: (azione: string) => void }) {
  const t = useTraduzione();
  const azioni = azioniSrs(p.stato);
  if (azioni.length === 0) return null;
  return (
    <div className="mb-3 flex flex-wrap gap-2">
      {azioni.map((a) => (
        <Button
          key={a}
          size="sm"
          variant={a === "review" ? "secondary" : "default"}
          data-azione-srs={a}
          onClick={() => p.onAzione(a)}
        >
          {t(`srs.action.${a}`)}
        </Button>
      ))}
    </div>
  );
}
