/*
 * Collects from the database what is needed to prefill the SRS of one SIF, without writing
 * anything. dati_prefill_leggi follows the links: the SIF row leads to its matrix, the matrix to
 * its I/O points and hazard, the hazard to HAZOP entries and further LOPA scenarios. Programs,
 * documents and devices are read directly by SIF. A missing link leaves its part empty, whereas a
 * failed read ends the whole collection with that error.
 */
#include "documenti/srs_dati.h"

#include "core/testo.h"
#include "db/entita.h"
#include "documenti/srs_testi.h"
#include "sif/conformita.h"
#include "sif/ingresso.h"

#include <cmath>

namespace vlm {

namespace {

using sif::json_campo_intero;
using sif::json_campo_reale;

// A REAL column that may be NULL (or hold text that is no number): none then.
std::optional<double> reale_facoltativo(const Istruzione& s, int i) {
  // SQLite types each value, not the column, so the type is tested row by row. Read as a number, a
  // NULL would become 0 and look like a genuine setting of 0.
  const int tipo = s.tipo_colonna(i);
  if (tipo != SQLITE_INTEGER && tipo != SQLITE_FLOAT) return std::nullopt;
  return s.reale(i);
}

std::string rifilato(const Istruzione& s, int i) { return testo_rifilato(s.testo(i)); }

// An integer member that is a JSON number (a real truncated toward zero); none otherwise.
std::optional<std::int64_t> id_numerico(const Json& riga, std::string_view chiave) {
  if (!riga.is_object()) return std::nullopt;
  auto it = riga.find(std::string(chiave));
  // A text such as "5" or a boolean gives none here, so it is not taken for an id.
  if (it == riga.end() || !it->is_number()) return std::nullopt;
  return json_campo_intero(riga, chiave);
}

// The project row with the lowest id counts; without one the code is empty and that is no error.
Risultato<std::string> codice_progetto_leggi(const Connessione& c) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT project_code FROM project ORDER BY id LIMIT 1"));
  VLM_ASSEGNA(bool riga, s.passo());
  return riga ? s.testo(0) : std::string();
}

// The points of one matrix, grouped by io_type and within it in id order.
Risultato<std::vector<PuntoIoPrefill>> punti_io_leggi(const Connessione& c, std::int64_t matrice) {
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(
                  c,
                  "SELECT io_type, tag_number, description, manufacturer, model, signal_type, normal_position, "
                  "fail_safe_position,\n                trip_condition, trip_value, units, input_range, accuracy, "
                  "action_description, action_type\n         FROM ce_io WHERE matrix_id = ?1 ORDER BY io_type, id"));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(matrice)));
  std::vector<PuntoIoPrefill> punti;
  VLM_PROVA(s.per_riga([&] {
    // Column numbers follow the SELECT list from 0: a column inserted in the middle shifts all the
    // later indexes.
    PuntoIoPrefill p;
    p.io_type = rifilato(s, 0);
    p.tag_number = rifilato(s, 1);
    p.description = rifilato(s, 2);
    p.costruttore_modello = unisci_non_vuoti({s.testo(3), s.testo(4)}, " ");
    p.signal_type = rifilato(s, 5);
    p.normal_position = rifilato(s, 6);
    p.fail_safe_position = rifilato(s, 7);
    p.trip_condition = rifilato(s, 8);
    // Stays without a value when none is stored, so that a trip at 0 can be told apart from no
    // trip value.
    p.trip_value = reale_facoltativo(s, 9);
    p.units = rifilato(s, 10);
    p.input_range = rifilato(s, 11);
    p.accuracy = rifilato(s, 12);
    p.action_description = rifilato(s, 13);
    p.action_type = rifilato(s, 14);
    punti.push_back(std::move(p));
  }));
  return punti;
}

// HAZOP entries are found through the hazard they refer to, and the join adds the data of their
// node. The nodes' own sort order comes first, with ids settling ties, so the entries of a node
// stay together.
Risultato<std::vector<VoceHazopPrefill>> voci_hazop_leggi(const Connessione& c, std::int64_t pericolo) {
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c,
                                  "SELECT n.node_number, n.name, n.description, n.design_intent, e.parameter, "
                                  "e.guide_word, e.deviation,\n                e.possible_causes, e.consequences, "
                                  "e.existing_safeguards\n         FROM hazop_entry e JOIN hazop_node n ON n.id = "
                                  "e.node_id\n         WHERE e.hazard_record_id = ?1 ORDER BY n.sort_order, n.id, "
                                  "e.id"));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(pericolo)));
  std::vector<VoceHazopPrefill> voci;
  VLM_PROVA(s.per_riga([&] {
    VoceHazopPrefill v;
    v.nodo = unisci_non_vuoti({s.testo(0), s.testo(1)}, " — ");
    v.description = rifilato(s, 2);
    v.design_intent = rifilato(s, 3);
    v.parameter = rifilato(s, 4);
    v.guide_word = rifilato(s, 5);
    v.deviation = rifilato(s, 6);
    v.possible_causes = rifilato(s, 7);
    v.consequences = rifilato(s, 8);
    v.existing_safeguards = rifilato(s, 9);
    voci.push_back(std::move(v));
  }));
  return voci;
}

// One line of text per application program linked to the SIF. The status test leaves out
// superseded programs and, by the rules of SQL comparison, those whose status is NULL.
Risultato<std::vector<std::string>> programmi_leggi(const Connessione& c, std::int64_t sif_id) {
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c,
                                  "SELECT p.code, p.version, p.name, p.logic_solver FROM application_program p\n"
                                  "             JOIN application_program_sif l ON l.application_program_id = p.id\n"
                                  "             WHERE l.sif_id = ?1 AND p.status <> 'superseded' ORDER BY p.code, "
                                  "p.id"));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(sif_id)));
  std::vector<std::string> righe;
  VLM_PROVA(s.per_riga([&] {
    // AP-01 1.2 — ESD logic — PLC-1
    righe.push_back(unisci_non_vuoti(
        {unisci_non_vuoti({s.testo(0), s.testo(1)}, " "), unisci_non_vuoti({s.testo(2), s.testo(3)}, " — ")}, " — "));
  }));
  return righe;
}

// Documents linked to the SIF, except obsolete ones and those with a NULL status. The three values
// fill DocumentoPrefill by position, so the SELECT order must match its members.
Risultato<std::vector<DocumentoPrefill>> documenti_leggi(const Connessione& c, std::int64_t sif_id) {
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c,
                                  "SELECT d.document_type, d.document_number, d.title FROM document d JOIN "
                                  "document_sif l ON l.document_id = d.id\n             WHERE l.sif_id = ?1 AND "
                                  "d.status <> 'obsolete' ORDER BY d.document_number, d.id"));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(sif_id)));
  std::vector<DocumentoPrefill> documenti;
  VLM_PROVA(s.per_riga([&] { documenti.push_back({s.testo(0), s.testo(1), s.testo(2)}); }));
  return documenti;
}

// Starts from the device's own description, received as a copy, and adds one line for each direct
// component. Components of components are not followed; a device without any gets its description
// back unchanged.
Risultato<std::string> descrizioni_componenti(const Connessione& c, std::int64_t dispositivo, std::string descrizione) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT d.description FROM device_component c JOIN device d ON d.id = "
                                                "c.device_id WHERE c.parent_id = ?1"));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(dispositivo)));
  VLM_PROVA(s.per_riga([&] {
    descrizione += '\n';
    descrizione += s.testo(0);
  }));
  return descrizione;
}

// The reliability figures of the device row.
void figure_dispositivo(DispositivoPrefill& e, const Json& d) {
  // A missing failure rate counts as 0 in the sums below.
  const double sd = json_campo_reale(d, "lambda_sd").value_or(0);
  const double su = json_campo_reale(d, "lambda_su").value_or(0);
  const double dd = json_campo_reale(d, "lambda_dd").value_or(0);
  const double du = json_campo_reale(d, "lambda_du").value_or(0);
  // A stored safe failure fraction wins over the computed one. Otherwise rates sd 100, su 200, dd
  // 300 and du 400 give 600 / 1000 = 0.6.
  if (auto sff = json_campo_reale(d, "sff_hft0")) {
    e.sff = sff;
  } else {
    const double totale = sd + su + dd + du;
    // With all rates at 0 the fraction stays unset instead of dividing by zero.
    if (totale > 0) e.sff = (sd + su + dd) / totale;
  }
  // Diagnostic coverage is the detected share of the dangerous failures: dd 300 and du 400 give
  // 300 / 700, about 0.43. Without detected failures it is left unset, not set to 0.
  if (dd > 0) e.dc = dd / (du + dd);
  e.proof_test_coverage = json_campo_reale(d, "proof_test_coverage");
  // A test interval of zero or less is treated as not given.
  if (auto t = json_campo_reale(d, "diagnostic_test_interval_hours_hdm"); t && *t > 0)
    e.diagnostic_test_interval_hours_hdm = t;
  // A boolean is no number here.
  e.hft = id_numerico(d, "hft").value_or(0);
}

// Works in two passes: the assignments of the SIF are read first, then each device is loaded with
// its components, systematic capability and figures. The result keeps the order of the first
// query.
Risultato<std::vector<DispositivoPrefill>> dispositivi_prefill_leggi(const Connessione& c, std::int64_t sif_id) {
  // Carries the device id from the first pass to the second beside the entry being built.
  struct Assegnazione {
    DispositivoPrefill e;
    std::int64_t device_id = 0;
  };
  std::vector<Assegnazione> righe;
  {
    // The CASE puts inputs first, then logic, then every other subsystem; sort_order and id decide
    // within each group.
    VLM_ASSEGNA(Istruzione s,
                Istruzione::prepara(c,
                                    "SELECT sd.subsystem, sd.tag_numbers, sd.trip_value, sd.trip_condition, "
                                    "sd.logic_description, sd.safe_state, sd.device_id\n         FROM sif_device sd "
                                    "WHERE sd.sif_id = ?1\n         ORDER BY CASE sd.subsystem WHEN 'input' THEN 0 "
                                    "WHEN 'logic' THEN 1 ELSE 2 END, sd.sort_order, sd.id"));
    VLM_PROVA(s.lega(1, ValoreSql::di_intero(sif_id)));
    VLM_PROVA(s.per_riga([&] {
      Assegnazione a;
      a.e.subsystem = s.testo(0);
      // One assignment may name several tags, as when a voting group shares a device type.
      a.e.tag = tag_dividi(s.testo(1));
      a.e.trip_value = reale_facoltativo(s, 2);
      a.e.trip_condition = rifilato(s, 3);
      a.e.logic_description = rifilato(s, 4);
      a.e.safe_state = rifilato(s, 5);
      a.device_id = s.intero(6);
      righe.push_back(std::move(a));
    }));
  }
  std::vector<DispositivoPrefill> dispositivi;
  dispositivi.reserve(righe.size());
  for (Assegnazione& a : righe) {
    // An error on one device ends the whole read; no partial list is returned.
    VLM_ASSEGNA(Json d, entita_carica(c, "device", a.device_id));
    a.e.description = campo_come_testo(d, "description");
    a.e.costruttore_modello =
        unisci_non_vuoti({campo_come_testo(d, "manufacturer"), campo_come_testo(d, "model")}, " ");
    // Needs the description set just above. It is passed by copy, so description keeps the
    // device's own text and testo_descrizioni holds that text plus the components'.
    VLM_ASSEGNA(a.e.testo_descrizioni, descrizioni_componenti(c, a.device_id, a.e.description));
    VLM_ASSEGNA(a.e.systematic_capability, sif::capacita_sistematica_dispositivo(c, a.device_id));
    figure_dispositivo(a.e, d);
    dispositivi.push_back(std::move(a.e));
  }
  return dispositivi;
}

// A scenario is taken if one of its 'sis' layers is linked to this SIF or, when the hazard is
// known, if it belongs to that hazard. One that meets both conditions still appears once, because
// the layers are tested in subqueries and not joined.
Risultato<std::vector<ScenarioLopaPrefill>> scenari_lopa_prefill_leggi(const Connessione& c, std::int64_t sif_id,
                                                                       std::optional<std::int64_t> pericolo) {
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(
                  c,
                  "SELECT s.scenario_id, s.title, s.initiating_cause, s.initiating_event_frequency, "
                  "s.consequence_description,\n                EXISTS (SELECT 1 FROM lopa_layer l WHERE l.scenario_id "
                  "= s.id AND l.layer_type = 'sis' AND l.linked_sif_id = ?1)\n         FROM lopa_scenario s\n"
                  "         WHERE s.id IN (SELECT scenario_id FROM lopa_layer WHERE layer_type = 'sis' AND "
                  "linked_sif_id = ?1)\n            OR (?2 IS NOT NULL AND s.hazard_id = ?2)\n         ORDER BY "
                  "s.scenario_id, s.id"));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(sif_id)));
  // NULL switches off the hazard condition in the query, leaving just the scenarios linked through
  // a layer.
  VLM_PROVA(s.lega(2, pericolo ? ValoreSql::di_intero(*pericolo) : ValoreSql::nullo()));
  std::vector<ScenarioLopaPrefill> scenari;
  VLM_PROVA(s.per_riga([&] {
    ScenarioLopaPrefill x;
    x.scenario_id = rifilato(s, 0);
    x.title = rifilato(s, 1);
    x.initiating_cause = rifilato(s, 2);
    // A missing frequency becomes 0 here, unlike the trip values, which stay unset.
    x.initiating_event_frequency = reale_facoltativo(s, 3).value_or(0);
    x.consequence_description = rifilato(s, 4);
    // Tells the scenarios that credit this SIF from those included merely because they share its
    // hazard.
    x.collegato = s.intero(5) != 0;
    scenari.push_back(std::move(x));
  }));
  return scenari;
}

}  // namespace

// Splits at commas, semicolons and line breaks, trims the pieces and drops the empty ones.
// "PT-101, PT-102;" gives "PT-101" and "PT-102"; blank text gives an empty list. Order and
// duplicates are kept.
std::vector<std::string> tag_dividi(std::string_view testo) {
  std::vector<std::string> tag;
  std::size_t inizio = 0;
  for (;;) {
    const std::size_t fine = testo.find_first_of(",;\n", inizio);
    // Without a further separator the count is npos, which takes the rest of the text.
    std::string_view pezzo = testo_rifila(testo.substr(inizio, fine == std::string_view::npos ? fine : fine - inizio));
    if (!pezzo.empty()) tag.emplace_back(pezzo);
    if (fine == std::string_view::npos) break;
    // After a final separator this equals the length, which substr still accepts, giving an empty
    // piece.
    inizio = fine + 1;
  }
  return tag;
}

Risultato<DatiPrefill> dati_prefill_leggi(const Connessione& c, std::int64_t sif_id) {
  DatiPrefill d;
  // Read first, since the matrix id comes from this row.
  VLM_ASSEGNA(d.riga_sif, entita_carica(c, "sif", sif_id));
  VLM_ASSEGNA(d.project_code, codice_progetto_leggi(c));

  std::optional<std::int64_t> pericolo_id;
  if (auto matrice_id = id_numerico(d.riga_sif, "ce_matrix_id")) {
    VLM_ASSEGNA(d.matrice, riga_leggi(c, "ce_matrix", *matrice_id));
  }
  if (d.matrice) {
    VLM_ASSEGNA(d.punti_io, punti_io_leggi(c, id_numerico(*d.matrice, "id").value_or(0)));
    // The hazard is reached through the matrix alone: a SIF without a matrix has no hazard or
    // HAZOP entries here.
    pericolo_id = id_numerico(*d.matrice, "hazard_id");
    if (pericolo_id) {
      VLM_ASSEGNA(d.pericolo, riga_leggi(c, "hazard", *pericolo_id));
      VLM_ASSEGNA(d.voci_hazop, voci_hazop_leggi(c, *pericolo_id));
    }
  }
  VLM_ASSEGNA(d.programmi, programmi_leggi(c, sif_id));
  VLM_ASSEGNA(d.documenti, documenti_leggi(c, sif_id));
  VLM_ASSEGNA(d.dispositivi, dispositivi_prefill_leggi(c, sif_id));
  // Must follow the matrix block, which sets pericolo_id; earlier it would be empty and the
  // scenarios of the hazard would be missed.
  VLM_ASSEGNA(d.scenari_lopa, scenari_lopa_prefill_leggi(c, sif_id, pericolo_id));
  return d;
}

}  // namespace vlm
