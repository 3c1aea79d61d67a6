import { creaStore } from "../creaStore";
import { dopoConfermaScarto } from "./modifiche";

// The screen the shell shows, and the row a screen should open on arrival. Navigation
// stays inside the page: no address changes.

export interface StatoNavigazione {
  schermata: string;
  apriId: number | null;
  vai: (schermata: string, apriId?: number | null) => void;
}

export const useNavigazione = creaStore<StatoNavigazione>((scrivi) => ({
  schermata: "dashboard",
  apriId: null,
  // Leaving a form with unsaved edits asks first (the window's unsaved-edits guard); with
  // nothing edited the screen changes at once.
  vai: (schermata, apriId = null) => {
    void dopoConfermaScarto(() => scrivi({ schermata, apriId }));
  },
}));
