#include "in_sospeso.h"

#include <map>
#include <utility>

namespace vlm::sync {

namespace {

using namespace parametri;

using PerRecord = std::map<std::pair<std::string, std::string>, std::vector<std::int64_t>>;

struct Stato {
  PerRecord lette;         // the unpushed commits when the reading was made
  std::int64_t base = 0;   // the last local sequence number then
  PerRecord aggiunte;      // the unpushed commits written since, by their local sequence number
  std::int64_t vista = 0;  // the last local sequence number when `aggiunte` was read
  std::int64_t cambi = 0;  // the connection's count of changed rows then
};

// The readings alive, by connection: a pull runs on one thread.
thread_local std::map<sqlite3*, Stato> letture;

Esito per_record_leggi(const Connessione& c, std::int64_t dopo, PerRecord& out) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT id, entity, entity_global_uid FROM audit_log WHERE local_seq "
                                                "IS NOT NULL AND pushed_in_package IS NULL AND local_seq > ?1 AND "
                                                "entity_global_uid IS NOT NULL"));
  VLM_PROVA(s.lega(1, I(dopo)));
  return s.per_riga([&] { out[{s.testo(1), s.testo(2)}].push_back(s.intero(0)); });
}

Risultato<std::int64_t> ultimo_seq(const Connessione& c) {
  return intero_seleziona(c, "SELECT COALESCE(MAX(local_seq), 0) FROM audit_log");
}

// Brings the commits written since the last look up to date: a save during the pull (a
// resolution version) adds unpushed commits after the last sequence number.
Esito aggiorna(const Connessione& c, Stato& st) {
  const std::int64_t cambi = sqlite3_total_changes64(c.handle());
  if (cambi == st.cambi) return successo();
  VLM_ASSEGNA(std::int64_t ultimo, ultimo_seq(c));
  if (ultimo != st.vista) {
    st.aggiunte.clear();
    VLM_PROVA(per_record_leggi(c, st.base, st.aggiunte));
    st.vista = ultimo;
  }
  st.cambi = cambi;
  return successo();
}

std::string elenco_json(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
  std::string out = "[";
  for (const auto* v : {&a, &b})
    for (std::int64_t id : *v) {
      if (out.size() > 1) out += ',';
      out += std::to_string(id);
    }
  return out + "]";
}

void sposta(PerRecord& m, const std::string& tabella, const std::string& da, const std::string& a) {
  auto it = m.find({tabella, da});
  if (it == m.end() || da == a) return;
  std::vector<std::int64_t> id = std::move(it->second);
  m.erase(it);
  auto& dest = m[{tabella, a}];
  dest.insert(dest.end(), id.begin(), id.end());
}

}  // namespace

Risultato<InSospeso> InSospeso::leggi(const Connessione& c) {
  Stato st;
  VLM_ASSEGNA(st.base, ultimo_seq(c));
  VLM_PROVA(per_record_leggi(c, 0, st.lette));
  st.vista = st.base;
  st.cambi = sqlite3_total_changes64(c.handle());
  letture[c.handle()] = std::move(st);
  return InSospeso(c.handle());
}

InSospeso::InSospeso(InSospeso&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }

InSospeso::~InSospeso() {
  if (h_) letture.erase(h_);
}

Risultato<std::string> in_sospeso_id(const Connessione& c, const std::string& tabella, const std::string& uid) {
  static const std::vector<std::int64_t> nessuno;
  auto it = letture.find(c.handle());
  if (it != letture.end()) {
    Stato& st = it->second;
    VLM_PROVA(aggiorna(c, st));
    const auto l = st.lette.find({tabella, uid});
    const auto a = st.aggiunte.find({tabella, uid});
    return elenco_json(l == st.lette.end() ? nessuno : l->second, a == st.aggiunte.end() ? nessuno : a->second);
  }
  // Through the index of the unpushed commits, which holds each one's table and identifier
  // (the table's own index would read its whole history).
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c,
                                  "SELECT id FROM audit_log WHERE local_seq IS NOT NULL AND "
                                  "pushed_in_package IS NULL AND +entity = ?1 AND entity_global_uid = ?2"));
  VLM_PROVA(s.lega(1, T(tabella)));
  VLM_PROVA(s.lega(2, T(uid)));
  std::vector<std::int64_t> id;
  VLM_PROVA(s.per_riga([&] { id.push_back(s.intero(0)); }));
  return elenco_json(id, nessuno);
}

std::string in_sospeso_condizione(int n) {
  return "id IN (SELECT value FROM json_each(?" + std::to_string(n) +
         ")) AND local_seq IS NOT NULL AND pushed_in_package IS NULL";
}

std::string commit_di_global_uid(int uid, int id) {
  return "SELECT id FROM audit_log WHERE entity_global_uid = ?" + std::to_string(uid) +
         " AND (local_seq IS NULL OR pushed_in_package IS NOT NULL) UNION ALL SELECT value FROM json_each(?" +
         std::to_string(id) + ")";
}

Risultato<bool> in_sospeso_esiste(const Connessione& c, const std::string& tabella, const std::string& uid) {
  VLM_ASSEGNA(std::string id, in_sospeso_id(c, tabella, uid));
  if (id == "[]") return false;
  VLM_ASSEGNA(std::int64_t n, intero_seleziona(c,
                                               "SELECT COUNT(*) FROM audit_log WHERE " + in_sospeso_condizione(3) +
                                                   " AND +entity = ?1 AND entity_global_uid = ?2",
                                               {T(tabella), T(uid), T(id)}));
  return n > 0;
}

void in_sospeso_rinomina(const Connessione& c, const std::string& tabella, const std::string& da,
                         const std::string& a) {
  auto it = letture.find(c.handle());
  if (it == letture.end()) return;
  sposta(it->second.lette, tabella, da, a);
  sposta(it->second.aggiunte, tabella, da, a);
}

}  // namespace vlm::sync
