// The saved, not yet pushed commits of a project file, collected in package form.
#include "sync/raccolta.h"

#include "core/tempo.h"
#include "db/cascata.h"
#include "db/registro.h"
#include "sync/applica.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <unordered_set>

namespace vlm::sync {

Risultato<std::pair<std::vector<VersionePackage>, std::vector<RigaPackage>>> righe_locali_raccogli(
    const Connessione& c) {
  // One read transaction for the whole collection: the reference lookups of every row
  // then take no lock of their own, and all rows are read from one state of the file.
  VLM_ASSEGNA(Transazione lettura, Transazione::inizia(c));
  // Each row's images parsed straight from the statement's text: a backlog of many commits
  // is read without a copy of its text.
  struct Grezza {
    std::int64_t seq;
    std::string versione, entita, azione;
    std::optional<std::string> guid;
    Json prima, dopo;
    bool con_prima, con_dopo;
  };
  std::vector<Grezza> grezze;
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                  "SELECT local_seq, COALESCE(version_uid, ''), entity, "
                                                  "entity_global_uid, action, before_json, after_json\n         FROM "
                                                  "audit_log WHERE local_seq IS NOT NULL AND pushed_in_package IS NULL "
                                                  "ORDER BY local_seq"));
    auto immagine = [&](int i, Json& out, bool& presente) -> Esito {
      presente = !s.nulla(i);
      if (!presente) return successo();
      const auto* testo = reinterpret_cast<const char*>(sqlite3_column_text(s.handle(), i));
      const auto n = static_cast<std::size_t>(sqlite3_column_bytes(s.handle(), i));
      VLM_ASSEGNA(out, json_leggi(std::string_view(testo ? testo : "", testo ? n : 0)));
      return successo();
    };
    VLM_PROVA(s.per_riga([&]() -> Esito {
      Grezza g{s.intero(0),   s.testo(1),    s.testo(2), s.testo(4), s.testo_opzionale(3),
               Json(nullptr), Json(nullptr), false,      false};
      VLM_PROVA(entita_sync_verifica(g.entita));
      VLM_PROVA(immagine(5, g.prima, g.con_prima));
      VLM_PROVA(immagine(6, g.dopo, g.con_dopo));
      grezze.push_back(std::move(g));
      return successo();
    }));
  }
  std::vector<std::string> uid_versioni;  // in order of first appearance
  std::unordered_set<std::string> versioni_viste;
  std::vector<RigaPackage> righe;
  righe.reserve(grezze.size());
  // Read under one lock, the references cannot change while they are looked up.
  // A state a commit left names the records it was saved with; the state before it keeps
  // a reference to a record deleted since as empty, as the delete's own clearing does.
  GlobaliNoti noti, noti_dopo;
  std::vector<std::pair<std::string, std::int64_t>> id_prima, id_dopo;
  for (auto& g : grezze) {
    RigaPackage r;
    r.localSeq = g.seq;
    r.versionUid = g.versione;
    r.entity = std::move(g.entita);
    r.action = std::move(g.azione);
    if (g.guid) {
      r.entityGlobalUid = g.guid;
    } else {
      const Json& scelta = g.con_dopo ? g.dopo : g.prima;
      if (scelta.is_object()) {
        auto it = scelta.find("global_uid");
        if (it != scelta.end() && it->is_string()) r.entityGlobalUid = it->get<std::string>();
      }
    }
    if (versioni_viste.insert(g.versione).second) uid_versioni.push_back(g.versione);
    const bool oggetti = g.prima.is_object() && g.dopo.is_object();
    id_prima.clear();
    id_dopo.clear();
    VLM_PROVA(immagine_in_global_sposta(c, r.entity, g.prima, noti, false, &id_prima));
    VLM_PROVA(immagine_in_global_sposta(c, r.entity, g.dopo, noti_dopo, true, &id_dopo));
    r.before = std::move(g.prima);
    r.after = std::move(g.dopo);
    // A reference the commit left as it was reads the same on both sides of it, also when
    // its record is gone since: otherwise the row would carry an empty reference changed to
    // the deleted record's, a change the commit never made.
    if (oggetti)
      for (const auto& [nome, id] : id_dopo) {
        auto valore = r.after.find(nome);
        auto b = r.before.find(nome);
        if (valore == r.after.end() || !valore->is_string() || b == r.before.end() || !b->is_null()) continue;
        if (std::any_of(id_prima.begin(), id_prima.end(),
                        [&](const auto& x) { return x.first == nome && x.second == id; }))
          *b = *valore;
      }
    // A record that took another workstation's identity (the same unique key made on
    // both) keeps its commits as typed, filed under the identity it travels with.
    if (g.guid)
      for (Json* img : {&r.before, &r.after})
        if (img->is_object())
          if (auto it = img->find("global_uid"); it != img->end() && it->is_string() && *it != *g.guid) *it = *g.guid;
    righe.push_back(std::move(r));
  }
  std::vector<VersionePackage> versioni;
  for (const auto& uid : uid_versioni) {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                  "SELECT created_at, author, author_global_uid, message FROM version "
                                                  "WHERE version_uid = ?1"));
    VLM_PROVA(s.lega(1, ValoreSql::di_testo(uid)));
    VLM_ASSEGNA(bool riga, s.passo());
    VersionePackage v;
    v.versionUid = uid;
    if (riga) {
      v.createdAt = s.testo(0);
      v.author = s.testo(1);
      v.authorGlobalUid = s.testo_opzionale(2);
      v.message = s.testo(3);
    } else {
      v.createdAt = adesso_testo();
    }
    versioni.push_back(std::move(v));
  }
  VLM_PROVA(lettura.conferma());
  return std::make_pair(std::move(versioni), std::move(righe));
}

std::map<std::string, std::string> allegati_riferiti_raccogli(const std::vector<RigaPackage>& righe) {
  std::map<std::string, std::string> m;
  auto esa = [](const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
  };
  for (const auto& r : righe) {
    if (!r.after.is_object()) continue;
    for (const auto& [nome, valore] : r.after.items()) {
      if (nome.size() < 6 || nome.compare(nome.size() - 6, 6, "sha256") != 0) continue;
      if (!valore.is_string() || !esa(valore.get<std::string>())) continue;
      auto fn = r.after.find("file_name");
      m[valore.get<std::string>()] = (fn != r.after.end() && fn->is_string()) ? fn->get<std::string>() : "";
    }
  }
  return m;
}

}  // namespace vlm::sync
