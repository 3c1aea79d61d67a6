/*
 * Turns HAZOP entries into hazards, duplicates cause-and-effect matrices and evaluates LOPA
 * scenarios, working on rows loaded as JSON objects. The two writing operations follow one path:
 * check the role, open a transaction, load the source row, build the new fields, write through the
 * entity functions and confirm last. An early error return skips the confirmation, so a half-built
 * hazard or matrix is not kept. The LOPA path only reads: it gathers the layers' PFDs, hands them
 * to the calculation engine and returns a struct that a separate function turns into JSON.
 */
#include "analisi/pericoli.h"

#include "analisi/codici.h"
#include "db/codici.h"
#include "db/entita.h"
#include "db/permessi.h"
#include "sif/ingresso.h"

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

namespace vlm::analisi {

// The row readers of the SIF library (json_campo_*, riga_campi_sistema_rimuovi).
using namespace sif;

namespace {

// The ids that a statement with one integer parameter lists, in its order.
Risultato<std::vector<std::int64_t>> id_elenca(const Connessione& c, std::string_view sql, std::int64_t parametro) {
  // The ids are gathered in full before returning, so the caller can write to the same table with
  // this statement already finished.
  VLM_ASSEGNA(Istruzione q, Istruzione::prepara(c, sql));
  VLM_PROVA(q.lega(1, ValoreSql::di_intero(parametro)));
  std::vector<std::int64_t> ids;
  VLM_PROVA(q.per_riga([&] { ids.push_back(q.intero(0)); }));
  return ids;
}

// "Causes: …\n\nConsequences: …" when there are causes, else the consequences alone.
std::string descrizione_pericolo(const Json& voce) {
  const std::string cause = json_testo_rifilato(voce, "possible_causes");
  const std::string conseguenze = json_testo_rifilato(voce, "consequences");
  if (cause.empty()) return conseguenze;
  return "Causes: " + cause + "\n\nConsequences: " + conseguenze;
}

// The entry's own deviation text wins; the label from guide word and parameter is built only when
// that text is empty after trimming.
std::string titolo_pericolo(const Json& voce) {
  std::string deviazione = json_testo_rifilato(voce, "deviation");
  if (!deviazione.empty()) return deviazione;
  return deviazione_etichetta(json_testo_rifilato(voce, "guide_word"), json_testo_rifilato(voce, "parameter"));
}

// JSON has no notation for infinity or NaN, so such a result becomes null.
Json numero_o_nullo(double x) { return std::isfinite(x) ? Json(x) : Json(nullptr); }

}  // namespace

Risultato<std::int64_t> hazop_voce_promuovi(const Connessione& c, const Attore& attore, std::int64_t voce_id) {
  VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_GESTIONE));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  VLM_ASSEGNA(Json voce, entita_carica(c, "hazop_entry", voce_id));
  const auto severity = json_campo_intero(voce, "severity");
  const auto likelihood = json_campo_intero(voce, "likelihood");
  if (!severity || !likelihood) return Errore("hazop.promote_requires_risk");

  // These five fields serve both outcomes. Code, location, risk level, SIL target and status are
  // added only after the branch below, so refreshing a linked hazard does not pass them.
  Json pericolo = json_oggetto();
  pericolo["title"] = titolo_pericolo(voce);
  pericolo["description"] = descrizione_pericolo(voce);
  pericolo["severity"] = *severity;
  pericolo["likelihood"] = *likelihood;
  pericolo["existing_safeguards"] = json_testo_rifilato(voce, "existing_safeguards");

  if (auto collegato = json_campo_intero(voce, "hazard_record_id")) {
    VLM_PROVA(entita_modifica(c, attore, "hazard", *collegato, pericolo));
    VLM_PROVA(t.conferma());
    return *collegato;
  }

  VLM_ASSEGNA(Json nodo, entita_carica(c, "hazop_node", json_campo_intero(voce, "node_id").value_or(0)));
  VLM_ASSEGNA(Json studio, entita_carica(c, "hazop_study", json_campo_intero(nodo, "study_id").value_or(0)));
  // Read inside the transaction that also inserts the hazard; moved before it, two promotions
  // could pick the same number.
  VLM_ASSEGNA(std::string codice, hazard_codice_prossimo(c));
  pericolo["hazard_id"] = codice;
  pericolo["location"] = json_testo_rifilato(studio, "title") + " / " + json_testo_rifilato(nodo, "node_number") +
                         " - " + json_testo_rifilato(nodo, "name");
  std::string livello = json_testo_rifilato(voce, "risk_level");
  pericolo["risk_level"] = livello.empty() ? std::string("low") : livello;
  pericolo["sil_target"] = json_campo_intero(voce, "sil_target").value_or(0);
  pericolo["status"] = "draft";
  VLM_ASSEGNA(std::int64_t nuovo, entita_inserisci(c, attore, "hazard", std::move(pericolo)));

  // The link needs the id of the inserted hazard, so it comes second. It is what sends the next
  // promotion of this entry to the refresh branch instead of creating another hazard.
  Json collegamento = json_oggetto();
  collegamento["hazard_record_id"] = nuovo;
  VLM_PROVA(entita_modifica(c, attore, "hazop_entry", voce_id, collegamento));
  VLM_PROVA(t.conferma());
  return nuovo;
}

Risultato<std::int64_t> ce_matrice_copia_esegui(const Connessione& c, const Attore& attore, std::int64_t matrice_id) {
  VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_GESTIONE));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  VLM_ASSEGNA(Json matrice, entita_carica(c, "ce_matrix", matrice_id));
  Json copia = riga_campi_sistema_rimuovi(matrice);

  // The stored codes, read once; the candidates are tested against them exactly (case
  // matters), as the code's uniqueness rule compares them.
  std::unordered_set<std::string> usati;
  {
    VLM_ASSEGNA(Istruzione q, Istruzione::prepara(c, "SELECT matrix_id FROM ce_matrix"));
    VLM_PROVA(q.per_riga([&] {
      if (!q.nulla(0)) usati.insert(q.testo(0));
    }));
  }
  // With M1-CPY and M1-CPY2 stored, copying M1 tries both, then takes M1-CPY3. Copying M1-CPY
  // itself starts from M1-CPY-CPY.
  const std::string primo = json_testo_rifilato(matrice, "matrix_id") + "-CPY";
  std::string codice = primo;
  for (std::uint64_t n = 2; usati.count(codice); ++n) codice = primo + std::to_string(n);

  // Set after the source fields were copied, so these values replace the code, status and approval
  // data of the original.
  copia["matrix_id"] = codice;
  copia["status"] = "draft";
  copia["reviewed_by"] = nullptr;
  copia["approved_by"] = nullptr;
  copia["approval_date"] = nullptr;
  VLM_ASSEGNA(std::int64_t nuova, entita_inserisci(c, attore, "ce_matrix", std::move(copia)));

  VLM_ASSEGNA(std::vector<std::int64_t> punti,
              id_elenca(c, "SELECT id FROM ce_io WHERE matrix_id = ?1 ORDER BY id", matrice_id));
  for (std::int64_t punto : punti) {
    VLM_ASSEGNA(Json riga, entita_carica(c, "ce_io", punto));
    Json nuovo = riga_campi_sistema_rimuovi(std::move(riga));
    // The same field name holds two things: in ce_matrix it is the text code, in ce_io the numeric
    // row id of the matrix. The copied rows must therefore receive the new id, not the new code.
    nuovo["matrix_id"] = nuova;
    VLM_PROVA(entita_inserisci(c, attore, "ce_io", std::move(nuovo)));
  }
  VLM_PROVA(t.conferma());
  return nuova;
}

Risultato<EsitoLopaScenario> lopa_scenario_valuta(const Connessione& c, std::int64_t scenario_id) {
  VLM_ASSEGNA(Json scenario, entita_carica(c, "lopa_scenario", scenario_id));
  std::vector<double> pfd;
  {
    VLM_ASSEGNA(Istruzione q,
                Istruzione::prepara(c, "SELECT pfd FROM lopa_layer WHERE scenario_id = ?1 ORDER BY sort_order, id"));
    VLM_PROVA(q.lega(1, ValoreSql::di_intero(scenario_id)));
    VLM_PROVA(q.per_riga([&] { pfd.push_back(q.reale(0)); }));
  }
  EsitoLopaScenario e;
  // A scenario without a stored frequency enters the calculation as 0, not as an error.
  e.frequenzaIniziale = json_campo_reale(scenario, "initiating_event_frequency").value_or(0.0);
  e.frequenzaTarget = json_campo_reale(scenario, "target_frequency").value_or(0.0);
  e.numeroIpl = static_cast<std::int64_t>(pfd.size());
  // The product starts from the struct's initial 1: layers of 0.1 and 0.01 give 0.001. The engine
  // below receives the single values, not this product.
  for (double p : pfd) e.pfdIplTotale *= p;
  e.esito = lopa_calcola(e.frequenzaIniziale, e.frequenzaTarget, pfd);
  return e;
}

Json esito_lopa_json(const EsitoLopaScenario& e) {
  Json r = json_oggetto();
  r["frequenzaIniziale"] = numero_o_nullo(e.frequenzaIniziale);
  r["frequenzaTarget"] = numero_o_nullo(e.frequenzaTarget);
  r["numeroIpl"] = e.numeroIpl;
  r["pfdIplTotale"] = numero_o_nullo(e.pfdIplTotale);
  r["frequenzaMitigata"] = numero_o_nullo(e.esito.frequenzaMitigata);
  // An absent result and a non-finite one both come out as null, so a reader of the JSON cannot
  // tell them apart.
  r["rrfOttenuta"] = e.esito.rrfOttenuta ? numero_o_nullo(*e.esito.rrfOttenuta) : Json(nullptr);
  r["rischioAccettabile"] = e.esito.rischioAccettabile ? Json(*e.esito.rischioAccettabile) : Json(nullptr);
  r["pfdAggiuntivaRichiesta"] =
      e.esito.pfdAggiuntivaRichiesta ? numero_o_nullo(*e.esito.pfdAggiuntivaRichiesta) : Json(nullptr);
  r["silRichiesto"] = static_cast<int>(e.esito.silRichiesto);
  return r;
}

}  // namespace vlm::analisi
