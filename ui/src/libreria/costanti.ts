import type { Riga } from "../api";
import { formattaNumero } from "../catalogo/formati";
import type { FiltroFile } from "../ponte";

// The fixed values of the library screen and its device panels.

export const FILTRO_ZIP: FiltroFile = { name: "ZIP", extensions: ["zip"] };
export const FILTRO_CSV: FiltroFile = { name: "CSV", extensions: ["csv"] };
export const FILTRO_LIBRERIA: FiltroFile = { name: "Velmaro", extensions: ["vlmlib"] };

export const TIPI_DISPOSITIVO = ["input", "logic", "output"] as const;

/** The file kinds a library document may be: the same list the back end accepts. */
export const ESTENSIONI_DOCUMENTO = [
  "pdf",
  "doc",
  "docx",
  "xls",
  "xlsx",
  "ppt",
  "pptx",
  "dwg",
  "dxf",
  "png",
  "jpg",
  "jpeg",
  "txt",
  "csv",
] as const;

/** The starting values of a new device in the form. */
export const PREDEFINITI_DISPOSITIVO: Readonly<Riga> = {
  device_type: "input",
  arch_type: "B",
  route: "1H",
  hft: 0,
  test_interval: 12,
};

/** The fields a composite device takes from its components. */
export const CAMPI_DA_COMPONENTI: ReadonlySet<string> = new Set([
  "lambda_sd",
  "lambda_su",
  "lambda_dd",
  "lambda_du",
  "sff_hft0",
  "arch_type",
  "route",
  "hft",
  "pfd_value",
  "pfh_value_hdm",
  "lambda_du_hdm",
  "sil_capable",
  "test_interval",
  "diagnostic_test_interval_hours_hdm",
]);

/** The fields that are always calculated. */
export const CAMPI_CALCOLATI: ReadonlySet<string> = new Set(["lambda_d", "mtbf_hours"]);

/** The starting values of a new component row. */
export const PREDEFINITI_COMPONENTE: Readonly<Riga> = {
  device_id: null,
  quantity: 1,
  voting: "1oo1",
  beta_factor: 0.05,
  sort_order: 0,
};

/** A flag counts as set when it is 1 or true. */
export function vero(v: unknown): boolean {
  return v === 1 || v === true;
}

/** A finite number, the only kind of value the panels show as a number. */
export function numero(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

/** A file size: bytes below 1 KiB, else KB or MB with at most one decimal. */
export function testoDimensione(byte: unknown): string {
  if (!numero(byte)) return "—";
  if (byte < 1024) return `${formattaNumero(byte, 0)} B`;
  if (byte < 1048576) return `${formattaNumero(byte / 1024, 1)} KB`;
  return `${formattaNumero(byte / 1048576, 1)} MB`;
}

/** A file name without its last extension ("Report.final.pdf" gives "Report.final"). */
export function senzaEstensione(nome: string): string {
  const i = nome.lastIndexOf(".");
  return i > 0 ? nome.slice(0, i) : nome;
}
