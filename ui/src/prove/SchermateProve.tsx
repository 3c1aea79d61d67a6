import { useMemo, useState, type ReactNode } from "react";
import type { Riga } from "../api";
import { etichettaEnum } from "../catalogo/catalogo";
import { formattaEsponenziale, formattaGiorno } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Badge } from "../componenti/Badge";
import { testo } from "../componenti/testo";
import { classi, Input, Select } from "../componenti/ui";
import { silTesto, ValoreEntita } from "../registri/campi";
import { statoInsieme, useElencoEntita } from "../registri/elencoEntita";
import type { ColonnaExtra } from "../registri/righe";
import { Pagina, schermata } from "../registri/SchermateRegistri";
import { TabellaEntita } from "../registri/TabellaEntita";
import { AzioniValidazione } from "../sif/AzioniCondivise";
import { DistintiviEsito } from "../sif/DistintiviEsito";
import { useEsitiSif, type EsitoSif } from "../sif/esiti";
import { useNavigazione } from "../stato/navigazione";
import "./prove.css";
import { contaLuci, filtraVoci, LUCI, metricaDi, vociVerifica, type Luce, type VoceVerifica } from "./logica";

// The lifecycle records kept for each SIF: its proof tests, the current SIL verification
// of every SIF at a glance, and its validations with their status changes.

/** The proof tests; the dashboard's deadlines open the screen on one of them. */
export const SchermataProve = schermata("nav.proofTests", { tabella: "proof_test", apriDaNavigazione: true });

/** The validations: a new one starts pending, and its status moves by the buttons beside its form. */
export const SchermataValidazioni = schermata("nav.validations", {
  tabella: "sil_validation",
  predefiniti: { status: "pending" },
  azioniDettaglio: (validazione) => <AzioniValidazione validazione={validazione} />,
});

const COLORI_LUCE: Record<Luce, string> = {
  verde: "bg-semaforo-verde",
  giallo: "bg-semaforo-giallo",
  rosso: "bg-semaforo-rosso",
  grigio: "bg-muted-foreground/40",
};

// Only current revisions: the overview shows what holds now.
const SOLO_CORRENTI: Riga = { is_current: 1 };

const destra = (contenuto: string) => <span className="block text-right tabular-nums">{contenuto}</span>;

/**
 * The overview's columns: the light, the SIF and its current verification, by SIF id, and
 * the marks of the SIF list and header (incomplete, changed since verification).
 */
function useColonneVerifiche(
  perSif: ReadonlyMap<unknown, VoceVerifica>,
  esiti: ReadonlyMap<number, EsitoSif>,
): ColonnaExtra[] {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  return useMemo<ColonnaExtra[]>(() => {
    const voce = (r: Riga) => perSif.get(r.id);
    // A cell of the verification's columns: empty for a SIF without a verification.
    const conVerifica = (f: (v: Riga, luce: Luce, incompleta: boolean) => ReactNode) => (r: Riga) => {
      const x = voce(r);
      return x?.verifica ? f(x.verifica, x.luce, x.incompleta) : null;
    };
    return [
      {
        id: "luce",
        titolo: "",
        cella: (r) => {
          const l = voce(r)?.luce ?? "grigio";
          const nome = t(`verifications.light.${l}`);
          return (
            <span
              data-luce={l}
              role="img"
              title={nome}
              aria-label={nome}
              className={classi("inline-block h-3 w-3 rounded-full align-middle", COLORI_LUCE[l])}
            />
          );
        },
      },
      {
        id: "sif_id",
        titolo: t("field.sif.sif_id"),
        cella: (r) => <span className="font-medium">{testo(r.sif_id)}</span>,
      },
      {
        id: "title",
        titolo: t("field.sif.title"),
        cella: (r) => <span title={testo(r.title)}>{testo(r.title)}</span>,
      },
      {
        id: "esito",
        titolo: t("sif.list.state"),
        cella: (r) => <DistintiviEsito esito={esiti.get(Number(r.id))} />,
      },
      {
        id: "sil_target",
        titolo: t("field.sif.sil_target"),
        cella: (r) => destra(testo(r.sil_target)),
      },
      {
        id: "metrica",
        titolo: t("verifications.metric"),
        cella: (r) => {
          const x = voce(r);
          const v = x?.verifica;
          if (!v) return <span className="font-mono">—</span>;
          const m = metricaDi(v);
          // An incomplete calculation's metric covers only the subsystems with devices.
          const valore = m.valore === null || x.incompleta ? "—" : formattaEsponenziale(m.valore, 2, lingua);
          return (
            <span className="whitespace-nowrap font-mono tabular-nums">{`${m.sigla} ${valore}${m.perOra ? " /h" : ""}`}</span>
          );
        },
      },
      {
        id: "sil_probabilita",
        titolo: t("verifications.silProbability"),
        cella: conVerifica((v, _l, incompleta) =>
          destra(incompleta ? t("sif.calc.incomplete") : testo(v.sil_by_probability) || "—"),
        ),
      },
      {
        id: "sil_architettura",
        titolo: t("verifications.silArchitecture"),
        cella: conVerifica((v, _l, incompleta) =>
          destra(incompleta ? t("sif.calc.incomplete") : silTesto(v.sil_architecture)),
        ),
      },
      {
        id: "sil_raggiunto",
        titolo: t("verifications.silAchieved"),
        cella: conVerifica((v, l, incompleta) => (
          <span
            data-sil-raggiunto=""
            className={classi("block text-right font-bold tabular-nums", l === "rosso" && "text-semaforo-rosso")}
          >
            {incompleta ? t("sif.calc.incomplete") : testo(v.sil_achieved)}
          </span>
        )),
      },
      {
        id: "governing_constraint",
        titolo: t("field.sil_verification.governing_constraint"),
        // An incomplete calculation has no SIL, so no constraint governs it.
        cella: conVerifica((v, _l, incompleta) =>
          incompleta ? "—" : etichettaEnum("sil_verification.governing_constraint", v.governing_constraint, lingua),
        ),
      },
      {
        id: "revisione",
        titolo: t("verifications.revision"),
        cella: (r) => {
          const v = voce(r)?.verifica;
          if (!v) return <span className="text-muted-foreground">{t("verifications.never")}</span>;
          return (
            <span className="whitespace-nowrap">
              {`rev. ${testo(v.revision_number)}`}
              <span className="ml-2 text-xs text-muted-foreground">{formattaGiorno(v.verification_date, lingua)}</span>
            </span>
          );
        },
      },

      {
        id: "verified_by",
        titolo: t("field.sil_verification.verified_by"),
        cella: conVerifica((v) => (
          <ValoreEntita tabella="sil_verification" colonna="verified_by" valore={v.verified_by} />
        )),
      },
      {
        id: "approved",
        titolo: t("field.sil_verification.approved"),
        cella: conVerifica((v) =>
          Number(v.approved) === 1 ? (
            <Badge tono="verde">{t("common.yes")}</Badge>
          ) : (
            <Badge tono="neutro">{t("common.no")}</Badge>
          ),
        ),
      },
      {
        id: "approved_by",
        titolo: t("field.sil_verification.approved_by"),
        cella: conVerifica((v) => (
          <ValoreEntita tabella="sil_verification" colonna="approved_by" valore={v.approved_by} />
        )),
      },
    ];
  }, [t, lingua, perSif, esiti]);
}

/** The search by code and title and the filter by light, with the count of each light. */
function FiltriVerifiche(p: {
  ricerca: string;
  onRicerca: (v: string) => void;
  luce: Luce | "";
  onLuce: (v: Luce | "") => void;
  conta: Record<Luce, number>;
}) {
  const t = useTraduzione();
  return (
    <div className="flex items-center gap-2">
      <Input
        name="ricerca"
        value={p.ricerca}
        onChange={(e) => p.onRicerca(e.target.value)}
        placeholder={t("common.search")}
        aria-label={t("common.search")}
        className="max-w-xs"
      />
      <div className="w-72">
        <Select
          name="luce"
          value={p.luce}
          aria-label={t("common.filter")}
          onChange={(e) => p.onLuce(e.target.value as Luce | "")}
        >
          <option value="">{t("common.all")}</option>
          {LUCI.map((l) => (
            <option key={l} value={l}>{`${t(`verifications.light.${l}`)} (${p.conta[l]})`}</option>
          ))}
        </Select>
      </div>
    </div>
  );
}

/**
 * Every SIF with its current verification: the light of target and approval, the
 * probability measure, the SILs, the revision and who verified and approved it. The list
 * is searched by code and title and filtered by light; a row leads to its SIF.
 */
export function SchermataVerifiche() {
  const vai = useNavigazione((s) => s.vai);
  const { righe: sif, stato: statoSif } = useElencoEntita("sif");
  const { righe: correnti, stato: statoCorrenti } = useElencoEntita("sil_verification", SOLO_CORRENTI);
  const [ricerca, setRicerca] = useState("");
  const [luce, setLuce] = useState<Luce | "">("");

  const voci = useMemo(() => vociVerifica(sif, correnti), [sif, correnti]);
  // The counts of the filter's options are those of all SIFs, whatever the search.
  const conta = useMemo(() => contaLuci(voci), [voci]);
  const mostrate = useMemo(() => filtraVoci(voci, ricerca, luce), [voci, ricerca, luce]);
  const righe = useMemo(() => mostrate.map((v) => v.sif), [mostrate]);
  const perSif = useMemo(() => new Map<unknown, VoceVerifica>(voci.map((v) => [v.sif.id, v])), [voci]);

  // The same marks as the SIF list's and header's, from the same source.
  const esiti = useEsitiSif(useMemo(() => sif.map((r) => Number(r.id)), [sif]));
  const colonne = useColonneVerifiche(perSif, esiti);
  return (
    <Pagina titolo="nav.verifications" sottotitolo="verifications.subtitle">
      <div data-panoramica-verifiche="" className="flex h-full min-h-0 flex-col gap-2">
        <FiltriVerifiche ricerca={ricerca} onRicerca={setRicerca} luce={luce} onLuce={setLuce} conta={conta} />
        <TabellaEntita
          tabella="sif"
          righe={righe}
          stato={statoInsieme(statoSif, statoCorrenti)}
          colonne={NESSUNA_COLONNA}
          extra={colonne}
          ricerca={false}
          onSeleziona={(r) => vai("sifs", Number(r.id))}
        />
      </div>
    </Pagina>
  );
}

const NESSUNA_COLONNA: readonly string[] = [];
