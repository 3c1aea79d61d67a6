import { creaStore } from "./creaStore";

// The screen the shell shows, and the row a screen should open on arrival. Navigation
// stays inside the page: no address changes.

export interface StatoNavigazione {
  schermata: string;
  apriId: number | null;
  vai: (schermata: string, apriId?: number | null) => void;
}

export const usaNavigazione = creaStore<StatoNavigazione>((scrivi) => ({
  schermata: "dashboard",
  apriId: null,
  vai: (schermata, apriId = null) => scrivi({ schermata, apriId }),
}));
