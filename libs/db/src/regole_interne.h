#pragma once
// The rules of each table, run by entita_valida in the order they are listed for it.
#include "core/risultato.h"
#include "db/codici.h"
#include "db/connessione.h"
#include "db/regole.h"
#include "db/valori.h"

namespace vlm::regole {

// What one rule set receives: the connection, the stored row on update (nullptr on
// insert) and the row being written.
struct Contesto {
  const Connessione& c;
  const Json* memorizzata;
  Json& riga;
  bool aggiornamento() const { return memorizzata != nullptr; }
};

using Regola = Esito (*)(Contesto&);

// Required columns, checked in the order given.
Esito obbligatori(const Json& riga, std::initializer_list<std::string_view> colonne);
// The integer of the row's own id (nothing on insert).
std::optional<std::int64_t> id_riga(const Json& riga);

// Hazard analysis and cybersecurity.
Esito hazard(Contesto& x);
Esito hazop_study(Contesto& x);
Esito hazop_node(Contesto& x);
Esito hazop_entry(Contesto& x);
Esito lopa_scenario(Contesto& x);
Esito lopa_layer(Contesto& x);
Esito cyber_zone(Contesto& x);
Esito cyber_risk(Contesto& x);

// SIF design and verification.
Esito ce_matrix(Contesto& x);
Esito ce_io(Contesto& x);
Esito device(Contesto& x);
Esito device_component(Contesto& x);
Esito sif(Contesto& x);
Esito sif_device(Contesto& x);
Esito sil_verification(Contesto& x);
Esito proof_test(Contesto& x);

// SRS, documents and lifecycle registers.
Esito srs(Contesto& x);
Esito document(Contesto& x);
Esito document_sif(Contesto& x);
Esito document_hazard(Contesto& x);
Esito document_fsmp(Contesto& x);
Esito document_io_list(Contesto& x);
Esito document_drawing(Contesto& x);
Esito document_manual(Contesto& x);
Esito document_procedure(Contesto& x);
Esito document_certificate(Contesto& x);
Esito modification_request(Contesto& x);
Esito sif_demand(Contesto& x);
Esito sif_bypass(Contesto& x);
Esito sif_failure(Contesto& x);
Esito fs_assessment(Contesto& x);
Esito competence_record(Contesto& x);
Esito fs_audit(Contesto& x);
Esito application_program(Contesto& x);
Esito application_program_sif(Contesto& x);

}  // namespace vlm::regole

namespace vlm {
// A table or column name of the program, checked to be a plain lower-case identifier
// and quoted for SQL; "db.error" otherwise.
Risultato<std::string> identificatore_quotato(std::string_view nome);
}  // namespace vlm
