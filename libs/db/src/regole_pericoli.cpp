// Rules of the hazard-analysis and cybersecurity tables.
#include "core/testo.h"
#include "regole_interne.h"

#include <cmath>

namespace vlm::regole {

namespace {

// Carries both coordinates, so the message can say which cell of the matrix has to be filled in.
Errore cella_mancante(std::int64_t severity, std::int64_t likelihood) {
  return errore_con_numero(errore_con_numero(Errore("validation.risk_matrix_cell_missing"), "severity", severity),
                           "likelihood", likelihood);
}

// A column holding JSON null is treated like one that is not there.
bool presente_non_nullo(const Json& riga, const char* chiave) {
  auto it = riga.find(chiave);
  return it != riga.end() && !it->is_null();
}

}  // namespace

// Takes the risk level and SIL target from the matrix cell for the row's severity and likelihood,
// replacing whatever the caller sent. Without a cell, an insert needs a risk_level of its own,
// while an update may keep one only if the pair has not moved.
Esito hazard(Contesto& x) {
  VLM_PROVA(obbligatori(x.riga, {"hazard_id", "title", "severity", "likelihood"}));
  // Upper-casing comes before the format and uniqueness checks, so codes that differ only in case
  // count as the same code.
  std::string codice = testo_maiuscolo(json_testo_rifilato(x.riga, "hazard_id"));
  if (!RE_CODICE_HAZARD().trova(codice))
    return errore_con_testo(Errore("validation.hazard_id_format"), "value", codice);
  x.riga["hazard_id"] = codice;
  // Runs after the normalised code is back in the row, because both functions read the code from
  // the row.
  if (!codice_invariato(x.memorizzata, x.riga, {"hazard_id"}))
    VLM_PROVA(codice_univoco_verifica(x.c, "hazard", "hazard_id", x.riga));

  // A value that cannot be read as an integer becomes 0 here and in the stored row below, so both
  // sides of that comparison treat it alike.
  std::int64_t severity = dati_campo_intero(x.riga, "severity").value_or(0);
  std::int64_t likelihood = dati_campo_intero(x.riga, "likelihood").value_or(0);
  VLM_ASSEGNA(auto cella, rischio_cella_legge(x.c, severity, likelihood));
  if (cella) {
    x.riga["risk_level"] = cella->risk_level;
    x.riga["sil_target"] = cella->sil_target;
    return successo();
  }
  if (x.aggiornamento()) {
    // The stored level may stay only while it still describes the row: an update that
    // moves severity or likelihood onto a pair without a cell would leave a risk level
    // and SIL target that contradict the row's own severity and likelihood.
    bool invariata = dati_campo_intero(*x.memorizzata, "severity").value_or(0) == severity &&
                     dati_campo_intero(*x.memorizzata, "likelihood").value_or(0) == likelihood;
    // Example: a row stored with severity 3 and likelihood 4 can still have its title edited after
    // that cell is gone, but moving it to 3 and 5 without a cell is an error.
    if (invariata && presente_non_nullo(x.riga, "risk_level")) return successo();
    return cella_mancante(severity, likelihood);
  }
  if (presente_non_nullo(x.riga, "risk_level")) return successo();
  return cella_mancante(severity, likelihood);
}

Esito hazop_study(Contesto& x) {
  VLM_PROVA(obbligatori(x.riga, {"study_id", "title"}));
  if (codice_invariato(x.memorizzata, x.riga, {"study_id"})) return successo();
  return codice_univoco_verifica(x.c, "hazop_study", "study_id", x.riga);
}

Esito hazop_node(Contesto& x) {
  VLM_PROVA(obbligatori(x.riga, {"node_number", "name"}));
  // A node keeps its number while it stays in its study; moved to another, the number is
  // checked there.
  if (codice_invariato(x.memorizzata, x.riga, {"node_number", "study_id"})) return successo();
  // The last argument limits the check to one study, so two studies can each have a node number 1.
  return codice_univoco_verifica(x.c, "hazop_node", "node_number", x.riga, "study_id");
}

// Unlike a hazard, an entry may be saved without severity, likelihood or a matching cell; it then
// simply carries no risk level.
Esito hazop_entry(Contesto& x) {
  VLM_PROVA(obbligatori(x.riga, {"parameter", "guide_word"}));
  // The deviation is composed from guide word and parameter only when blank, so a text entered by
  // hand is kept.
  if (json_testo_rifilato(x.riga, "deviation").empty())
    x.riga["deviation"] =
        deviazione_etichetta(json_testo_rifilato(x.riga, "guide_word"), json_testo_rifilato(x.riga, "parameter"));
  auto severity = dati_campo_intero(x.riga, "severity");
  auto likelihood = dati_campo_intero(x.riga, "likelihood");
  if (severity && likelihood) {
    VLM_ASSEGNA(auto cella, rischio_cella_legge(x.c, *severity, *likelihood));
    if (cella) {
      x.riga["risk_level"] = cella->risk_level;
      x.riga["sil_target"] = cella->sil_target;
      return successo();
    }
  }
  // Without a cell for the pair the entry states no risk level: keeping an earlier one
  // would contradict the entry's own severity and likelihood.
  x.riga["risk_level"] = "";
  // The two cleared columns differ: the level becomes an empty text, the SIL target a null.
  x.riga["sil_target"] = nullptr;
  return successo();
}

Esito lopa_scenario(Contesto& x) {
  VLM_PROVA(obbligatori(x.riga, {"scenario_id", "title", "severity", "initiating_event_frequency"}));
  if (!codice_invariato(x.memorizzata, x.riga, {"scenario_id"}))
    VLM_PROVA(codice_univoco_verifica(x.c, "lopa_scenario", "scenario_id", x.riga));
  auto obiettivo = json_campo_numero(x.riga, "target_frequency");
  // Zero counts as not set. A positive target typed by the user is kept even if the severity
  // changes later; to get the table's value again the field has to be blank or 0.
  if (obiettivo && *obiettivo != 0.0) return successo();
  VLM_ASSEGNA(auto f, frequenza_obiettivo_legge(x.c, dati_campo_intero(x.riga, "severity")));
  double valore = f.value_or(0.0);
  // JSON has no notation for infinity or NaN, so such a frequency is stored as null. If the table
  // has none for the severity, 0.0 is stored, which the test above treats as unset on the next
  // save.
  x.riga["target_frequency"] = std::isfinite(valore) ? Json(valore) : Json(nullptr);
  return successo();
}

Esito lopa_layer(Contesto& x) { return obbligatori(x.riga, {"layer_type", "pfd"}); }

Esito cyber_zone(Contesto& x) {
  VLM_PROVA(obbligatori(x.riga, {"code", "name"}));
  std::string codice = json_testo_rifilato(x.riga, "code");
  // The trimmed code is stored first, so the comparison with the old row and the count both work
  // on the form that will be saved.
  x.riga["code"] = codice;
  if (codice_invariato(x.memorizzata, x.riga, {"code"})) return successo();
  VLM_ASSEGNA(std::int64_t n, zona_codice_conta(x.c, codice, id_riga(x.riga)));
  if (n > 0)
    return errore_con_testo(errore_con_testo(Errore("validation.duplicate_code"), "field", "code"), "value", codice);
  return successo();
}

// The defaults must be set before the level is looked up, since the lookup dereferences both
// values. The level is then recalculated on every write, so it cannot lag behind its inputs.
Esito cyber_risk(Contesto& x) {
  VLM_PROVA(obbligatori(x.riga, {"threat"}));
  VLM_PROVA(codice_progressivo_assegna(x.c, x.riga, "cyber_risk", "risk_number", "CR", x.memorizzata));
  VLM_PROVA(campo_data_verifica(x.riga, "review_date"));
  // A missing or unreadable value becomes 3; a risk sent with neither value is therefore rated as
  // severity 3, likelihood 3.
  if (!dati_campo_intero(x.riga, "likelihood")) x.riga["likelihood"] = 3;
  if (!dati_campo_intero(x.riga, "severity")) x.riga["severity"] = 3;
  VLM_ASSEGNA(std::string livello, rischio_livello_cerca(x.c, *dati_campo_intero(x.riga, "severity"),
                                                         *dati_campo_intero(x.riga, "likelihood")));
  x.riga["risk_level"] = livello;
  auto rl = dati_campo_intero(x.riga, "residual_likelihood");
  auto rs = dati_campo_intero(x.riga, "residual_severity");
  // A residual level needs both inputs. If one is removed later, the old level is cleared instead
  // of staying behind without a basis.
  if (rl && rs) {
    VLM_ASSEGNA(std::string residuo, rischio_livello_cerca(x.c, *rs, *rl));
    x.riga["residual_risk_level"] = residuo;
  } else {
    x.riga["residual_risk_level"] = "";
  }
  return successo();
}

}  // namespace vlm::regole
