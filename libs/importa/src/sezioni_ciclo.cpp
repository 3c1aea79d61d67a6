// The sections of the import that attach lifecycle records to the imported SIFs: SIL
// verifications (with one current revision per SIF), validations and proof tests.
#include "core/testo.h"
#include "db/connessione.h"
#include "importa/sezioni.h"

#include <algorithm>

namespace vlm {

namespace {

// A row that claims an approval nobody gave is taken one step back: the claimed value is
// replaced and the warning names the field, the claim and what was written instead.
void avviso_approvazione_ritirata(StatoImport& s, std::string_view tabella, std::string_view code,
                                  std::string_view campo, Json valore, std::string_view sostituto) {
  avviso_aggiungi(s, "invalid_value",
                  {{"code", std::string(code)},
                   {"entity", std::string(tabella)},
                   {"field", std::string(campo)},
                   {"replacement", std::string(sostituto)},
                   {"value", std::move(valore)}});
}

// Whether an exported flag claims "yes", read as the insert would store it: a boolean, a
// number other than 0, or a text that trimmed reads as such a number (a comma taken as the
// decimal point) or is the word true in any letter case. Blank texts, "0", "false" and
// other words claim nothing.
bool vale_vero(const Json* v) {
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  if (!v->is_string()) return false;
  std::string t = testo_minuscolo(testo_rifila(v->get_ref<const std::string&>()));
  if (t == "true") return true;
  std::replace(t.begin(), t.end(), ',', '.');
  const auto n = testo_in_reale(t);
  return n && *n != 0;
}

// Keeps exactly one current revision for each imported SIF that has any: the revision
// marked current with the highest number (then the latest row), or, when none is marked,
// the highest revision, with a warning.
Esito verifiche_correnti_fissa(StatoImport& s) {
  std::vector<std::pair<std::string, std::int64_t>> sif(s.sif.begin(), s.sif.end());
  std::sort(sif.begin(), sif.end());
  for (const auto& [codice, id_sif] : sif) {
    struct Revisione {
      std::int64_t id;
      bool corrente;
      Json numero;
    };
    std::vector<Revisione> revisioni;
    {
      VLM_ASSEGNA(Istruzione q, Istruzione::prepara(s.conn,
                                                    "SELECT id, is_current, revision_number FROM sil_verification "
                                                    "WHERE sif_id = ?1 ORDER BY revision_number DESC, id DESC"));
      VLM_PROVA(q.lega(1, ValoreSql::di_intero(id_sif)));
      VLM_PROVA(q.per_riga([&] {
        Json numero = q.nulla(2)                            ? Json(nullptr)
                      : q.tipo_colonna(2) == SQLITE_INTEGER ? Json(q.intero(2))
                                                            : Json(q.reale(2));
        revisioni.push_back({q.intero(0), !q.nulla(1) && q.reale(1) != 0, std::move(numero)});
      }));
    }
    if (revisioni.empty()) continue;
    auto scelta = std::find_if(revisioni.begin(), revisioni.end(), [](const Revisione& r) { return r.corrente; });
    if (scelta == revisioni.end()) {
      scelta = revisioni.begin();
      avviso_aggiungi(s, "verification_current_set", {{"code", codice}, {"revision", scelta->numero}});
    }
    for (auto it = revisioni.begin(); it != revisioni.end(); ++it) {
      const bool voluto = it == scelta;
      if (voluto == it->corrente) continue;
      Json colonne = Json::object();
      colonne["is_current"] = voluto;
      VLM_PROVA(import_campi_scrivi(s, "sil_verification", it->id, std::move(colonne), codice));
    }
  }
  return successo();
}

}  // namespace

Esito import_verifiche_sil(StatoImport& s) {
  for (const Json* pv : import_oggetti_raccogli(s.dati, "sil_verifications")) {
    const Json& voce = *pv;
    const std::string codice = valore_export_testo(json_membro(voce, "sif_id")) + " rev. " +
                               valore_export_testo(json_membro(voce, "revision_number"));
    std::optional<std::int64_t> sif = import_sif_risolvi(s, voce, "sil_verification", codice);
    if (!sif) continue;
    Json riga = import_colonne_copia(voce, {"is_current",
                                            "revision_number",
                                            "pfd_calculated",
                                            "sil_achieved",
                                            "verification_method",
                                            "pfd_input",
                                            "pfd_logic",
                                            "pfd_output",
                                            "demand_mode",
                                            "probability_metric_value",
                                            "sil_by_probability",
                                            "sil_architecture",
                                            "governing_constraint",
                                            "probabilistic_constraint_confirmed",
                                            "probabilistic_constraint_notes",
                                            "architecture_constraint_confirmed",
                                            "architecture_constraint_notes",
                                            "device_data_confirmed",
                                            "device_data_notes",
                                            "assumptions",
                                            "limitations",
                                            "recommendations",
                                            "approved",
                                            "approved_date"});
    riga["sif_id"] = *sif;
    const Json* dettaglio = json_membro(voce, "calculation_breakdown_snapshot");
    riga["calculation_breakdown_snapshot"] =
        dettaglio && !dettaglio->is_null() ? json_scrivi(*dettaglio) : std::string("{}");
    riga["verification_date"] = s.adesso;
    riga["verified_by"] = import_utente_risolvi(s, json_membro(voce, "verified_by"));
    riga["approved_by"] = import_utente_risolvi(s, json_membro(voce, "approved_by"));
    json_ordina(riga);
    Json dopo = import_utenti_mappa(s, voce, {{"created_by", "created_by"}});
    VLM_PROVA(import_voce_esegui(s, "sil_verification", codice, [&]() -> Risultato<std::int64_t> {
      Json r = riga;
      // An approval without an approver is no approval: the revision comes in unapproved.
      if (vale_vero(json_membro(r, "approved")) && r["approved_by"].is_null()) {
        avviso_approvazione_ritirata(s, "sil_verification", codice, "approved", r["approved"], "0");
        r["approved"] = 0;
        r["approved_date"] = nullptr;
      }
      return import_riga_inserisci(s, "sil_verification", std::move(r), dopo, codice);
    }));
  }
  return verifiche_correnti_fissa(s);
}

Esito import_validazioni_sil(StatoImport& s) {
  for (const Json* pv : import_oggetti_raccogli(s.dati, "sil_validations")) {
    const Json& voce = *pv;
    const std::string codice = valore_export_testo(json_membro(voce, "sif_id"));
    std::optional<std::int64_t> sif = import_sif_risolvi(s, voce, "sil_validation", codice);
    if (!sif) continue;
    Json riga =
        import_colonne_copia(voce,
                             {"status", "validation_date", "design_review", "design_review_date", "design_review_notes",
                              "installation_review", "installation_review_date", "installation_review_notes",
                              "commissioning_review", "commissioning_review_date", "commissioning_review_notes",
                              "proof_testing", "proof_testing_date", "proof_testing_notes", "functional_testing",
                              "functional_testing_date", "functional_testing_notes", "validation_result", "comments"});
    riga["sif_id"] = *sif;
    riga["validated_by"] = import_utente_risolvi(s, json_membro(voce, "validated_by"));
    json_ordina(riga);
    Json dopo = import_utenti_mappa(s, voce, {{"created_by", "created_by"}});
    VLM_PROVA(import_voce_esegui(s, "sil_validation", codice, [&]() -> Risultato<std::int64_t> {
      return import_riga_inserisci(s, "sil_validation", riga, dopo, codice);
    }));
  }
  return successo();
}

Esito import_prove_periodiche(StatoImport& s) {
  for (const Json* pv : import_oggetti_raccogli(s.dati, "proof_tests")) {
    const Json& voce = *pv;
    const std::string codice =
        valore_export_testo(json_membro(voce, "sif_id")) + " " + valore_export_testo(json_membro(voce, "test_date"));
    std::optional<std::int64_t> sif = import_sif_risolvi(s, voce, "proof_test", codice);
    if (!sif) continue;
    Json riga = import_colonne_copia(voce, {"test_date", "next_test_date", "test_notes", "sensor_trigger_test_ok",
                                            "final_element_trigger_test_ok", "loop_sicurezza_test_ok", "failures_found",
                                            "corrective_actions"});
    riga["sif_id"] = *sif;
    riga["performed_by"] = import_utente_risolvi(s, json_membro(voce, "performed_by"));
    json_ordina(riga);
    // The exported result replaces the one the insert derives from the three checks.
    Json dopo = import_utenti_mappa(s, voce, {{"created_by", "created_by"}});
    const Json* esito = json_membro(voce, "test_result");
    if (esito && !esito->is_null()) dopo["test_result"] = *esito;
    json_ordina(dopo);
    VLM_PROVA(import_voce_esegui(s, "proof_test", codice, [&]() -> Risultato<std::int64_t> {
      return import_riga_inserisci(s, "proof_test", riga, dopo, codice);
    }));
  }
  return successo();
}

}  // namespace vlm
