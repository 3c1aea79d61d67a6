#pragma once
// The workbook builders, one per export type. Each reads its data, then appends its
// sheets to the workbook in their order; the caller serialises it.
#include "excel/celle.h"

#include <functional>
#include <optional>

namespace vlm {

using CostruttoreCartella = Esito (*)(CartellaExcel& cartella, const ContestoReport& ctx, const Json& params);

Esito cartella_pericoli_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json& params);
Esito cartella_ce_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json& params);
Esito foglio_sif_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json& params);
Esito foglio_srs_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json& params);
Esito cartella_documenti_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json& params);
Esito cartella_prove_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json& params);
Esito cartella_esercizio_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json& params);
Esito fogli_cyber_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json& params);
Esito foglio_programmi_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json& params);
Esito cartella_audit_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json& params);

// The text of each cell of the rows by a rule per column.
using RegolaCella = std::function<std::string(const Json& riga, std::string_view colonna)>;
std::vector<std::vector<std::string>> righe_testi(const std::vector<Json>& righe,
                                                  const std::vector<std::string_view>& colonne,
                                                  const RegolaCella& regola);

// The integer id of a row, when it has one.
std::optional<std::int64_t> id_intero(const Json& riga);

}  // namespace vlm
