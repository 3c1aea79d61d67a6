// The shapes shared by the registers: the schema of a column, a view of a table and the
// widget kinds of its fields. A row travels as an object keyed by the column names.

import type { Riga } from "../api";

export type { Riga };

/** How a column is stored and what it allows, as the project schema declares it. */
export interface ColonnaSchema {
  tipo: "INTEGER" | "TEXT" | "REAL" | "BLOB";
  /** NOT NULL without default, outside the primary key: a new row needs a value. */
  obbligatorio?: true;
  /** The allowed values of a CHECK (column IN (...)) list, without the empty text. */
  valori?: readonly (string | number)[];
  /** The bounds of a CHECK (column BETWEEN a AND b), on INTEGER columns only. */
  intervallo?: readonly [number, number];
  /** The table its REFERENCES clause names. */
  ref?: string;
  /** The value a new row gets when none is given (a number or a non-empty text). */
  predefinito?: number | string;
}

/** The widget kinds a view may ask for, beyond the one inferred from the column. */
export type TipoWidget =
  "data" | "utente" | "colore" | "voting" | "scientifico" | "textarea" | "percentuale" | "solaLettura";

/** One section of a form: an optional title and help (catalogue keys) and its fields. */
export interface SezioneVista {
  titolo?: string;
  aiuto?: string;
  campi: readonly string[];
}

/** How one project table is presented: list, row label, write roles, form, widgets. */
export interface VistaEntita {
  tabella: string;
  /** Catalogue key of the table's title. */
  titolo: string;
  colonne: readonly string[];
  etichetta: (riga: Riga) => string;
  /** The roles offered New, Save and Delete: those the back end's entity registry accepts. */
  ruoli: readonly string[];
  sezioni: readonly SezioneVista[];
  widget?: Readonly<Partial<Record<string, TipoWidget>>>;
}

/** A view as written by hand: its write roles come from the registry. */
export type DescrizioneVista = Omit<VistaEntita, "ruoli">;
