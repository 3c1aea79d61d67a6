import { api, type DatiChecklist, type Riga } from "../api";

// The SIF commands of the screens, one method each; the arguments are those the
// commands take, the answers theirs.

export const comandiSif = {
  anteprima: (sifId: number) => api.sifAnteprimaCalcolo(sifId),
  calcolaVerifica: (sifId: number) => api.sifCalcolaVerifica(sifId),
  aggiornaVerifica: (id: number, dati: DatiChecklist) => api.sifVerificaAggiorna(id, dati),
  approvaVerifica: (id: number, dati: DatiChecklist | null) => api.sifVerificaApprova(id, dati),
  revocaVerifica: (id: number) => api.sifVerificaRevoca(id),
  statoValidazione: (id: number, nuovo: string) => api.sifValidazioneStato(id, nuovo),
  prossimoCodice: () => api.sifProssimoCodice(),
  daMatrice: (ceMatrixId: number, dati: Riga) => api.sifDaMatrice(ceMatrixId, dati),
  copia: (sifId: number) => api.sifCopia(sifId),
  copiaMatrice: (ceMatrixId: number) => api.ceMatriceCopia(ceMatrixId),
  promuoviHazop: (entryId: number) => api.hazopPromuovi(entryId),
  valutaLopa: (scenarioId: number) => api.lopaValuta(scenarioId),
  daLibreria: (libraryUid: string) => api.dispositivoDaLibreria(libraryUid),
  libreria: (tipo: string | null) => api.libreriaElenco({ tipo }),
};
