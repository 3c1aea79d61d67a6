import type { FiltroFile } from "../ponte";

/** The file filter of every dialog that opens or saves a project file. */
export const FILTRI_PROGETTO: FiltroFile[] = [{ name: "Velmaro", extensions: ["velmaro"] }];
