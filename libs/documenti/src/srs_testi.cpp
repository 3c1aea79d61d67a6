/*
 * Turns the data of one safety function into short English or Italian lines about its devices, I/O
 * points, trip limits, voting and linked documents. The general helpers trim, compare, join and
 * format numbers; the row builders read a DatiPrefill or a single device and assemble their text
 * from those helpers. A missing value travels as empty text, which unisci_non_vuoti drops together
 * with its separator. Devices and I/O points meet through their tags. Nothing is stored between
 * calls.
 */
#include "documenti/srs_testi.h"

#include "calc/numeri.h"
#include "core/testo.h"

#include <algorithm>
#include <cmath>

namespace vlm {

namespace {

char ascii_minuscolo(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view frase(bool italiano, std::string_view inglese, std::string_view italiana) {
  return italiano ? italiana : inglese;
}

// The I/O point of the type whose tag is the same text as `tag`; the first one in query
// order.
const PuntoIoPrefill* punto_per_tag(const DatiPrefill& d, std::string_view io_type, std::string_view tag) {
  for (const PuntoIoPrefill& p : d.punti_io)
    if (p.io_type == io_type && stesso_testo(p.tag_number, tag)) return &p;
  return nullptr;
}

bool ha_tag(const DispositivoPrefill& e, std::string_view tag) {
  return std::any_of(e.tag.begin(), e.tag.end(), [&](const std::string& t) { return stesso_testo(t, tag); });
}

std::string condizione_simbolo(const std::string& c) {
  if (c == ">=") return "≥";
  if (c == "<=") return "≤";
  if (c == "!=" || c == "<>") return "≠";
  return c;
}

// The entry's tags, or its maker and model when it has none.
std::string soggetto(const DispositivoPrefill& e) {
  return e.tag.empty() ? e.costruttore_modello : unisci(e.tag, ", ");
}

}  // namespace

// Strings come back trimmed and numbers as json_scrivi writes them. Null, booleans, arrays, nested
// objects and a missing key give empty text, so callers test for empty instead of checking the
// type.
std::string campo_come_testo(const Json& oggetto, std::string_view chiave) {
  if (!oggetto.is_object()) return {};
  auto it = oggetto.find(std::string(chiave));
  if (it == oggetto.end()) return {};
  if (it->is_string()) return testo_rifilato(it->get_ref<const std::string&>());
  if (it->is_number()) return json_scrivi(*it);
  return {};
}

// Texts are trimmed before the empty test, so {" a ", "", "b"} with ", " gives "a, b". The flag
// primo puts the separator before every kept text but the first.
std::string unisci_non_vuoti(std::initializer_list<std::string_view> testi, std::string_view separatore) {
  std::string r;
  bool primo = true;
  for (std::string_view t : testi) {
    std::string_view s = testo_rifila(t);
    if (s.empty()) continue;
    if (!primo) r += separatore;
    r += s;
    primo = false;
  }
  return r;
}

std::string unisci_non_vuoti(const std::vector<std::string>& testi, std::string_view separatore) {
  std::string r;
  bool primo = true;
  for (const std::string& t : testi) {
    std::string_view s = testo_rifila(t);
    if (s.empty()) continue;
    if (!primo) r += separatore;
    r += s;
    primo = false;
  }
  return r;
}

// Unlike unisci_non_vuoti, this keeps the items as they are, empty ones included: {"a", "", "b"}
// with ", " gives "a, , b".
std::string unisci(const std::vector<std::string>& testi, std::string_view separatore) {
  std::string r;
  for (std::size_t i = 0; i < testi.size(); ++i) {
    if (i) r += separatore;
    r += testi[i];
  }
  return r;
}

// The text is stored trimmed and compared exactly, case included, so "Valve" and "valve" are two
// entries. Blank text adds nothing.
void aggiungi_unico(std::vector<std::string>& lista, std::string_view testo) {
  std::string_view t = testo_rifila(testo);
  if (t.empty()) return;
  if (std::find(lista.begin(), lista.end(), t) != lista.end()) return;
  lista.emplace_back(t);
}

// The blank test has to come before the dash is added: "- " is no longer empty, and a lone "-"
// would enter the list.
void aggiungi_voce(std::vector<std::string>& lista, std::string_view riga) {
  if (testo_vuoto(riga)) return;
  aggiungi_unico(lista, "- " + std::string(riga));
}

// Two blank texts count as the same. Case is ignored for ASCII letters alone, so "É" and "é"
// differ. The size test keeps b[i] within range in the loop.
bool stesso_testo(std::string_view a, std::string_view b) {
  a = testo_rifila(a);
  b = testo_rifila(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_minuscolo(a[i]) != ascii_minuscolo(b[i])) return false;
  return true;
}

// The magnitude decides the layout: zero is "0", values from 0.001 up to but not including 1000000
// are plain decimals, other finite values take an exponent. So 12.5 gives "12.5" or "12,5", and
// 0.000123 gives "1.23E-4".
std::string numero_testo_lingua(double x, bool italiano) {
  std::string s;
  const double a = std::fabs(x);
  if (x == 0) {
    s = "0";
  } else if (a >= 0.001 && a < 1e6) {
    // Four decimals are written, then trimmed: 1000 goes "1000.0000", "1000.", "1000". Zeros and
    // point need separate loops, because the zeros before the point belong to the number.
    s = numero_fisso(x, 4);
    while (!s.empty() && s.back() == '0') s.pop_back();
    while (!s.empty() && s.back() == '.') s.pop_back();
  } else if (!std::isfinite(x)) {
    s = numero_fisso(x, 0);  // "nan", "inf", "-inf": no stored value reaches here
  } else {
    // "1.23e-04" becomes "1.23E-4".
    const std::string e = numero_esponenziale(x, 2);
    const std::size_t pos = e.find('e');
    std::string_view esponente(e.data() + pos + 1, e.size() - pos - 1);
    // The sign is read before it is cut off, a plus is dropped, and leading zeros go while one
    // digit remains: "+06" becomes "6".
    const bool negativo = !esponente.empty() && esponente.front() == '-';
    if (!esponente.empty() && (esponente.front() == '-' || esponente.front() == '+')) esponente.remove_prefix(1);
    while (esponente.size() > 1 && esponente.front() == '0') esponente.remove_prefix(1);
    s = e.substr(0, pos) + "E" + (negativo ? "-" : "") + std::string(esponente);
  }
  // The point is swapped last, so the trimming above can look for '.' in both languages.
  if (italiano) std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

// Takes a fraction and rounds to a tenth of a percent: 0.985 gives "98.5 %", while 0.9996 gives
// round(999.6) / 10 = 100 and so "100 %".
std::string percentuale_testo(double frazione, bool italiano) {
  return numero_testo_lingua(std::round(frazione * 1000) / 10, italiano) + " %";
}

std::string_view nome_sottosistema(std::string_view sottosistema, bool italiano) {
  if (sottosistema == "input") return frase(italiano, "Sensors", "Sensori");
  if (sottosistema == "logic") return "Logic solver";
  return frase(italiano, "Final elements", "Elementi finali");
}

// Device tags come first, then those of the I/O points, in the spelling met first. The uppercase
// copy serves for comparison alone: "pt-101" on a point adds nothing after "PT-101" on a device.
std::vector<std::string> tag_sottosistema(const DatiPrefill& d, std::string_view sottosistema) {
  std::vector<std::string> tag;
  std::vector<std::string> maiuscoli;
  auto prendi = [&](const std::string& t) {
    if (t.empty()) return;
    std::string m = testo_maiuscolo(t);
    if (std::find(maiuscoli.begin(), maiuscoli.end(), m) != maiuscoli.end()) return;
    maiuscoli.push_back(std::move(m));
    tag.push_back(t);
  };
  for (const DispositivoPrefill& e : d.dispositivi)
    if (e.subsystem == sottosistema)
      for (const std::string& t : e.tag) prendi(t);
  for (const PuntoIoPrefill& p : d.punti_io)
    if (p.io_type == sottosistema) prendi(p.tag_number);
  return tag;
}

std::vector<std::string> soglie_intervento_voci(const DatiPrefill& d, bool italiano) {
  std::vector<std::string> righe;
  for (const std::string& tag : tag_sottosistema(d, "input")) {
    std::string condizione;
    std::optional<double> valore;
    std::string unita;
    const PuntoIoPrefill* p = punto_per_tag(d, "input", tag);
    // A point with a condition or a value supplies both; what it lacks is not filled in from a
    // device. Otherwise the first input device with the tag supplies them, without a unit.
    if (p && (!p->trip_condition.empty() || p->trip_value)) {
      condizione = p->trip_condition;
      valore = p->trip_value;
      unita = p->units;
    } else {
      const DispositivoPrefill* e = nullptr;
      for (const DispositivoPrefill& x : d.dispositivi)
        if (x.subsystem == "input" && ha_tag(x, tag)) {
          e = &x;
          break;
        }
      if (!e) continue;
      condizione = e->trip_condition;
      valore = e->trip_value;
    }
    condizione = condizione_simbolo(condizione);
    // The unit is joined only to an existing value, or a unit alone would print as a limit. With
    // ">=", 10.5 and "bar", tag PT-101 gives "PT-101 ≥ 10.5 bar".
    const std::string valore_testo =
        valore ? unisci_non_vuoti({numero_testo_lingua(*valore, italiano), unita}, " ") : std::string();
    const std::string testo = unisci_non_vuoti({condizione, valore_testo}, " ");
    if (testo.empty()) continue;
    righe.push_back(tag + " " + testo);
  }
  return righe;
}

std::vector<std::string> stati_sicuri_uscite(const DatiPrefill& d) {
  std::vector<std::string> righe;
  for (const DispositivoPrefill& e : d.dispositivi)
    if (e.subsystem == "output" && !e.safe_state.empty())
      righe.push_back(unisci_non_vuoti({unisci(e.tag, ", "), e.safe_state}, ": "));
  return righe;
}

// Trailing full stops are cut so that no "; " follows a point, and the second trim removes a space
// left before them, as in "closed .". A pair whose text ends up empty loses its label too.
std::string coppie_etichetta_testo(const std::vector<std::pair<std::string_view, std::string_view>>& coppie) {
  std::vector<std::string> parti;
  for (const auto& [etichetta, testo] : coppie) {
    std::string_view t = testo_rifila(testo);
    while (!t.empty() && t.back() == '.') t.remove_suffix(1);
    t = testo_rifila(t);
    if (t.empty()) continue;
    parti.push_back(std::string(etichetta) + ": " + std::string(t));
  }
  return unisci(parti, "; ");
}

// The key is built from the subsystem, such as "input_voting". Nothing is added when that field is
// empty or no device belongs to the subsystem. With "2oo3" the English line is "Voting Sensors:
// 2oo3".
void riga_votazione(std::vector<std::string>& lista, const DatiPrefill& d, std::string_view sottosistema,
                    bool italiano) {
  const std::string voting = campo_come_testo(d.riga_sif, std::string(sottosistema) + "_voting");
  if (voting.empty()) return;
  if (std::none_of(d.dispositivi.begin(), d.dispositivi.end(),
                   [&](const DispositivoPrefill& e) { return e.subsystem == sottosistema; }))
    return;
  aggiungi_unico(lista, "Voting " + std::string(nome_sottosistema(sottosistema, italiano)) + ": " + voting);
}

std::vector<std::string> righe_io_sottosistema(const DatiPrefill& d, std::string_view sottosistema, bool italiano) {
  std::vector<std::string> righe;
  for (const DispositivoPrefill& e : d.dispositivi)
    if (e.subsystem == sottosistema) righe.push_back(riga_dispositivo_io(d, e, sottosistema, italiano));
  const std::string testo_matrice =
      d.matrice ? campo_come_testo(*d.matrice, sottosistema == "input" ? "input_description" : "effect_description")
                : std::string();
  for (const PuntoIoPrefill& p : d.punti_io) {
    if (p.io_type != sottosistema) continue;
    // A point whose tag is on a device of the same subsystem is already covered by that device's
    // row, where riga_dispositivo_io looks up its signal type; a second row would repeat it.
    const bool coperto = std::any_of(d.dispositivi.begin(), d.dispositivi.end(), [&](const DispositivoPrefill& e) {
      return e.subsystem == sottosistema && ha_tag(e, p.tag_number);
    });
    if (coperto) continue;
    const std::string_view descrizione =
        p.description.empty() || stesso_testo(p.description, testo_matrice) ? std::string_view() : p.description;
    const std::string x = unisci_non_vuoti({descrizione, p.costruttore_modello}, " ");
    const std::string y = unisci_non_vuoti({x, p.signal_type}, "; ");
    righe.push_back(unisci_non_vuoti({p.tag_number, y}, " — "));
  }
  return righe;
}

std::string riga_dispositivo_io(const DatiPrefill& d, const DispositivoPrefill& e, std::string_view sottosistema,
                                bool italiano) {
  const std::string dettagli = dispositivo_dettagli_testo(e, italiano);
  const std::string descrizione = testo_minuscolo(e.description);
  std::vector<std::string> segnali;
  for (const std::string& tag : e.tag) {
    const PuntoIoPrefill* p = punto_per_tag(d, sottosistema, tag);
    if (!p || p->signal_type.empty()) continue;
    if (descrizione.find(testo_minuscolo(p->signal_type)) != std::string::npos) continue;
    segnali.push_back(p->signal_type);
  }
  // std::unique removes equal neighbours alone, so the list has to be sorted first. Signals thus
  // appear in sorted order, not in the order of the tags.
  std::sort(segnali.begin(), segnali.end());
  segnali.erase(std::unique(segnali.begin(), segnali.end()), segnali.end());
  return unisci_non_vuoti({unisci(e.tag, ", "), unisci_non_vuoti({dettagli, unisci(segnali, ", ")}, "; ")}, " — ");
}

// Maker and model follow the description in brackets, or stand alone when the description is empty
// or says the same. HFT is written for every device, so the result is never empty; SC and SFF
// appear when set, as in "Valve; SC 2, HFT 1, SFF 90 %".
std::string dispositivo_dettagli_testo(const DispositivoPrefill& e, bool italiano) {
  std::string nome;
  if (!e.description.empty() && !stesso_testo(e.description, e.costruttore_modello))
    nome = e.costruttore_modello.empty() ? e.description : e.description + " (" + e.costruttore_modello + ")";
  else
    nome = e.costruttore_modello;
  std::vector<std::string> attributi;
  if (e.systematic_capability) attributi.push_back("SC " + std::to_string(*e.systematic_capability));
  attributi.push_back("HFT " + std::to_string(e.hft));
  if (e.sff) attributi.push_back("SFF " + percentuale_testo(*e.sff, italiano));
  return unisci_non_vuoti({nome, unisci(attributi, ", ")}, "; ");
}

std::string riga_logica(const DispositivoPrefill& e, bool italiano) {
  const std::string x = unisci_non_vuoti({unisci(e.tag, ", "), e.logic_description}, ": ");
  return unisci_non_vuoti({x, dispositivo_dettagli_testo(e, italiano)}, " — ");
}

// Returns nothing when neither figure applies, so the caller can omit the row. The test interval,
// in hours, is shown in high demand alone. dc is a fraction: 0.9 reads "90 %".
std::optional<std::string> riga_diagnostica(const DispositivoPrefill& e, bool alta_domanda, bool italiano) {
  std::vector<std::string> voci;
  if (e.dc)
    voci.push_back(std::string(frase(italiano, "diagnostic coverage", "copertura diagnostica")) + " " +
                   percentuale_testo(*e.dc, italiano));
  if (e.diagnostic_test_interval_hours_hdm && alta_domanda)
    voci.push_back(std::string(frase(italiano, "diagnostic test interval", "intervallo dei test diagnostici")) + " " +
                   numero_testo_lingua(*e.diagnostic_test_interval_hours_hdm, italiano) + " h");
  if (voci.empty()) return std::nullopt;
  return soggetto(e) + ": " + unisci(voci, ", ");
}

std::optional<std::string> riga_copertura_proof_test(const DispositivoPrefill& e, bool italiano) {
  // This coverage is already a percentage, unlike dc and sff, so it is printed without scaling.
  // The negated comparison also turns away a NaN, which a ">= 100" test would let through.
  if (!e.proof_test_coverage || !(*e.proof_test_coverage < 100)) return std::nullopt;
  return soggetto(e) + ": " + numero_testo_lingua(*e.proof_test_coverage, italiano) + " %";
}

std::string testo_documenti_collegati(const DatiPrefill& d, bool procedure, bool italiano) {
  std::vector<std::string> lista;
  const std::string testo_matrice =
      d.matrice ? campo_come_testo(*d.matrice, procedure ? "related_procedures" : "related_drawings") : std::string();
  if (!testo_matrice.empty())
    aggiungi_unico(lista, std::string(procedure ? frase(italiano, "Procedures", "Procedure")
                                                : frase(italiano, "Drawings", "Disegni")) +
                              ": " + testo_matrice);
  static constexpr std::string_view DISEGNI[] = {"p_id",      "manual",      "drawing",     "io_list",
                                                 "datasheet", "calculation", "certificate", "specification"};
  // Rows are gathered first so that the heading is written only when a document of the wanted type
  // exists.
  std::vector<std::string> righe;
  for (const DocumentoPrefill& doc : d.documenti) {
    const bool del_tipo =
        procedure ? doc.document_type == "procedure"
                  : std::find(std::begin(DISEGNI), std::end(DISEGNI), doc.document_type) != std::end(DISEGNI);
    if (del_tipo) righe.push_back(unisci_non_vuoti({doc.document_number, doc.title}, " — "));
  }
  if (!righe.empty()) {
    aggiungi_unico(lista,
                   std::string(frase(italiano, "Documents linked to the SIF", "Documenti collegati alla SIF")) + ":");
    for (const std::string& r : righe) aggiungi_voce(lista, r);
  }
  return unisci(lista, "\n");
}

}  // namespace vlm
