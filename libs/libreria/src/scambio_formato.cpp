// The two JSON entries of a library exchange archive: their writing and the reading of
// "devices.json" straight into records.
#include "libreria/scambio.h"

#include "core/testo.h"

#include <algorithm>
#include <optional>
#include <span>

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

// What a value is, by its place: the roles of the records and of their arrays, and the
// data values (kept whole) and the values outside the device list (read and dropped).
enum class Ruolo {
  Radice,
  ArrayDispositivi,
  Dispositivo,
  ArrayComponenti,
  Componente,
  ArrayDocumenti,
  Documento,
  Dato,
  Scarto
};

// A component or document record as read: its named members (still to be checked, when
// its device closes) and its data members in the order read.
using Membri = std::vector<std::pair<std::string, Json>>;
struct RecordLetto {
  std::vector<std::pair<std::string_view, Json>> nominati;
  Membri dati;
};

// Reads "devices.json" one value at a time into device records: the named members of a
// record go straight to their places; only the values of the data members are made JSON
// values. A device is checked as soon as its object closes.
class LettoreDispositivi : public GestoreJson {
 public:
  explicit LettoreDispositivi(std::uint64_t valori_massimi) : valori_massimi_(valori_massimi) {}
  ContenutoZip contenuto;

  bool nullo() override { return scalare(Json(nullptr)); }
  bool booleano(bool v) override { return scalare(Json(v)); }
  bool intero(std::int64_t v) override { return scalare(Json(v)); }
  bool senza_segno(std::uint64_t v) override { return scalare(Json(v)); }
  bool reale(double v) override { return scalare(Json(v)); }
  bool testo(std::string& v) override { return scalare(Json(std::move(v))); }
  bool oggetto_inizio() override { return apri(true); }
  bool vettore_inizio() override { return apri(false); }
  bool oggetto_fine() override { return chiudi(); }
  bool vettore_fine() override { return chiudi(); }

  bool chiave(std::string& k) override {
    Cornice& c = pila_.back();
    const auto nomi = nominati(c.ruolo);
    for (std::size_t i = 0; i < nomi.size(); ++i) {
      if (k != nomi[i]) continue;
      if (c.visti & (1u << i)) return fallisci("duplicate field `" + k + "`");
      c.visti |= 1u << i;
      c.nominato = static_cast<int>(i);
      chiave_ = std::move(k);
      return true;
    }
    c.nominato = -1;
    chiave_ = std::move(k);
    return true;
  }

  bool fine() override {
    if (!trovato_) return fallisci("missing field `devices`");
    return true;
  }

 private:
  struct Cornice {
    Ruolo ruolo;
    bool oggetto;
    std::size_t elementi = 0;
    unsigned visti = 0;      // the named members met, one bit each
    int nominato = -1;       // the named member whose value comes next, or -1
    Json* valore = nullptr;  // the container being built, for a data value
  };

  static std::span<const std::string_view> nominati(Ruolo r) {
    static constexpr std::string_view radice[] = {"devices"};
    static constexpr std::string_view dispositivo[] = {"global_uid", "components", "documents"};
    static constexpr std::string_view componente[] = {"global_uid", "device_uid"};
    static constexpr std::string_view documento[] = {"global_uid", "file_name", "file_sha256", "file_size"};
    switch (r) {
      case Ruolo::Radice: return radice;
      case Ruolo::Dispositivo: return dispositivo;
      case Ruolo::Componente: return componente;
      case Ruolo::Documento: return documento;
      default: return {};
    }
  }

  bool fallisci(std::string d) {
    if (errore.empty()) errore = std::move(d);
    return false;
  }

  bool conta() {
    if (++valori_ > valori_massimi_) return fallisci("more than " + std::to_string(valori_massimi_) + " values");
    return true;
  }

  std::optional<Ruolo> rifiuta(std::string d) {
    fallisci(std::move(d));
    return std::nullopt;
  }

  static std::string tipo(bool oggetto) { return oggetto ? "map" : "sequence"; }

  // The role of a new value by its parent's role and place; an error text when the value
  // has no place there. `nome` is the JSON type's name.
  std::optional<Ruolo> ruolo_di(bool contenitore, bool oggetto, std::string_view nome) {
    if (pila_.empty()) {
      if (!contenitore) return rifiuta("invalid type: " + std::string(nome) + ", expected a map or a sequence");
      return Ruolo::Radice;
    }
    Cornice& p = pila_.back();
    const std::string come = contenitore ? tipo(oggetto) : std::string(nome);
    switch (p.ruolo) {
      case Ruolo::Radice:
        if (p.oggetto) {
          if (p.nominato != 0) return Ruolo::Scarto;
          if (!contenitore || oggetto) return rifiuta("invalid type: " + come + ", expected a sequence for `devices`");
          return Ruolo::ArrayDispositivi;
        }
        if (contenitore && p.elementi > 1) return rifiuta("trailing elements after the device list");
        if (!contenitore || oggetto) return rifiuta("invalid type: " + come + ", expected a sequence");
        return Ruolo::ArrayDispositivi;
      case Ruolo::ArrayDispositivi:
        if (!oggetto) return rifiuta("invalid type: " + come + ", expected a device record");
        return Ruolo::Dispositivo;
      case Ruolo::Dispositivo:
        if (p.nominato == 1 || p.nominato == 2) {
          const char* membro = p.nominato == 1 ? "components" : "documents";
          if (!contenitore || oggetto)
            return rifiuta("invalid type: " + come + ", expected a sequence for `" + membro + "`");
          return p.nominato == 1 ? Ruolo::ArrayComponenti : Ruolo::ArrayDocumenti;
        }
        return Ruolo::Dato;
      case Ruolo::ArrayComponenti:
        if (!oggetto) return rifiuta("invalid type: " + come + ", expected a component record");
        return Ruolo::Componente;
      case Ruolo::ArrayDocumenti:
        if (!oggetto) return rifiuta("invalid type: " + come + ", expected a document record");
        return Ruolo::Documento;
      case Ruolo::Scarto: return Ruolo::Scarto;
      default: return Ruolo::Dato;
    }
  }

  // Where a value of a record or of a data container goes.
  Json* posto(Json v) {
    Cornice& p = pila_.back();
    switch (p.ruolo) {
      case Ruolo::Dispositivo:
        if (p.nominato == 0) return &(uid_ = std::move(v));
        // Appended as read: the map's own emplace would look for the name among the
        // members first.
        static_cast<Json::object_t::Container&>(dati_).emplace_back(std::move(chiave_), std::move(v));
        return &dati_.back().second;
      case Ruolo::Componente:
      case Ruolo::Documento: {
        RecordLetto& r = p.ruolo == Ruolo::Componente ? componenti_.back() : documenti_.back();
        if (p.nominato >= 0) {
          r.nominati.emplace_back(nominati(p.ruolo)[static_cast<std::size_t>(p.nominato)], std::move(v));
          return &r.nominati.back().second;
        }
        r.dati.emplace_back(std::move(chiave_), std::move(v));
        return &r.dati.back().second;
      }
      default: {
        Json& c = *p.valore;
        if (c.is_array()) {
          c.push_back(std::move(v));
          return &c.back();
        }
        // Inside a data value a repeated name keeps its last value, at the end.
        auto& membri = c.get_ref<Json::object_t&>();
        if (auto it = c.find(chiave_); it != c.end()) c.erase(it);
        membri.emplace_back(std::move(chiave_), std::move(v));
        return &membri.back().second;
      }
    }
  }

  bool scalare(Json v) {
    if (!conta()) return false;
    if (!pila_.empty()) ++pila_.back().elementi;
    auto ruolo = ruolo_di(false, false, v.type_name());
    if (!ruolo) return false;
    if (*ruolo == Ruolo::Scarto) return true;
    posto(std::move(v));
    return true;
  }

  bool apri(bool oggetto) {
    if (!conta()) return false;
    if (!pila_.empty()) ++pila_.back().elementi;
    auto ruolo = ruolo_di(true, oggetto, {});
    if (!ruolo) return false;
    Cornice c{*ruolo, oggetto};
    switch (*ruolo) {
      case Ruolo::ArrayDispositivi:
        if (trovato_) return fallisci("duplicate field `devices`");
        trovato_ = true;
        break;
      case Ruolo::Dispositivo:
        uid_ = Json();
        // Room for as many members as the last device had: a device's data are read
        // without growing them member by member.
        dati_ = Json::object_t();
        dati_.reserve(membri_ultimo_);
        componenti_.clear();
        documenti_.clear();
        break;
      case Ruolo::Componente: componenti_.emplace_back(); break;
      case Ruolo::Documento: documenti_.emplace_back(); break;
      case Ruolo::Dato: c.valore = posto(oggetto ? Json::object() : Json::array()); break;
      default: break;
    }
    pila_.push_back(c);
    return true;
  }

  bool chiudi() {
    const Cornice c = pila_.back();
    pila_.pop_back();
    if (c.ruolo != Ruolo::Dispositivo) return true;
    auto d = dispositivo((c.visti & 1u) != 0);
    if (!d.ok()) return fallisci(d.errore().params().at("detail").get<std::string>());
    contenuto.dispositivi.push_back(std::move(d).valore());
    return true;
  }

  // The data members in ascending byte order of name; of a name given twice the last.
  static Json dati_ordinati(Membri membri) {
    auto prima = [](const auto& a, const auto& b) { return a.first < b.first; };
    // An archive written by the program has them in order already.
    if (!std::is_sorted(membri.begin(), membri.end(), prima)) std::stable_sort(membri.begin(), membri.end(), prima);
    Json o = json_oggetto();
    auto& out = o.get_ref<Json::object_t&>();
    out.reserve(membri.size());
    for (std::size_t i = 0; i < membri.size(); ++i)
      if (i + 1 == membri.size() || membri[i + 1].first != membri[i].first) out.emplace_back(std::move(membri[i]));
    return o;
  }

  // A device's data as read: when they are in strictly ascending order (as the program
  // writes them) they become the object as they are, else as above.
  static Json dati_ordinati(Json::object_t membri) {
    auto non_prima = [](const auto& a, const auto& b) { return !(a.first < b.first); };
    if (std::adjacent_find(membri.begin(), membri.end(), non_prima) == membri.end()) {
      Json o = json_oggetto();
      o.get_ref<Json::object_t&>() = std::move(membri);
      return o;
    }
    Membri copia;
    copia.reserve(membri.size());
    for (auto& [k, v] : membri) copia.emplace_back(k, std::move(v));
    return dati_ordinati(std::move(copia));
  }

  static Risultato<std::string> testo_richiesto(const Json* v, std::string_view nome) {
    if (!v) return errore_da_json("missing field `" + std::string(nome) + "`");
    if (!v->is_string())
      return errore_da_json("invalid type: " + std::string(v->type_name()) + ", expected a string for `" +
                            std::string(nome) + "`");
    return v->get<std::string>();
  }

  static const Json* nominato(const RecordLetto& r, std::string_view nome) {
    for (const auto& [n, v] : r.nominati)
      if (n == nome) return &v;
    return nullptr;
  }

  Risultato<DispositivoZip> dispositivo(bool con_uid) {
    DispositivoZip d;
    VLM_ASSEGNA(d.global_uid, testo_richiesto(con_uid ? &uid_ : nullptr, "global_uid"));
    d.componenti.reserve(componenti_.size());
    for (RecordLetto& r : componenti_) {
      ComponenteZip k;
      VLM_ASSEGNA(k.global_uid, testo_richiesto(nominato(r, "global_uid"), "global_uid"));
      VLM_ASSEGNA(k.device_uid, testo_richiesto(nominato(r, "device_uid"), "device_uid"));
      k.dati = dati_ordinati(std::move(r.dati));
      d.componenti.push_back(std::move(k));
    }
    d.documenti.reserve(documenti_.size());
    for (RecordLetto& r : documenti_) {
      DocumentoZip x;
      VLM_ASSEGNA(x.global_uid, testo_richiesto(nominato(r, "global_uid"), "global_uid"));
      VLM_ASSEGNA(x.file_name, testo_richiesto(nominato(r, "file_name"), "file_name"));
      VLM_ASSEGNA(x.file_sha256, testo_richiesto(nominato(r, "file_sha256"), "file_sha256"));
      if (const Json* s = nominato(r, "file_size")) {
        if (s->is_number_integer() && !s->is_number_unsigned()) {
          x.file_size = s->get<std::int64_t>();
        } else {
          return errore_da_json(std::string("invalid type: ") + s->type_name() +
                                ", expected a 64-bit integer for `file_size`");
        }
      }
      x.dati = dati_ordinati(std::move(r.dati));
      d.documenti.push_back(std::move(x));
    }
    membri_ultimo_ = dati_.size();
    d.dati = dati_ordinati(std::move(dati_));
    return d;
  }

  std::vector<Cornice> pila_;
  std::string chiave_;
  std::uint64_t valori_ = 0;
  std::uint64_t valori_massimi_;
  bool trovato_ = false;
  // The device being read.
  Json uid_;
  Json::object_t dati_;
  std::size_t membri_ultimo_ = 0;
  std::vector<RecordLetto> componenti_;
  std::vector<RecordLetto> documenti_;
};

}  // namespace

Risultato<ContenutoZip> contenuto_zip_leggi(std::string_view testo) {
  LettoreDispositivi l(zip_json_valori_massimi(testo.size()));
  Esito e = json_leggi_eventi(testo, l, ZIP_JSON_PROFONDITA_MASSIMA);
  if (!e.ok()) return zip_invalido(e.errore().params().at("detail").get<std::string>());
  return std::move(l.contenuto);
}

}  // namespace vlm
