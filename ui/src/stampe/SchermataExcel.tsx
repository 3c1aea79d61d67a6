import { FileSpreadsheet, Loader2 } from "lucide-react";
import { useState } from "react";
import { api } from "../api";
import { useLingua } from "../catalogo/lingua";
import { useTraduzione } from "../catalogo/useTraduzione";
import { Button, Etichetta, IntestazionePagina, Select } from "../componenti/ui";
import { scegliDestinazione } from "../ponte";
import { useOpzioni } from "../registri/campi";
import { avvisaOk, FALLITO, tentaComando } from "../stato/avvisi";

// The ten workbook exports, one card each: the export's name and contents, the optional
// choice of one item, and the export through the save dialog. The workbook is written in
// the interface language of the moment; nothing is written when the dialog is cancelled.

/** The parameter of an export: the name the row id is sent under, its table and the selector's label. */
interface ParametroExport {
  nome: string;
  tabella: string;
  etichetta: string;
}

export interface TipoExport {
  tipo: string;
  titolo: string;
  suggerimento: string;
  /** Prefix of the proposed file name. */
  file: string;
  parametro: ParametroExport | null;
}

export const TIPI_EXPORT: readonly TipoExport[] = [
  {
    tipo: "hazards",
    titolo: "excel.hazards",
    suggerimento: "excel.hazardsHint",
    file: "Hazards",
    parametro: { nome: "hazard", tabella: "hazard", etichetta: "excel.onlyHazard" },
  },
  {
    tipo: "ce",
    titolo: "excel.ce",
    suggerimento: "excel.ceHint",
    file: "CauseEffect",
    parametro: { nome: "matrix", tabella: "ce_matrix", etichetta: "excel.onlyMatrix" },
  },
  {
    tipo: "sif",
    titolo: "excel.sif",
    suggerimento: "excel.sifHint",
    file: "SIF",
    parametro: { nome: "sif", tabella: "sif", etichetta: "excel.onlySif" },
  },
  {
    tipo: "srs",
    titolo: "excel.srs",
    suggerimento: "excel.srsHint",
    file: "SRS",
    parametro: { nome: "srs", tabella: "srs", etichetta: "excel.onlySrs" },
  },
  {
    tipo: "documents",
    titolo: "excel.documents",
    suggerimento: "excel.documentsHint",
    file: "Documents",
    parametro: null,
  },
  {
    tipo: "proof_tests",
    titolo: "excel.proofTests",
    suggerimento: "excel.proofTestsHint",
    file: "ProofTests",
    parametro: null,
  },
  {
    tipo: "operations",
    titolo: "excel.operations",
    suggerimento: "excel.operationsHint",
    file: "OperationMaintenance",
    parametro: { nome: "sif", tabella: "sif", etichetta: "excel.onlySif" },
  },
  {
    tipo: "cybersecurity",
    titolo: "excel.cybersecurity",
    suggerimento: "excel.cybersecurityHint",
    file: "Cybersecurity",
    parametro: null,
  },
  {
    tipo: "application_programs",
    titolo: "excel.applicationPrograms",
    suggerimento: "excel.applicationProgramsHint",
    file: "ApplicationPrograms",
    parametro: null,
  },
  { tipo: "audits", titolo: "excel.audits", suggerimento: "excel.auditsHint", file: "FSM_Audits", parametro: null },
];

/** The proposed file name: the prefix, "_", the UTC date as YYYYMMDD and ".xlsx". */
export function nomeFileExcel(prefisso: string, adesso: Date = new Date()): string {
  return `${prefisso}_${adesso.toISOString().slice(0, 10).replace(/-/g, "")}.xlsx`;
}

/** What is sent as the export's params: the chosen row under the parameter's name, or null. */
export function parametriExport(tipo: TipoExport, scelta: number | null): Record<string, number> | null {
  return tipo.parametro && scelta !== null ? { [tipo.parametro.nome]: scelta } : null;
}

function SchedaExport({ tipo }: { tipo: TipoExport }) {
  const t = useTraduzione();
  const [scelta, setScelta] = useState<number | null>(null);
  const [lavoro, setLavoro] = useState(false);
  const opzioni = useOpzioni(tipo.parametro?.tabella ?? null);
  const idSelettore = `excel-${tipo.tipo}`;

  const esporta = async () => {
    const percorso = await tentaComando(() =>
      scegliDestinazione({
        title: t(tipo.titolo),
        defaultPath: nomeFileExcel(tipo.file),
        filters: [{ name: "Excel", extensions: ["xlsx"] }],
      }),
    );
    if (percorso === FALLITO || percorso === null) return;
    // The language at the moment of the export, whatever it was when the card was drawn.
    const lingua = useLingua.leggi().lingua;
    setLavoro(true);
    try {
      const r = await tentaComando(() => api.excelEsporta(tipo.tipo, lingua, percorso, parametriExport(tipo, scelta)));
      if (r !== FALLITO) avvisaOk(t("excel.saved"));
    } finally {
      setLavoro(false);
    }
  };

  return (
    <section data-export={tipo.tipo} className="flex flex-col gap-3 rounded-lg border bg-card p-4 text-card-foreground">
      <div className="flex items-start gap-3">
        <FileSpreadsheet className="mt-0.5 h-5 w-5 shrink-0 text-semaforo-verde" />
        <div className="min-w-0">
          <h2 className="text-sm font-semibold">{t(tipo.titolo)}</h2>
          <p className="mt-0.5 text-xs text-muted-foreground">{t(tipo.suggerimento)}</p>
        </div>
      </div>
      <div className="mt-auto flex items-end gap-2">
        {tipo.parametro && (
          <div className="min-w-0 flex-1">
            <Etichetta htmlFor={idSelettore}>{t(tipo.parametro.etichetta)}</Etichetta>
            <Select
              id={idSelettore}
              name={tipo.parametro.nome}
              value={scelta === null ? "" : String(scelta)}
              onChange={(e) => setScelta(e.target.value === "" ? null : Number(e.target.value))}
            >
              <option value="">{t("common.all")}</option>
              {opzioni.map((o) => (
                <option key={o.id} value={String(o.id)}>
                  {o.testo}
                </option>
              ))}
            </Select>
          </div>
        )}
        <Button data-azione="esporta" className="ml-auto" disabled={lavoro} onClick={() => void esporta()}>
          {lavoro && <Loader2 className="animate-spin" />}
          {t("excel.export")}
        </Button>
      </div>
    </section>
  );
}

export function SchermataExcel() {
  const t = useTraduzione();
  return (
    <div data-schermata-interna="excel" className="max-w-[64rem]">
      <IntestazionePagina titolo={t("nav.excel")} sottotitolo={t("excel.subtitle")} />
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
        {TIPI_EXPORT.map((tipo) => (
          <SchedaExport key={tipo.tipo} tipo={tipo} />
        ))}
      </div>
    </div>
  );
}
