/*
 * Records the closing date of a bypass or of a failure and returns the row as it stands after the
 * write. Both closings take the same path: role and date are checked before a transaction opens,
 * the row is loaded inside it, a row already closed is refused, and only then is the date written,
 * the row read again and the transaction confirmed. The bypass closing also reports the delay
 * against the planned end.
 */
#include "registri/chiusure.h"

#include "core/testo.h"
#include "db/codici.h"
#include "db/entita.h"
#include "db/permessi.h"
#include "db/regole.h"
#include "registri/comuni.h"

namespace vlm::registri {

namespace {

// Roles, then the date: blank is `vuota`, not a date is "validation.date" {field}.
Risultato<std::chrono::year_month_day> chiusura_prepara(const Connessione& c, const Attore& attore,
                                                        std::string_view data, const char* vuota,
                                                        std::string_view campo) {
  // The role comes first, so a caller without an engineering role gets the permission error even
  // when the date is blank or malformed.
  VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_INGEGNERIA));
  if (testo_vuoto(data)) return Errore(vuota);
  return data_campo_leggi(campo, data);
}

}  // namespace

Json esito_chiusura_bypass_json(const EsitoChiusuraBypass& e) {
  Json j = json_oggetto();
  j["riga"] = e.riga;
  j["oltreScadenza"] = e.oltreScadenza;
  j["giorniRitardo"] = e.giorniRitardo;
  return j;
}

Risultato<EsitoChiusuraBypass> bypass_chiusura_registra(const Connessione& c, const Attore& attore, std::int64_t id,
                                                        std::string_view data) {
  VLM_ASSEGNA(auto fine, chiusura_prepara(c, attore, data, "bypass.end_date_required", "end_date"));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  VLM_ASSEGNA(Json riga, entita_carica(c, "sif_bypass", id));
  // A bypass counts as closed by its status, whereas guasto_chiusura_registra goes by the stored
  // date.
  if (json_testo_rifilato(riga, "status") == "closed") return Errore("bypass.already_closed");
  Json modifiche = json_oggetto();
  modifiche["end_date"] = data_iso(fine);
  VLM_PROVA(entita_modifica(c, attore, "sif_bypass", id, modifiche));
  EsitoChiusuraBypass esito;
  VLM_ASSEGNA(esito.riga, entita_carica(c, "sif_bypass", id));
  VLM_PROVA(t.conferma());
  VLM_ASSEGNA(auto prevista, campo_data_verifica(esito.riga, "planned_end_date"));
  if (prevista) {
    const auto giorni = (std::chrono::sys_days(fine) - std::chrono::sys_days(*prevista)).count();
    // Closing early is no delay: planned for 10 March and closed on the 13th gives 3 days, closed
    // on the 8th gives -2, kept as 0.
    esito.giorniRitardo = giorni > 0 ? giorni : 0;
  }
  esito.oltreScadenza = esito.giorniRitardo > 0;
  return esito;
}

Risultato<Json> guasto_chiusura_registra(const Connessione& c, const Attore& attore, std::int64_t id,
                                         std::string_view data) {
  VLM_ASSEGNA(auto chiusura, chiusura_prepara(c, attore, data, "failure.closed_date_required", "closed_date"));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  VLM_ASSEGNA(Json riga, entita_carica(c, "sif_failure", id));
  // Any text in closed_date counts as closed, even one that is not a date.
  if (!json_testo_rifilato(riga, "closed_date").empty()) return Errore("failure.already_closed");
  Json modifiche = json_oggetto();
  modifiche["closed_date"] = data_iso(chiusura);
  VLM_PROVA(entita_modifica(c, attore, "sif_failure", id, modifiche));
  VLM_ASSEGNA(Json dopo, entita_carica(c, "sif_failure", id));
  VLM_PROVA(t.conferma());
  return dopo;
}

}  // namespace vlm::registri
