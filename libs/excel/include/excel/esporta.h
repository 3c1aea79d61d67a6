#pragma once
// The Excel export: one workbook of one register of the project, built in the private
// temporary folder and then moved into place, so that a failure leaves the file at the
// chosen path as it was. Nothing in the project changes.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vlm {

// The workbook of the export type `tipo` ("hazards", "ce", "sif", "srs", "documents",
// "proof_tests", "operations", "cybersecurity", "application_programs", "audits") as
// bytes. `params` (an object, or null for none) may select one row: "hazard", "matrix",
// "sif" or "srs" holding an integer id. "excel.unknown_export" {type} for any other type;
// "db.not_found" {entity, id} for a selected row that does not exist; "excel.failed"
// {detail} when the writer fails; the data layer's errors as they come.
Risultato<std::string> excel_cartella_costruisci(const Connessione& c, std::string_view tipo, const Json& params,
                                                 bool italiano, const std::filesystem::path& cartella_temporanea);

// The same workbook written to `percorso` (used unchanged) through a temporary sibling
// that is flushed and renamed into place; "io.error" {detail} when that fails.
Esito excel_cartella_scrivi(const Connessione& c, std::string_view tipo, const Json& params, bool italiano,
                            const std::filesystem::path& cartella_temporanea, const std::filesystem::path& percorso);

}  // namespace vlm
