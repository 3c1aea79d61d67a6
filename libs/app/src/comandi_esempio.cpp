// Commands: the example project.
#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/stato.h"
#include "esempio/esempio.h"

namespace vlm {

namespace {

// Builds the example at the chosen path (project extension forced), then, like a new
// project: the recent list (a failure to save it does not undo a complete example),
// the file opened, nobody signed in.
Risultato<Json> progetto_crea_esempio(StatoApp& s, Argomenti& a) {
  std::string percorso = a.percorso("percorso");
  std::string lingua = a.testo("lingua");
  VLM_PROVA(a.fine());
  const std::filesystem::path p = estensione_forza(percorso);
  VLM_ASSEGNA(esempio::EsitoEsempio esito, esempio::esempio_progetto_crea(p, lingua));
  (void)recenti_aggiungi(s, p);
  // Should opening fail, the next command opens the file with the full checks.
  if (!connessione_apri(s, p).ok()) connessione_chiudi(s);
  sessione_imposta(s, p);
  return esempio::esito_esempio_json(esito);
}

}  // namespace

void comandi_esempio_registra() {
  comando_registra("progetto_crea_esempio", {"percorso", "lingua"}, progetto_crea_esempio);
}

}  // namespace vlm
