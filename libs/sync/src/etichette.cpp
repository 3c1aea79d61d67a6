// The labels of records as the sync names them to the user: in the preview, in a
// conflict, in a refusal. Never a bare identifier where the record or the records it
// belongs to say something of their own.
#include "etichette.h"

#include "in_sospeso.h"

#include "core/testo.h"
#include "db/registro.h"
#include "db/storia.h"
#include "db/versioni.h"
#include "sync/letture.h"

#include <algorithm>
#include <set>

namespace vlm::sync {

bool campo_nascosto(const std::string& entita, const std::string& campo) {
  static const std::set<std::string> sempre{"id", "global_uid", "created_at", "created_by", "updated_at", "updated_by"};
  if (sempre.count(campo)) return true;
  if (entita == "project" && campo == "sync_secret") return true;
  if (entita == "user_profile" && campo == "password_hash") return true;
  return false;
}

std::string etichetta_di(const Json& img) { return entita_etichetta_di(img); }
std::string etichetta_di(const std::optional<Json>& img) { return img ? entita_etichetta_di(*img) : std::string(); }

Risultato<std::optional<Json>> immagine_registro_ultima(const Connessione& c, const std::string& entita,
                                                        const std::string& uid) {
  VLM_ASSEGNA(std::string id, in_sospeso_id(c, entita, uid));
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c, "SELECT COALESCE(after_json, before_json) FROM audit_log WHERE id IN (" +
                                         commit_di_global_uid(2, 3) +
                                         ") AND +entity = ?1 AND +entity_global_uid = ?2 AND COALESCE(after_json, "
                                         "before_json) IS NOT NULL ORDER BY id DESC LIMIT 1"));
  VLM_PROVA(s.lega(1, parametri::T(entita)));
  VLM_PROVA(s.lega(2, parametri::T(uid)));
  VLM_PROVA(s.lega(3, parametri::T(id)));
  VLM_ASSEGNA(bool trovata, s.passo());
  if (!trovata) return std::optional<Json>{};
  auto letta = json_leggi(s.testo(0));
  if (!letta.ok() || !letta->is_object()) return std::optional<Json>{};
  return std::optional<Json>(std::move(letta).valore());
}

namespace {

// The label of the record a reference names: the local one, else the one arriving in the
// same pull; empty when neither names it.
Risultato<std::string> etichetta_riferita(const Connessione& c, LettureEtichette& letture, const Etichette& etichette,
                                          const std::string& tabella, const std::string& uid) {
  ChiaveRecord riferito{tabella, uid};
  auto nota = letture.locali.find(riferito);
  if (nota == letture.locali.end()) {
    std::string e;
    VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c, tabella, uid));
    if (rowid) {
      VLM_ASSEGNA(std::optional<Json> img, letture.istantanee.leggi(tabella, *rowid));
      e = etichetta_di(img);
    }
    nota = letture.locali.emplace(std::move(riferito), std::move(e)).first;
  }
  if (!nota->second.empty()) return nota->second;
  if (auto it = etichette.find(uid); it != etichette.end()) return it->second;
  // A record gone from this file (deleted here) is named by its last image in the history.
  VLM_ASSEGNA(std::optional<Json> letta, immagine_registro_ultima(c, tabella, uid));
  if (!letta) return std::string();
  nota->second = etichetta_di(*letta);
  return nota->second;
}

}  // namespace

// A foreign key holding a global uid shows the label of the record it names: the local
// one, else the one arriving in the same pull, else the uid's first 8 characters.
Risultato<Json> valore_visualizza(const Connessione& c, LettureEtichette& letture, const Etichette& etichette,
                                  const std::string& entita, const std::string& campo, const Json& valore) {
  VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, entita, campo));
  if (!chiave || !valore.is_string()) return valore;
  const std::string& uid = valore.get_ref<const std::string&>();
  VLM_ASSEGNA(std::string etichetta, etichetta_riferita(c, letture, etichette, chiave->tabellaRiferita, uid));
  if (!etichetta.empty()) return Json(etichetta);
  return Json(uid.substr(0, std::min<std::size_t>(8, uid.size())));
}

// The label of a record as a pull shows it. In a package a foreign key holds the global
// uid of the record it names: such members (the "…_id" ones) are first read as that
// record's label, so a proof test is labelled by its SIF's code, never by a raw uid.
Risultato<std::string> etichetta_pull(const Connessione& c, LettureEtichette& letture, const Etichette& etichette,
                                      const std::string& entita, const Json* img) {
  if (!img || !img->is_object()) return std::string();
  // Only the members shown differently are replaced, in a copy made only when there are any.
  std::vector<std::pair<std::string, Json>> mostrati;
  for (const auto& [nome, valore] : img->items()) {
    if (!valore.is_string() || nome.size() < 3 || nome.compare(nome.size() - 3, 3, "_id") != 0) continue;
    VLM_ASSEGNA(Json mostrato, valore_visualizza(c, letture, etichette, entita, nome, valore));
    if (!json_uguali(mostrato, valore)) mostrati.emplace_back(nome, std::move(mostrato));
  }
  if (mostrati.empty()) return etichetta_di(*img);
  Json copia = *img;
  for (auto& [nome, valore] : mostrati) copia[nome] = std::move(valore);
  return etichetta_di(copia);
}

Risultato<std::string> etichetta_record(const Connessione& c, LettureEtichette& letture, const Etichette& etichette,
                                        const std::string& entita, const Json* img) {
  VLM_ASSEGNA(std::string etichetta, etichetta_pull(c, letture, etichette, entita, img));
  if (!etichetta.empty() || !img || !img->is_object()) return etichetta;
  // Named by the record it belongs to: through the keys that delete it with that record
  // first, then through the others; never by its author (a stamp).
  for (const bool cascata : {true, false})
    for (const auto& [nome, valore] : img->items()) {
      if (!valore.is_string() || campo_nascosto(entita, nome)) continue;
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, entita, nome));
      if (!chiave || (chiave->suCancellazione == "CASCADE") != cascata) continue;
      VLM_ASSEGNA(etichetta, etichetta_riferita(c, letture, etichette, chiave->tabellaRiferita,
                                                valore.get_ref<const std::string&>()));
      if (!etichetta.empty()) return etichetta;
    }
  // Else by its own text that is neither a reference nor a stamp: a number or a title it
  // holds first (a cross-reference by its reference number, a revision by its number), then
  // the first text.
  auto identifica = [](const std::string& nome) {
    for (std::string_view fine : {"_number", "_title"})
      if (nome.size() > fine.size() && nome.compare(nome.size() - fine.size(), fine.size(), fine) == 0) return true;
    return false;
  };
  for (const bool solo_identificativi : {true, false})
    for (const auto& [nome, valore] : img->items()) {
      if (!valore.is_string() || valore.get_ref<const std::string&>().empty() || campo_nascosto(entita, nome)) continue;
      if (solo_identificativi && !identifica(nome)) continue;
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, entita, nome));
      if (!chiave) return valore.get<std::string>();
    }
  return etichetta;
}

// The label of a local record as its registers show it; empty when it is not here.
Risultato<std::string> etichetta_registro(const Connessione& c, const ChiaveRecord& k) {
  VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c, k.first, k.second));
  std::optional<Json> immagine;
  if (rowid) {
    VLM_ASSEGNA(immagine, entita_istantanea(c, k.first, *rowid));
  }
  return entita_etichetta(std::nullopt, immagine);
}

// The label of a local record; a record whose own members name nothing (a protection layer)
// is named through the records its references name, as the preview names it, else by the
// first characters of its uid.
Risultato<std::string> etichetta_locale(const Connessione& c, const ChiaveRecord& k) {
  VLM_ASSEGNA(std::string etichetta, etichetta_registro(c, k));
  if (!etichetta.empty()) return etichetta;
  VLM_ASSEGNA(RigaLocale r, riga_locale_leggi(c, k.first, k.second));
  if (r.immagine) {
    Json copia = *r.immagine;
    std::string genitore;
    for (auto& [nome, valore] : copia.items()) {
      if (!valore.is_string()) continue;
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, k.first, nome));
      if (!chiave) continue;
      VLM_ASSEGNA(std::string sopra, etichetta_registro(c, {chiave->tabellaRiferita, valore.get<std::string>()}));
      if (sopra.empty()) continue;
      valore = sopra;
      // A record whose own members name nothing (a comment of an SRS) is named by the record
      // it belongs to.
      if (genitore.empty() && chiave->suCancellazione == "CASCADE") genitore = sopra;
    }
    etichetta = entita_etichetta_di(copia);
    if (etichetta.empty()) etichetta = genitore;
  }
  if (etichetta.empty()) etichetta = k.second.substr(0, std::min<std::size_t>(8, k.second.size()));
  return etichetta;
}

}  // namespace vlm::sync
