// The hazard and cybersecurity workbooks.
#include "cartelle.h"
#include "db/entita.h"
#include "report/testi.h"

#include <unordered_map>

namespace vlm {

namespace {

const Json* membro(const Json& riga, std::string_view nome) {
  if (!riga.is_object()) return nullptr;
  const auto it = riga.find(std::string(nome));
  return it == riga.end() ? nullptr : &*it;
}

std::string testo_membro(const Json& riga, std::string_view nome) { return valore_testo(membro(riga, nome)); }

// The rows of a table grouped by the integer value of a column, each group in the
// table's order: one read instead of one filtered read per parent row.
Risultato<std::unordered_map<std::int64_t, std::vector<Json>>> righe_per_padre(const Connessione& c,
                                                                               std::string_view tabella,
                                                                               std::string_view colonna) {
  VLM_ASSEGNA(auto righe, entita_elenca(c, tabella, nullptr));
  std::unordered_map<std::int64_t, std::vector<Json>> out;
  for (auto& r : righe) {
    const Json* v = membro(r, colonna);
    if (!v) continue;
    if (auto id = intero_json(*v)) out[*id].push_back(std::move(r));
  }
  return out;
}

const std::vector<Json>& gruppo(const std::unordered_map<std::int64_t, std::vector<Json>>& gruppi,
                                const std::optional<std::int64_t>& id) {
  static const std::vector<Json> nessuno;
  if (!id) return nessuno;
  const auto it = gruppi.find(*id);
  return it == gruppi.end() ? nessuno : it->second;
}

}  // namespace

Esito cartella_pericoli_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json& params) {
  const Connessione& c = ctx.connessione;
  VLM_ASSEGNA(auto pericoli, righe_da_parametro(c, "hazard", params, "hazard"));
  VLM_ASSEGNA(MappaId categorie, etichette_per_id(c, "hazard_category", {"name"}));
  VLM_ASSEGNA(MappaId utenti, nomi_utenti(c));
  VLM_ASSEGNA(auto matrici, righe_per_padre(c, "ce_matrix", "hazard_id"));

  const std::vector<std::string_view> colonne{
      "hazard_id",   "title",       "category_id",   "location",           "severity",
      "likelihood",  "risk_level",  "sil_target",    "status",             "reviewed_by",
      "approved_by", "approval_date", "existing_safeguards", "administrative_controls", "ppe_requirements"};
  const std::vector<double> larghezze{12, 35, 18, 18, 16, 16, 12, 8, 12, 18, 18, 12, 30, 30, 25};
  auto regola = [&](const Json& r, std::string_view col) { return cella_pericolo(categorie, utenti, ctx, r, col); };
  VLM_PROVA(tabella_foglio_scrivi(cartella, "Hazard List", etichette_campi(ctx, "hazard", colonne),
                                  righe_testi(pericoli, colonne, regola), larghezze));

  std::vector<std::string_view> dettaglio = colonne;
  for (std::string_view c : {"description", "operating_conditions", "environmental_conditions"}) dettaglio.push_back(c);
  const std::vector<std::string_view> colonne_matrice{"matrix_id",         "revision", "sil_target", "status",
                                                      "cause_description", "effect_description"};
  const std::string titolo_matrici = testo_traduci(ctx.italiano, "label.related_ce");
  const std::vector<std::string> intestazioni_matrici = etichette_campi(ctx, "ce_matrix", colonne_matrice);
  for (const Json& h : pericoli) {
    std::vector<CampoScheda> campi;
    campi.reserve(dettaglio.size());
    for (std::string_view col : dettaglio)
      campi.push_back({etichetta_campo(ctx.italiano, "hazard", col), cella_pericolo(categorie, utenti, ctx, h, col)});
    SezioneScheda s{titolo_matrici, intestazioni_matrici,
                    righe_testi(gruppo(matrici, id_intero(h)), colonne_matrice,
                                [&](const Json& m, std::string_view col) { return cella_testo(ctx, "ce_matrix", m, col); })};
    const std::string codice = testo_membro(h, "hazard_id");
    VLM_PROVA(scheda_foglio_scrivi(cartella, codice, codice + " — " + testo_membro(h, "title"), campi, {std::move(s)}));
  }
  return successo();
}

Esito fogli_cyber_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json&) {
  const Connessione& c = ctx.connessione;
  VLM_ASSEGNA(auto zone, entita_elenca(c, "cyber_zone", nullptr));
  const std::vector<std::string_view> colonne_zone{"code",     "name",   "kind",        "includes_sis",
                                                   "security_level_target", "security_level_achieved",
                                                   "description", "assets", "connections"};
  VLM_PROVA(tabella_foglio_scrivi(
      cartella, testo_traduci(ctx.italiano, "label.cyber.zones"), etichette_campi(ctx, "cyber_zone", colonne_zone),
      righe_testi(zone, colonne_zone, [&](const Json& r, std::string_view col) { return cella_testo(ctx, "cyber_zone", r, col); }),
      larghezze_colonne(colonne_zone)));

  VLM_ASSEGNA(MappaId mappa_zone, etichette_per_id(c, "cyber_zone", {"code"}));
  VLM_ASSEGNA(auto rischi, entita_elenca(c, "cyber_risk", nullptr));
  const std::vector<std::string_view> colonne_rischi{
      "risk_number",     "zone_id",      "threat",     "threat_source",       "vulnerability",     "consequence",
      "affected_sifs",   "likelihood",   "severity",   "risk_level",          "countermeasures",   "residual_likelihood",
      "residual_severity", "residual_risk_level", "owner", "status",        "review_date"};
  auto regola = [&](const Json& r, std::string_view col) -> std::string {
    if (col == "zone_id") return testo_da_mappa(mappa_zone, r, col);
    if (col == "likelihood" || col == "severity" || col == "residual_likelihood" || col == "residual_severity") {
      const Json* v = membro(r, col);
      const auto n = v ? intero_json(*v) : std::nullopt;
      return n ? std::to_string(*n) : "";
    }
    if (col == "risk_level" || col == "residual_risk_level")
      return etichetta_enum(ctx.italiano, "hazard", "risk_level", testo_membro(r, col));
    return cella_testo(ctx, "cyber_risk", r, col);
  };
  return tabella_foglio_scrivi(cartella, testo_traduci(ctx.italiano, "label.cyber.risks"),
                               etichette_campi(ctx, "cyber_risk", colonne_rischi),
                               righe_testi(rischi, colonne_rischi, regola), larghezze_colonne(colonne_rischi));
}

Esito cartella_ce_scrivi(CartellaExcel&, const ContestoReport&, const Json&) {
  return errore_con_testo(Errore("excel.unknown_export"), "type", "ce");
}

}  // namespace vlm
