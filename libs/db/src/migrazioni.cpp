#include "db/migrazioni.h"

#include "core/tempo.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace vlm {

namespace {

void uuid_v7_sql(sqlite3_context* ctx, int, sqlite3_value**) {
  std::string u = global_uid_nuovo();
  sqlite3_result_text(ctx, u.c_str(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
}

// One foreign-key violation as reported by pragma_foreign_key_check.
using Violazione = std::tuple<std::string, std::int64_t, std::string, std::int64_t>;

Risultato<std::multiset<Violazione>> violazioni_leggi(const Connessione& c) {
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c, "SELECT \"table\", rowid, parent, fkid FROM pragma_foreign_key_check"));
  std::multiset<Violazione> out;
  VLM_PROVA(s.per_riga([&] { out.emplace(s.testo(0), s.nulla(1) ? -1 : s.intero(1), s.testo(2), s.intero(3)); }));
  return out;
}

using Oggetto = OggettoSchema;

Risultato<std::set<Oggetto>> oggetti_leggi(const Connessione& c) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT type, name, coalesce(sql, '') FROM sqlite_schema"));
  std::set<Oggetto> out;
  VLM_PROVA(s.per_riga([&] { out.emplace(s.testo(0), s.testo(1), s.testo(2)); }));
  return out;
}

// The tables that ANALYZE makes, as SQLite itself defines them: they hold statistics for
// the query planner and no code, and anyone may run ANALYZE on a file. Only these, as
// tables, with exactly these definitions: an object of any other kind under such a
// name is someone else's.
const std::set<Oggetto>& statistiche_ammesse() {
  static const std::set<Oggetto> ammesse{
      {"table", "sqlite_stat1", "CREATE TABLE sqlite_stat1(tbl,idx,stat)"},
      {"table", "sqlite_stat4", "CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)"},
  };
  return ammesse;
}

using SchemiAttesi = std::map<std::int64_t, std::set<Oggetto>>;

// The schema a file of the set has at each version, as this program's migrations build
// it: worked out once per set, on a database in memory, step by step.
const SchemiAttesi& schemi_attesi(const InsiemeMigrazioni& insieme) {
  static std::mutex blocco;
  static std::map<const InsiemeMigrazioni*, SchemiAttesi> per_insieme;
  std::lock_guard<std::mutex> l(blocco);
  auto trovato = per_insieme.find(&insieme);
  if (trovato != per_insieme.end()) return trovato->second;
  return per_insieme.emplace(&insieme, schemi_migrazioni_calcola(insieme)).first->second;
}

// An object as views, into the schema compiled in or into the objects read from a file:
// ordered exactly as the objects themselves, so the first difference is the same one.
using VistaOggetto = std::tuple<std::string_view, std::string_view, std::string_view>;

VistaOggetto vista(const Oggetto& o) { return {std::get<0>(o), std::get<1>(o), std::get<2>(o)}; }

std::string testo_vista(const VistaOggetto& o) {
  return std::string(std::get<0>(o)) + " " + std::string(std::get<1>(o));
}

// The first object that is in one of the two and not in the other: first the file's in
// their order (the statistics tables of ANALYZE allowed), then the expected ones.
template <class Atteso>
std::optional<std::string> prima_differenza(const std::set<VistaOggetto>& trovati, const Atteso& atteso) {
  std::set<VistaOggetto> ammesse;
  for (const auto& o : statistiche_ammesse()) ammesse.insert(vista(o));
  for (const auto& o : trovati) {
    if (!atteso.count(o) && !ammesse.count(o)) return testo_vista(o);
  }
  for (const auto& o : atteso) {
    if (!trovati.count(o)) return testo_vista(o);
  }
  return std::nullopt;
}

}  // namespace

std::map<std::int64_t, std::set<OggettoSchema>> schemi_migrazioni_calcola(const InsiemeMigrazioni& insieme) {
  SchemiAttesi out;
  auto c = Connessione::apri_memoria();
  if (!c.ok()) invariante_violata("no database in memory for the expected schema");
  if (!uuid_v7_registra(*c).ok()) invariante_violata("uuid_v7 not registered for the expected schema");
  out[0] = {};
  std::vector<const Migrazione*> passi;
  for (const auto& m : insieme.migrazioni) passi.push_back(&m);
  std::stable_sort(passi.begin(), passi.end(),
                   [](const Migrazione* a, const Migrazione* b) { return a->versione < b->versione; });
  for (const Migrazione* m : passi) {
    if (!migrazione_esegui(*c, insieme.application_id, *m, false).ok())
      invariante_violata("a migration fails in memory");
    auto oggetti = oggetti_leggi(*c);
    if (!oggetti.ok()) invariante_violata("the expected schema cannot be read");
    out[m->versione] = std::move(*oggetti);
  }
  return out;
}

Risultato<std::optional<std::string>> schema_estraneo_trova(const Connessione& c, const InsiemeMigrazioni& insieme,
                                                            std::int64_t versione) {
  return schema_estraneo_trova(c, insieme, versione, nullptr);
}

Risultato<std::optional<std::string>> schema_estraneo_trova(const Connessione& c, const InsiemeMigrazioni& insieme,
                                                            std::int64_t versione,
                                                            const SchemaIncorporato* incorporato) {
  // The schemas compiled in are read where they lie, for the one version asked; those of
  // another SQLite are not used.
  if (incorporato && incorporato->sqlite_sorgente == sqlite3_sourceid()) {
    std::set<VistaOggetto> atteso;
    if (versione != 0) {
      const VersioneSchemaIncorporata* v = nullptr;
      for (std::size_t i = 0; i < incorporato->quante_versioni; ++i)
        if (incorporato->versioni[i].versione == versione) v = &incorporato->versioni[i];
      if (!v) return std::optional<std::string>("schema version " + std::to_string(versione));
      for (std::size_t i = 0; i < v->quanti; ++i) {
        if (v->oggetti[i] >= incorporato->quanti_oggetti)
          invariante_violata("an object of the compiled schema out of range");
        const OggettoSchemaIncorporato& o = incorporato->oggetti[v->oggetti[i]];
        atteso.emplace(o.tipo, o.nome, o.sql);
      }
    }
    VLM_ASSEGNA(std::set<Oggetto> trovati, oggetti_leggi(c));
    std::set<VistaOggetto> viste;
    for (const auto& o : trovati) viste.insert(vista(o));
    return prima_differenza(viste, atteso);
  }
  const auto& schemi = schemi_attesi(insieme);
  auto atteso = schemi.find(versione);
  if (atteso == schemi.end()) return std::optional<std::string>("schema version " + std::to_string(versione));
  VLM_ASSEGNA(std::set<Oggetto> trovati, oggetti_leggi(c));
  std::set<VistaOggetto> viste;
  for (const auto& o : trovati) viste.insert(vista(o));
  std::set<VistaOggetto> attese;
  for (const auto& o : atteso->second) attese.insert(vista(o));
  return prima_differenza(viste, attese);
}

Esito uuid_v7_registra(const Connessione& c) {
  int rc = sqlite3_create_function_v2(c.handle(), "uuid_v7", 0, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, uuid_v7_sql,
                                      nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return errore_da_sqlite(c.handle(), rc);
  return successo();
}

Esito chiavi_esterne_imposta(const Connessione& c, bool attive) {
  return c.esegui(attive ? "PRAGMA foreign_keys = 1" : "PRAGMA foreign_keys = 0");
}

Esito migrazione_esegui(const Connessione& c, std::int32_t application_id, const Migrazione& passo,
                        bool controlla_chiavi) {
  // The write lock is taken first and the version read again inside the transaction:
  // when two processes upgrade one file, the second one finds the step already done.
  VLM_ASSEGNA(Transazione tx, Transazione::inizia(c, "BEGIN IMMEDIATE"));
  VLM_ASSEGNA(std::int64_t versione, intero_seleziona(c, "PRAGMA user_version"));
  if (versione >= passo.versione) return tx.conferma();
  std::multiset<Violazione> prima;
  if (controlla_chiavi) {
    VLM_ASSEGNA(prima, violazioni_leggi(c));
  }
  VLM_PROVA(c.esegui(passo.sql));
  if (controlla_chiavi) {
    // Only violations the step introduced are refused: a dangling reference that the
    // file already held must not make it impossible to open.
    VLM_ASSEGNA(auto dopo, violazioni_leggi(c));
    std::int64_t nuove = 0;
    for (const auto& v : dopo) {
      auto it = prima.find(v);
      if (it != prima.end())
        prima.erase(it);
      else
        ++nuove;
    }
    if (nuove > 0) {
      return errore_con_numero(errore_con_numero(Errore("file.migration_foreign_keys"), "version", passo.versione),
                               "count", nuove);
    }
  }
  VLM_PROVA(c.esegui("PRAGMA user_version = " + std::to_string(passo.versione)));
  VLM_PROVA(c.esegui("PRAGMA application_id = " + std::to_string(application_id)));
  return tx.conferma();
}

Esito migrazioni_applica(const Connessione& c, const InsiemeMigrazioni& insieme) {
  VLM_PROVA(uuid_v7_registra(c));
  VLM_ASSEGNA(std::int64_t versione, intero_seleziona(c, "PRAGMA user_version"));
  VLM_ASSEGNA(std::int64_t app_id_lungo, intero_seleziona(c, "PRAGMA application_id"));
  VLM_ASSEGNA(std::int64_t oggetti, intero_seleziona(c, "SELECT COUNT(*) FROM sqlite_master"));
  const auto app_id = static_cast<std::int32_t>(app_id_lungo);
  if (app_id != insieme.application_id && (app_id != 0 || oggetti != 0)) return Errore("file.wrong_type");

  std::int64_t massima = 0;
  for (const auto& m : insieme.migrazioni) massima = std::max(massima, m.versione);
  if (versione > massima) return errore_con_numero(Errore("file.newer_than_app"), "version", versione);

  std::vector<const Migrazione*> pendenti;
  for (const auto& m : insieme.migrazioni)
    if (m.versione > versione) pendenti.push_back(&m);
  std::stable_sort(pendenti.begin(), pendenti.end(),
                   [](const Migrazione* a, const Migrazione* b) { return a->versione < b->versione; });

  for (const Migrazione* m : pendenti) {
    if (m->senza_fk) {
      VLM_ASSEGNA(std::int64_t fk_prima, intero_seleziona(c, "PRAGMA foreign_keys"));
      VLM_PROVA(chiavi_esterne_imposta(c, false));
      Esito e = migrazione_esegui(c, insieme.application_id, *m, true);
      if (fk_prima != 0) {
        Esito r = chiavi_esterne_imposta(c, true);
        if (!r.ok()) return r;
      }
      VLM_PROVA(e);
    } else {
      VLM_PROVA(migrazione_esegui(c, insieme.application_id, *m, false));
    }
  }
  return successo();
}

}  // namespace vlm
