import { useState, type ReactNode } from "react";
import { classi } from "./ui";

/** One tab: its id, its title (already translated) and what builds its content. */
export interface Scheda {
  id: string;
  titolo: string;
  contenuto: () => ReactNode;
}

/**
 * A row of tabs over the content of the current one. Only that content is built, and it
 * is built afresh each time its tab becomes current (a list in it loads again).
 */
export function Schede({ schede, iniziale }: { schede: readonly Scheda[]; iniziale?: string }) {
  const [scelta, setScelta] = useState(() => (schede.some((s) => s.id === iniziale) ? iniziale! : schede[0]?.id));
  const corrente = schede.find((s) => s.id === scelta) ?? schede[0];
  return (
    <div>
      <div role="tablist" className="mb-4 flex flex-wrap gap-1 border-b">
        {schede.map((s) => {
          const attiva = s.id === corrente?.id;
          return (
            <button
              key={s.id}
              type="button"
              role="tab"
              aria-selected={attiva}
              data-scheda={s.id}
              onClick={() => setScelta(s.id)}
              className={classi(
                "-mb-px border-b-2 px-3 py-1.5 text-sm",
                attiva
                  ? "border-zona-accento font-medium text-foreground"
                  : "border-transparent text-muted-foreground hover:text-foreground",
              )}
            >
              {s.titolo}
            </button>
          );
        })}
      </div>
      {corrente && (
        <div role="tabpanel" key={corrente.id}>
          {corrente.contenuto()}
        </div>
      )}
    </div>
  );
}
