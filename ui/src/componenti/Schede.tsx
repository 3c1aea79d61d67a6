import { useState, type ReactNode } from "react";
import { dopoConfermaScarto } from "../stato/modifiche";
import { classi } from "./ui";

/** One tab: its id, its title (already translated, perhaps with a badge) and what builds its content. */
export interface Scheda {
  id: string;
  titolo: ReactNode;
  contenuto: () => ReactNode;
}

/**
 * A row of tabs over the content of the current one. Only that content is built, and it
 * is built afresh each time its tab becomes current (a list in it loads again); so
 * another tab is a way out of the forms in this one, asked about by the window's
 * unsaved-edits guard unless `primaDiCambiare` decides instead.
 */
export function Schede({
  schede,
  iniziale,
  primaDiCambiare,
}: {
  schede: readonly Scheda[];
  iniziale?: string;
  /** Asked before another tab becomes current: it runs the change, now, later or never. */
  primaDiCambiare?: (cambia: () => void) => void;
}) {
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
              onClick={() => {
                if (s.id === corrente?.id) return;
                const cambia = () => setScelta(s.id);
                if (primaDiCambiare) primaDiCambiare(cambia);
                else void dopoConfermaScarto(cambia);
              }}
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
