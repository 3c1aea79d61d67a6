/*
 * Builds the cause and effect grid: one row per matrix, with fixed columns for the cause side and
 * one further column per effect found in any of the matrices. The lookup lists are loaded once,
 * then a first pass collects the points and the effects, and a second pass fills the rows. Two
 * passes are needed because a row can only be marked against the finished list of effects.
 * Matrices, SIFs and input devices are joined in memory by comparing their ids.
 */
#include "report/griglia_ce.h"
#include "core/json.h"

#include "db/entita.h"
#include "report/testi.h"
#include "sif/stato_sif.h"
#include "sif/verifica.h"

#include <algorithm>

namespace vlm {

namespace {

// The value of a column, null when the row lacks it, for comparing references.
Json valore_o_null(const Json& riga, std::string_view nome) {
  const Json* v = json_membro(riga, nome);
  return v ? *v : Json(nullptr);
}

// The order is tied to the push_back calls on r.celle below: the title at position n heads the
// cell pushed at position n. Moving or adding a column means changing both, together with
// COLONNE_GRIGLIA_CE.
constexpr std::string_view CHIAVI_TITOLI[COLONNE_GRIGLIA_CE] = {
    "field.ce_matrix.matrix_id", "field.ce_matrix.hazard_id",         "entity.sif",
    "field.sif.sil_achieved",    "field.ce_matrix.cause_description", "field.ce_io.tag_number",
    "field.ce_io.description",   "field.ce_io.trip_condition",        "field.ce_io.trip_value",
    "field.ce_io.units",
};

}  // namespace

// Compares the tags as text, so "XV-10" comes before "XV-2".
bool tag_confronta(const Json& a, const Json& b) {
  return valore_testo(a, "tag_number") < valore_testo(b, "tag_number");
}

// Joins the non-empty values with "; " and keeps duplicates. Values "10", "" and "12" give "10;
// 12", with no gap for the empty one, so positions in two joined columns need not correspond.
std::string valori_colonna_unisci(const std::vector<const Json*>& righe, std::string_view colonna) {
  std::string out;
  for (const Json* r : righe) {
    const std::string t = valore_testo(*r, colonna);
    if (t.empty()) continue;
    if (!out.empty()) out += "; ";
    out += t;
  }
  return out;
}

Risultato<GrigliaCe> griglia_ce_costruisci(const ContestoReport& ctx, const std::vector<Json>& matrici) {
  VLM_ASSEGNA(MappaId codici, etichette_per_id(ctx.connessione, "hazard", {"hazard_id"}));
  // All SIFs and all input devices are read once here, and the second pass only searches these
  // lists. It keeps pointers into them, so they must not change while rows are built.
  VLM_ASSEGNA(auto sif, entita_elenca(ctx.connessione, "sif", nullptr));
  VLM_ASSEGNA(auto ingressi, elenco_filtrato(ctx.connessione, "sif_device", {{"subsystem", "input"}}));

  GrigliaCe g;
  for (auto k : CHIAVI_TITOLI) g.intestazioni.push_back(testo_traduci(ctx.italiano, k));

  // First pass: every matrix's points in tag order, and the effects as they first appear.
  std::vector<std::vector<Json>> punti_per_matrice;
  punti_per_matrice.reserve(matrici.size());
  for (const auto& m : matrici) {
    VLM_ASSEGNA(auto punti, elenco_filtrato(ctx.connessione, "ce_io", {{"matrix_id", id_riga(m)}}));
    // Tag order decides two results further on: the order of the effect columns and which input
    // point stands for the matrix. The stable sort leaves points with equal tags in the order they
    // were read.
    std::stable_sort(punti.begin(), punti.end(), tag_confronta);
    for (const auto& p : punti) {
      if (valore_testo(p, "io_type") != "output") continue;
      std::string tag = valore_testo(p, "tag_number");
      // Effects are told apart by tag alone. If two matrices drive the same tag they share one
      // column, and its description and action come from the first point met.
      const bool noto =
          std::any_of(g.effetti.begin(), g.effetti.end(), [&](const EffettoCe& e) { return e.tag == tag; });
      if (!noto) g.effetti.push_back({std::move(tag), valore_testo(p, "description"), valore_testo(p, "action_type")});
    }
    punti_per_matrice.push_back(std::move(punti));
  }

  // Second pass: one row per matrix, against the complete list of effects.
  for (std::size_t i = 0; i < matrici.size(); ++i) {
    const Json& m = matrici[i];
    const auto& punti = punti_per_matrice[i];
    // The first input in tag order fills the tag, description and units cells. Null means the
    // matrix has no input point, and the row falls back to the matrix's own description.
    const Json* ingresso = nullptr;
    for (const auto& p : punti)
      if (valore_testo(p, "io_type") == "input") {
        ingresso = &p;
        break;
      }
    const Json id_matrice = id_riga(m);
    // The first SIF that refers to this matrix is used; without one, its cells stay empty and the
    // row is still printed.
    const Json* collegata = nullptr;
    for (const auto& s : sif)
      if (json_uguali(valore_o_null(s, "ce_matrix_id"), id_matrice)) {
        collegata = &s;
        break;
      }
    // Every input device of the linked SIF contributes to the trip cells, whereas the tag comes
    // from one point of the matrix.
    std::vector<const Json*> dispositivi;
    if (collegata) {
      const Json id_sif = id_riga(*collegata);
      for (const auto& d : ingressi)
        if (json_uguali(valore_o_null(d, "sif_id"), id_sif)) dispositivi.push_back(&d);
    }

    RigaGrigliaCe r;
    r.celle.reserve(COLONNE_GRIGLIA_CE);
    r.celle.push_back(valore_testo(m, "matrix_id"));
    std::string pericolo;
    // The reference is resolved to the hazard's code; if it is absent, not an integer or unknown,
    // the cell is left empty.
    if (const Json* h = json_membro(m, "hazard_id"))
      if (const auto id = intero_json(*h))
        if (const auto trovato = codici.find(*id); trovato != codici.end()) pericolo = trovato->second;
    r.celle.push_back(std::move(pericolo));
    r.celle.push_back(collegata ? valore_testo(*collegata, "sif_id") : "");
    std::string raggiunto;
    if (collegata)
      if (const Json* v = json_membro(*collegata, "sil_achieved"))
        if (const auto sil = intero_json(*v)) raggiunto = std::to_string(*sil);
    // The SIF's standing beside it, as every print states it; a revision calculated with a
    // subsystem without devices claims no SIL: its stored 0 reads "Incomplete".
    if (collegata)
      if (const auto id = intero_json(id_riga(*collegata))) {
        VLM_ASSEGNA(const sif::StatoSif stato, sif::stato_sif(ctx.connessione, *id));
        // The stored SIL is replaced by an empty string when incompletaVerificata is not empty,
        // and the standing is then added in the report's language.
        raggiunto = sif::stato_sif_con_segno(stato.incompletaVerificata.vuota() ? std::move(raggiunto) : std::string(),
                                             stato, ctx.italiano);
      }
    r.celle.push_back(std::move(raggiunto));
    r.celle.push_back(valore_testo(m, "cause_description"));
    r.celle.push_back(ingresso ? valore_testo(*ingresso, "tag_number") : "");
    r.celle.push_back(ingresso ? valore_testo(*ingresso, "description") : valore_testo(m, "input_description"));
    r.celle.push_back(valori_colonna_unisci(dispositivi, "trip_condition"));
    r.celle.push_back(valori_colonna_unisci(dispositivi, "trip_value"));
    r.celle.push_back(ingresso ? valore_testo(*ingresso, "units") : "");

    std::optional<std::int64_t> obiettivo;
    // The target stays unset when the matrix has none, and its marks are then empty as well.
    if (const Json* v = json_membro(m, "sil_target")) obiettivo = intero_json(*v);
    r.segni.reserve(g.effetti.size());
    // One mark per effect, in the same order as g.effetti, so index n always belongs to column n.
    // With effects XV-1 and XV-2, a matrix that drives only XV-2 with target 2 gets the marks
    // {empty, 2}.
    for (const auto& e : g.effetti) {
      const bool guida = std::any_of(punti.begin(), punti.end(), [&](const Json& p) {
        return valore_testo(p, "io_type") == "output" && valore_testo(p, "tag_number") == e.tag;
      });
      r.segni.push_back(guida ? obiettivo : std::nullopt);
    }
    g.righe.push_back(std::move(r));
  }
  return g;
}

}  // namespace vlm
