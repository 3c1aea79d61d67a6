/*
 * Turns the library_device table into CSV text and merges such text back into it, matching devices
 * by manufacturer and model. On import the text is split into records, the first of which becomes
 * a map from header name to column position. Each later record is read through that map, reduced
 * to the values it really supplies, and then creates a device, updates one or is skipped. One
 * outer transaction covers the whole import and a nested one covers each record, so a refused
 * record is reported while the others stay. The caller receives counts and the list of refusals as
 * JSON.
 */
#include "libreria/csv.h"

#include "core/errore.h"
#include "core/testo.h"
#include "libreria/righe.h"

#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace vlm {

namespace {

// Quotes a cell only when it holds a comma, a quote or a line break, so plain values stay bare:
// a"b is written as "a""b", while a b is written unchanged.
void cella_scrivi(std::string& out, std::string_view cella) {
  if (cella.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += cella;
    return;
  }
  out += '"';
  for (char ch : cella) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

// A column the row lacks and a stored null both give an empty cell, so the line keeps its number
// of columns.
std::string valore_csv(std::string_view colonna, const Json* v) {
  if (!v || v->is_null()) return "";
  // Flags are stored as 0 or 1 but written as words; RecordCsv::booleano lowercases the word and
  // accepts "true", so an exported flag reads back with the same value.
  if (colonna == "is_composite" || colonna == "sff_sil_manual") {
    const bool vero = v->is_number() ? v->get<double>() != 0 : v->is_boolean() ? v->get<bool>() : true;
    return vero ? "True" : "False";
  }
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number_integer()) return std::to_string(v->get<std::int64_t>());
  if (v->is_number_unsigned()) return std::to_string(v->get<std::uint64_t>());
  if (v->is_number_float()) return reale_csv_testo(v->get<double>());
  if (v->is_boolean()) return v->get<bool>() ? "True" : "False";
  return json_scrivi(*v);
}

// The cells of one record, by header name (a name given twice: the later column).
class RecordCsv {
 public:
  // Keeps references only: the header map and the record must outlive the object, as they do in
  // the import loop, where it lives for one call.
  RecordCsv(const std::map<std::string, std::size_t>& intestazione, const std::vector<std::string>& celle)
      : intestazione_(intestazione), celle_(celle) {}

  bool colonna(std::string_view nome) const { return cella(nome) != nullptr; }

  // Null both when the header lacks the name and when the record is shorter than the header: a
  // record of 3 cells under 5 columns has nothing at positions 3 and 4.
  const std::string* cella(std::string_view nome) const {
    auto it = intestazione_.find(std::string(nome));
    if (it == intestazione_.end() || it->second >= celle_.size()) return nullptr;
    return &celle_[it->second];
  }

  // A blank cell is reported like a missing one, so a blank text cell never reaches the row as an
  // empty string.
  std::optional<std::string> testo(std::string_view nome) const {
    const std::string* c = cella(nome);
    if (!c) return std::nullopt;
    std::string t = testo_rifilato(*c);
    if (t.empty()) return std::nullopt;
    return t;
  }

  // A flag column is read whenever the header has it: a blank cell, like any word that is
  // not a yes, is false. Only a cell the record lacks leaves the flag alone. With
  // `vuota_assente` a blank cell counts as absent as well.
  std::optional<bool> booleano(std::string_view nome, bool vuota_assente = false) const {
    const std::string* c = cella(nome);
    if (!c || (vuota_assente && testo_vuoto(*c))) return std::nullopt;
    const std::string m = testo_minuscolo(testo_rifila(*c));
    return m == "1" || m == "s" || m == "y" || m == "si" || m == "yes" || m == "true";
  }

  // Accepts a decimal comma: "0,5" is read as 0.5. Text that is no number, and infinities or NaN,
  // count as absent rather than as an error.
  std::optional<double> numero(std::string_view nome) const {
    auto t = testo(nome);
    if (!t) return std::nullopt;
    for (char& ch : *t)
      if (ch == ',') ch = '.';
    auto v = testo_in_reale(*t);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
  }

  // Reads through numero and cuts the fraction toward zero, so "12.9" gives 12 and "-0.5" gives 0.
  std::optional<std::int64_t> intero(std::string_view nome) const {
    auto v = numero(nome);
    if (!v) return std::nullopt;
    const double t = std::trunc(*v);
    // Out-of-range values are clamped before the cast, which would be undefined for them. As a
    // double the upper literal is exactly 2^63, one more than the largest integer, hence >= here.
    if (t >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (t <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(t);
  }

 private:
  const std::map<std::string, std::size_t>& intestazione_;
  const std::vector<std::string>& celle_;
};

// Collects only the columns for which the record has a usable value; a value out of range is left
// out, and the rest of the record still counts. `attuale` is the stored row on an update and null
// on a creation.
Json dati_record(const RecordCsv& r, const Json* attuale) {
  Json d = json_oggetto();
  if (auto t = r.testo("description")) {
    d["description"] = *t;
  } else {
    // With no text in the cell, the stored description is kept, trimmed; the fixed text is used
    // only when there is none, so an update does not replace a real description with it.
    std::string memorizzata;
    if (attuale) {
      auto it = attuale->find("description");
      if (it != attuale->end() && it->is_string()) memorizzata = testo_rifilato(it->get<std::string>());
    }
    d["description"] = memorizzata.empty() ? std::string("Imported from CSV") : memorizzata;
  }
  for (std::string_view k :
       {"part_number", "firmware_version", "certification", "certificate_number", "certification_body"})
    if (auto t = r.testo(k)) d[std::string(k)] = *t;
  // A blank composite cell leaves the device's structure alone: turning a composite with
  // components into a simple device takes a written "False".
  if (auto b = r.booleano("is_composite", true)) d["is_composite"] = *b ? 1 : 0;
  if (auto b = r.booleano("sff_sil_manual")) d["sff_sil_manual"] = *b ? 1 : 0;
  // The comparison is exact, matching the table's CHECK lists: "a" or "1h" is ignored, not
  // converted.
  if (auto t = r.testo("arch_type"); t && (*t == "A" || *t == "B")) d["arch_type"] = *t;
  if (auto t = r.testo("route"); t && (*t == "1H" || *t == "2H")) d["route"] = *t;
  if (auto n = r.intero("hft"); n && *n >= 0 && *n <= 2) d["hft"] = *n;
  for (std::string_view k : {"sff_hft0", "pfd_value", "lambda_d", "lambda_sd", "lambda_su", "lambda_dd", "lambda_du",
                             "mtbf_hours", "lambda_du_hdm", "diagnostic_test_interval_hours_hdm", "pfh_value_hdm"})
    if (auto n = r.numero(k)) d[std::string(k)] = *n;
  if (auto n = r.intero("test_interval")) d["test_interval"] = *n;
  // 0 is no SIL: it would overwrite a value typed by hand, so it is ignored like a blank.
  if (auto n = r.intero("sff_sil"); n && *n != 0) d["sff_sil"] = *n;
  if (auto n = r.intero("sil_capable"); n && *n != 0) d["sil_capable"] = *n;
  // These bounds repeat the table's CHECK constraints. A capability of 5 or a coverage of 120 is
  // dropped here, where passing it on would make the write fail and cost the whole record.
  if (auto n = r.intero("systematic_capability"); n && *n >= 1 && *n <= 4) d["systematic_capability"] = *n;
  if (auto n = r.numero("proof_test_coverage"); n && *n >= 0 && *n <= 100) d["proof_test_coverage"] = *n;
  json_ordina(d);
  return d;
}

// Outcome of a record that raised no error; `saltato` means that it wrote nothing.
enum class Esito1 { creato, aggiornato, saltato };

// Needs type, manufacturer and model; without them, or with an unknown type, the record is skipped
// silently. An existing device of another type is skipped too: the import never changes a device's
// type.
Risultato<Esito1> record_importa(const Connessione& c, const RecordCsv& r) {
  auto tipo = r.testo("device_type");
  auto costruttore = r.testo("manufacturer");
  auto modello = r.testo("model");
  if (!tipo || !costruttore || !modello) return Esito1::saltato;
  if (*tipo != "input" && *tipo != "logic" && *tipo != "output") return Esito1::saltato;
  VLM_ASSEGNA(std::vector<Json> trovati,
              righe_leggi(c,
                          "SELECT id, device_type, is_composite FROM library_device "
                          "WHERE manufacturer = ?1 AND model = ?2",
                          {ValoreSql::di_testo(*costruttore), ValoreSql::di_testo(*modello)}));
  if (!trovati.empty()) {
    // The first row is enough, since the table has a UNIQUE constraint on manufacturer and model.
    const Json& t = trovati.front();
    auto it = t.find("device_type");
    if (it == t.end() || !it->is_string() || it->get<std::string>() != *tipo) return Esito1::saltato;
    const std::int64_t id = dati_campo_intero(t, "id").value_or(0);
    VLM_ASSEGNA(Json attuale, riga_libreria_leggi(c, "library_device", id));
    VLM_PROVA(libreria_riga_aggiorna(c, "library_device", id, dati_record(r, &attuale)));
    return Esito1::aggiornato;
  }
  Json d = dati_record(r, nullptr);
  d["device_type"] = *tipo;
  d["manufacturer"] = *costruttore;
  d["model"] = *modello;
  if (!d.contains("pfd_value")) d["pfd_value"] = 0.0;
  // sil_capable is NOT NULL with no default in the table, so a new device needs a value even when
  // the record gives none.
  if (!d.contains("sil_capable")) d["sil_capable"] = 1;
  json_ordina(d);
  VLM_PROVA(libreria_riga_crea(c, "library_device", std::move(d)));
  return Esito1::creato;
}

}  // namespace

// Returns the text with the number of devices, the header line not counted; an empty library gives
// the header and 0.
Risultato<std::pair<std::string, std::int64_t>> libreria_csv_testo(const Connessione& c) {
  std::string out;
  for (std::size_t i = 0; i < COLONNE_CSV_LIBRERIA.size(); ++i) {
    if (i) out += ',';
    cella_scrivi(out, COLONNE_CSV_LIBRERIA[i]);
  }
  out += '\n';
  VLM_ASSEGNA(std::vector<Json> righe, righe_leggi(c, "SELECT * FROM library_device ORDER BY manufacturer, model"));
  for (const Json& riga : righe) {
    for (std::size_t i = 0; i < COLONNE_CSV_LIBRERIA.size(); ++i) {
      if (i) out += ',';
      auto it = riga.find(std::string(COLONNE_CSV_LIBRERIA[i]));
      cella_scrivi(out, valore_csv(COLONNE_CSV_LIBRERIA[i], it == riga.end() ? nullptr : &*it));
    }
    out += '\n';
  }
  return std::make_pair(std::move(out), static_cast<std::int64_t>(righe.size()));
}

// Splits the text in one pass and never fails: a quote left open runs to the end of the text. For
// example, a,"b,c" followed by an empty line and d gives two records, {a | b,c} and {d}.
std::vector<std::vector<std::string>> csv_record_leggi(std::string_view testo) {
  // A byte order mark left in place would become part of the first header name, and that column
  // would not be found.
  if (testo.substr(0, 3) == "\xEF\xBB\xBF") testo.remove_prefix(3);
  std::vector<std::vector<std::string>> record;
  std::vector<std::string> attuale;
  std::string cella;
  bool record_iniziato = false;  // something of the record has been read
  bool inizio_campo = true;      // nothing of the current field has been read
  std::size_t i = 0;
  const std::size_t n = testo.size();
  // `record_iniziato` tells an empty line, which gives no record, from a line holding only "",
  // which gives one empty cell. The clear() calls bring the moved-from objects back to a known
  // empty state.
  auto chiudi_record = [&] {
    if (record_iniziato) {
      attuale.push_back(std::move(cella));
      record.push_back(std::move(attuale));
    }
    attuale.clear();
    cella.clear();
    record_iniziato = false;
    inizio_campo = true;
  };
  while (i < n) {
    const char ch = testo[i];
    // A quote opens a quoted field only at the field's start; later it is an ordinary character,
    // so a"b is kept as it stands.
    if (ch == '"' && inizio_campo) {
      // A quoted field: up to the closing quote, "" standing for one quote; line breaks
      // inside belong to the field. Text after the closing quote is kept as it comes.
      record_iniziato = true;
      inizio_campo = false;
      ++i;
      while (i < n) {
        if (testo[i] == '"') {
          if (i + 1 < n && testo[i + 1] == '"') {
            cella += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        cella += testo[i++];
      }
      continue;
    }
    if (ch == ',') {
      attuale.push_back(std::move(cella));
      cella.clear();
      record_iniziato = true;
      inizio_campo = true;
      ++i;
      continue;
    }
    if (ch == '\r' || ch == '\n') {
      chiudi_record();
      // CR LF counts as one break; a lone CR or a lone LF ends the record as well.
      if (ch == '\r' && i + 1 < n && testo[i + 1] == '\n') ++i;
      ++i;
      continue;
    }
    cella += ch;
    record_iniziato = true;
    inizio_campo = false;
    ++i;
  }
  // Stores a last record that has no line break after it; after a final line break nothing is
  // pending and nothing is added.
  chiudi_record();
  return record;
}

Risultato<Json> csv_libreria_importa(const Connessione& c, std::string_view testo) {
  if (!utf8_valido(testo)) return errore_con_testo(Errore("library.csv_invalid"), "detail", "UTF-8");
  const std::vector<std::vector<std::string>> record = csv_record_leggi(testo);
  std::int64_t creati = 0, aggiornati = 0, saltati = 0;
  Json errori = Json::array();
  if (!record.empty()) {
    std::map<std::string, std::size_t> intestazione;
    // Names are trimmed but keep their case: " model " is found as "model", "Model" is not.
    for (std::size_t i = 0; i < record[0].size(); ++i) intestazione[testo_rifilato(record[0][i])] = i;
    VLM_ASSEGNA(Transazione tx, Transazione::inizia(c));
    for (std::size_t k = 1; k < record.size(); ++k) {
      // Counts records with the header as 1, so the first device is 2; empty lines are not
      // counted, and a quoted cell spanning several lines adds nothing.
      const std::int64_t riga = static_cast<std::int64_t>(k) + 1;
      // One savepoint per record: a refused record is rolled back alone.
      VLM_ASSEGNA(Transazione punto, Transazione::inizia(c));
      Risultato<Esito1> esito = record_importa(c, RecordCsv(intestazione, record[k]));
      if (!esito.ok()) {
        ++saltati;
        Json e = json_oggetto();
        e["riga"] = riga;
        e["errore"] = errore_json(esito.errore());
        errori.push_back(std::move(e));
        // Leaves `punto` unconfirmed as it goes out of scope, which undoes this record's writes. A
        // refusal counts in `saltati` like a skipped record, but only refusals get an entry in
        // `errori`.
        continue;
      }
      VLM_PROVA(punto.conferma());
      if (esito.valore() == Esito1::creato) {
        ++creati;
      } else if (esito.valore() == Esito1::aggiornato) {
        ++aggiornati;
      } else {
        ++saltati;
      }
    }
    VLM_PROVA(tx.conferma());
  }
  Json r = json_oggetto();
  r["creati"] = creati;
  r["aggiornati"] = aggiornati;
  r["saltati"] = saltati;
  r["errori"] = std::move(errori);
  return r;
}

}  // namespace vlm
