#pragma once
// The steps of the example generator, in the order of esempio_passi, and the names and
// texts that several steps share.
#include "esempio/esempio.h"

namespace vlm::esempio {

// Hazard analysis and design.
Esito esempio_progetto_completa(ContestoEsempio& ctx);
Esito esempio_impostazioni_crea(ContestoEsempio& ctx);
Esito esempio_hazop_crea(ContestoEsempio& ctx);
Esito esempio_pericoli_crea(ContestoEsempio& ctx);
Esito esempio_lopa_crea(ContestoEsempio& ctx);
Esito esempio_matrici_crea(ContestoEsempio& ctx);
Esito esempio_dispositivi_crea(ContestoEsempio& ctx);
Esito esempio_sif_crea(ContestoEsempio& ctx);
Esito esempio_strati_sis_crea(ContestoEsempio& ctx);

// Lifecycle.
Esito esempio_srs_crea(ContestoEsempio& ctx);
Esito esempio_verifiche_crea(ContestoEsempio& ctx);
Esito esempio_proof_test_crea(ContestoEsempio& ctx);
Esito esempio_documenti_crea(ContestoEsempio& ctx);
Esito esempio_documenti_sicurezza_compila(ContestoEsempio& ctx);
Esito esempio_gestione_sicurezza_crea(ContestoEsempio& ctx);
Esito esempio_esercizio_crea(ContestoEsempio& ctx);
Esito esempio_cybersecurity_crea(ContestoEsempio& ctx);
Esito esempio_programma_crea(ContestoEsempio& ctx);
// One verification revision of the SIF by `verificatore`, dated `mesi` (<= 0) months
// back at 09:00Z; with an approver, the approval checklist is saved by the verifier and
// the revision approved, dated three days later at 15:00Z. Returns the revision's id.
Risultato<std::int64_t> esempio_verifica_registra(ContestoEsempio& ctx, std::string_view sif,
                                                  const Attore& verificatore, const Attore* approvatore, int mesi);

// The invented companies: the client (operator of the unit), the engineering company
// (SIS design and verification) and the certification body of the devices.
#define VLM_AZIENDA_CLIENTE "Valtrena Gas"
#define VLM_AZIENDA_INGEGNERIA "Orsolani Engineering"
inline constexpr const char* AZIENDA_CLIENTE = VLM_AZIENDA_CLIENTE;
inline constexpr const char* AZIENDA_INGEGNERIA = VLM_AZIENDA_INGEGNERIA;
inline constexpr const char* CLIENTE_FITTIZIO[2] = {VLM_AZIENDA_CLIENTE " (fictitious)",
                                                    VLM_AZIENDA_CLIENTE " (fittizio)"};
// The organisation named on the example's reports, the same text in both languages.
inline constexpr const char* INGEGNERIA_FITTIZIA = VLM_AZIENDA_INGEGNERIA " (fictitious)";

// The invented external assessor and the assessment company.
inline constexpr const char* VALUTATORE = "Paola Zanforlin";
inline constexpr const char* AZIENDA_VALUTAZIONE = "Castelvetro Assessment";

}  // namespace vlm::esempio
