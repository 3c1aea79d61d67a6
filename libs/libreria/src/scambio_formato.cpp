// The two JSON entries of a library exchange archive: their writing and the reading of
// "devices.json" straight into records.
#include "libreria/scambio.h"

#include "core/testo.h"

#include <algorithm>
#include <iterator>

namespace vlm {

namespace {

Errore zip_invalido(std::string dettaglio) {
  Errore e("library.zip_invalid");
  e.imposta("detail", std::move(dettaglio));
  return e;
}

// A record as written: named members in their order, then the data members in
// ascending byte order of name.
Json record(std::initializer_list<std::pair<const char*, Json>> nominati, const Json& dati) {
  Json o = json_oggetto();
  for (const auto& [n, v] : nominati) o[n] = v;
  std::vector<std::string> nomi;
  for (const auto& [k, v] : dati.items()) nomi.push_back(k);
  std::sort(nomi.begin(), nomi.end());
  for (const auto& n : nomi)
    if (!o.contains(n)) o[n] = dati.at(n);
  return o;
}

}  // namespace

Json manifest_json(const Manifest& m) {
  Json o = json_oggetto();
  o["format"] = m.formato;
  o["formatVersion"] = m.versione_formato;
  o["createdAt"] = m.creato_il;
  o["appVersion"] = m.versione_app;
  o["devices"] = m.dispositivi;
  o["components"] = m.componenti;
  o["documents"] = m.documenti;
  o["files"] = m.file;
  return o;
}

std::string manifest_scrivi(const Manifest& m) { return json_scrivi_indentato(manifest_json(m)); }

std::string contenuto_zip_scrivi(const ContenutoZip& c) {
  Json dispositivi = Json::array();
  for (const auto& d : c.dispositivi) {
    Json componenti = Json::array();
    for (const auto& k : d.componenti)
      componenti.push_back(record({{"global_uid", k.global_uid}, {"device_uid", k.device_uid}}, k.dati));
    Json documenti = Json::array();
    for (const auto& x : d.documenti)
      documenti.push_back(record({{"global_uid", x.global_uid},
                                  {"file_name", x.file_name},
                                  {"file_sha256", x.file_sha256},
                                  {"file_size", x.file_size}},
                                 x.dati));
    dispositivi.push_back(record(
        {{"global_uid", d.global_uid}, {"components", std::move(componenti)}, {"documents", std::move(documenti)}},
        d.dati));
  }
  Json o = json_oggetto();
  o["devices"] = std::move(dispositivi);
  return json_scrivi_indentato(o);
}

Errore errore_zip_non_libreria() { return Errore("library.zip_not_a_library"); }

namespace {

// A character iterator that counts what the JSON parser consumed, so a fault found by a
// record check is reported at the position the parser had reached.
struct Cursore {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
  const char* p = nullptr;
  std::size_t* letti = nullptr;
  reference operator*() const { return *p; }
  Cursore& operator++() {
    ++p;
    ++*letti;
    return *this;
  }
  Cursore operator++(int) {
    Cursore c = *this;
    ++*this;
    return c;
  }
  bool operator==(const Cursore& o) const { return p == o.p; }
  bool operator!=(const Cursore& o) const { return p != o.p; }
};

enum class Ruolo {
  Altro,
  Radice,
  ArrayDispositivi,
  Dispositivo,
  ArrayComponenti,
  Componente,
  ArrayDocumenti,
  Documento
};

// Builds one device record at a time: the values of a device are gathered as JSON and
// turned into a record as soon as the device's object closes, then dropped.
class LettoreDispositivi : public nlohmann::json_sax<Json> {
 public:
  explicit LettoreDispositivi(std::size_t& letti) : letti_(letti) {}

  ContenutoZip contenuto;
  std::string errore;
  std::size_t posizione_errore = 0;
  bool trovato = false;

  bool null() override { return scalare(Json(nullptr)); }
  bool boolean(bool v) override { return scalare(Json(v)); }
  bool number_integer(number_integer_t v) override { return scalare(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return scalare(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return scalare(Json(v)); }
  bool string(string_t& v) override { return scalare(Json(std::move(v))); }
  bool binary(binary_t&) override { return fallisci("unexpected binary value"); }

  bool start_object(std::size_t) override { return apri(Json::object()); }
  bool start_array(std::size_t) override { return apri(Json::array()); }

  bool key(string_t& k) override {
    Cornice& c = pila_.back();
    if (c.valore->contains(k)) {
      if (nominato(c.ruolo, k)) return fallisci("duplicate field `" + k + "`");
      c.valore->erase(k);  // the last one wins
    }
    chiave_ = std::move(k);
    return true;
  }

  bool end_object() override { return chiudi(); }
  bool end_array() override { return chiudi(); }

  bool parse_error(std::size_t posizione, const std::string&, const nlohmann::detail::exception& ex) override {
    if (errore.empty()) {
      std::string msg = ex.what();
      // The parser's own text without its prefix and position, which are added below.
      if (auto p = msg.find(": "); p != std::string::npos && msg.find("parse error") != std::string::npos)
        msg = msg.substr(p + 2);
      // The text of the token read so far says nothing the position does not.
      if (auto p = msg.find("; last read: '"); p != std::string::npos) {
        const auto q = msg.rfind('\'');
        msg.erase(p, q + 1 - p);
      }
      errore = msg;
      posizione_errore = posizione > 0 ? posizione - 1 : 0;
    }
    return false;
  }

  bool fine() {
    if (!trovato) return fallisci("missing field `devices`");
    return true;
  }

 private:
  struct Cornice {
    Json* valore;
    Ruolo ruolo;
    std::size_t elementi = 0;
  };

  static bool nominato(Ruolo r, const std::string& k) {
    switch (r) {
      case Ruolo::Radice: return k == "devices";
      case Ruolo::Dispositivo: return k == "global_uid" || k == "components" || k == "documents";
      case Ruolo::Componente: return k == "global_uid" || k == "device_uid";
      case Ruolo::Documento: return k == "global_uid" || k == "file_name" || k == "file_sha256" || k == "file_size";
      default: return false;
    }
  }

  bool fallisci(std::string d) {
    if (errore.empty()) {
      errore = std::move(d);
      posizione_errore = letti_ > 0 ? letti_ - 1 : 0;
    }
    return false;
  }

  bool conta() {
    if (++valori_ > ZIP_JSON_VALORI_MASSIMI)
      return fallisci("more than " + std::to_string(ZIP_JSON_VALORI_MASSIMI) + " values");
    return true;
  }

  // The role of a new value by its place: its parent's role and the member name.
  Risultato<Ruolo> ruolo_di(bool oggetto) {
    if (pila_.empty()) return Ruolo::Radice;
    Cornice& p = pila_.back();
    const bool in_oggetto = p.valore->is_object();
    switch (p.ruolo) {
      case Ruolo::Radice:
        if (in_oggetto && chiave_ == "devices") {
          if (oggetto) return errore_da_json("invalid type: map, expected a sequence for `devices`");
          return Ruolo::ArrayDispositivi;
        }
        if (!in_oggetto) {
          if (p.elementi > 1) return errore_da_json("trailing elements after the device list");
          if (oggetto) return errore_da_json("invalid type: map, expected a sequence");
          return Ruolo::ArrayDispositivi;
        }
        return Ruolo::Altro;
      case Ruolo::ArrayDispositivi:
        if (!oggetto) return errore_da_json("invalid type: sequence, expected a device record");
        return Ruolo::Dispositivo;
      case Ruolo::Dispositivo:
        if (chiave_ == "components" || chiave_ == "documents") {
          if (oggetto) return errore_da_json("invalid type: map, expected a sequence for `" + chiave_ + "`");
          return chiave_ == "components" ? Ruolo::ArrayComponenti : Ruolo::ArrayDocumenti;
        }
        return Ruolo::Altro;
      case Ruolo::ArrayComponenti:
        if (!oggetto) return errore_da_json("invalid type: sequence, expected a component record");
        return Ruolo::Componente;
      case Ruolo::ArrayDocumenti:
        if (!oggetto) return errore_da_json("invalid type: sequence, expected a document record");
        return Ruolo::Documento;
      default: return Ruolo::Altro;
    }
  }

  // Where a new value goes: the root, the parent's member or its next element.
  Json* posto(Json v) {
    if (pila_.empty()) {
      radice_ = std::move(v);
      return &radice_;
    }
    Cornice& p = pila_.back();
    if (p.valore->is_object()) {
      Json& m = (*p.valore)[chiave_];
      m = std::move(v);
      return &m;
    }
    p.valore->push_back(std::move(v));
    return &p.valore->back();
  }

  bool scalare(Json v) {
    if (!conta()) return false;
    if (!pila_.empty()) {
      Cornice& p = pila_.back();
      ++p.elementi;
      const bool in_oggetto = p.valore->is_object();
      if (p.ruolo == Ruolo::Radice && in_oggetto && chiave_ == "devices")
        return fallisci("invalid type: " + std::string(v.type_name()) + ", expected a sequence for `devices`");
      if (p.ruolo == Ruolo::Radice && !in_oggetto)
        return fallisci("invalid type: " + std::string(v.type_name()) + ", expected a sequence");
      if (p.ruolo == Ruolo::ArrayDispositivi)
        return fallisci("invalid type: " + std::string(v.type_name()) + ", expected a device record");
      if (p.ruolo == Ruolo::ArrayComponenti)
        return fallisci("invalid type: " + std::string(v.type_name()) + ", expected a component record");
      if (p.ruolo == Ruolo::ArrayDocumenti)
        return fallisci("invalid type: " + std::string(v.type_name()) + ", expected a document record");
      if (p.ruolo == Ruolo::Dispositivo && (chiave_ == "components" || chiave_ == "documents"))
        return fallisci("invalid type: " + std::string(v.type_name()) + ", expected a sequence for `" + chiave_ + "`");
      // Values outside the device list are not kept.
      if (p.ruolo == Ruolo::Radice) return true;
    } else {
      return fallisci("invalid type: " + std::string(v.type_name()) + ", expected a map or a sequence");
    }
    posto(std::move(v));
    return true;
  }

  bool apri(Json v) {
    if (!conta()) return false;
    if (pila_.size() >= static_cast<std::size_t>(ZIP_JSON_PROFONDITA_MASSIMA))
      return fallisci("recursion limit exceeded");
    const bool oggetto = v.is_object();
    if (!pila_.empty()) ++pila_.back().elementi;
    auto ruolo = ruolo_di(oggetto);
    if (!ruolo.ok()) return fallisci(ruolo.errore().params().at("detail").get<std::string>());
    if (*ruolo == Ruolo::ArrayDispositivi) {
      if (trovato) return fallisci("duplicate field `devices`");
      trovato = true;
    }
    // Values outside the device list are read and dropped.
    if (!pila_.empty() && pila_.back().ruolo == Ruolo::Radice && *ruolo == Ruolo::Altro) {
      scarto_.push_back(std::move(v));
      pila_.push_back({&scarto_.back(), Ruolo::Altro});
      return true;
    }
    pila_.push_back({posto(std::move(v)), *ruolo});
    return true;
  }

  bool chiudi() {
    const Cornice c = pila_.back();
    pila_.pop_back();
    if (c.ruolo == Ruolo::Dispositivo) {
      auto d = dispositivo(*c.valore);
      if (!d.ok()) return fallisci(d.errore().params().at("detail").get<std::string>());
      contenuto.dispositivi.push_back(std::move(d).valore());
      pila_.back().valore->erase(pila_.back().valore->size() - 1);
    }
    if (!pila_.empty() && pila_.back().ruolo == Ruolo::Radice && c.ruolo == Ruolo::Altro) scarto_.pop_back();
    return true;
  }

  static Risultato<std::string> testo_richiesto(Json& o, const char* nome) {
    auto it = o.find(nome);
    if (it == o.end()) return errore_da_json(std::string("missing field `") + nome + "`");
    if (!it->is_string())
      return errore_da_json(std::string("invalid type: ") + it->type_name() + ", expected a string for `" + nome + "`");
    std::string s = std::move(it->get_ref<std::string&>());
    o.erase(it);
    return s;
  }

  static Json dati_ordinati(Json o) {
    json_ordina(o);
    return o;
  }

  static Risultato<DispositivoZip> dispositivo(Json& o) {
    DispositivoZip d;
    VLM_ASSEGNA(d.global_uid, testo_richiesto(o, "global_uid"));
    if (auto it = o.find("components"); it != o.end()) {
      for (Json& k : *it) {
        ComponenteZip c;
        VLM_ASSEGNA(c.global_uid, testo_richiesto(k, "global_uid"));
        VLM_ASSEGNA(c.device_uid, testo_richiesto(k, "device_uid"));
        c.dati = dati_ordinati(std::move(k));
        d.componenti.push_back(std::move(c));
      }
      o.erase(it);
    }
    if (auto it = o.find("documents"); it != o.end()) {
      for (Json& k : *it) {
        DocumentoZip x;
        VLM_ASSEGNA(x.global_uid, testo_richiesto(k, "global_uid"));
        VLM_ASSEGNA(x.file_name, testo_richiesto(k, "file_name"));
        VLM_ASSEGNA(x.file_sha256, testo_richiesto(k, "file_sha256"));
        if (auto s = k.find("file_size"); s != k.end()) {
          if (s->is_number_integer() && !s->is_number_unsigned()) {
            x.file_size = s->get<std::int64_t>();
          } else if (s->is_number_unsigned() && s->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
            x.file_size = static_cast<std::int64_t>(s->get<std::uint64_t>());
          } else {
            return errore_da_json(std::string("invalid type: ") + s->type_name() +
                                  ", expected a 64-bit integer for `file_size`");
          }
          k.erase(s);
        }
        x.dati = dati_ordinati(std::move(k));
        d.documenti.push_back(std::move(x));
      }
      o.erase(it);
    }
    d.dati = dati_ordinati(std::move(o));
    return d;
  }

  std::size_t& letti_;
  std::vector<Cornice> pila_;
  std::vector<Json> scarto_ = std::vector<Json>();
  Json radice_;
  std::string chiave_;
  std::uint64_t valori_ = 0;
};

}  // namespace

Risultato<ContenutoZip> contenuto_zip_leggi(std::string_view testo) {
  std::size_t letti = 0;
  LettoreDispositivi l(letti);
  Cursore inizio{testo.data(), &letti};
  Cursore fine{testo.data() + testo.size(), &letti};
  const bool ok = Json::sax_parse(inizio, fine, &l, nlohmann::detail::input_format_t::json, true) && l.fine();
  if (!ok) {
    std::int64_t riga = 1, colonna = 1;
    const std::size_t fino = std::min(l.posizione_errore, testo.size());
    for (std::size_t i = 0; i < fino; ++i) {
      if (testo[i] == '\n') {
        ++riga;
        colonna = 1;
      } else {
        ++colonna;
      }
    }
    Errore j = errore_da_json(l.errore, riga, colonna);
    return zip_invalido(j.params().at("detail").get<std::string>());
  }
  return std::move(l.contenuto);
}

}  // namespace vlm
