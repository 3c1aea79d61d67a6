/*
 * Turns request text into a command name with its arguments, hands those arguments to commands
 * with their types checked, and writes the answers back as JSON text. `richiesta_leggi` settles
 * the outer shape of the message and notes duplicated members, which `Argomenti` reports only when
 * the argument concerned is read. The readers of `Argomenti` go through `trova` and share one
 * stored refusal: after the first, they return empty values, so a command may read its arguments
 * in a row and test `fallito` once before using them. `RispostaComando` carries one kind of
 * answer, and `risposta_scrivi` or `risposta_testo` puts it in its envelope.
 */
#include "app/codifica.h"

#include <algorithm>

namespace vlm {

RispostaComando RispostaComando::di_valore(Json v) {
  RispostaComando r;
  r.tipo = Tipo::Valore;
  r.valore = std::move(v);
  return r;
}
// The error is turned into JSON here, so the answer keeps no tie to `e`. A refusal instead travels
// as plain text, though both leave under the member "err".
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
// The function is only stored here and runs when the answer is written, so whatever it refers to
// must still be alive then.
RispostaComando RispostaComando::di_flusso(ValoreInFlusso f) {
  RispostaComando r;
  r.tipo = Tipo::Flusso;
  r.flusso = std::move(f);
  return r;
}

// Scalars are quoted with their value, while lists and objects are named by kind only, which keeps
// the text short. For example `true` read where "i64" is expected gives "invalid type: boolean
// `true`, expected i64".
std::string descrizione_tipo_errato(const Json& v, std::string_view atteso) {
  std::string trovato;
  switch (v.type()) {
    case Json::value_t::null: trovato = "null"; break;
    case Json::value_t::boolean: trovato = std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`"; break;
    case Json::value_t::number_integer: trovato = "integer `" + std::to_string(v.get<std::int64_t>()) + "`"; break;
    // Unsigned numbers have their own case because a value above INT64_MAX would come out negative
    // if read as a signed one.
    case Json::value_t::number_unsigned: trovato = "integer `" + std::to_string(v.get<std::uint64_t>()) + "`"; break;
    case Json::value_t::number_float: trovato = "floating point `" + json_numero_testo(v.get<double>()) + "`"; break;
    case Json::value_t::string: trovato = "string " + json_scrivi(v); break;
    case Json::value_t::array: trovato = "sequence"; break;
    case Json::value_t::object: trovato = "map"; break;
    default: trovato = "value"; break;
  }
  return "invalid type: " + trovato + ", expected " + std::string(atteso);
}

// The first refusal wins: later ones are dropped, so the text names the fault met first in the
// order the command reads its arguments.
void Argomenti::rifiuta(std::string_view chiave, std::string descrizione) {
  if (rifiuto_) return;
  rifiuto_ = "invalid args `" + std::string(chiave) + "` for command `" + comando_ + "`: " + descrizione;
}

Esito Argomenti::fine() const {
  // The key is never shown: the dispatcher answers the rejection text instead.
  if (rifiuto_) return Errore("command.invalid_args");
  return successo();
}

// Finds an argument, or returns null after an earlier refusal, for an undeclared or duplicated
// key, and for an absent one, which is a fault only when `obbligatorio`. A JSON null counts as
// present, so each reader decides what null means. The pointer leads into `oggetto_` and must not
// outlive it.
const Json* Argomenti::trova(std::string_view chiave, bool obbligatorio) {
  if (rifiuto_) return nullptr;
  if (dichiarate_ && std::find(dichiarate_->begin(), dichiarate_->end(), chiave) == dichiarate_->end()) {
    rifiuta(chiave, "command " + comando_ + " does not declare key " + std::string(chiave));
    return nullptr;
  }
  // This comes before the lookup because the parsed object holds one value per name and can't show
  // that another was given. The member named may lie deeper: with `x` written twice inside
  // argument `dati`, the refusal is for key `dati` and says "duplicate field `x`".
  if (duplicati_) {
    auto d = duplicati_->find(chiave);
    if (d != duplicati_->end()) {
      rifiuta(chiave, "duplicate field `" + d->second + "`");
      return nullptr;
    }
  }
  const Json* v = nullptr;
  if (oggetto_.is_object()) {
    auto it = oggetto_.find(std::string(chiave));
    if (it != oggetto_.end()) v = &*it;
  }
  if (!v && obbligatorio) rifiuta(chiave, "command " + comando_ + " missing required key " + std::string(chiave));
  if (v) membri_controlla(chiave, *v);
  // `membri_controlla` may just have refused the value, so the state is tested again instead of
  // returning `v` directly.
  return fallito() ? nullptr : v;
}

namespace {
// The description of the first member of `record` that `ammessi` lacks, as written; none
// when every member is allowed or `record` is no object.
template <typename Nomi>
std::optional<std::string> membro_sconosciuto(const Json& record, const Nomi& ammessi) {
  if (!record.is_object()) return std::nullopt;
  for (const auto& membro : record.items()) {
    const std::string& nome = membro.key();
    if (std::find(ammessi.begin(), ammessi.end(), nome) != ammessi.end()) continue;
    // With an empty list the "expected one of" wording would end in nothing, hence the separate
    // text. Otherwise the names are joined in their declared order, as in "`a`, `b`".
    if (ammessi.empty()) return "unknown field `" + nome + "`, there are no fields";
    std::string attesi;
    for (const auto& a : ammessi) attesi += (attesi.empty() ? "`" : ", `") + std::string(a) + "`";
    return "unknown field `" + nome + "`, expected one of " + attesi;
  }
  return std::nullopt;
}
}  // namespace

// A record argument (or each record of a list) may hold only the members its command
// declares; the first other one, as written, refuses the argument. A value of another
// shape is left to the reader of its kind.
void Argomenti::membri_controlla(std::string_view chiave, const Json& v) {
  // Without declared members, or with none declared for this key, the argument is accepted with
  // whatever members it has.
  if (!membri_) return;
  const auto voce = std::find_if(membri_->begin(), membri_->end(), [&](const auto& m) { return m.first == chiave; });
  if (voce == membri_->end()) return;
  const std::vector<std::string>& ammessi = voce->second;
  if (v.is_array()) {
    for (const Json& x : v) {
      if (auto d = membro_sconosciuto(x, ammessi)) return rifiuta(chiave, std::move(*d));
    }
  } else if (auto d = membro_sconosciuto(v, ammessi)) {
    rifiuta(chiave, std::move(*d));
  }
}

// For records that `membri_controlla` doesn't reach, since that one looks only at the argument
// itself or the direct elements of a list. `dove` goes in front of the description to say which
// record is at fault.
bool Argomenti::membri_verifica(std::string_view chiave, std::string_view dove, const Json& record,
                                std::span<const std::string_view> ammessi) {
  if (fallito()) return false;
  if (auto d = membro_sconosciuto(record, ammessi)) {
    rifiuta(chiave, std::string(dove) + ": " + *d);
    return false;
  }
  return true;
}

// Refuses a member that holds a list or an object where a row number belongs. Scalars of whatever
// type pass, as does a `record` that is no object, so a true result doesn't mean that the members
// are integers.
bool Argomenti::id_righe_verifica(std::string_view chiave, std::string_view dove, const Json& record) {
  if (fallito()) return false;
  if (!record.is_object()) return true;
  for (const auto& membro : record.items()) {
    if (!membro.value().is_structured()) continue;
    rifiuta(chiave, (dove.empty() ? std::string() : std::string(dove) + ": ") + membro.key() + ": " +
                        descrizione_tipo_errato(membro.value(), "i64"));
    return false;
  }
  return true;
}

namespace {
std::optional<std::int64_t> come_intero(const Json& v) {
  // The unsigned test must come first, because the library's `is_number_integer` is true for
  // unsigned values too and would let 9223372036854775808 through to a signed conversion. A number
  // parsed as floating point, such as 5.0, gives nothing.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}
}  // namespace

// The 0 returned after a refusal can't be told from a real 0, so the caller has to test `fallito`
// before using it.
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

// Absent, null and wrongly typed values all give nothing, but only the last leaves a refusal
// behind.
std::optional<std::int64_t> Argomenti::intero_opzionale(std::string_view k) {
  const Json* v = trova(k, false);
  if (!v || v->is_null()) return std::nullopt;
  auto n = come_intero(*v);
  if (!n) rifiuta(k, descrizione_tipo_errato(*v, "i64"));
  return n;
}

// Null is refused here as a wrong type, while `testo_opzionale` takes it as absent.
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

namespace {
// Why a text cannot be a path, or nothing when it can.
std::optional<std::string> percorso_difetto(const std::string& t) {
  // A `std::string` can carry a NUL, but a system call given its `c_str()` would stop there and
  // act on a shorter path than the one checked.
  if (t.find('\0') != std::string::npos)
    return "invalid value: a path with a NUL character, expected a file-system path";
  if (!utf8_valido(t)) return "invalid value: a path that is not valid UTF-8, expected a file-system path";
  return std::nullopt;
}
}  // namespace

std::string Argomenti::percorso(std::string_view k) {
  std::string t = testo(k);
  // After a refusal `testo` returns an empty text, and the `fallito` test keeps this step from
  // treating that as a path of its own.
  if (auto d = percorso_difetto(t); d && !fallito()) {
    rifiuta(k, *d);
    return {};
  }
  return t;
}

std::optional<std::string> Argomenti::percorso_opzionale(std::string_view k) {
  auto t = testo_opzionale(k);
  if (!t) return t;
  if (auto d = percorso_difetto(*t)) {
    rifiuta(k, *d);
    return std::nullopt;
  }
  return t;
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

// Takes a value of whatever kind. JSON null comes back both for an explicit null and after a
// refusal; `fallito` tells them apart.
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
  // The lookup as a required key is what refuses a missing argument, since `interi_opzionali`
  // would quietly return nothing for it.
  const Json* v = trova(k, true);
  if (!v) return {};
  auto r = interi_opzionali(k);
  // Nothing returned without a refusal means that the value was null, which a required list
  // doesn't allow.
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
    // One bad element refuses the whole list: `[1, "a"]` gives no numbers at all, and the refusal
    // describes "a".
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

// ---------------------------------------------------------------- requests

Richiesta richiesta_leggi(std::string_view testo) {
  Richiesta r;
  std::vector<std::vector<std::string>> duplicati;
  auto letto = json_leggi(testo, {.duplicati = &duplicati});
  if (!letto.ok()) {
    r.rifiuto = "invalid message: not JSON";
    return r;
  }
  // A doubled "cmd" or "args" makes the whole message ambiguous and refuses it at once. Duplicates
  // within the arguments are only recorded, for `trova` to report.
  for (const auto& cammino : duplicati) {
    if (cammino.size() == 1 && (cammino[0] == "cmd" || cammino[0] == "args")) {
      r.rifiuto = "invalid message: duplicate field `" + cammino[0] + "`";
      return r;
    }
    // Inside the arguments: the argument it belongs to, and the member named twice.
    if (cammino.size() >= 2 && cammino[0] == "args") r.duplicati.emplace(cammino[1], cammino.back());
  }
  Json& v = *letto;
  // The `contains` test has to precede `v["cmd"]`, which on a non-const object would insert a null
  // member when the name is missing.
  if (!v.is_object() || !v.contains("cmd") || !v["cmd"].is_string() || v["cmd"].get_ref<const std::string&>().empty()) {
    r.rifiuto = "invalid message: no command name";
    return r;
  }
  r.nome = v["cmd"].get<std::string>();
  auto args = v.find("args");
  // Absent and null arguments both become an empty object, so commands without arguments can be
  // sent with "cmd" alone.
  if (args == v.end() || args->is_null()) {
    r.argomenti = json_oggetto();
  } else if (args->is_object()) {
    r.argomenti = std::move(*args);
  } else {
    // `nome` is already set at this point, so the refused request still tells which command it was
    // for.
    r.rifiuto = "invalid args for command " + r.nome + ": expected an object";
  }
  return r;
}

// ---------------------------------------------------------------- answers

std::string base64_codifica(std::string_view byte) {
  static constexpr char ALFABETO[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The exact final length, four symbols for each started group of three bytes: 5 bytes give (5 +
  // 2) / 3 * 4 = 8.
  out.reserve((byte.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= byte.size(); i += 3) {
    // The casts to `unsigned char` matter where `char` is signed: a byte from 0x80 up would
    // otherwise spread its sign over the neighbouring bits. The 24 bits are then cut into four
    // groups of six, so "Man" becomes "TWFu".
    unsigned n = (static_cast<unsigned char>(byte[i]) << 16) | (static_cast<unsigned char>(byte[i + 1]) << 8) |
                 static_cast<unsigned char>(byte[i + 2]);
    out += ALFABETO[(n >> 18) & 63];
    out += ALFABETO[(n >> 12) & 63];
    out += ALFABETO[(n >> 6) & 63];
    out += ALFABETO[n & 63];
  }
  std::size_t resto = byte.size() - i;
  if (resto > 0) {
    // One or two bytes are left, with zeros standing in for the missing bits, and "=" fills the
    // group to four symbols: "M" gives "TQ==" and "Ma" gives "TWE=".
    unsigned n = static_cast<unsigned char>(byte[i]) << 16;
    if (resto == 2) n |= static_cast<unsigned char>(byte[i + 1]) << 8;
    out += ALFABETO[(n >> 18) & 63];
    out += ALFABETO[(n >> 12) & 63];
    out += resto == 2 ? ALFABETO[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

namespace {

// `membro` is written without escaping, so it must be a plain name, like the literals passed
// below.
void busta_scrivi(std::string_view membro, const Json& valore, const UscitaTesto& uscita) {
  std::string t = "{\"";
  t += membro;
  t += "\":";
  json_aggiungi(t, valore);
  t += '}';
  uscita(t);
}

}  // namespace

void risposta_scrivi(RispostaComando& r, const UscitaTesto& uscita) {
  switch (r.tipo) {
    case RispostaComando::Tipo::Valore: busta_scrivi("ok", r.valore, uscita); break;
    case RispostaComando::Tipo::Errore: busta_scrivi("err", r.valore, uscita); break;
    case RispostaComando::Tipo::Rifiuto: busta_scrivi("err", Json(r.testo), uscita); break;
    case RispostaComando::Tipo::Byte: uscita("{\"byte\":\"" + base64_codifica(r.byte) + "\"}"); break;
    case RispostaComando::Tipo::Flusso: {
      // The envelope is opened before the value is produced, so text already sent can't be
      // withdrawn if the flow fails. The error is then added as a second member, and a reader has
      // to look for "err" even when "ok" is there.
      uscita("{\"ok\":");
      Esito e = r.flusso(uscita);
      if (!e.ok()) {
        std::string t = ",\"err\":";
        json_aggiungi(t, errore_json(e.errore()));
        uscita(t);
      }
      uscita("}");
      break;
    }
  }
}

std::string risposta_testo(RispostaComando& r) {
  std::string out;
  if (r.tipo != RispostaComando::Tipo::Flusso) {
    risposta_scrivi(r, [&](std::string_view t) { out += t; });
    return out;
  }
  out = "{\"ok\":";
  // Here the text is still in memory, so a failed flow is dropped whole and replaced by a plain
  // error answer. The recursion goes one level deep, because that answer isn't a flow.
  Esito e = r.flusso([&](std::string_view t) { out += t; });
  if (!e.ok()) {
    RispostaComando errore = RispostaComando::di_errore(e.errore());
    return risposta_testo(errore);
  }
  out += '}';
  return out;
}

}  // namespace vlm
