#pragma once
// The register sections of the report: SIL verifications, proof tests, documents, the
// management registers (assessments, competence, changes, audits), operation and
// maintenance, cybersecurity, application programs, and the tool-validation dossier.
#include "calc/verifica.h"
#include "report/catalogo.h"

namespace vlm {

Risultato<std::vector<SezionePdf>> sezione_verifications_overview(const ContestoReport& ctx, const Json& params);
Risultato<std::vector<SezionePdf>> sezione_proof_tests_register(const ContestoReport& ctx, const Json& params);
Risultato<std::vector<SezionePdf>> sezione_documents_register(const ContestoReport& ctx, const Json& params);
Risultato<std::vector<SezionePdf>> sezione_registers_fsa(const ContestoReport& ctx, const Json& params);
Risultato<std::vector<SezionePdf>> sezione_registers_competence(const ContestoReport& ctx, const Json& params);
Risultato<std::vector<SezionePdf>> sezione_registers_moc(const ContestoReport& ctx, const Json& params);
Risultato<std::vector<SezionePdf>> sezione_registers_audits(const ContestoReport& ctx, const Json& params);
Risultato<std::vector<SezionePdf>> sezione_operations_register(const ContestoReport& ctx, const Json& params);
Risultato<std::vector<SezionePdf>> sezione_registers_cybersecurity(const ContestoReport& ctx, const Json& params);
Risultato<std::vector<SezionePdf>> sezione_registers_application_programs(const ContestoReport& ctx,
                                                                          const Json& params);
Risultato<std::vector<SezionePdf>> sezione_tool_validation(const ContestoReport& ctx, const Json& params);

// The stages 1 to 5, ascending, that no assessment row holds as an integer `stage`.
std::vector<std::string> fasi_mancanti(const std::vector<Json>& valutazioni);
// The six sections of the validation dossier from results already computed.
std::vector<SezionePdf> sezioni_validazione(const ContestoReport& ctx, const std::vector<EsitoCaso>& esiti);

}  // namespace vlm
