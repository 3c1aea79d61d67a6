/*
 * Holds the English and Italian labels of the codes used in SRS documents, with one lookup shared
 * by the tables. Each row gives the code, the English text and the Italian text, in that order.
 * The codes are what the lookup compares, so a label may be reworded freely but a code must stay
 * equal to the value used elsewhere.
 */
#include "documenti/srs_etichette.h"

namespace vlm {

// The codes are the names of SRS fields. The labels of mttr_hours and proof_test_interval state
// the unit, hours and months, and must change if the unit does. The array size is written out here
// as in the tables below: one row too many does not compile, one too few leaves an empty row at
// the end.
const std::array<RigaBilingue, 27> CAMPI_REQUISITI_SRS{{
    {"safety_function_description", "Safety function", "Funzione di sicurezza"},
    {"functional_requirement", "Functional requirement", "Requisito funzionale"},
    {"sil_requirement", "Required SIL", "SIL richiesto"},
    {"pfd_target", "Target PFDavg / PFH", "PFDavg / PFH obiettivo"},
    {"demand_source", "Source of demand", "Origine della domanda"},
    {"demand_rate", "Expected demand rate", "Frequenza di domanda attesa"},
    {"process_safety_time", "Process safety time", "Tempo di sicurezza del processo"},
    {"response_time_requirement", "Required response time", "Tempo di risposta richiesto"},
    {"input_description", "Inputs", "Ingressi"},
    {"trip_settings", "Trip settings", "Soglie di intervento"},
    {"logic_description", "Logic", "Logica"},
    {"output_actions", "Output actions", "Azioni sulle uscite"},
    {"fail_safe_state", "Safe state", "Stato sicuro"},
    {"energize_to_trip", "Energise to trip", "Intervento per eccitazione"},
    {"operating_modes", "Operating modes", "Modi operativi"},
    {"manual_shutdown_requirements", "Manual shutdown", "Arresto manuale"},
    {"reset_requirements", "Reset after trip", "Reset dopo l'intervento"},
    {"startup_restart_requirements", "Start-up and restart", "Avviamento e riavvio"},
    {"bypass_requirements", "Bypass", "Bypass"},
    {"fault_response_requirements", "Response to detected faults", "Risposta ai guasti rilevati"},
    {"mttr_hours", "Mean time to restoration (h)", "Tempo medio di ripristino (h)"},
    {"max_spurious_trip_rate", "Maximum spurious trip rate", "Frequenza massima di interventi spuri"},
    {"proof_test_interval", "Proof test interval (months)", "Intervallo di proof test (mesi)"},
    {"interface_requirements", "Interfaces", "Interfacce"},
    {"dangerous_output_combinations", "Dangerous combinations of outputs", "Combinazioni pericolose delle uscite"},
    {"common_cause_requirements", "Common cause failures", "Guasti di causa comune"},
    {"application_program_requirements", "Application program", "Programma applicativo"},
}};

// Listed from the lowest level to the highest.
const std::array<RigaBilingue, 4> LIVELLI_RISCHIO{{
    {"low", "Low", "Basso"},
    {"medium", "Medium", "Medio"},
    {"high", "High", "Alto"},
    {"very_high", "Very high", "Molto alto"},
}};

const std::array<RigaBilingue, 7> PARAMETRI_HAZOP{{
    {"flow", "Flow", "Portata"},
    {"pressure", "Pressure", "Pressione"},
    {"temperature", "Temperature", "Temperatura"},
    {"level", "Level", "Livello"},
    {"composition", "Composition", "Composizione"},
    {"reaction", "Reaction", "Reazione"},
    {"other", "Other", "Altro"},
}};

// Codes use underscores where the labels have spaces, so "as_well_as" is found but "as well as" is
// not.
const std::array<RigaBilingue, 9> PAROLE_GUIDA_HAZOP{{
    {"no", "No / not", "No / non"},
    {"more", "More", "Più"},
    {"less", "Less", "Meno"},
    {"as_well_as", "As well as", "Oltre a"},
    {"part_of", "Part of", "Parte di"},
    {"reverse", "Reverse", "Inverso"},
    {"other_than", "Other than", "Diverso da"},
    {"early", "Early", "Prima"},
    {"late", "Late", "Dopo"},
}};

// These labels say how a PFD figure was obtained: read from the devices or computed with the named
// formula.
const std::array<RigaBilingue, 4> FORMULE_PFD{{
    {"stored_pfd", "PFD stored on the devices", "PFD memorizzata nei dispositivi"},
    {"simplified", "IEC 61508-6 B.3 simplified formula", "formula semplificata IEC 61508-6 B.3"},
    {"iec61508_b4", "IEC 61508-6 B.4 formula with MTTR", "formula IEC 61508-6 B.4 con MTTR"},
    {"iec61511", "IEC 61511 simplified formula", "formula semplificata IEC 61511"},
}};

// Searches row by row for an exact, case-sensitive match. "flow" in the HAZOP parameters gives
// "Portata" in Italian; a code not in the table comes back as it is, so the reader sees the raw
// code instead of a blank.
std::string etichetta_bilingue(TabellaBilingue tabella, std::string_view codice, bool italiano) {
  for (const RigaBilingue& r : tabella)
    if (r.codice == codice) return std::string(italiano ? r.italiano : r.inglese);
  return std::string(codice);
}

}  // namespace vlm
