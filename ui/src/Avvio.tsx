import { useEffect, useState } from "react";
import { api } from "./api";

// First page of the application: asks the back end for its version and shows it.
export function Avvio() {
  const [versione, setVersione] = useState<string | null>(null);
  const [errore, setErrore] = useState<string | null>(null);

  useEffect(() => {
    let attivo = true;
    api
      .versione()
      .then((v) => {
        if (attivo) setVersione(String(v));
      })
      .catch((e: unknown) => {
        if (attivo) setErrore(e instanceof Error ? e.message : String(e));
      });
    return () => {
      attivo = false;
    };
  }, []);

  return (
    <main className="min-h-screen bg-zona-area p-12">
      <h1 className="text-3xl font-bold">Velmaro Demo</h1>
      {versione !== null && (
        <p className="mt-2 text-muted-foreground">
          Versione{" "}
          <span id="versione" className="tabular-num text-foreground">
            {versione}
          </span>
        </p>
      )}
      {errore !== null && (
        <p id="errore" role="alert" className="mt-2 text-destructive">
          {errore}
        </p>
      )}
    </main>
  );
}
