#include "db/versioni.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/identificatori.h"
#include "db/registro.h"
#include "db/valori.h"

#include <map>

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

constexpr std::string_view SQL_ULTIMO_STATO =
    "SELECT after_json FROM audit_log WHERE entity = ?1 AND entity_id = ?2 ORDER BY id DESC LIMIT 1";

constexpr std::string_view SQL_AUDIT_INSERISCI =
    "INSERT INTO audit_log (ts, user, user_global_uid, version_uid, entity, entity_id, "
    "entity_global_uid, action, before_json, after_json, local_seq) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";

// The after_json of the entity's last commit; none when there is none or it is NULL.
Risultato<std::optional<Json>> ultimo_stato_registrato(Istruzione& s, const std::string& entity,
                                                       std::int64_t entity_id) {
  VLM_PROVA(s.reimposta());
  VLM_PROVA(s.lega(1, ValoreSql::di_testo(entity)));
  VLM_PROVA(s.lega(2, ValoreSql::di_intero(entity_id)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga || s.nulla(0)) return std::optional<Json>();
  VLM_ASSEGNA(Json j, json_leggi(s.testo(0)));
  return std::optional<Json>(std::move(j));
}

// The snapshot statement of a tracked table (checked by the caller), with the order of
// its columns in a snapshot and which of them are redacted, worked out once for all the
// rows it reads.
struct IstruzioneIstantanea {
  Istruzione s;
  std::vector<int> ordine;
  std::vector<std::string> nomi;  // by position in `ordine`
  std::vector<bool> segrete;      // by position in `ordine`
};

Risultato<IstruzioneIstantanea> istantanea_prepara(const Connessione& c, std::string_view tabella) {
  IstruzioneIstantanea x;
  VLM_ASSEGNA(x.s, Istruzione::prepara(c, "SELECT * FROM " + identificatore_sql(tabella) + " WHERE rowid = ?1"));
  x.ordine = colonne_in_ordine(x.s, false);
  for (int i : x.ordine) {
    x.nomi.push_back(x.s.nome_colonna(i));
    x.segrete.push_back(colonna_segreta(tabella, x.nomi.back()));
  }
  return x;
}

Risultato<std::optional<Json>> istantanea_leggi(IstruzioneIstantanea& x, std::int64_t rowid) {
  Istruzione& s = x.s;
  VLM_PROVA(s.reimposta());
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(rowid)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<Json>();
  Json o = json_oggetto();
  for (std::size_t k = 0; k < x.ordine.size(); ++k) {
    Json v = x.segrete[k] ? Json(REDATTO) : valore_in_json(s.valore(x.ordine[k]));
    o.emplace(x.nomi[k], std::move(v));
  }
  return std::optional<Json>(std::move(o));
}

// Writes one audit row with a prepared insert and the given sequence number.
Risultato<std::int64_t> audit_inserisci(Istruzione& ins, std::int64_t seq, std::string_view autore,
                                        const std::optional<std::string>& autore_global_uid,
                                        std::string_view version_uid, std::string_view entity, std::int64_t entity_id,
                                        std::string_view azione, const std::optional<Json>& prima,
                                        const std::optional<Json>& dopo) {
  const std::optional<std::string> entity_global_uid = dopo ? global_uid_di(dopo) : global_uid_di(prima);
  const std::optional<std::string> prima_testo = prima ? std::optional(istantanea_testo(*prima)) : std::nullopt;
  const std::optional<std::string> dopo_testo = dopo ? std::optional(istantanea_testo(*dopo)) : std::nullopt;
  VLM_PROVA(ins.reimposta());
  VLM_PROVA(ins.lega_tutti({ValoreSql::di_testo(adesso_testo()), ValoreSql::di_testo(std::string(autore)),
                            testo_o_nullo(autore_global_uid), ValoreSql::di_testo(std::string(version_uid)),
                            ValoreSql::di_testo(std::string(entity)), ValoreSql::di_intero(entity_id),
                            testo_o_nullo(entity_global_uid), ValoreSql::di_testo(std::string(azione)),
                            testo_o_nullo(prima_testo), testo_o_nullo(dopo_testo), ValoreSql::di_intero(seq)}));
  VLM_ASSEGNA(bool riga, ins.passo());
  (void)riga;
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(sqlite3_db_handle(ins.handle())));
}

Risultato<std::int64_t> prossimo_seq_leggi(const Connessione& c) {
  return intero_seleziona(c, "SELECT COALESCE(MAX(local_seq), 0) + 1 FROM audit_log");
}

}  // namespace

std::string istantanea_testo(const Json& istantanea) {
  // Snapshots read from the file or from the audit log are already in member order and
  // hold no nested objects: they are written as they are, without a sorted copy.
  bool ordinata = istantanea.is_object();
  const std::string* precedente = nullptr;
  if (ordinata) {
    for (auto it = istantanea.begin(); it != istantanea.end(); ++it) {
      if (it->is_object() || it->is_array() || (precedente && !(*precedente < it.key()))) {
        ordinata = false;
        break;
      }
      precedente = &it.key();
    }
  }
  if (ordinata) return json_scrivi(istantanea);
  Json copia = istantanea;
  json_ordina_tutto(copia);
  return json_scrivi(copia);
}

Risultato<std::vector<EntitaModificata>> entita_modificate_leggi(const Connessione& c) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT entity, entity_id FROM dirty_entity ORDER BY rowid"));
  std::vector<EntitaModificata> out;
  VLM_PROVA(s.per_riga([&] { out.push_back({s.testo(0), s.intero(1)}); }));
  return out;
}

Risultato<std::optional<Json>> entita_istantanea(const Connessione& c, std::string_view tabella, std::int64_t rowid) {
  VLM_PROVA(tabella_tracciata_verifica(tabella));
  VLM_ASSEGNA(IstruzioneIstantanea s, istantanea_prepara(c, tabella));
  return istantanea_leggi(s, rowid);
}

Risultato<std::int64_t> audit_registra(const Connessione& c, std::string_view autore,
                                       const std::optional<std::string>& autore_global_uid,
                                       std::string_view version_uid, std::string_view entity, std::int64_t entity_id,
                                       std::string_view azione, const std::optional<Json>& prima,
                                       const std::optional<Json>& dopo) {
  VLM_ASSEGNA(std::int64_t seq, prossimo_seq_leggi(c));
  VLM_ASSEGNA(Istruzione ins, Istruzione::prepara(c, SQL_AUDIT_INSERISCI));
  return audit_inserisci(ins, seq, autore, autore_global_uid, version_uid, entity, entity_id, azione, prima, dopo);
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

  // Every statement of the save is prepared once: one snapshot statement per table, one
  // for the last recorded state, one insert of audit rows.
  std::map<std::string, IstruzioneIstantanea, std::less<>> istantanee;
  VLM_ASSEGNA(Istruzione ultimo, Istruzione::prepara(c, SQL_ULTIMO_STATO));
  EsitoVersione esito;
  std::vector<CommitPianificato> piano;
  for (const auto& voce : elenco) {
    auto st = istantanee.find(voce.entity);
    if (st == istantanee.end()) {
      VLM_PROVA(tabella_tracciata_verifica(voce.entity));
      VLM_ASSEGNA(IstruzioneIstantanea nuova, istantanea_prepara(c, voce.entity));
      st = istantanee.emplace(voce.entity, std::move(nuova)).first;
    }
    VLM_ASSEGNA(std::optional<Json> dopo, istantanea_leggi(st->second, voce.entity_id));
    VLM_ASSEGNA(std::optional<Json> prima, ultimo_stato_registrato(ultimo, voce.entity, voce.entity_id));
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
    VLM_PROVA(comando_esegui(
        c,
        "INSERT INTO version (version_uid, created_at, author, author_global_uid, message, origin) "
        "VALUES (?1, ?2, ?3, ?4, ?5, 'locale')",
        {ValoreSql::di_testo(version_uid), ValoreSql::di_testo(adesso_testo()), ValoreSql::di_testo(attore.nome),
         ValoreSql::di_testo(attore.globalUid), ValoreSql::di_testo(testo_rifilato(messaggio))}));
    // The sequence is read once: the write lock is held, so nobody else adds audit rows
    // before the commit.
    VLM_ASSEGNA(std::int64_t seq, prossimo_seq_leggi(c));
    VLM_ASSEGNA(Istruzione ins, Istruzione::prepara(c, SQL_AUDIT_INSERISCI));
    for (const auto& p : piano) {
      VLM_PROVA(audit_inserisci(ins, seq++, attore.nome, attore.globalUid, version_uid, p.entity, p.entity_id, p.azione,
                                p.prima, p.dopo));
    }
    esito.versionUid = version_uid;
    esito.entitaVersionate = static_cast<std::int64_t>(piano.size());
  }

  VLM_PROVA(c.esegui("DELETE FROM dirty_entity"));
  VLM_PROVA(t.conferma());
  return esito;
}

}  // namespace vlm
