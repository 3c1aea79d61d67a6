/*
 * Turns database rows held as JSON into the texts, colours and blocks that a report prints.
 * cella_testo chooses a format by JSON type first and by column name second; blocco_campi builds
 * on it, while campi_testo_blocchi takes the raw text from valore_testo. The functions that take a
 * connection list or load rows, and labels are indexed by integer id, where the last insertion
 * wins. A missing or null value becomes empty text, which the block builders treat as a field to
 * leave out. Nothing is remembered between calls, but timestamps are shown in the time zone of the
 * process.
 */
#include "report/valori.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/entita.h"
#include "db/utenti_elenco.h"
#include "pdf/testi_pagina.h"
#include "report/testi.h"

#include <cstdio>
#include <ctime>

namespace vlm {

namespace {

bool finisce_con(std::string_view s, std::string_view fine) {
  return s.size() >= fine.size() && s.substr(s.size() - fine.size()) == fine;
}
bool inizia_con(std::string_view s, std::string_view inizio) { return s.substr(0, inizio.size()) == inizio; }

// True when byte `n` (counted from 1) ends a whole UTF-8 character.
bool taglio_utf8(std::string_view s, std::size_t n) {
  // s[n] is the byte after the cut: 10xxxxxx there means the cut falls inside a character. The
  // size test must come first, and n may not exceed s.size().
  return n == s.size() || (static_cast<unsigned char>(s[n]) & 0xC0) != 0x80;
}

// Reads a fixed-width field of plain digits, so signs and spaces fail. On failure `out` may hold a
// partial number: "2a" leaves 2 in it.
bool cifre(std::string_view s, std::size_t da, std::size_t quante, int& out) {
  if (da + quante > s.size()) return false;
  out = 0;
  for (std::size_t i = da; i < da + quante; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// The month is checked before it indexes the table. Century years are leap only when divisible by
// 400: 29 February passes in 2000 and fails in 1900.
bool data_valida(int a, int m, int g) {
  static const int giorni[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || g < 1) return false;
  const bool bisestile = (a % 4 == 0 && a % 100 != 0) || a % 400 == 0;
  return g <= giorni[m - 1] + (m == 2 && bisestile ? 1 : 0);
}

// Looks at the first ten bytes and ignores what follows, which lets rfc3339_leggi pass the whole
// timestamp. The size test protects the direct reads of s[4] and s[7].
bool data_leggi(std::string_view s, int& a, int& m, int& g) {
  return s.size() >= 10 && cifre(s, 0, 4, a) && s[4] == '-' && cifre(s, 5, 2, m) && s[7] == '-' && cifre(s, 8, 2, g) &&
         data_valida(a, m, g);
}

// An RFC 3339 timestamp as Unix seconds; none when the text is not one.
std::optional<std::int64_t> rfc3339_leggi(std::string_view s) {
  int a, mo, g, h, mi, se;
  if (!data_leggi(s, a, mo, g)) return std::nullopt;
  if (s.size() < 19 || (s[10] != ' ' && s[10] != 'T' && s[10] != 't')) return std::nullopt;
  if (!cifre(s, 11, 2, h) || s[13] != ':' || !cifre(s, 14, 2, mi) || s[16] != ':' || !cifre(s, 17, 2, se))
    return std::nullopt;
  // Second 60 is let through as a leap second and handled at the end.
  if (h > 23 || mi > 59 || se > 60) return std::nullopt;
  std::size_t i = 19;
  if (i < s.size() && s[i] == '.') {
    ++i;
    // Fraction digits are skipped and do not reach the result, but a dot needs at least one digit
    // after it.
    const std::size_t inizio = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == inizio) return std::nullopt;
  }
  // The zone is mandatory: "2024-05-01 10:00:00" gives none, and data_formatta_report then prints
  // only its date.
  if (i >= s.size()) return std::nullopt;
  std::int64_t scarto = 0;
  if (s[i] == 'Z' || s[i] == 'z') {
    ++i;
  } else if (s[i] == '+' || s[i] == '-') {
    int oh, om;
    if (!cifre(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !cifre(s, i + 4, 2, om)) return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    // The offset is subtracted at the end to reach UTC: 12:00:00+02:00 has an offset of 7200 and
    // becomes 10:00:00 UTC.
    scarto = (oh * 3600 + om * 60) * (s[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  std::tm t{};
  t.tm_year = a - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = g;
  t.tm_hour = h;
  t.tm_min = mi;
  // A leap second is computed as second 59 plus one, so 23:59:60 equals 00:00:00 of the next day.
  t.tm_sec = se == 60 ? 59 : se;
  return static_cast<std::int64_t>(timegm(&t)) + (se == 60 ? 1 : 0) - scarto;
}

// strftime returns 0 when the result does not fit in the buffer, and the text is then empty.
std::string tm_formatta(const std::tm& t, const char* schema) {
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, schema, &t);
  return std::string(buf, n);
}

std::string numero_testo(const Json& v) { return json_scrivi(v); }

}  // namespace

// The unsigned case must come first, because is_number_integer is also true for unsigned values
// and those above INT64_MAX would wrap. A float gives none even when whole, such as 2.0.
std::optional<std::int64_t> intero_json(const Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

std::string valore_testo(const Json& riga, std::string_view nome) { return valore_testo(json_membro(riga, nome)); }

std::string valore_testo(const Json* v) {
  if (!v || v->is_null() || v->is_array() || v->is_object()) return "";
  if (v->is_boolean()) return v->get<bool>() ? "true" : "false";
  if (v->is_number()) return numero_testo(*v);
  if (v->is_string()) return v->get<std::string>();
  return "";
}

// Expects a text with decimals: "2.5000" becomes "2.5", but "100" would become "1". For "12.0000"
// it leaves "12.", which separatore_finale_togli completes to "12".
std::string zeri_finali_togli(std::string t) {
  while (!t.empty() && t.back() == '0') t.pop_back();
  return t;
}
std::string separatore_finale_togli(std::string t) {
  while (!t.empty() && (t.back() == ',' || t.back() == '.')) t.pop_back();
  return t;
}

std::string cella_testo(const ContestoReport& ctx, std::string_view tabella, const Json& riga,
                        std::string_view colonna) {
  if (!riga.is_object()) return "";
  const auto it = riga.find(std::string(colonna));
  if (it == riga.end() || it->is_null()) return "";
  const Json& v = *it;
  if (v.is_boolean() || v.is_array() || v.is_object()) return valore_testo(&v);
  if (v.is_number()) {
    // These two columns show number and label together. The test precedes the general number
    // handling, which would return the bare integer.
    if (colonna == "severity" || colonna == "likelihood") {
      const std::string n = numero_testo(v);
      return n + " – " + etichetta_enum(ctx.italiano, tabella, colonna, n);
    }
    const auto intero = intero_json(v);
    if (colonna_booleana(tabella, colonna))
      return testo_traduci(ctx.italiano, intero && *intero == 1 && !v.is_number_float() ? "label.yes" : "label.no");
    // Integers leave here, so a whole number in one of the columns below prints as plain digits;
    // the scientific form is for floats.
    if (intero) return std::to_string(*intero);
    const double x = v.get<double>();
    for (std::string_view p :
         {"lambda_", "pfd", "pfh", "probability_metric", "initiating_event_frequency", "target_frequency", "rrf"})
      if (inizia_con(colonna, p)) return numero_scientifico(x, 2, ctx.virgola_decimale);
    return separatore_finale_togli(zeri_finali_togli(numero_formatta_pdf(x, 4, ctx.virgola_decimale)));
  }
  const std::string& t = v.get_ref<const std::string&>();
  if (t.empty()) return "";
  // The suffix "date" also matches longer names that end in it; a text that is no date comes back
  // unchanged. The date layout follows virgola_decimale, not italiano.
  if (finisce_con(colonna, "date") || finisce_con(colonna, "_until") || finisce_con(colonna, "_expiry"))
    return data_formatta_report(ctx.virgola_decimale, t);
  return etichetta_enum(ctx.italiano, tabella, colonna, t);
}

// Tries a full timestamp, then a leading date, then gives the text back as it is. A timestamp is
// moved to local time, which can change the day: 2024-01-01T23:30:00Z in Rome prints as 02/01/2024
// 00:30.
std::string data_formatta_report(bool italiano, std::string_view s) {
  if (s.empty()) return "";
  const char* schema = italiano ? "%d/%m/%Y" : "%Y-%m-%d";
  if (s.size() >= 19) {
    if (auto istante = rfc3339_leggi(s)) {
      const std::time_t tt = static_cast<std::time_t>(*istante);
      std::tm locale{};
      localtime_r(&tt, &locale);
      return tm_formatta(locale, schema) + tm_formatta(locale, " %H:%M");
    }
  }
  if (s.size() >= 10 && taglio_utf8(s, 10)) {
    int a, m, g;
    if (data_leggi(s.substr(0, 10), a, m, g)) {
      // A bare date goes through no zone conversion, so its day cannot shift.
      std::tm t{};
      t.tm_year = a - 1900;
      t.tm_mon = m - 1;
      t.tm_mday = g;
      return tm_formatta(t, schema);
    }
  }
  return std::string(s);
}

std::string data_generazione_testo(bool italiano) { return data_formatta_report(italiano, adesso_testo()); }

// Compares dates as bytes, which matches calendar order only for YYYY-MM-DD texts. Today is not
// yet expired and takes the second colour, as does a date exactly 60 days ahead.
std::optional<ColoreCella> colore_scadenza(std::string_view data) {
  if (data.empty()) return std::nullopt;
  const std::string oggi = data_oggi();
  if (data < std::string_view(oggi)) return ColoreCella{true, 248, 215, 218};
  int a, m, g;
  data_leggi(oggi, a, m, g);
  std::tm t{};
  t.tm_year = a - 1900;
  t.tm_mon = m - 1;
  // The day may run past the month because timegm normalises it: 10 January 2025 plus 60 is day 70
  // of January, which becomes 11 March. Working in UTC both ways keeps daylight saving from moving
  // the result.
  t.tm_mday = g + 60;
  const std::time_t tt = timegm(&t);
  std::tm dopo{};
  gmtime_r(&tt, &dopo);
  if (data <= std::string_view(tm_formatta(dopo, "%Y-%m-%d"))) return ColoreCella{true, 255, 243, 205};
  return std::nullopt;
}

// Applies the pairs one after another. A value is not searched again for its own name, so {a}
// replaced by "{a}" ends; a later pair does act on it: with a as "{b}" and then b as "x", "{a}"
// becomes "x". Placeholders without a pair stay in the text.
std::string testo_compila(std::string testo, const Segnaposti& coppie) {
  for (const auto& [nome, valore] : coppie) {
    const std::string segno = "{" + nome + "}";
    std::string out;
    std::size_t da = 0;
    for (std::size_t p; (p = testo.find(segno, da)) != std::string::npos; da = p + segno.size()) {
      out.append(testo, da, p - da);
      out += valore;
    }
    out.append(testo, da, std::string::npos);
    testo = std::move(out);
  }
  return testo;
}

std::vector<BloccoPdf> campi_testo_blocchi(const ContestoReport& ctx, std::string_view tabella, const Json& riga,
                                           const std::vector<std::string_view>& colonne) {
  std::vector<BloccoPdf> out;
  for (auto c : colonne) {
    const auto it = riga.is_object() ? riga.find(std::string(c)) : riga.end();
    const std::string t = valore_testo(it == riga.end() ? nullptr : &*it);
    if (testo_vuoto(t)) continue;
    out.push_back(BloccoTitolo{etichetta_campo(ctx.italiano, tabella, c), 3});
    out.push_back(BloccoMarkdown{t});
  }
  return out;
}

BloccoPdf blocco_campi(const ContestoReport& ctx, std::string_view tabella, const Json& riga,
                       const std::vector<std::string_view>& colonne) {
  BloccoCampi b;
  for (auto c : colonne) {
    std::string v = cella_testo(ctx, tabella, riga, c);
    if (v.empty()) continue;
    b.coppie.push_back({etichetta_campo(ctx.italiano, tabella, c), std::move(v)});
  }
  return b;
}

Risultato<MappaId> nomi_utenti(const Connessione& c) {
  VLM_ASSEGNA(auto utenti, utenti_ruoli_leggi(c));
  MappaId m;
  for (auto& u : utenti) mappa_id_inserisci(m, u.id, u.display_name);
  return m;
}

// Joins the non-empty columns in the given order: "HZ001", "" and "Overpressure" give "HZ001 —
// Overpressure". A row without an integer id is skipped; one whose columns are all empty still
// gets an entry with empty text.
Risultato<MappaId> etichette_per_id(const Connessione& c, std::string_view tabella,
                                    const std::vector<std::string_view>& colonne) {
  VLM_ASSEGNA(auto righe, entita_elenca(c, tabella, nullptr));
  MappaId m;
  for (const auto& r : righe) {
    const auto idv = r.find("id");
    if (idv == r.end()) continue;
    const auto id = intero_json(*idv);
    if (!id) continue;
    std::string testo;
    bool primo = true;
    for (auto col : colonne) {
      const auto it = r.find(std::string(col));
      if (it == r.end() || it->is_null() || it->is_array() || it->is_object()) continue;
      if (it->is_string() && it->get_ref<const std::string&>().empty()) continue;
      if (!primo) testo += " — ";
      testo += valore_testo(&*it);
      primo = false;
    }
    mappa_id_inserisci(m, *id, std::move(testo));
  }
  return m;
}

Risultato<std::vector<Json>> elenco_filtrato(const Connessione& c, std::string_view tabella, const Filtro& filtro) {
  Json f = Json::object();
  for (const auto& [col, v] : filtro) f[col] = v;
  json_ordina(f);
  return entita_elenca(c, tabella, &f);
}

// An integer parameter selects a single row. When it is missing, null or of another type,
// including the text "5", the whole table is listed.
Risultato<std::vector<Json>> righe_da_parametro(const Connessione& c, std::string_view tabella, const Json& params,
                                                std::string_view nome) {
  if (params.is_object()) {
    const auto it = params.find(std::string(nome));
    if (it != params.end()) {
      if (auto id = intero_json(*it)) {
        VLM_ASSEGNA(Json riga, entita_carica(c, tabella, *id));
        return std::vector<Json>{std::move(riga)};
      }
    }
  }
  return entita_elenca(c, tabella, nullptr);
}

Json id_riga(const Json& riga) {
  if (!riga.is_object()) return nullptr;
  const auto it = riga.find("id");
  return it == riga.end() ? Json(nullptr) : *it;
}

// Takes the first ten bytes without checking that they form a date. A shorter text, or one whose
// tenth byte falls inside a character, gives empty text, for which colore_scadenza returns no
// colour.
std::string data_colonna(const Json& riga, std::string_view colonna) {
  const auto it = riga.is_object() ? riga.find(std::string(colonna)) : riga.end();
  const std::string t = valore_testo(it == riga.end() ? nullptr : &*it);
  if (t.size() >= 10 && taglio_utf8(t, 10)) return t.substr(0, 10);
  return "";
}

// Inserts or overwrites, and returns the text it replaced; none means the id was new.
std::optional<std::string> mappa_id_inserisci(MappaId& mappa, std::int64_t id, std::string testo) {
  auto [it, nuovo] = mappa.try_emplace(id, std::move(testo));
  if (nuovo) return std::nullopt;
  // try_emplace left `testo` untouched when the id was there.
  std::string vecchio = std::move(it->second);
  it->second = std::move(testo);
  return vecchio;
}

std::vector<std::string> intestazioni_colonne(const ContestoReport& ctx, const std::vector<std::string_view>& colonne) {
  std::vector<std::string> testi;
  testi.reserve(colonne.size());
  for (std::string_view c : colonne)
    testi.push_back(c == "sif" ? testo_traduci(ctx.italiano, "label.ap.linked_sifs")
                               : testo_traduci(ctx.italiano, "field.application_program." + std::string(c)));
  return testi;
}

}  // namespace vlm
