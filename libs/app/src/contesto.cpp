#include "app/contesto.h"

#include "db/progetto.h"

namespace vlm {

Risultato<ContestoProgetto> progetto_contesto(StatoApp& stato) {
  SessioneCorrente s = stato.sessione_copia();
  if (!s.percorso) return Errore("project.none_open");
  if (!s.attore) return Errore("auth.not_logged_in");
  VLM_ASSEGNA(Connessione c, progetto_apri_db(*s.percorso));
  return ContestoProgetto{std::move(c), std::move(*s.attore)};
}

}  // namespace vlm
