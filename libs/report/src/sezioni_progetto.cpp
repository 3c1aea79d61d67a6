/*
 * Provides the project summary and the signature page of the report. The summary prints the first
 * project row, the people in charge, the description and record counts, while the signature page
 * needs no data beyond the language.
 */
#include "core/testo.h"
#include "db/entita.h"
#include "report/sezioni.h"
#include "report/testi.h"

namespace vlm {

Risultato<std::vector<SezionePdf>> sezione_project_summary(const ContestoReport& ctx, const Json&) {
  VLM_ASSEGNA(auto progetti, entita_elenca(ctx.connessione, "project", nullptr));
  // With no project stored, an empty object stands in for the row, so the section is still built
  // and the lookups below simply find nothing.
  const Json riga = progetti.empty() ? Json::object() : progetti.front();
  SezionePdf s;
  s.titolo = testo_traduci(ctx.italiano, "section.project.summary");
  s.blocchi.push_back(blocco_campi(ctx, "project", riga,
                                   {"name", "project_code", "client", "location", "status", "progress_percentage",
                                    "start_date", "target_completion_date", "actual_completion_date"}));
  VLM_ASSEGNA(MappaId utenti, nomi_utenti(ctx.connessione));
  BloccoCampi persone;
  for (std::string_view col : {"project_manager_id", "safety_engineer_id"}) {
    const auto it = riga.find(std::string(col));
    if (it == riga.end()) continue;
    const auto id = intero_json(*it);
    if (!id) continue;
    const auto u = utenti.find(*id);
    // A person is left out when the id is unknown or the name is empty, so no label stands without
    // a name.
    if (u == utenti.end() || u->second.empty()) continue;
    persone.coppie.push_back({etichetta_campo(ctx.italiano, "project", col), u->second});
  }
  // Keeps an empty block out of the page when neither person was found.
  if (!persone.coppie.empty()) s.blocchi.push_back(std::move(persone));
  const auto d = riga.find("description");
  // An absent column is passed as a null pointer and a present one by address.
  const std::string descrizione = valore_testo(d == riga.end() ? nullptr : &*d);
  if (!testo_vuoto(descrizione)) s.blocchi.push_back(BloccoMarkdown{descrizione});
  BloccoValori conteggi;
  // Table name and label key of each count, in print order.
  const std::pair<std::string_view, std::string_view> contati[] = {{"hazard", "entity.hazard"},
                                                                   {"ce_matrix", "entity.ce_matrix"},
                                                                   {"sif", "entity.sif"},
                                                                   {"srs", "entity.srs"},
                                                                   {"document", "entity.document"}};
  for (const auto& [tabella, chiave] : contati) {
    // Counts come from loading the full lists, so a table's size affects the time this takes.
    VLM_ASSEGNA(auto righe, entita_elenca(ctx.connessione, tabella, nullptr));
    conteggi.coppie.push_back({testo_traduci(ctx.italiano, chiave), std::to_string(righe.size())});
  }
  s.blocchi.push_back(std::move(conteggi));
  std::vector<SezionePdf> out;
  out.push_back(std::move(s));
  return out;
}

// Yields one block with three signature labels, in the order prepared, checked, approved.
Risultato<std::vector<SezionePdf>> sezione_signatures(const ContestoReport& ctx, const Json&) {
  SezionePdf s;
  s.titolo = testo_traduci(ctx.italiano, "section.signatures");
  s.blocchi.push_back(
      BloccoFirme{{testo_traduci(ctx.italiano, "label.prepared_by"), testo_traduci(ctx.italiano, "label.checked_by"),
                   testo_traduci(ctx.italiano, "label.approved_by")}});
  std::vector<SezionePdf> out;
  out.push_back(std::move(s));
  return out;
}

}  // namespace vlm
