#include "db/servizi_dispositivi.h"

#include <memory>
#include <mutex>

#include "core/testo.h"
#include "db/valori.h"
#include "entita_interno.h"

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
