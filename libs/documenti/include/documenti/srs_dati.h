#pragma once
// What the SRS prefill of a SIF reads from the project file, in one record: the SIF row,
// the project code, the cause-and-effect matrix with its I/O points, the matrix's hazard
// with its HAZOP rows and LOPA scenarios, the linked application programs and documents,
// and the SIF's devices with the reliability figures that the texts quote. Only reads,
// on the caller's connection; keeps nothing.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

// One `ce_io` row of the SIF's matrix; texts trimmed.
struct PuntoIoPrefill {
  std::string io_type;
  std::string tag_number;
  std::string description;
  std::string costruttore_modello;  // manufacturer and model joined with " " (empty ones left out)
  std::string signal_type;
  std::string normal_position;
  std::string fail_safe_position;
  std::string trip_condition;
  std::optional<double> trip_value;
  std::string units;
  std::string input_range;
  std::string accuracy;
  std::string action_description;
  std::string action_type;
};

// One HAZOP entry recorded against the matrix's hazard, with its node; texts trimmed.
struct VoceHazopPrefill {
  std::string nodo;         // node_number and name joined with " — "
  std::string description;  // of the node
  std::string design_intent;
  std::string parameter;
  std::string guide_word;
  std::string deviation;
  std::string possible_causes;
  std::string consequences;
  std::string existing_safeguards;
};

// One LOPA scenario that protects with this SIF or concerns the matrix's hazard.
struct ScenarioLopaPrefill {
  std::string scenario_id;
  std::string title;
  std::string initiating_cause;
  std::string consequence_description;
  double initiating_event_frequency = 0;  // per year
  bool collegato = false;                 // a sis layer of the scenario is linked to this SIF
};

// One document linked to the SIF (texts as stored).
struct DocumentoPrefill {
  std::string document_type;
  std::string document_number;
  std::string title;
};

// One `sif_device` row with the figures of its device.
struct DispositivoPrefill {
  std::string subsystem;  // "input", "logic" or "output", as stored
  std::vector<std::string> tag;
  std::optional<double> trip_value;
  std::string trip_condition;
  std::string logic_description;
  std::string safe_state;
  std::string description;          // of the device
  std::string costruttore_modello;  // manufacturer and model joined with " "
  // The device's description and its components' descriptions, one per line (scanned for
  // the trip and partial-stroke phrases).
  std::string testo_descrizioni;
  std::optional<double> sff;                                 // fraction
  std::optional<double> dc;                                  // fraction
  std::optional<double> proof_test_coverage;                 // percent
  std::optional<double> diagnostic_test_interval_hours_hdm;  // hours, above 0
  std::int64_t hft = 0;
  std::optional<std::uint8_t> systematic_capability;
};

struct DatiPrefill {
  Json riga_sif;                // the `sif` row
  std::string project_code;     // of the first project row; empty without one
  std::optional<Json> matrice;  // the SIF's `ce_matrix` row
  std::vector<PuntoIoPrefill> punti_io;
  std::optional<Json> pericolo;  // the matrix's `hazard` row
  std::vector<VoceHazopPrefill> voci_hazop;
  std::vector<std::string> programmi;  // one line per linked application program
  std::vector<DocumentoPrefill> documenti;
  std::vector<DispositivoPrefill> dispositivi;
  std::vector<ScenarioLopaPrefill> scenari_lopa;
};

// The tags of a `sif_device.tag_numbers` text, by the rule the interface uses: split at
// every comma, semicolon and line feed, each piece trimmed, empty pieces dropped, order
// kept ("PT-1; PT-9" gives PT-1 and PT-9).
std::vector<std::string> tag_dividi(std::string_view testo);

// Everything the prefill of the SIF needs. "db.not_found" {entity: "sif", id} for a
// missing SIF; every database failure through errore_da_sqlite. Nothing partial is
// returned.
Risultato<DatiPrefill> dati_prefill_leggi(const Connessione& c, std::int64_t sif_id);

}  // namespace vlm
