#pragma once
// Library devices exchanged as CSV: 30 device columns, one record per device, matched
// on import by manufacturer and model. The reader and the writer are our own: comma
// separator, double quotes only where needed, records ended by a line feed on writing
// and by CR, LF or both on reading. Cells are written raw (no prefix before "=", "+",
// "-" or "@"), so an import reads back exactly the text that was exported.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

inline constexpr std::array<std::string_view, 30> COLONNE_CSV_LIBRERIA = {"device_type",
                                                                          "manufacturer",
                                                                          "model",
                                                                          "description",
                                                                          "part_number",
                                                                          "firmware_version",
                                                                          "is_composite",
                                                                          "arch_type",
                                                                          "route",
                                                                          "hft",
                                                                          "sff_hft0",
                                                                          "sff_sil",
                                                                          "sff_sil_manual",
                                                                          "pfd_value",
                                                                          "lambda_d",
                                                                          "lambda_sd",
                                                                          "lambda_su",
                                                                          "lambda_dd",
                                                                          "lambda_du",
                                                                          "test_interval",
                                                                          "mtbf_hours",
                                                                          "lambda_du_hdm",
                                                                          "diagnostic_test_interval_hours_hdm",
                                                                          "pfh_value_hdm",
                                                                          "sil_capable",
                                                                          "certification",
                                                                          "certificate_number",
                                                                          "certification_body",
                                                                          "systematic_capability",
                                                                          "proof_test_coverage"};

// Largest CSV file the import reads: 256 MiB.
inline constexpr std::uint64_t CSV_DIMENSIONE_MASSIMA = 268435456;

// The CSV text of every library device (header first), and the number of devices.
Risultato<std::pair<std::string, std::int64_t>> libreria_csv_testo(const Connessione& c);

// The records of a CSV text (a leading byte-order mark dropped, empty lines skipped).
std::vector<std::vector<std::string>> csv_record_leggi(std::string_view testo);

// Imports the CSV text into the library in one transaction, one savepoint per record:
// {"creati", "aggiornati", "saltati", "errori": [{"riga", "errore"}]}.
Risultato<Json> csv_libreria_importa(const Connessione& c, std::string_view testo);

}  // namespace vlm
