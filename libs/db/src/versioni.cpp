#include "db/versioni.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/registro.h"
#include "db/valori.h"

namespace vlm {

namespace {

constexpr const char* REDATTO = "<redacted>";

bool colonna_segreta(std::string_view tabella, std::string_view colonna) {
  return (tabella == "project" && colonna == "sync_secret") ||
         (tabella == "user_profile" && colonna == "password_hash");
}

// The global identifier a snapshot carries, when it is a text.
std::optional<std::string> global_uid_di(const std::optional<Json>& istantanea) {
  if (!istantanea || !istantanea->is_object()) return std::nullopt;
  auto it = istantanea->find("global_uid");
  if (it == istantanea->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

ValoreSql testo_o_nullo(const std::optional<std::string>& t) {
  return t ? ValoreSql::di_testo(*t) : ValoreSql::nullo();
}

struct CommitPianificato {
  std::string entity;
  std::int64_t entity_id;
  const char* azione;
  std::optional<Json> prima;
  std::optional<Json> dopo;
};

// The after_json of the entity's last commit; none when there is none or it is NULL.
Risultato<std::optional<Json>> ultimo_stato_registrato(const Connessione& c, const std::string& entity,
                                                       std::int64_t entity_id) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT after_json FROM audit_log WHERE entity = ?1 AND entity_id = ?2 "
                                                "ORDER BY id DESC LIMIT 1"));
  VLM_PROVA(s.lega(1, ValoreSql::di_testo(entity)));
  VLM_PROVA(s.lega(2, ValoreSql::di_intero(entity_id)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga || s.nulla(0)) return std::optional<Json>();
  VLM_ASSEGNA(Json j, json_leggi(s.testo(0)));
  return std::optional<Json>(std::move(j));
}

}  // namespace

std::string istantanea_testo(const Json& istantanea) {
  Json ordinata = istantanea;
  json_ordina_tutto(ordinata);
  return json_scrivi(ordinata);
}

Risultato<std::vector<EntitaModificata>> entita_modificate_leggi(const Connessione& c) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT entity, entity_id FROM dirty_entity ORDER BY rowid"));
  std::vector<EntitaModificata> out;
  for (;;) {
    VLM_ASSEGNA(bool riga, s.passo());
    if (!riga) break;
    out.push_back({s.testo(0), s.intero(1)});
  }
  return out;
}

Risultato<std::optional<Json>> entita_istantanea(const Connessione& c, std::string_view tabella, std::int64_t rowid) {
  VLM_PROVA(tabella_tracciata_verifica(tabella));
  // The name is one of the tracked tables (checked above).
  std::string sql = "SELECT * FROM \"";
  sql += tabella;
  sql += "\" WHERE rowid = ?1";
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, sql));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(rowid)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<Json>();
  Json o = json_oggetto();
  for (int i = 0; i < s.colonne(); ++i) {
    std::string nome = s.nome_colonna(i);
    Json v = colonna_segreta(tabella, nome) ? Json(REDATTO) : valore_in_json(s.valore(i));
    if (auto it = o.find(nome); it != o.end()) o.erase(it);
    o[std::move(nome)] = std::move(v);
  }
  json_ordina(o);
  return std::optional<Json>(std::move(o));
}

Risultato<std::int64_t> audit_registra(const Connessione& c, std::string_view autore,
                                       const std::optional<std::string>& autore_global_uid,
                                       std::string_view version_uid, std::string_view entity, std::int64_t entity_id,
                                       std::string_view azione, const std::optional<Json>& prima,
                                       const std::optional<Json>& dopo) {
  const std::string ts = adesso_testo();
  const std::optional<std::string> entity_global_uid = dopo ? global_uid_di(dopo) : global_uid_di(prima);
  const std::optional<std::string> prima_testo = prima ? std::optional(istantanea_testo(*prima)) : std::nullopt;
  const std::optional<std::string> dopo_testo = dopo ? std::optional(istantanea_testo(*dopo)) : std::nullopt;
  VLM_ASSEGNA(std::int64_t seq, intero_seleziona(c, "SELECT COALESCE(MAX(local_seq), 0) + 1 FROM audit_log"));
  VLM_PROVA(comando_esegui(c,
                           "INSERT INTO audit_log (ts, user, user_global_uid, version_uid, entity, entity_id, "
                           "entity_global_uid, action, before_json, after_json, local_seq) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                           {ValoreSql::di_testo(ts), ValoreSql::di_testo(std::string(autore)),
                            testo_o_nullo(autore_global_uid), ValoreSql::di_testo(std::string(version_uid)),
                            ValoreSql::di_testo(std::string(entity)), ValoreSql::di_intero(entity_id),
                            testo_o_nullo(entity_global_uid), ValoreSql::di_testo(std::string(azione)),
                            testo_o_nullo(prima_testo), testo_o_nullo(dopo_testo), ValoreSql::di_intero(seq)}));
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(c.handle()));
}

Esito audit_segna_inviati(const Connessione& c, std::string_view pacchetto, std::int64_t local_seq_massimo) {
  VLM_PROVA(comando_esegui(c,
                           "UPDATE audit_log SET pushed_in_package = ?1 "
                           "WHERE pushed_in_package IS NULL AND local_seq <= ?2",
                           {ValoreSql::di_testo(std::string(pacchetto)), ValoreSql::di_intero(local_seq_massimo)}));
  return successo();
}

Risultato<EsitoVersione> versione_registra(const Connessione& c, const Attore& attore, std::string_view messaggio) {
  // IMMEDIATE takes the write lock at once: the save reads and then writes, and a
  // deferred transaction could not wait for the lock when it came to write.
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c, "BEGIN IMMEDIATE"));
  VLM_ASSEGNA(std::vector<EntitaModificata> elenco, entita_modificate_leggi(c));

  EsitoVersione esito;
  std::vector<CommitPianificato> piano;
  for (const auto& voce : elenco) {
    VLM_ASSEGNA(std::optional<Json> dopo, entita_istantanea(c, voce.entity, voce.entity_id));
    VLM_ASSEGNA(std::optional<Json> prima, ultimo_stato_registrato(c, voce.entity, voce.entity_id));
    if (!prima && !dopo) {
      ++esito.entitaSenzaModificheNette;
    } else if (!prima) {
      piano.push_back({voce.entity, voce.entity_id, "create", std::nullopt, std::move(dopo)});
    } else if (!dopo) {
      piano.push_back({voce.entity, voce.entity_id, "delete", std::move(prima), std::nullopt});
    } else if (json_uguali(*prima, *dopo)) {
      ++esito.entitaSenzaModificheNette;
    } else {
      auto uid_prima = global_uid_di(prima);
      auto uid_dopo = global_uid_di(dopo);
      if (uid_prima && uid_dopo && *uid_prima != *uid_dopo) {
        // The rowid was handed out again to another row (tables without AUTOINCREMENT,
        // such as user_role): the recorded row went away and a new one came. Logging
        // this as an update would lose the deletion for every other workstation.
        piano.push_back({voce.entity, voce.entity_id, "delete", std::move(prima), std::nullopt});
        piano.push_back({voce.entity, voce.entity_id, "create", std::nullopt, std::move(dopo)});
      } else {
        piano.push_back({voce.entity, voce.entity_id, "update", std::move(prima), std::move(dopo)});
      }
    }
  }

  if (!piano.empty()) {
    const std::string version_uid = global_uid_nuovo();
    VLM_PROVA(comando_esegui(c,
                             "INSERT INTO version (version_uid, created_at, author, author_global_uid, message, origin) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, 'locale')",
                             {ValoreSql::di_testo(version_uid), ValoreSql::di_testo(adesso_testo()),
                              ValoreSql::di_testo(attore.nome), ValoreSql::di_testo(attore.globalUid),
                              ValoreSql::di_testo(testo_rifilato(messaggio))}));
    for (const auto& p : piano) {
      VLM_PROVA(audit_registra(c, attore.nome, attore.globalUid, version_uid, p.entity, p.entity_id, p.azione, p.prima,
                               p.dopo));
    }
    esito.versionUid = version_uid;
    esito.entitaVersionate = static_cast<std::int64_t>(piano.size());
  }

  VLM_PROVA(c.esegui("DELETE FROM dirty_entity"));
  VLM_PROVA(t.conferma());
  return esito;
}

}  // namespace vlm
