// Reading the values of an export: text forms, user ids, the header, and the JSON form
// of the import's results.
#include "core/testo.h"
#include "importa/quorvan.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace vlm {

namespace {

// A number that is not an integer: integral in value without fraction, else the
// shortest decimal text that reads back as the same value.
std::string reale_testo(double d) {
  // Infinities and NaN have no decimal text, so they read as empty, like a missing value.
  if (!std::isfinite(d)) return "";
  char buf[400];
  // Fixed form keeps whole values free of an exponent: 2.0 becomes "2" and 1e21 is written out in
  // full. The largest double needs 309 digits and a sign, which the buffer holds.
  const auto formato = d == std::trunc(d) ? std::chars_format::fixed : std::chars_format::general;
  auto [fine, ec] = std::to_chars(buf, buf + sizeof buf, d, formato);
  if (ec != std::errc()) return "";
  std::string s(buf, fine);
  if (s == "-0") s = "0";
  return s;
}

}  // namespace

std::string valore_export_testo(const Json& v) {
  if (v.is_string()) return testo_rifilato(v.get_ref<const std::string&>());
  // Tested before the signed case because is_number_integer is also true for unsigned values; one
  // above the int64 maximum would otherwise come out negative.
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number_float()) return reale_testo(v.get<double>());
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  // Null, arrays and objects all give an empty text, which callers treat the same as an absent
  // member.
  return "";
}

std::string valore_export_testo(const Json* v) { return v ? valore_export_testo(*v) : std::string(); }

// Gathers the distinct, trimmed, non-empty user names found under the listed members at any depth
// of the export, whatever object they sit in. The std::set removes duplicates and fixes the order.
std::set<std::string> utenti_raccogli(const Json& radice) {
  static constexpr std::string_view MEMBRI_UTENTE[] = {"owner",        "author",          "created_by",
                                                       "updated_by",   "verified_by",     "approved_by",
                                                       "reviewed_by",  "action_owner",    "validated_by",
                                                       "performed_by", "project_manager", "safety_engineer"};
  std::set<std::string> utenti;
  auto aggiungi = [&](const Json& v) {
    if (!v.is_string()) return;
    std::string t = testo_rifilato(v.get_ref<const std::string&>());
    if (!t.empty()) utenti.insert(std::move(t));
  };
  // An explicit stack: the walk does not recurse, whatever the nesting.
  std::vector<const Json*> da_visitare{&radice};
  while (!da_visitare.empty()) {
    const Json* v = da_visitare.back();
    da_visitare.pop_back();
    if (v->is_array()) {
      // Pushed in reverse so that elements come off the stack in document order; the resulting set
      // does not depend on it.
      for (auto it = v->rbegin(); it != v->rend(); ++it) da_visitare.push_back(&*it);
      continue;
    }
    if (!v->is_object()) continue;
    for (auto it = v->begin(); it != v->end(); ++it) {
      const std::string& nome = it.key();
      bool utente = false;
      for (auto m : MEMBRI_UTENTE) utente = utente || nome == m;
      // A member with a user name is a leaf: a non-string value is ignored and not searched
      // further, so an object under "owner" contributes nothing.
      if (utente) {
        aggiungi(it.value());
      } else if (nome == "team_members") {
        if (it.value().is_array())
          for (const auto& e : it.value()) aggiungi(e);
      } else {
        da_visitare.push_back(&it.value());
      }
    }
  }
  return utenti;
}

// Cannot fail: a missing or non-object "project" simply leaves every member empty, and the
// defaults at the end supply name and code.
NuovoProgetto export_intestazione_leggi(const Json& radice) {
  const Json* progetto = nullptr;
  if (radice.is_object()) {
    auto it = radice.find("project");
    if (it != radice.end()) progetto = &*it;
  }
  auto membro = [&](const char* nome) -> std::string {
    if (!progetto || !progetto->is_object()) return "";
    auto it = progetto->find(nome);
    return it == progetto->end() ? "" : valore_export_testo(*it);
  };
  NuovoProgetto n;
  n.name = membro("name");
  n.projectCode = membro("project_code");
  n.description = membro("description");
  n.client = membro("client_code");
  n.location = membro("location");
  // The name must be settled before the code gets its default. With both empty the result is
  // "Quorvan project" and "QUORVAN"; in the other order the name would become "QUORVAN" too. A
  // lone code "P1" also serves as the name.
  if (n.name.empty()) n.name = n.projectCode.empty() ? "Quorvan project" : n.projectCode;
  if (n.projectCode.empty()) n.projectCode = "QUORVAN";
  return n;
}

std::optional<std::string> versione_formato_leggi(const Json& radice) {
  if (!radice.is_object()) return std::nullopt;
  auto it = radice.find("format_version");
  // The fallback depends on presence, not content: a "format_version" that is null or blank gives
  // none even when "version" holds a text.
  if (it == radice.end()) it = radice.find("version");
  if (it == radice.end()) return std::nullopt;
  std::string t = valore_export_testo(*it);
  if (t.empty()) return std::nullopt;
  return t;
}

// ---------------------------------------------------------------- results as JSON

namespace {

Json conteggi_json(const ConteggiImport& c) {
  Json j = Json::object();
  for (const auto& [tabella, n] : c) j[tabella] = n;
  return j;
}

Json problemi_json(const std::vector<ProblemaImport>& p) {
  Json j = Json::array();
  for (const auto& x : p) j.push_back(problema_import_json(x));
  return j;
}

Json testi_json(const std::vector<std::string>& t) {
  Json j = Json::array();
  for (const auto& x : t) j.push_back(x);
  return j;
}

}  // namespace

Json problema_import_json(const ProblemaImport& p) {
  Json parametri = Json::object();
  for (const auto& [nome, valore] : p.parametri) parametri[nome] = valore;
  Json j = Json::object();
  j["chiave"] = p.chiave;
  j["parametri"] = std::move(parametri);
  return j;
}

Json anteprima_import_json(const AnteprimaImport& a) {
  Json j = Json::object();
  j["nomeProgetto"] = a.nomeProgetto;
  j["codiceProgetto"] = a.codiceProgetto;
  j["descrizione"] = a.descrizione;
  j["cliente"] = a.cliente;
  j["sito"] = a.sito;
  // The member is written even without a version, as null, so a reader can tell an unknown version
  // from an empty text.
  j["versioneFormato"] = a.versioneFormato ? Json(*a.versioneFormato) : Json(nullptr);
  j["conteggi"] = conteggi_json(a.conteggi);
  j["utenti"] = testi_json(a.utenti);
  j["problemi"] = problemi_json(a.problemi);
  return j;
}

Json esito_import_json(const EsitoImport& e) {
  Json j = Json::object();
  j["nomeProgetto"] = e.nomeProgetto;
  j["codiceProgetto"] = e.codiceProgetto;
  j["conteggi"] = conteggi_json(e.conteggi);
  j["avvisi"] = problemi_json(e.avvisi);
  j["utentiSenzaPassword"] = testi_json(e.utentiSenzaPassword);
  j["versionUid"] = e.versionUid;
  return j;
}

}  // namespace vlm
