#include "db/storia.h"

#include "db/identificatori.h"

#include <array>
#include <set>

namespace vlm {

namespace {

constexpr std::array<std::string_view, 17> MEMBRI_ETICHETTA{
    "hazard_id",       "sif_id",     "matrix_id", "study_id",     "scenario_id", "node_number",
    "document_number", "tag_number", "user_uid",  "project_code", "title",       "name",
    "display_name",    "model",      "role",      "key",          "deviation"};

constexpr std::array<std::string_view, 6> MEMBRI_NON_CONFRONTATI{"id",         "global_uid", "created_at",
                                                                 "created_by", "updated_at", "updated_by"};

bool vuoto(const Json& v) { return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()); }

std::optional<Json> istantanea_leggi(const Istruzione& s, int colonna) {
  if (s.nulla(colonna)) return std::nullopt;
  auto j = json_leggi(s.testo(colonna));
  if (!j.ok()) return std::nullopt;
  return std::move(j).valore();
}

Risultato<std::vector<VoceAudit>> voci_leggi(Istruzione& s) {
  std::vector<VoceAudit> out;
  VLM_PROVA(s.per_riga([&] { out.push_back(voce_audit_da_riga(s)); }));
  return out;
}

// The queries append their condition to a copy of this text: written as `std::string(...) + "..."`,
// g++ 12 at -O2 warns wrongly (-Warray-bounds) when it moves the temporary it builds.
constexpr const char* COLONNE_STORIA =
    "SELECT id, ts, user, version_uid, entity, entity_id, entity_global_uid, action, before_json, after_json "
    "FROM audit_log";

}  // namespace

std::string audit_id_di_global_uid(int n) {
  const std::string p = "?" + std::to_string(n);
  return "SELECT id FROM audit_log WHERE entity_global_uid = " + p +
         " AND (local_seq IS NULL OR pushed_in_package IS NOT NULL) UNION ALL SELECT id FROM audit_log "
         "WHERE local_seq IS NOT NULL AND pushed_in_package IS NULL AND entity_global_uid = " +
         p;
}

std::string_view versione_stato(std::string_view origine, const CommitVersione& commit) {
  if (origine == "pull") return "pull";
  if (commit.inAttesa > 0) return "accantonata";
  if (commit.nonInviati > 0) return "locale";
  if (commit.scartati > 0) return "scartata";
  if (commit.rifatti > 0) return "rifatta";
  return "inviata";
}

Risultato<std::vector<VersioneInfo>> versioni_elenca(const Connessione& c, std::int64_t limite) {
  // Each commit counted where it is: made here and in no package, held for a decision (a
  // record of `sync_package` under the set-aside prefix, undecided, redone or dropped), or
  // shipped. A commit without a local sequence came from the hub (a pull files the records
  // it brings under the version that made them, which may be one of this file's): it has
  // nothing left to travel. A version without commits has the one row of the LEFT JOIN with
  // no commit, counted nowhere. The versions shown are chosen first, and only their commits
  // are counted, each through the index on its version: the list costs the versions shown,
  // not the audit log.
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c,
                                  "SELECT v.version_uid, v.created_at, v.author, v.message, v.origin, "
                                  "COUNT(a.id), "
                                  "COUNT(CASE WHEN a.local_seq IS NOT NULL AND a.pushed_in_package IS NULL "
                                  "THEN 1 END), "
                                  "COUNT(CASE WHEN s.id IS NOT NULL AND s.applied_at IS NULL THEN 1 END), "
                                  "COUNT(CASE WHEN s.applied_at IS NOT NULL AND s.signature IS NOT ?2 "
                                  "THEN 1 END), "
                                  "COUNT(CASE WHEN s.applied_at IS NOT NULL AND s.signature IS ?2 "
                                  "THEN 1 END) "
                                  "FROM (SELECT id, version_uid, created_at, author, message, origin FROM version "
                                  "ORDER BY id DESC LIMIT ?1) v "
                                  "LEFT JOIN audit_log a ON a.version_uid = v.version_uid "
                                  "LEFT JOIN sync_package s ON s.package_uid = a.pushed_in_package AND "
                                  "substr(s.package_uid, 1, ?3) = ?4 "
                                  "GROUP BY v.id ORDER BY v.id DESC"));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(limite)));
  VLM_PROVA(s.lega(2, ValoreSql::di_testo(std::string(DECISIONE_SCARTATA))));
  VLM_PROVA(s.lega(3, ValoreSql::di_intero(static_cast<std::int64_t>(PREFISSO_ACCANTONATA.size()))));
  VLM_PROVA(s.lega(4, ValoreSql::di_testo(std::string(PREFISSO_ACCANTONATA))));
  std::vector<VersioneInfo> out;
  VLM_PROVA(s.per_riga([&] {
    VersioneInfo v;
    v.versionUid = s.testo(0);
    v.creataIl = s.testo(1);
    v.autore = s.testo(2);
    v.messaggio = s.testo(3);
    v.origine = s.testo(4);
    CommitVersione commit{s.intero(5), s.intero(6), s.intero(7), s.intero(8), s.intero(9)};
    v.modifiche = commit.totale;
    v.stato = std::string(versione_stato(v.origine, commit));
    v.inviata = v.stato == "pull" || v.stato == "inviata";
    out.push_back(std::move(v));
  }));
  return out;
}

Risultato<std::vector<VoceAudit>> audit_voci_leggi(const Connessione& c, std::string_view version_uid) {
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c, std::string(COLONNE_STORIA).append(" WHERE version_uid = ?1 ORDER BY id")));
  VLM_PROVA(s.lega(1, ValoreSql::di_testo(std::string(version_uid))));
  return voci_leggi(s);
}

Risultato<std::vector<VoceAudit>> audit_voci_leggi(const Connessione& c, std::string_view tabella,
                                                   std::int64_t entity_id) {
  // A commit names the local id its record had when it was written. A record that a pull
  // brought back after a delete returns under a new local id: its global identifier finds
  // the commits written under the old one.
  std::optional<std::string> global_uid;
  {
    VLM_ASSEGNA(
        Istruzione g,
        Istruzione::prepara(
            c, std::string("SELECT global_uid FROM ").append(identificatore_sql(tabella)).append(" WHERE rowid = ?1")));
    VLM_PROVA(g.lega(1, ValoreSql::di_intero(entity_id)));
    VLM_ASSEGNA(bool riga, g.passo());
    if (riga) global_uid = g.testo_opzionale(0);
  }
  // Look-ups through indexes, so that the read costs the record's commits and not the history
  // of its whole table: by local id, and under each local id that the record's commits that
  // travelled name (the global identifier's index holds those only), the ones filed under its
  // identifier. A record that returns under a new local id came back from the hub: some
  // commit of it travelled under each of its earlier ids, so those ids find its unpushed ones.
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, std::string(COLONNE_STORIA)
                                                       .append(" WHERE id IN (SELECT id FROM audit_log WHERE entity = "
                                                               "?1 AND entity_id = ?2 UNION SELECT id FROM audit_log "
                                                               "WHERE entity = ?1 AND entity_id IN (SELECT entity_id "
                                                               "FROM audit_log WHERE entity_global_uid = ?3 AND "
                                                               "(local_seq IS NULL OR pushed_in_package IS NOT NULL) "
                                                               "AND +entity = ?1) AND +entity_global_uid = ?3) ORDER "
                                                               "BY id DESC")));
  VLM_PROVA(s.lega(1, ValoreSql::di_testo(std::string(tabella))));
  VLM_PROVA(s.lega(2, ValoreSql::di_intero(entity_id)));
  VLM_PROVA(s.lega(3, global_uid ? ValoreSql::di_testo(*global_uid) : ValoreSql::nullo()));
  return voci_leggi(s);
}

VoceAudit voce_audit_da_riga(const Istruzione& s) {
  VoceAudit v;
  v.id = s.intero(0);
  v.ts = s.testo(1);
  v.utente = s.testo(2);
  v.versionUid = s.testo_opzionale(3);
  v.entity = s.testo(4);
  v.entityId = s.intero(5);
  v.entityGlobalUid = s.testo_opzionale(6);
  v.azione = s.testo(7);
  const auto prima = istantanea_leggi(s, 8);
  const auto dopo = istantanea_leggi(s, 9);
  v.etichetta = entita_etichetta(prima, dopo);
  v.campi = campi_modificati(prima, dopo);
  return v;
}

std::string entita_etichetta(const std::optional<Json>& prima, const std::optional<Json>& dopo) {
  const std::optional<Json>& lato = dopo ? dopo : prima;
  if (!lato) return {};
  return entita_etichetta_di(*lato);
}

std::string entita_etichetta_di(const Json& lato) {
  if (!lato.is_object()) return {};
  std::vector<std::string> parti;
  for (auto nome : MEMBRI_ETICHETTA) {
    auto it = lato.find(std::string(nome));
    if (it == lato.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) continue;
    parti.push_back(it->get<std::string>());
    if (parti.size() == 2) break;
  }
  if (parti.empty()) return {};
  if (parti.size() == 1) return parti[0];
  return parti[0] + " \u2014 " + parti[1];
}

std::vector<CampoModificato> campi_modificati(const std::optional<Json>& prima, const std::optional<Json>& dopo) {
  static const Json oggetto_vuoto = json_oggetto();
  const Json& a = prima && prima->is_object() ? *prima : oggetto_vuoto;
  const Json& b = dopo && dopo->is_object() ? *dopo : oggetto_vuoto;
  std::set<std::string> nomi;  // ascending byte order, each name once
  for (const auto& [k, _] : a.items()) nomi.insert(k);
  for (const auto& [k, _] : b.items()) nomi.insert(k);
  std::vector<CampoModificato> out;
  for (const auto& nome : nomi) {
    bool escluso = false;
    for (auto n : MEMBRI_NON_CONFRONTATI) escluso = escluso || n == nome;
    if (escluso) continue;
    auto ia = a.find(nome);
    auto ib = b.find(nome);
    Json va = ia != a.end() ? *ia : Json(nullptr);
    Json vb = ib != b.end() ? *ib : Json(nullptr);
    if (json_uguali(va, vb)) continue;
    if (vuoto(va) && vuoto(vb)) continue;
    out.push_back({nome, std::move(va), std::move(vb)});
  }
  return out;
}

Risultato<std::int64_t> modifiche_non_salvate_conta(const Connessione& c) {
  return intero_seleziona(c, "SELECT COUNT(*) FROM dirty_entity");
}

}  // namespace vlm
