#include "db/servizi_dispositivi.h"

#include <memory>
#include <mutex>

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

// The registered services. A program that forgot to register them stops here rather
// than store devices without their derived values.
std::shared_ptr<const ServiziDispositivi> servizi_richiesti() {
  auto s = servizi();
  if (!s) invariante_violata("device services not registered");
  return s;
}

}  // namespace

void servizi_dispositivi_registra(ServiziDispositivi s) {
  if (!s.completa_derivati || !s.ricalcola || !s.compositi_ricalcola_tutti || !s.ricalcola_sff_sil)
    invariante_violata("device services registered incomplete");
  auto nuovi = std::make_shared<const ServiziDispositivi>(std::move(s));
  std::lock_guard<std::mutex> g(servizi_lock());
  servizi_registrati() = std::move(nuovi);
}

Esito dispositivo_completa_derivati(const Connessione& c, TabelleDispositivi tabelle, const Json* memorizzata,
                                    Json& riga) {
  return servizi_richiesti()->completa_derivati(c, tabelle, memorizzata, riga);
}

Esito dispositivo_ricalcola(const Connessione& c, const Attore& attore, std::int64_t dispositivo) {
  return servizi_richiesti()->ricalcola(c, attore, dispositivo);
}

Esito compositi_ricalcola_tutti(const Connessione& c, const Attore& attore) {
  return servizi_richiesti()->compositi_ricalcola_tutti(c, attore);
}

Esito dispositivi_ricalcola_sff_sil(const Connessione& c, std::string_view tabella) {
  return servizi_richiesti()->ricalcola_sff_sil(c, tabella);
}

Risultato<std::vector<std::int64_t>> righe_id_leggi(Istruzione& s) {
  std::vector<std::int64_t> id;
  VLM_PROVA(s.per_riga([&] { id.push_back(s.intero(0)); }));
  return id;
}

}  // namespace vlm
