#include "app/stato.h"

#include "core/file.h"
#include "excel/celle.h"

#include <glib.h>

#include <cstdlib>

namespace vlm {

namespace {

// Lenient reading: the four fields by name or by position, nothing else checked.
std::optional<Preferenze> preferenze_da_json(std::string_view testo) {
  // Only the four fields may not be named twice; other members are skipped unread.
  static const std::vector<std::string_view> campi = {"lingua", "libreria", "recenti", "tema"};
  auto letto = json_leggi(testo, {.unici_alla_radice = &campi});
  if (!letto.ok()) return std::nullopt;
  const Json& j = *letto;
  Preferenze p;
  p.lingua.clear();
  p.tema.clear();
  auto testo_di = [](const Json& v, std::string& dest) {
    if (!v.is_string()) return false;
    dest = v.get<std::string>();
    return true;
  };
  auto libreria_di = [](const Json& v, std::optional<std::filesystem::path>& dest) {
    if (v.is_null()) {
      dest.reset();
      return true;
    }
    if (!v.is_string()) return false;
    dest = std::filesystem::path(v.get<std::string>());
    return true;
  };
  auto recenti_di = [](const Json& v, std::vector<std::filesystem::path>& dest) {
    if (!v.is_array()) return false;
    dest.clear();
    for (const auto& e : v) {
      if (!e.is_string()) return false;
      dest.emplace_back(e.get<std::string>());
    }
    return true;
  };
  if (j.is_object()) {
    for (const auto& [k, v] : j.items()) {
      bool ok = true;
      if (k == "lingua")
        ok = testo_di(v, p.lingua);
      else if (k == "tema")
        ok = testo_di(v, p.tema);
      else if (k == "libreria")
        ok = libreria_di(v, p.libreria);
      else if (k == "recenti")
        ok = recenti_di(v, p.recenti);
      if (!ok) return std::nullopt;
    }
    return p;
  }
  if (j.is_array()) {
    if (j.size() > 4) return std::nullopt;
    if (j.size() > 0 && !testo_di(j[0], p.lingua)) return std::nullopt;
    if (j.size() > 1 && !libreria_di(j[1], p.libreria)) return std::nullopt;
    if (j.size() > 2 && !recenti_di(j[2], p.recenti)) return std::nullopt;
    if (j.size() > 3 && !testo_di(j[3], p.tema)) return std::nullopt;
    return p;
  }
  return std::nullopt;
}

// The components of a path as they decide equality: the root, then the names; empty
// components (repeated or trailing separators) and "." components after the first
// do not count.
std::vector<std::string> componenti(const std::filesystem::path& p) {
  const std::string& s = p.native();
  std::vector<std::string> out;
  if (!s.empty() && s[0] == '/') out.emplace_back("/");
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = s.find('/', i);
    if (j == std::string::npos) j = s.size();
    std::string parte = s.substr(i, j - i);
    if (!parte.empty() && (parte != "." || (out.empty() && i == 0))) out.push_back(std::move(parte));
    i = j + 1;
  }
  return out;
}

std::filesystem::path cartella_utente(const char* base) {
  if (!base || !*base) return {};
  return std::filesystem::path(base) / IDENTIFICATORE_APP;
}

}  // namespace

Preferenze preferenze_leggi_testo(std::string_view testo) {
  auto p = preferenze_da_json(testo);
  return p ? *p : Preferenze{};
}

Risultato<std::string> percorso_testo(const std::filesystem::path& p) {
  std::string s = p.string();
  if (!utf8_valido(s)) return errore_da_json("path contains invalid UTF-8 characters");
  return s;
}

Json preferenze_json(const Preferenze& p) {
  Json j = Json::object();
  j["lingua"] = p.lingua;
  j["libreria"] = p.libreria ? Json(utf8_ripara(p.libreria->string())) : Json(nullptr);
  Json r = Json::array();
  for (const auto& x : p.recenti) r.push_back(utf8_ripara(x.string()));
  j["recenti"] = std::move(r);
  j["tema"] = p.tema;
  return j;
}

Risultato<std::string> preferenze_testo(const Preferenze& p) {
  if (p.libreria) VLM_PROVA(percorso_testo(*p.libreria));
  for (const auto& x : p.recenti) VLM_PROVA(percorso_testo(x));
  // The indented writer gives exactly the file's form: two-space members, four-space
  // list elements, "[]" for an empty list, no line break after the final brace.
  return json_scrivi_indentato(preferenze_json(p));
}

std::unique_ptr<StatoApp> app_prepara_in(const std::filesystem::path& config, const std::filesystem::path& dati) {
  auto stato = std::make_unique<StatoApp>();
  stato->cartella_config = config;
  stato->cartella_dati = dati;
  // The files this program last left clean are remembered beside the preferences.
  file_verificati_imposta(config / "file-verificati");
  auto testo = file_leggi(config / "preferenze.json");
  if (testo.ok()) stato->preferenze_correnti = preferenze_leggi_testo(*testo);
  return stato;
}

std::unique_ptr<StatoApp> app_prepara() {
  // Files that killed copies, clones, publishes, imports and workbook exports left
  // half-built in the private folder go at start-up; those of another running instance
  // are locked and stay.
  file_in_costruzione_abbandonati_rimuovi();
  if (auto privata = cartella_privata_programma(); privata.ok()) excel_file_abbandonati_rimuovi(*privata);
  if (const char* v = std::getenv("VLM_CONFIG_DIR")) {
    std::filesystem::path p(v);
    return app_prepara_in(p, p);
  }
  std::filesystem::path config = cartella_utente(g_get_user_config_dir());
  if (config.empty()) config = ".";
  std::filesystem::path dati = cartella_utente(g_get_user_data_dir());
  if (dati.empty()) dati = config;
  return app_prepara_in(config, dati);
}

Esito preferenze_salva(StatoApp& stato) {
  Preferenze copia = stato.preferenze_copia();
  std::error_code ec;
  if (!stato.cartella_config.empty()) {
    std::filesystem::create_directories(stato.cartella_config, ec);
    if (ec) return errore_da_io(ec);
  }
  VLM_ASSEGNA(std::string testo, preferenze_testo(copia));
  auto cartella = stato.cartella_config.empty() ? std::filesystem::path(".") : stato.cartella_config;
  // A file that already holds exactly this text is left as it is: opening the project
  // that already heads the recent list changes nothing, and a durable write costs two
  // flushes to the disk.
  auto attuale = file_leggi_limitato(cartella / "preferenze.json", testo.size());
  if (attuale.ok() && *attuale == testo) return successo();
  return file_scrivi_atomico(cartella / "preferenze.json", testo);
}

Esito recenti_aggiungi(StatoApp& stato, const std::filesystem::path& percorso) {
  {
    std::lock_guard<std::mutex> l(stato.blocco_preferenze);
    auto& r = stato.preferenze_correnti.recenti;
    // Paths compare component by component: redundant separators make no difference,
    // letter case does.
    const auto nuovo = componenti(percorso);
    std::erase_if(r, [&](const std::filesystem::path& x) { return componenti(x) == nuovo; });
    r.insert(r.begin(), percorso);
    if (r.size() > 10) r.resize(10);
  }
  return preferenze_salva(stato);
}

std::filesystem::path libreria_percorso(StatoApp& stato) {
  std::lock_guard<std::mutex> l(stato.blocco_preferenze);
  if (stato.preferenze_correnti.libreria) return *stato.preferenze_correnti.libreria;
  return stato.cartella_dati / "libreria.vlmlib";
}

}  // namespace vlm
