#include "db/servizi_dispositivi.h"

#include <memory>
#include <mutex>

#include "core/testo.h"
#include "db/valori.h"

namespace vlm {

namespace {

std::mutex& servizi_lock() {
  static std::mutex m;
  return m;
}

std::shared_ptr<const ServiziDispositivi>& servizi_registrati() {
  static std::shared_ptr<const ServiziDispositivi> s;
  return s;
}

// A copy of the registered services, taken under the lock and used without it (a service
// may call back into the entity layer, which calls the services again).
std::shared_ptr<const ServiziDispositivi> servizi() {
  std::lock_guard<std::mutex> g(servizi_lock());
  return servizi_registrati();
}

// The table must exist in the schema before its name goes into a statement.
Esito tabella_nello_schema(const Connessione& c, std::string_view tabella) {
  VLM_ASSEGNA(std::int64_t n,
              intero_seleziona(c, "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table' AND name = ?1",
                               {ValoreSql::di_testo(std::string(tabella))}));
  if (n == 0) return errore_con_testo(Errore("db.unknown_table"), "table", tabella);
  return successo();
}

// The value of a text column as it will be stored and compared: a text trimmed, a number
// or a boolean in the text form its column conversion gives it.
ValoreSql testo_confronto(const Json& v) {
  if (v.is_string()) return ValoreSql::di_testo(v.get<std::string>());
  if (v.is_boolean()) return ValoreSql::di_testo(v.get<bool>() ? "true" : "false");
  return ValoreSql::di_testo(json_scrivi(v));
}

}  // namespace

void servizi_dispositivi_registra(ServiziDispositivi s) {
  auto nuovi = std::make_shared<const ServiziDispositivi>(std::move(s));
  std::lock_guard<std::mutex> g(servizi_lock());
  servizi_registrati() = std::move(nuovi);
}

Esito dispositivo_completa_derivati(const Connessione& c, TabelleDispositivi tabelle, const Json* memorizzata,
                                    Json& riga) {
  auto s = servizi();
  if (!s || !s->completa_derivati) return successo();
  return s->completa_derivati(c, tabelle, memorizzata, riga);
}

Esito dispositivo_ricalcola(const Connessione& c, const Attore& attore, std::int64_t dispositivo) {
  auto s = servizi();
  if (!s || !s->ricalcola) return successo();
  return s->ricalcola(c, attore, dispositivo);
}

Esito compositi_ricalcola_tutti(const Connessione& c, const Attore& attore) {
  auto s = servizi();
  if (!s || !s->compositi_ricalcola_tutti) return successo();
  return s->compositi_ricalcola_tutti(c, attore);
}

Esito dispositivi_ricalcola_sff_sil(const Connessione& c, std::string_view tabella) {
  auto s = servizi();
  if (!s || !s->ricalcola_sff_sil) return successo();
  return s->ricalcola_sff_sil(c, tabella);
}

Risultato<std::vector<std::int64_t>> righe_id_leggi(Istruzione& s) {
  std::vector<std::int64_t> id;
  for (;;) {
    VLM_ASSEGNA(bool riga, s.passo());
    if (!riga) break;
    id.push_back(s.intero(0));
  }
  return id;
}

}  // namespace vlm
