import { ArrowLeft, Copy, FilePlus2, Plus, Trash2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { api, type Riga } from "../api";
import { etichettaEnum } from "../catalogo/catalogo";
import { formattaEsponenziale } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Schede } from "../componenti/Schede";
import { BadgeStato } from "../componenti/Badge";
import { testo } from "../componenti/testo";
import { Button, IntestazionePagina } from "../componenti/ui";
import { conferma } from "../ponte";
import { useElencoEntita, type StatoElenco } from "../registri/elencoEntita";
import { ValoreEntita } from "../registri/campi";
import { ModuloEntita } from "../registri/ModuloEntita";
import { RegistroEntita } from "../registri/RegistroEntita";
import type { ColonnaExtra } from "../registri/righe";
import { TabellaEntita } from "../registri/TabellaEntita";
import { vistaDi } from "../registri/viste";
import { useApp } from "../stato/app";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";
import { useCaricamento } from "../stato/caricamento";
import { dopoConfermaScarto } from "../stato/modifiche";
import { useNavigazione } from "../stato/navigazione";
import { haRuolo, ruoliScrittura } from "../stato/ruoli";
import { AzioniValidazione } from "./AzioniCondivise";
import { DialogoDaMatrice } from "./DialogoDaMatrice";
import { DistintiviEsito } from "./DistintiviEsito";
import { useEsitiSif } from "./esiti";
import { metricaSif, numero } from "./logica";
import { SchedaCalcolo } from "./SchedaCalcolo";
import { SchedaDispositivi } from "./SchedaDispositivi";
import { SchedaVerifiche } from "./SchedaVerifiche";
import "./sif.css";

// The SIF screen: the list of the project's SIFs, the form of a new one and the detail of
// one SIF with its seven tabs.

type Vista = { tipo: "elenco" } | { tipo: "nuova" } | { tipo: "dettaglio"; id: number };

export function SchermataSif() {
  const { righe, stato } = useElencoEntita("sif");
  const apriId = useNavigazione((s) => s.apriId);
  const [vista, setVista] = useState<Vista>({ tipo: "elenco" });

  // A SIF that another screen asks for opens once the list holds it.
  useEffect(() => {
    if (apriId === null || !righe.some((r) => r.id === apriId)) return;
    useNavigazione.scrivi({ apriId: null });
    setVista({ tipo: "dettaglio", id: apriId });
  }, [apriId, righe]);

  const apri = (id: number) => setVista({ tipo: "dettaglio", id });
  const elenco = () => setVista({ tipo: "elenco" });

  let contenuto;
  if (vista.tipo === "nuova") {
    contenuto = <NuovaSif onCreata={apri} onAnnulla={elenco} />;
  } else {
    // A SIF that is gone from the list (deleted here or elsewhere) brings the list back.
    const sif = vista.tipo === "dettaglio" ? righe.find((r) => r.id === vista.id) : undefined;
    contenuto = sif ? (
      <DettaglioSif key={String(sif.id)} sif={sif} onIndietro={elenco} onApri={apri} />
    ) : (
      <ElencoSif righe={righe} stato={stato} onApri={apri} onNuova={() => setVista({ tipo: "nuova" })} />
    );
  }
  return (
    <div data-schermata-sif={vista.tipo} className="flex min-h-0 flex-col">
      {contenuto}
    </div>
  );
}

/** The list's metric cell: PFDavg, or PFH with a small "/h" for high demand. */
export function CellaMetrica({ sif }: { sif: Riga }) {
  const lingua = useLingua((s) => s.lingua);
  const m = metricaSif(sif);
  if (!m) return null;
  return (
    <span data-metrica={m.alta ? "high" : "low"} className="tabular-nums">
      {formattaEsponenziale(m.valore, 2, lingua)}
      {m.alta && <small className="ml-0.5 text-muted-foreground">/h</small>}
    </span>
  );
}

function ElencoSif(p: { righe: Riga[]; stato: StatoElenco; onApri: (id: number) => void; onNuova: () => void }) {
  const t = useTraduzione();
  const attore = useApp((s) => s.attore);
  const puoScrivere = haRuolo(attore, ruoliScrittura("sif"));
  const [daMatrice, setDaMatrice] = useState(false);
  const esiti = useEsitiSif(p.righe.map((r) => Number(r.id)));
  // The SIL achieved and the metric stored on a SIF are those of its current verification
  // revision: a revision calculated with a subsystem without devices claims neither, as
  // the revision list and the overview say ("Incomplete", "—").
  const incompleta = useCallback((r: Riga) => (esiti.get(Number(r.id))?.vuotiVerificati.length ?? 0) > 0, [esiti]);
  // The view's columns; the SIL achieved is drawn by the list itself.
  const colonne = useMemo(() => vistaDi("sif").colonne.filter((c) => c !== "sil_achieved"), []);
  const extra = useMemo<ColonnaExtra[]>(
    () => [
      {
        id: "sil_achieved",
        titolo: t("field.sif.sil_achieved"),
        dopo: "sil_target",
        cella: (r) =>
          incompleta(r) ? (
            <span data-sil-incompleto="">{t("sif.calc.incomplete")}</span>
          ) : (
            <ValoreEntita tabella="sif" colonna="sil_achieved" valore={r.sil_achieved} />
          ),
        // Incomplete SIFs sort below every SIL.
        ordina: (r) => (incompleta(r) ? -1 : (numero(r.sil_achieved) ?? null)),
      },
      {
        id: "metrica",
        titolo: t("sif.list.metric"),
        suggerimento: t("sif.list.metricTitle"),
        dopo: "sil_target",
        cella: (r) => (incompleta(r) ? "—" : <CellaMetrica sif={r} />),
        ordina: (r) => (incompleta(r) ? null : (metricaSif(r)?.valore ?? null)),
      },
      {
        // Right after the figures it qualifies: the marks of a changed or incomplete SIF
        // never push the SIL and the figure under the status column kept in sight at the
        // right edge, and stay in sight at rest themselves, short as they are here.
        id: "esito",
        titolo: t("sif.list.state"),
        dopo: "sil_target",
        cella: (r) => <DistintiviEsito esito={esiti.get(Number(r.id))} compatto />,
      },
    ],
    [t, esiti, incompleta],
  );
  return (
    <>
      <IntestazionePagina
        titolo={t("nav.sifs")}
        azioni={
          puoScrivere && (
            <>
              <Button size="sm" variant="outline" data-azione="da-matrice" onClick={() => setDaMatrice(true)}>
                <FilePlus2 />
                {t("sif.fromCe")}
              </Button>
              <Button size="sm" data-azione="nuovo" onClick={p.onNuova}>
                <Plus />
                {t("common.new")}
              </Button>
            </>
          )
        }
      />
      <div data-registro="sif" className="min-h-0">
        <TabellaEntita
          tabella="sif"
          righe={p.righe}
          stato={p.stato}
          colonne={colonne}
          extra={extra}
          onSeleziona={(r) => p.onApri(Number(r.id))}
        />
      </div>
      <DialogoDaMatrice
        aperto={daMatrice}
        onChiudi={() => setDaMatrice(false)}
        onCreata={(id) => {
          setDaMatrice(false);
          p.onApri(id);
        }}
      />
    </>
  );
}

function NuovaSif(p: { onCreata: (id: number) => void; onAnnulla: () => void }) {
  const t = useTraduzione();
  // The next free code is proposed once; a failed proposal leaves the code empty.
  const proposta = useCaricamento("sif-prossimo-codice", () => api.sifProssimoCodice(), { dopoScritture: false });
  const codice = proposta.caricando ? null : typeof proposta.dato === "string" ? proposta.dato : "";
  const sezioni = vistaDi("sif").sezioni.filter((s) => s.titolo !== "section.results");
  const indietro = () => void dopoConfermaScarto(p.onAnnulla);
  return (
    <>
      <IntestazionePagina
        titolo={`${t("nav.sifs")} — ${t("common.new")}`}
        azioni={
          <Button size="sm" variant="outline" data-azione="indietro" onClick={indietro}>
            <ArrowLeft />
            {t("common.back")}
          </Button>
        }
      />
      {codice !== null && (
        <div className="rounded-lg border bg-card p-4">
          <ModuloEntita
            tabella="sif"
            riga={null}
            sezioni={sezioni}
            predefiniti={{
              sif_id: codice,
              status: "design",
              demand_mode: "low",
              pfd_formula: "stored_pfd",
              input_voting: "1oo1",
              logic_voting: "1oo1",
              output_voting: "1oo1",
              input_beta_factor: 0.05,
              logic_beta_factor: 0.05,
              output_beta_factor: 0.05,
            }}
            onSalvato={(r) => p.onCreata(Number(r.id))}
            onAnnulla={p.onAnnulla}
          />
        </div>
      )}
    </>
  );
}

function DettaglioSif(p: { sif: Riga; onIndietro: () => void; onApri: (id: number) => void }) {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const attore = useApp((s) => s.attore);
  const dopoScrittura = useApp((s) => s.dopoScrittura);
  const puoScrivere = haRuolo(attore, ruoliScrittura("sif"));
  const { sif } = p;
  const id = Number(sif.id);
  const esito = useEsitiSif([id]).get(id);
  // Leaving the SIF, copying it and another tab are ways out of every form of the detail
  // (the data, the subsystems' voting and β, a revision's checklist): the window's
  // unsaved-edits guard asks first.
  const dopoScarto = (azione: () => void) => void dopoConfermaScarto(azione);

  async function copia() {
    const nuova = await tentaComando(() => api.sifCopia(id));
    if (nuova === FALLITO) return;
    dopoScrittura();
    avvisaOk(t("sif.copied"));
    p.onApri(Number(nuova));
  }
  async function elimina() {
    if (!(await conferma(t("sif.confirmDelete")))) return;
    if ((await tentaComando(() => api.elimina("sif", id))) === FALLITO) return;
    dopoScrittura();
    p.onIndietro();
  }

  return (
    <div data-dettaglio-sif={String(id)}>
      <IntestazionePagina
        titolo={
          <span className="flex flex-wrap items-center gap-2">
            <span>
              {testo(sif.sif_id)} — {testo(sif.title)}
            </span>
            <BadgeStato enumerazione="sif.status" stato={testo(sif.status)} />
            <DistintiviEsito esito={esito} />
          </span>
        }
        sottotitolo={`${t("field.sif.sil_target")}: SIL ${numero(sif.sil_target) ?? "—"} · ${etichettaEnum("sif.demand_mode", sif.demand_mode, lingua)}`}
        azioni={
          <>
            <Button size="sm" variant="outline" data-azione="indietro" onClick={() => dopoScarto(p.onIndietro)}>
              <ArrowLeft />
              {t("common.back")}
            </Button>
            {puoScrivere && (
              <>
                <Button size="sm" variant="outline" data-azione="copia" onClick={() => dopoScarto(() => void copia())}>
                  <Copy />
                  {t("common.copy")}
                </Button>
                <Button
                  size="icon"
                  variant="ghost"
                  data-azione="elimina"
                  title={t("common.delete")}
                  aria-label={t("common.delete")}
                  onClick={() => void elimina()}
                >
                  <Trash2 />
                </Button>
              </>
            )}
          </>
        }
      />
      <Schede
        schede={[
          { id: "data", titolo: t("sif.tab.data"), contenuto: () => <SchedaDati sif={sif} /> },
          { id: "devices", titolo: t("sif.tab.devices"), contenuto: () => <SchedaDispositivi sif={sif} /> },
          { id: "calculation", titolo: t("sif.tab.calculation"), contenuto: () => <SchedaCalcolo sifId={id} /> },
          { id: "verifications", titolo: t("sif.tab.verifications"), contenuto: () => <SchedaVerifiche sif={sif} /> },
          { id: "validation", titolo: t("nav.validations"), contenuto: () => <SchedaValidazione sifId={id} /> },
          { id: "proofTests", titolo: t("nav.proofTests"), contenuto: () => <SchedaProofTest sifId={id} /> },
          { id: "documents", titolo: t("nav.documents"), contenuto: () => <SchedaDocumenti sifId={id} /> },
        ]}
      />
    </div>
  );
}

function SchedaDati({ sif }: { sif: Riga }) {
  const { righe } = useElencoEntita("sif_device", { sif_id: Number(sif.id) });
  const sezioni = vistaDi("sif").sezioni.filter((s) => s.titolo !== "section.architecture");
  return (
    <div className="rounded-lg border bg-card p-4">
      <ModuloEntita
        tabella="sif"
        riga={sif}
        sezioni={sezioni}
        widget={righe.length > 0 ? { ce_matrix_id: "solaLettura" } : undefined}
      />
    </div>
  );
}

function SchedaValidazione({ sifId }: { sifId: number }) {
  const attore = useApp((s) => s.attore);
  return (
    <RegistroEntita
      tabella="sil_validation"
      compatto
      vincoli={{ sif_id: sifId }}
      colonne={["status", "validation_date", "validated_by", "validation_result"]}
      predefiniti={{ status: "pending", validated_by: attore?.id ?? null }}
      azioniDettaglio={(r) => <AzioniValidazione validazione={r} />}
    />
  );
}

function SchedaProofTest({ sifId }: { sifId: number }) {
  const attore = useApp((s) => s.attore);
  return (
    <RegistroEntita
      tabella="proof_test"
      compatto
      vincoli={{ sif_id: sifId }}
      colonne={["test_date", "next_test_date", "test_result", "performed_by"]}
      predefiniti={{ performed_by: attore?.id ?? null }}
    />
  );
}

function SchedaDocumenti({ sifId }: { sifId: number }) {
  const t = useTraduzione();
  const vai = useNavigazione((s) => s.vai);
  const { righe, stato } = useElencoEntita("document_sif", { sif_id: sifId });
  return (
    <div className="flex flex-col gap-2">
      <p className="text-sm text-muted-foreground">{t("sif.documents.note")}</p>
      <div data-registro="document_sif">
        <TabellaEntita
          tabella="document_sif"
          righe={righe}
          stato={stato}
          colonne={["document_id"]}
          ricerca={false}
          onSeleziona={(r) => vai("documents", Number(r.document_id))}
        />
      </div>
    </div>
  );
}
