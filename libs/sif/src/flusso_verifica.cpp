/*
 * Carries a SIL verification through its checklist, approval and revocation. Each public action
 * checks the engineering role, opens a transaction, requires the verification to be the current
 * one, and commits last, so a refusal along the way leaves nothing stored. Writing the checklist
 * records who verified, and approval relies on that to keep verifier and approver apart. Approval
 * and revocation also move the status of the SIF, in the same transaction as the verification
 * itself.
 */
#include "sif/flusso_verifica.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/entita.h"
#include "db/permessi.h"
#include "db/valori.h"
#include "membro.h"
#include "sif/ingresso.h"
#include "sif/verifica.h"

namespace vlm::sif {

namespace {

// The members of `nuovi` whose value is not equivalent to the stored row's (a member
// missing from the row compares with null).
Json campi_modificati(const Json& memorizzata, const Json& nuovi) {
  Json out = json_oggetto();
  for (const auto& [chiave, valore] : nuovi.items()) {
    if (!valori_equivalenti(json_membro(memorizzata, chiave), &valore)) out[chiave] = valore;
  }
  return out;
}

// Flags become 0 or 1 and texts are trimmed, so that the comparison with the stored row does not
// see a difference in mere spacing.
Json checklist_valori(const DatiChecklist& d) {
  Json r = json_oggetto();
  r["probabilistic_constraint_confirmed"] = d.probabilistic_constraint_confirmed ? 1 : 0;
  r["probabilistic_constraint_notes"] = testo_rifilato(d.probabilistic_constraint_notes);
  r["architecture_constraint_confirmed"] = d.architecture_constraint_confirmed ? 1 : 0;
  r["architecture_constraint_notes"] = testo_rifilato(d.architecture_constraint_notes);
  r["device_data_confirmed"] = d.device_data_confirmed ? 1 : 0;
  r["device_data_notes"] = testo_rifilato(d.device_data_notes);
  // An empty method is left out, which keeps the stored one. The other texts are passed on even
  // when empty, so a user can clear them.
  if (std::string metodo = testo_rifilato(d.verification_method); !metodo.empty())
    r["verification_method"] = std::move(metodo);
  r["assumptions"] = testo_rifilato(d.assumptions);
  r["limitations"] = testo_rifilato(d.limitations);
  r["recommendations"] = testo_rifilato(d.recommendations);
  return r;
}

}  // namespace

Risultato<Json> verifica_corrente_carica(const Connessione& c, std::int64_t id) {
  VLM_ASSEGNA(Json riga, entita_carica(c, "sil_verification", id));
  // A missing or null flag also fails the comparison, so only an explicit 1 passes.
  if (json_campo_intero(riga, "is_current") != std::optional<std::int64_t>(1))
    return Errore("sif.verification_not_current");
  return riga;
}

// All three confirmations must be 1; a missing one counts as not confirmed. The notes play no
// part.
bool checklist_confermata(const Json& riga) {
  for (auto chiave :
       {"probabilistic_constraint_confirmed", "architecture_constraint_confirmed", "device_data_confirmed"}) {
    if (json_campo_intero(riga, chiave) != std::optional<std::int64_t>(1)) return false;
  }
  return true;
}

// Opens no transaction and checks no role: both callers here do that first.
Esito verifica_checklist_scrivi(const Connessione& c, const Attore& attore, std::int64_t id,
                                const DatiChecklist& checklist) {
  const Json nuovi = checklist_valori(checklist);
  VLM_ASSEGNA(Json memorizzata, entita_carica(c, "sil_verification", id));
  Json modifiche = campi_modificati(memorizzata, nuovi);
  if (modifiche.empty()) return successo();
  // Added after the empty check, because earlier it would hide the fact that nothing changed.
  // Someone who saves identical answers therefore does not replace the recorded verifier.
  modifiche["verified_by"] = attore.id;
  return entita_modifica(c, attore, "sil_verification", id, modifiche);
}

Esito verifica_sil_aggiorna(const Connessione& c, const Attore& attore, std::int64_t id,
                            const DatiChecklist& checklist) {
  VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_INGEGNERIA));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  // Loaded only for its check; the checklist writer reads the row again itself.
  VLM_PROVA(verifica_corrente_carica(c, id));
  VLM_PROVA(verifica_checklist_scrivi(c, attore, id, checklist));
  return t.conferma();
}

// The order matters: the checklist sent with the approval is stored first, and the row is then
// read again, so that the checks see the new answers and the new verifier.
Esito verifica_sil_approva(const Connessione& c, const Attore& attore, std::int64_t id,
                           const std::optional<DatiChecklist>& checklist) {
  VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_INGEGNERIA));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  VLM_ASSEGNA(Json corrente, verifica_corrente_carica(c, id));
  // A calculation with a subsystem without devices, or with a device without a needed
  // failure rate, verifies no SIL: nothing to approve.
  if (const auto vuoti = sottosistemi_vuoti_snapshot(json_testo(corrente, "calculation_breakdown_snapshot"));
      vuoti && !vuoti->empty())
    return Errore("sif.verification_incomplete");
  // If this changes an answer, the actor becomes the verifier. Example: user 7, not an
  // administrator, approves with a changed checklist; verified_by becomes 7, the check below
  // refuses, and the checklist is not committed either.
  if (checklist) VLM_PROVA(verifica_checklist_scrivi(c, attore, id, *checklist));

  VLM_ASSEGNA(Json riga, entita_carica(c, "sil_verification", id));
  if (!checklist_confermata(riga)) return Errore("sif.verification_checklist_incomplete");
  // Only the answer matters here: a refusal just means the actor is no administrator.
  const bool amministratore = permesso_verifica(c, attore.id, RUOLI_AMMINISTRATORE).ok();
  const auto verificatore = json_campo_intero(riga, "verified_by");
  // An administrator may approve their own verification, or one without a recorded verifier, but
  // still needs the complete checklist checked above.
  if (!amministratore) {
    if (!verificatore) return Errore("sif.verification_not_verified");
    if (*verificatore == attore.id) return Errore("sif.verification_approver_is_verifier");
  }

  Json approvazione = json_oggetto();
  approvazione["approved"] = 1;
  approvazione["approved_by"] = attore.id;
  approvazione["approved_date"] = adesso_testo();
  VLM_PROVA(entita_modifica(c, attore, "sil_verification", id, approvazione));
  Json stato = json_oggetto();
  stato["status"] = "validation";
  VLM_PROVA(entita_modifica(c, attore, "sif", json_campo_intero(riga, "sif_id").value_or(0), stato));
  return t.conferma();
}

// Revoking a verification that is not approved succeeds without a change. The checklist answers
// and the verifier are kept, so it can be approved again.
Esito verifica_sil_revoca(const Connessione& c, const Attore& attore, std::int64_t id) {
  VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_INGEGNERIA));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  VLM_ASSEGNA(Json riga, verifica_corrente_carica(c, id));
  if (json_campo_intero(riga, "approved") == std::optional<std::int64_t>(1)) {
    Json revoca = json_oggetto();
    revoca["approved"] = 0;
    revoca["approved_by"] = nullptr;
    revoca["approved_date"] = nullptr;
    VLM_PROVA(entita_modifica(c, attore, "sil_verification", id, revoca));
    const std::int64_t sif_id = json_campo_intero(riga, "sif_id").value_or(0);
    VLM_ASSEGNA(Json sif, entita_carica(c, "sif", sif_id));
    // The status steps back only from "validation", the one that approval sets; a SIF that has
    // since moved to another status keeps it.
    if (json_testo_rifilato(sif, "status") == "validation") {
      Json stato = json_oggetto();
      stato["status"] = "verification";
      VLM_PROVA(entita_modifica(c, attore, "sif", sif_id, stato));
    }
  }
  return t.conferma();
}

}  // namespace vlm::sif
