/*
 * Turns an export type name into a finished Excel workbook, returned as bytes or written to a
 * file. The name selects a builder from a fixed table, the builder fills a new workbook from the
 * connection and the parameters, and the workbook is then serialised. The file variant starts
 * writing once the complete bytes exist, so a failed build leaves the target alone.
 */
#include "excel/esporta.h"

#include "cartelle.h"
#include "core/file.h"

#include <array>
#include <utility>

namespace vlm {

namespace {

// Keys are compared exactly, letter case included. The size must follow the list: a larger one
// would leave entries with an empty key and a null builder.
constexpr std::array<std::pair<std::string_view, CostruttoreCartella>, 10> COSTRUTTORI{{
    {"hazards", cartella_pericoli_scrivi},
    {"ce", cartella_ce_scrivi},
    {"sif", foglio_sif_scrivi},
    {"srs", foglio_srs_scrivi},
    {"documents", cartella_documenti_scrivi},
    {"proof_tests", cartella_prove_scrivi},
    {"operations", cartella_esercizio_scrivi},
    {"cybersecurity", fogli_cyber_scrivi},
    {"application_programs", foglio_programmi_scrivi},
    {"audits", cartella_audit_scrivi},
}};

}  // namespace

// Each column goes through regola even when the row lacks it, so all rows have colonne.size()
// cells.
std::vector<std::vector<std::string>> righe_testi(const std::vector<Json>& righe,
                                                  const std::vector<std::string_view>& colonne,
                                                  const RegolaCella& regola) {
  std::vector<std::vector<std::string>> out;
  out.reserve(righe.size());
  for (const Json& r : righe) {
    std::vector<std::string> celle;
    celle.reserve(colonne.size());
    for (std::string_view c : colonne) celle.push_back(regola(r, c));
    out.push_back(std::move(celle));
  }
  return out;
}

std::optional<std::int64_t> id_intero(const Json& riga) {
  if (!riga.is_object()) return std::nullopt;
  const auto it = riga.find("id");
  return it == riga.end() ? std::nullopt : intero_json(*it);
}

Risultato<std::string> excel_cartella_costruisci(const Connessione& c, std::string_view tipo, const Json& params,
                                                 bool italiano, const std::filesystem::path& cartella_temporanea) {
  CostruttoreCartella costruttore = nullptr;
  for (const auto& [nome, f] : COSTRUTTORI)
    if (nome == tipo) costruttore = f;
  // Rejected before a workbook is created, so an unknown type has nothing to clean up.
  if (!costruttore) return errore_con_testo(Errore("excel.unknown_export"), "type", tipo);
  VLM_ASSEGNA(CartellaExcel cartella, CartellaExcel::crea(cartella_temporanea));
  const ContestoReport ctx{c, italiano, italiano};
  VLM_PROVA(costruttore(cartella, ctx, params));
  return cartella.serializza();
}

Esito excel_cartella_scrivi(const Connessione& c, std::string_view tipo, const Json& params, bool italiano,
                            const std::filesystem::path& cartella_temporanea, const std::filesystem::path& percorso) {
  VLM_ASSEGNA(std::string byte, excel_cartella_costruisci(c, tipo, params, italiano, cartella_temporanea));
  return file_esporta_atomico(percorso, byte);
}

}  // namespace vlm
