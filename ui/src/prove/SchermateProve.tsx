import { useMemo, useState, type ReactNode } from "react";
import type { Riga } from "../api";
import { etichettaEnum } from "../catalogo/catalogo";
import { formattaEsponenziale, formattaGiorno } from "../catalogo/formati";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { classi, Distintivo, Input, Select } from "../componenti/ui";
import { silTesto, ValoreEntita } from "../registri/campi";
import { useElencoEntita } from "../registri/elencoEntita";
import type { ColonnaExtra } from "../registri/righe";
import { Pagina, schermata } from "../registri/SchermateRegistri";
import { TabellaEntita } from "../registri/TabellaEntita";
import { AzioniValidazione } from "../sif/AzioniCondivise";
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
 * Every SIF with its current verification: the light of target and approval, the
 * probability measure, the SILs, the revision and who verified and approved it. The list
 * is searched by code and title and filtered by light; a row leads to its SIF.
 */
export function SchermataVerifiche() {
  const t = useTraduzione();
  const lingua = useLingua((s) => s.lingua);
  const vai = useNavigazione((s) => s.vai);
  const { righe: sif } = useElencoEntita("sif");
  const { righe: correnti } = useElencoEntita("sil_verification", SOLO_CORRENTI);
  const [ricerca, setRicerca] = useState("");
  const [luce, setLuce] = useState<Luce | "">("");

  const voci = useMemo(() => vociVerifica(sif, correnti), [sif, correnti]);
  // The counts of the filter's options are those of all SIFs, whatever the search.
  const conta = useMemo(() => contaLuci(voci), [voci]);
  const mostrate = useMemo(() => filtraVoci(voci, ricerca, luce), [voci, ricerca, luce]);
  const righe = useMemo(() => mostrate.map((v) => v.sif), [mostrate]);
  const perSif = useMemo(() => new Map<unknown, VoceVerifica>(voci.map((v) => [v.sif.id, v])), [voci]);

  const colonne = useMemo<ColonnaExtra[]>(() => {
    const voce = (r: Riga) => perSif.get(r.id);
    // A cell of the verification's columns: empty for a SIF without a verification.
    const conVerifica = (f: (v: Riga, luce: Luce) => ReactNode) => (r: Riga) => {
      const x = voce(r);
      return x?.verifica ? f(x.verifica, x.luce) : null;
    };
    return [
      {
        id: "luce",
        titolo: "",
        cella: (r) => {
          const l = voce(r)?.luce ?? "grigio";
          const testo = t(`verifications.light.${l}`);
          return (
            <span
              data-luce={l}
              role="img"
              title={testo}
              aria-label={testo}
              className={classi("inline-block h-3 w-3 rounded-full align-middle", COLORI_LUCE[l])}
            />
          );
        },
      },
      {
        id: "sif_id",
        titolo: t("field.sif.sif_id"),
        cella: (r) => <span className="font-medium">{String(r.sif_id ?? "")}</span>,
      },
      {
        id: "title",
        titolo: t("field.sif.title"),
        cella: (r) => <span title={String(r.title ?? "")}>{String(r.title ?? "")}</span>,
      },
      {
        id: "sil_target",
        titolo: t("field.sif.sil_target"),
        cella: (r) => destra(r.sil_target === null || r.sil_target === undefined ? "" : String(r.sil_target)),
      },
      {
        id: "metrica",
        titolo: t("verifications.metric"),
        cella: (r) => {
          const v = voce(r)?.verifica;
          if (!v) return <span className="font-mono">—</span>;
          const m = metricaDi(v);
          const valore = m.valore === null ? "—" : formattaEsponenziale(m.valore, 2, lingua);
          return (
            <span className="whitespace-nowrap font-mono tabular-nums">{`${m.sigla} ${valore}${m.perOra ? " /h" : ""}`}</span>
          );
        },
      },
      {
        id: "sil_probabilita",
        titolo: t("verifications.silProbability"),
        cella: conVerifica((v) =>
          destra(
            v.sil_by_probability === null || v.sil_by_probability === undefined ? "—" : String(v.sil_by_probability),
          ),
        ),
      },
      {
        id: "sil_architettura",
        titolo: t("verifications.silArchitecture"),
        cella: conVerifica((v) => destra(silTesto(v.sil_architecture))),
      },
      {
        id: "sil_raggiunto",
        titolo: t("verifications.silAchieved"),
        cella: conVerifica((v, l) => (
          <span className={classi("block text-right font-bold tabular-nums", l === "rosso" && "text-semaforo-rosso")}>
            {v.sil_achieved === null || v.sil_achieved === undefined ? "" : String(v.sil_achieved)}
          </span>
        )),
      },
      {
        id: "governing_constraint",
        titolo: t("field.sil_verification.governing_constraint"),
        cella: conVerifica((v) =>
          etichettaEnum("sil_verification.governing_constraint", v.governing_constraint, lingua),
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
              {`rev. ${String(v.revision_number ?? "")}`}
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
            <Distintivo className="border-transparent bg-semaforo-verde text-semaforo-verde-fg">
              {t("common.yes")}
            </Distintivo>
          ) : (
            <Distintivo>{t("common.no")}</Distintivo>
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
  }, [t, lingua, perSif]);

  return (
    <Pagina titolo="nav.verifications" sottotitolo="verifications.subtitle">
      <div data-panoramica-verifiche="" className="flex h-full min-h-0 flex-col gap-2">
        <div className="flex items-center gap-2">
          <Input
            name="ricerca"
            value={ricerca}
            onChange={(e) => setRicerca(e.target.value)}
            placeholder={t("common.search")}
            aria-label={t("common.search")}
            className="max-w-xs"
          />
          <div className="w-72">
            <Select
              name="luce"
              value={luce}
              aria-label={t("common.filter")}
              onChange={(e) => setLuce(e.target.value as Luce | "")}
            >
              <option value="">{t("common.all")}</option>
              {LUCI.map((l) => (
                <option key={l} value={l}>{`${t(`verifications.light.${l}`)} (${conta[l]})`}</option>
              ))}
            </Select>
          </div>
        </div>
        <TabellaEntita
          tabella="sif"
          righe={righe}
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
