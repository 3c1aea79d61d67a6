#include "app/dispatcher.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace vlm {

RispostaComando RispostaComando::di_valore(Json v) {
  RispostaComando r;
  r.tipo = Tipo::Valore;
  r.valore = std::move(v);
  return r;
}
RispostaComando RispostaComando::di_errore(const Errore& e) {
  RispostaComando r;
  r.tipo = Tipo::Errore;
  r.valore = errore_json(e);
  return r;
}
RispostaComando RispostaComando::di_rifiuto(std::string t) {
  RispostaComando r;
  r.tipo = Tipo::Rifiuto;
  r.testo = std::move(t);
  return r;
}
RispostaComando RispostaComando::di_byte(std::string b) {
  RispostaComando r;
  r.tipo = Tipo::Byte;
  r.byte = std::move(b);
  return r;
}
RispostaComando RispostaComando::da(Risultato<Json> r) {
  if (r.ok()) return di_valore(std::move(r).valore());
  return di_errore(r.errore());
}

std::string descrizione_tipo_errato(const Json& v, std::string_view atteso) {
  std::string trovato;
  switch (v.type()) {
    case Json::value_t::null: trovato = "null"; break;
    case Json::value_t::boolean: trovato = std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`"; break;
    case Json::value_t::number_integer: trovato = "integer `" + std::to_string(v.get<std::int64_t>()) + "`"; break;
    case Json::value_t::number_unsigned: trovato = "integer `" + std::to_string(v.get<std::uint64_t>()) + "`"; break;
    case Json::value_t::number_float: trovato = "floating point `" + json_numero_testo(v.get<double>()) + "`"; break;
    case Json::value_t::string: trovato = "string " + json_scrivi(v); break;
    case Json::value_t::array: trovato = "sequence"; break;
    case Json::value_t::object: trovato = "map"; break;
    default: trovato = "value"; break;
  }
  return "invalid type: " + trovato + ", expected " + std::string(atteso);
}

void Argomenti::rifiuta(std::string_view chiave, std::string descrizione) {
  if (rifiuto_) return;
  rifiuto_ = "invalid args `" + std::string(chiave) + "` for command `" + comando_ + "`: " + descrizione;
}

const Json* Argomenti::trova(std::string_view chiave, bool obbligatorio) {
  if (rifiuto_) return nullptr;
  const Json* v = nullptr;
  if (oggetto_.is_object()) {
    auto it = oggetto_.find(std::string(chiave));
    if (it != oggetto_.end()) v = &*it;
  }
  if (!v && obbligatorio) rifiuta(chiave, "command " + comando_ + " missing required key " + std::string(chiave));
  return v;
}

namespace {
std::optional<std::int64_t> come_intero(const Json& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}
}  // namespace

std::int64_t Argomenti::intero(std::string_view k) {
  const Json* v = trova(k, true);
  if (!v) return 0;
  auto n = come_intero(*v);
  if (!n) {
    rifiuta(k, descrizione_tipo_errato(*v, "i64"));
    return 0;
  }
  return *n;
}

std::optional<std::int64_t> Argomenti::intero_opzionale(std::string_view k) {
  const Json* v = trova(k, false);
  if (!v || v->is_null()) return std::nullopt;
  auto n = come_intero(*v);
  if (!n) rifiuta(k, descrizione_tipo_errato(*v, "i64"));
  return n;
}

std::string Argomenti::testo(std::string_view k) {
  const Json* v = trova(k, true);
  if (!v) return {};
  if (!v->is_string()) {
    rifiuta(k, descrizione_tipo_errato(*v, "a string"));
    return {};
  }
  return v->get<std::string>();
}

std::optional<std::string> Argomenti::testo_opzionale(std::string_view k) {
  const Json* v = trova(k, false);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) {
    rifiuta(k, descrizione_tipo_errato(*v, "a string"));
    return std::nullopt;
  }
  return v->get<std::string>();
}

bool Argomenti::booleano(std::string_view k) {
  const Json* v = trova(k, true);
  if (!v) return false;
  if (!v->is_boolean()) {
    rifiuta(k, descrizione_tipo_errato(*v, "a boolean"));
    return false;
  }
  return v->get<bool>();
}

Json Argomenti::valore(std::string_view k) {
  const Json* v = trova(k, true);
  return v ? *v : Json(nullptr);
}

std::optional<Json> Argomenti::valore_opzionale(std::string_view k) {
  const Json* v = trova(k, false);
  if (!v || v->is_null()) return std::nullopt;
  return *v;
}

Json Argomenti::oggetto(std::string_view k) {
  const Json* v = trova(k, true);
  if (!v) return Json::object();
  if (!v->is_object()) {
    rifiuta(k, descrizione_tipo_errato(*v, "a map"));
    return Json::object();
  }
  return *v;
}

std::optional<Json> Argomenti::oggetto_opzionale(std::string_view k) {
  const Json* v = trova(k, false);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_object()) {
    rifiuta(k, descrizione_tipo_errato(*v, "a map"));
    return std::nullopt;
  }
  return *v;
}

std::vector<std::int64_t> Argomenti::interi(std::string_view k) {
  const Json* v = trova(k, true);
  if (!v) return {};
  auto r = interi_opzionali(k);
  if (!r && !fallito()) rifiuta(k, descrizione_tipo_errato(*v, "a sequence"));
  return r.value_or(std::vector<std::int64_t>{});
}

std::optional<std::vector<std::int64_t>> Argomenti::interi_opzionali(std::string_view k) {
  const Json* v = trova(k, false);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_array()) {
    rifiuta(k, descrizione_tipo_errato(*v, "a sequence"));
    return std::nullopt;
  }
  std::vector<std::int64_t> out;
  for (const auto& e : *v) {
    auto n = come_intero(e);
    if (!n) {
      rifiuta(k, descrizione_tipo_errato(e, "i64"));
      return std::nullopt;
    }
    out.push_back(*n);
  }
  return out;
}

std::vector<std::string> Argomenti::testi(std::string_view k) {
  const Json* v = trova(k, true);
  if (!v) return {};
  if (!v->is_array()) {
    rifiuta(k, descrizione_tipo_errato(*v, "a sequence"));
    return {};
  }
  std::vector<std::string> out;
  for (const auto& e : *v) {
    if (!e.is_string()) {
      rifiuta(k, descrizione_tipo_errato(e, "a string"));
      return {};
    }
    out.push_back(e.get<std::string>());
  }
  return out;
}

namespace {
std::map<std::string, FunzioneComando, std::less<>>& tabella() {
  static std::map<std::string, FunzioneComando, std::less<>> t;
  return t;
}
std::mutex& blocco_tabella() {
  static std::mutex m;
  return m;
}
}  // namespace

void comando_registra(std::string nome, FunzioneComando f) {
  std::lock_guard<std::mutex> l(blocco_tabella());
  tabella()[std::move(nome)] = std::move(f);
}

RispostaComando comando_smista(StatoApp& stato, std::string_view nome, const Json& argomenti) {
  FunzioneComando f;
  {
    std::lock_guard<std::mutex> l(blocco_tabella());
    auto it = tabella().find(nome);
    if (it == tabella().end()) return RispostaComando::di_rifiuto("Command " + std::string(nome) + " not found");
    f = it->second;
  }
  Argomenti a(nome, argomenti);
  return f(stato, a);
}

}  // namespace vlm
