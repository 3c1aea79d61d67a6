// The command bridge to the back end: a command name and one object of named
// arguments in, the command's result out. The shell's page script provides the
// transport (`window.__vlm.invoca`).

/** The error record of a failed command: `key` and `params`; its message is the key. */
export class ErroreComando extends Error {
  readonly key: string;
  readonly params: Record<string, unknown>;

  constructor(key: string, params?: Record<string, unknown>) {
    super(key);
    this.name = "ErroreComando";
    this.key = key;
    this.params = params ?? {};
  }
}

interface PonteShell {
  invoca(nome: string, argomenti: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __vlm?: PonteShell;
  }
}

function eRecordErrore(v: unknown): v is { key: string; params?: unknown } {
  return typeof v === "object" && v !== null && typeof (v as { key?: unknown }).key === "string";
}

/**
 * Calls a command of the back end. A rejection with an error record becomes an
 * `ErroreComando`; any other rejection (the shell's own plain text) is passed on
 * unchanged.
 */
export async function invocaComando<T = unknown>(nome: string, argomenti: Record<string, unknown> = {}): Promise<T> {
  const ponte = window.__vlm;
  if (!ponte) throw "command bridge unavailable";
  try {
    return (await ponte.invoca(nome, argomenti)) as T;
  } catch (rifiuto) {
    if (eRecordErrore(rifiuto)) {
      const params =
        typeof rifiuto.params === "object" && rifiuto.params !== null ? (rifiuto.params as Record<string, unknown>) : {};
      throw new ErroreComando(rifiuto.key, params);
    }
    throw rifiuto;
  }
}
