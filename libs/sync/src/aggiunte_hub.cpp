// The hub's additions since a state this workstation recorded clean. A consolidation adds
// one commit to the hub database: its package's record, the audit commits and versions of
// its rows, the records those rows wrote and the attachments they brought. These are read
// whole, through the paths every reader takes (the tables' own trees, the global-uid
// indexes, the pages a long value overflows into), with SQLite's check of each cell on: a
// damaged page among them fails the read as the whole check would fail. The part checked
// before is not read again.
#include "aggiunte_hub.h"

#include "core/json.h"
#include "db/registro.h"
#include "sync/letture.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace vlm::sync {

namespace {

using namespace parametri;

// Every column of every row of `s`, long values to their last byte.
Esito righe_leggi_intere(Istruzione& s) {
  return s.per_riga([&] {
    for (int i = 0; i < s.colonne(); ++i) {
      (void)sqlite3_column_blob(s.handle(), i);
      (void)sqlite3_column_bytes(s.handle(), i);
    }
  });
}

Risultato<std::vector<std::int64_t>> segni_hub(const Connessione& hub) {
  std::vector<std::int64_t> segni;
  for (const char* sql : {"SELECT COALESCE(MAX(id), 0) FROM sync_package", "SELECT COALESCE(MAX(id), 0) FROM audit_log",
                          "SELECT COALESCE(MAX(rowid), 0) FROM blob"}) {
    VLM_ASSEGNA(std::int64_t segno, intero_seleziona(hub, sql));
    segni.push_back(segno);
  }
  return segni;
}

bool tracciata(const std::string& tabella) {
  return std::find(TABELLE_TRACCIATE.begin(), TABELLE_TRACCIATE.end(), tabella) != TABELLE_TRACCIATE.end();
}

Risultato<bool> aggiunte_leggi(const Connessione& hub, const std::vector<std::int64_t>& prima, std::uint32_t commit) {
  if (prima.size() != 3) return false;
  // The packages added: one per commit, each consolidated under a revision.
  {
    VLM_ASSEGNA(std::int64_t pacchetti,
                intero_seleziona(hub, "SELECT COUNT(*) FROM sync_package WHERE id > ?1 AND hub_revision IS NOT NULL",
                                 {I(prima[0])}));
    VLM_ASSEGNA(std::int64_t altri,
                intero_seleziona(hub, "SELECT COUNT(*) FROM sync_package WHERE id > ?1 AND hub_revision IS NULL",
                                 {I(prima[0])}));
    if (pacchetti != static_cast<std::int64_t>(commit) || altri > 0) return false;
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(hub, "SELECT * FROM sync_package WHERE id > ?1"));
    VLM_PROVA(s.lega(1, I(prima[0])));
    VLM_PROVA(righe_leggi_intere(s));
  }
  // Their audit commits, and through them their versions and the records they wrote.
  std::set<std::string> versioni;
  std::set<std::pair<std::string, std::string>> record;
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(hub,
                                                  "SELECT version_uid, entity, entity_global_uid, * FROM audit_log "
                                                  "WHERE id > ?1 ORDER BY id"));
    VLM_PROVA(s.lega(1, I(prima[1])));
    VLM_PROVA(s.per_riga([&] {
      for (int i = 0; i < s.colonne(); ++i) {
        (void)sqlite3_column_blob(s.handle(), i);
        (void)sqlite3_column_bytes(s.handle(), i);
      }
      if (auto v = s.testo_opzionale(0)) versioni.insert(*v);
      if (auto uid = s.testo_opzionale(2)) record.insert({s.testo(1), *uid});
    }));
  }
  for (const auto& v : versioni) {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(hub, "SELECT * FROM version WHERE version_uid = ?1"));
    VLM_PROVA(s.lega(1, T(v)));
    VLM_PROVA(righe_leggi_intere(s));
  }
  for (const auto& [tabella, uid] : record) {
    if (!tracciata(tabella)) continue;
    VLM_ASSEGNA(std::optional<std::int64_t> rowid, rowid_da_global_uid(hub, tabella, uid));
    if (!rowid) continue;  // deleted since
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(hub, "SELECT * FROM \"" + tabella + "\" WHERE rowid = ?1"));
    VLM_PROVA(s.lega(1, I(*rowid)));
    VLM_PROVA(righe_leggi_intere(s));
  }
  // The attachments they brought (the hub never deletes one, so new ones come after).
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(hub, "SELECT * FROM blob WHERE rowid > ?1"));
    VLM_PROVA(s.lega(1, I(prima[2])));
    VLM_PROVA(righe_leggi_intere(s));
  }
  return true;
}

Risultato<bool> aggiunte_verifica(const Connessione& hub, const std::vector<std::int64_t>& prima,
                                  std::uint32_t commit) {
  VLM_PROVA(hub.esegui("PRAGMA cell_size_check = ON"));
  // On a failure the setting stays: the connection's last error tells the damage, and the
  // opening that failed drops the connection.
  VLM_ASSEGNA(bool letto, aggiunte_leggi(hub, prima, commit));
  VLM_PROVA(hub.esegui("PRAGMA cell_size_check = OFF"));
  return letto;
}

}  // namespace

const ControlloAggiunte& controllo_aggiunte_hub() {
  static const ControlloAggiunte CONTROLLO{segni_hub, aggiunte_verifica};
  return CONTROLLO;
}

}  // namespace vlm::sync
