#pragma once
// Stand-ins of the services that higher layers register with the database layer, for
// the tests of the layers that cannot reach the real ones.
#include "core/errore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vlm::prove {

// What the stand-in device services were asked to do since they were registered.
struct ChiamateDispositivi {
  int derivati = 0;                        // rows handed to completa_derivati
  std::vector<std::int64_t> ricalcolati;   // devices recalculated one by one
  int compositi_tutti = 0;                 // calls of compositi_ricalcola_tutti
  std::vector<std::string> sff_sil;        // tables handed to ricalcola_sff_sil
  std::optional<Errore> errore_compositi;  // when set, compositi_ricalcola_tutti fails with it
};

// Registers device services that record each call and change nothing (the database
// layer's own behaviour needs no derived values), and returns their record, emptied.
ChiamateDispositivi& servizi_dispositivi_finti_registra();
// The record of the calls since the last registration.
ChiamateDispositivi& chiamate_dispositivi();

// Registers a provider of safety-document templates that stands in for the documents
// library: for "fsmp" and "srs_overall" it gives the real number prefixes ("FSMP",
// "SRS"), the title "<kind> title (<en|it>)" and the text "<kind> text (<en|it>)\r\n";
// any other kind gives "safety_document.unknown_kind".
void documenti_sicurezza_finti_registra();

}  // namespace vlm::prove
