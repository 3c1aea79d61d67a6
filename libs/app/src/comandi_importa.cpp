// Commands: import of the sibling web product's export archives.
#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/stato.h"
#include "importa/quorvan.h"

namespace vlm {

namespace {

// The preview writes nothing: the import runs into a database in memory.
Risultato<Json> quorvan_anteprima(StatoApp&, Argomenti& a) {
  std::string percorso = a.percorso("percorso");
  VLM_PROVA(a.fine());
  VLM_ASSEGNA(AnteprimaImport anteprima, quorvan_anteprima_esegui(percorso));
  return anteprima_import_json(anteprima);
}

// `opzioni`: missing or null gives the defaults; `documentiDispositivi` must be a boolean.
OpzioniImport opzioni_leggi(Argomenti& a) {
  OpzioniImport o;
  std::optional<Json> j = a.valore_opzionale("opzioni");
  if (a.fallito() || !j) return o;
  if (!j->is_object()) {
    a.rifiuta("opzioni", descrizione_tipo_errato(*j, "struct OpzioniImport"));
    return o;
  }
  auto it = j->find("documentiDispositivi");
  if (it == j->end()) return o;
  if (!it->is_boolean()) {
    a.rifiuta("opzioni", descrizione_tipo_errato(*it, "a boolean"));
    return o;
  }
  o.documentiDispositivi = it->get<bool>();
  return o;
}

Risultato<Json> quorvan_importa(StatoApp& s, Argomenti& a) {
  std::string percorso = a.percorso("percorso");
  std::string destinazione = a.percorso("destinazione");
  OpzioniImport opzioni = opzioni_leggi(a);
  VLM_PROVA(a.fine());
  const std::filesystem::path p = estensione_forza(destinazione);
  VLM_ASSEGNA(EsitoImport esito, quorvan_file_costruisci(percorso, p, opzioni));
  // The imported project exists once built: a recent list that cannot be saved does not
  // turn that into a failure (a retry would only say the file exists).
  (void)recenti_aggiungi(s, p);
  // Opened with the full checks; should that fail, the next command tries again.
  if (!connessione_apri(s, p).ok()) connessione_chiudi(s);
  sessione_imposta(s, p);
  return esito_import_json(esito);
}

}  // namespace

void comandi_importa_registra() {
  comando_registra("quorvan_anteprima", {"percorso"}, quorvan_anteprima);
  comando_registra("quorvan_importa", {"percorso", "destinazione", {"opzioni", {"documentiDispositivi"}}},
                   quorvan_importa);
}

}  // namespace vlm
