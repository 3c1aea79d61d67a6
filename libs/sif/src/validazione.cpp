/*
 * Moves a validation through its states and, on completion, puts its SIF into operation.
 * validazione_sif_imposta_stato checks the role and the requested state, loads the row in a
 * transaction, lets the helpers judge the conditions of the transition, and only then writes. The
 * validation and the SIF change under the same transaction, so they are confirmed together.
 */
#include "sif/validazione.h"

#include "core/json.h"
#include "core/tempo.h"
#include "db/entita.h"
#include "db/permessi.h"
#include "sif/ingresso.h"

#include <array>
#include <string>

namespace vlm::sif {

namespace {

constexpr std::array<std::string_view, 4> STATI_VALIDAZIONE{"pending", "in_progress", "completed", "failed"};
// These names double as column names: each has a tick under the name itself, plus "_notes" and
// "_date" columns, so renaming one here changes which columns are read.
constexpr std::array<std::string_view, 5> REVISIONI{"design_review", "installation_review", "commissioning_review",
                                                    "proof_testing", "functional_testing"};

Errore transizione_rifiutata(std::string_view da, std::string_view a) {
  return errore_con_testo(errore_con_testo(Errore("sif.validation_transition_not_allowed"), "from", da), "to", a);
}

// At least one review note or the comments hold something besides white space.
bool ha_nota(const Json& riga) {
  for (auto r : REVISIONI) {
    if (!json_testo_rifilato(riga, std::string(r) + "_notes").empty()) return true;
  }
  return !json_testo_rifilato(riga, "comments").empty();
}

// Every review ticked (read as the integer 1) and dated.
bool revisioni_complete(const Json& riga) {
  for (auto r : REVISIONI) {
    // A missing or unreadable tick gives an empty optional, which differs from 1 and so counts as
    // not done.
    if (json_campo_intero(riga, r) != std::optional<std::int64_t>(1)) return false;
    if (json_testo_rifilato(riga, std::string(r) + "_date").empty()) return false;
  }
  return true;
}

// Completing a validation puts the SIF into operation: only a SIF whose current
// verification is approved may get there, either from "validation" (where the approval
// moved it) or from "operational" (a later validation of a SIF already in service).
Esito messa_in_servizio_verifica(const Connessione& c, std::int64_t sif_id) {
  VLM_ASSEGNA(Json sif, entita_carica(c, "sif", sif_id));
  const std::string stato = json_testo_rifilato(sif, "status");
  VLM_ASSEGNA(std::int64_t approvate,
              intero_seleziona(c,
                               "SELECT COUNT(*) FROM sil_verification WHERE sif_id = ?1 AND is_current = 1 "
                               "AND approved = 1",
                               {ValoreSql::di_intero(sif_id)}));
  // The status alone is not enough: a SIF in "validation" with no current approved revision is
  // refused too. The error reports the status in both cases.
  if ((stato != "validation" && stato != "operational") || approvate == 0)
    return errore_con_testo(Errore("sif.validation_requires_approved_verification"), "status", stato);
  return successo();
}

}  // namespace

Esito validazione_sif_imposta_stato(const Connessione& c, const Attore& attore, std::int64_t id,
                                    std::string_view nuovo) {
  VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_INGEGNERIA));
  bool noto = false;
  for (auto s : STATI_VALIDAZIONE) noto = noto || s == nuovo;
  if (!noto) return errore_con_testo(Errore("sif.invalid_validation_status"), "value", nuovo);

  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  VLM_ASSEGNA(Json riga, entita_carica(c, "sil_validation", id));
  const std::string attuale = json_testo_rifilato(riga, "status");
  // Asking for the state already held succeeds without writing, so repeating "completed" keeps the
  // first validation date.
  if (attuale == nuovo) return t.conferma();

  const std::int64_t sif_id = json_campo_intero(riga, "sif_id").value_or(0);
  if (attuale == "pending" && nuovo == "in_progress") {
    // no condition
  } else if (attuale == "in_progress" && nuovo == "failed") {
    // A failure must be explained before it can be recorded.
    if (!ha_nota(riga)) return Errore("sif.validation_note_required");
  } else if (attuale == "in_progress" && nuovo == "completed") {
    if (!revisioni_complete(riga)) return Errore("sif.validation_incomplete");
    // Checked before any write, as completion also changes the SIF row below.
    VLM_PROVA(messa_in_servizio_verifica(c, sif_id));
  } else {
    // "completed" and "failed" are final, because no branch above leaves them; "pending" cannot
    // jump straight to either, so pending to completed is refused here.
    return transizione_rifiutata(attuale, nuovo);
  }

  Json modifiche = json_oggetto();
  modifiche["status"] = std::string(nuovo);
  // Only the two final states carry a result, 1 or 0, and a date; moving to "in_progress" changes
  // the status alone.
  if (nuovo == "completed" || nuovo == "failed") {
    modifiche["validation_result"] = nuovo == "completed" ? 1 : 0;
    modifiche["validation_date"] = adesso_testo();
  }
  VLM_PROVA(entita_modifica(c, attore, "sil_validation", id, modifiche));
  // A failed validation leaves the SIF's status as it was.
  if (nuovo == "completed") {
    Json stato = json_oggetto();
    stato["status"] = "operational";
    VLM_PROVA(entita_modifica(c, attore, "sif", sif_id, stato));
  }
  return t.conferma();
}

}  // namespace vlm::sif
