#pragma once
// The section builders. Each receives the report context and the chosen section's
// params and returns its sections, or the first error of the data layer.
#include "report/catalogo.h"

namespace vlm {

Risultato<std::vector<SezionePdf>> sezione_project_summary(const ContestoReport& ctx, const Json& params);
Risultato<std::vector<SezionePdf>> sezione_signatures(const ContestoReport& ctx, const Json& params);

}  // namespace vlm
