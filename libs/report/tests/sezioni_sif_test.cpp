#include "report/composizione.h"
#include "report/sezioni.h"
#include "report/testi.h"

#include "entita_prova.h"
#include "prova/risultati.h"
#include "prova_pdf.h"

#include <gtest/gtest.h>

namespace vlm {
namespace {

const ColoreCella NESSUNO{};
const ColoreCella GRIGIO{true, 242, 244, 247}, VERDE{true, 212, 237, 218}, AMBRA{true, 255, 243, 205},
    ROSSO{true, 248, 215, 218};

// Blocks of one kind, in order.
template <class T>
std::vector<const T*> blocchi_di(const SezionePdf& s) {
  std::vector<const T*> out;
  for (const auto& b : s.blocchi)
    if (auto* x = std::get_if<T>(&b)) out.push_back(x);
  return out;
}

// The index of the first heading with this text, or the number of blocks.
[[maybe_unused]] std::size_t titolo_indice(const SezionePdf& s, const std::string& testo) {
  for (std::size_t i = 0; i < s.blocchi.size(); ++i)
    if (auto* t = std::get_if<BloccoTitolo>(&s.blocchi[i]); t && t->testo == testo) return i;
  return s.blocchi.size();
}

[[maybe_unused]] bool ha_testo(const SezionePdf& s, const std::string& testo) {
  for (const auto& b : s.blocchi) {
    if (auto* t = std::get_if<BloccoTitolo>(&b); t && t->testo == testo) return true;
    if (auto* n = std::get_if<BloccoNota>(&b); n && n->testo == testo) return true;
  }
  return false;
}

// SIFs with their matrix, devices, verification, validation, proof test and SRS, written
// straight into a real project file; the calculation is the SIF chain's own.
class SezioniSif : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "Europe/Rome", 1);
    ::tzset();
    p.esegui(R"SQL(
INSERT INTO hazard (id, global_uid, hazard_id, title, severity, likelihood, risk_level, sil_target, created_at, updated_at)
  VALUES (1, 'h-1', 'HZ001', 'Overpressure', 4, 2, 'high', 2, 'T', 'T');
INSERT INTO ce_matrix (id, global_uid, hazard_id, matrix_id, sil_target, cause_description, response_time_required,
  created_at, updated_at) VALUES (1, 'm-1', 1, 'CE-01', 2, 'High pressure', 2.5, 'T', 'T');
INSERT INTO device (id, global_uid, device_type, manufacturer, model, description, lambda_sd, lambda_su, lambda_dd,
  lambda_du, sff_hft0, sff_sil, sil_capable, systematic_capability, diagnostic_test_interval_hours_hdm, lambda_du_hdm,
  pfh_value_hdm, created_at, updated_at) VALUES
  (1, 'd-1', 'input', 'Acme', 'PT3', 'Pressure transmitter', 0, 0, 300, 200, 0.6, 2, 2, 3, 1, 200, 2e-7, 'T', 'T'),
  (2, 'd-2', 'logic', 'Plcco', 'S7', 'Safety PLC', 0, 0, 0, 10, 0.99, 3, 3, 3, 1, 10, 1e-8, 'T', 'T'),
  (3, 'd-3', 'output', 'Valvco', 'XV', 'Shutdown valve', 100, 100, 0, 50, 0.8, 2, 2, 2, 1, 50, 5e-8, 'T', 'T');
INSERT INTO sif (id, global_uid, ce_matrix_id, sif_id, title, description, sil_target, demand_mode, input_voting,
  proof_test_interval, created_at, updated_at) VALUES
  (1, 's-1', 1, 'SIF001', 'High pressure trip', 'Closes **XV-101**', 2, 'low', '1oo2', 12, 'T', 'T'),
  (2, 's-2', NULL, 'SIF002', 'Extended', '', 3, 'low', '1oo1', 12, 'T', 'T'),
  (3, 's-3', NULL, 'SIF003', 'No devices', '', 1, 'high', '1oo1', 12, 'T', 'T');
UPDATE sif SET pfd_model = 'extended', mission_time_years = 10, mttr_hours = 8 WHERE id = 2;
INSERT INTO sif_device (global_uid, sif_id, device_id, subsystem, quantity, tag_numbers, trip_condition, trip_value,
  safe_state, sort_order) VALUES
  ('a-1', 1, 1, 'input', 2, 'PT-101, PT-102', '>=', 12.5, 'tripped', 0),
  ('a-2', 1, 2, 'logic', 1, 'PLC-1', '', NULL, '', 0),
  ('a-3', 1, 3, 'output', 1, 'XV-101', '', NULL, 'closed', 0),
  ('a-4', 2, 1, 'input', 1, 'PT-201', '', NULL, '', 0),
  ('a-5', 2, 3, 'output', 1, 'XV-201', '', NULL, '', 0);
)SQL");
  }
  Risultato<std::vector<SezionePdf>> sif(const Json& params, bool italiano = false) {
    return sezione_sif_report(ContestoReport{p.c(), italiano, italiano}, params);
  }
  SezionePdf una(std::int64_t id, bool italiano = false) {
    auto s = sif(Json{{"sif", id}}, italiano);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : prove::errore_testo(s.errore()));
    return s.ok() && !s->empty() ? s->front() : SezionePdf{};
  }
  prove::ProgettoProva p;
};

void stampa(const SezionePdf& s) {
  std::cerr << "== " << s.titolo << "\n";
  for (const auto& b : s.blocchi) {
    std::visit([](const auto& x) {
      using T = std::decay_t<decltype(x)>;
      if constexpr (std::is_same_v<T, BloccoTitolo>) std::cerr << "T" << int(x.livello) << " " << x.testo << "\n";
      else if constexpr (std::is_same_v<T, BloccoNota>) std::cerr << "N " << x.testo << "\n";
      else if constexpr (std::is_same_v<T, BloccoCampi> || std::is_same_v<T, BloccoValori>) {
        std::cerr << (std::is_same_v<T, BloccoCampi> ? "C" : "V");
        for (auto& c : x.coppie) std::cerr << " [" << c.etichetta << "=" << c.valore << "]";
        std::cerr << "\n";
      } else if constexpr (std::is_same_v<T, BloccoRiquadri>) {
        std::cerr << "R";
        for (auto& c : x.voci) std::cerr << " [" << c.etichetta << "=" << c.valore << "]";
        std::cerr << "\n";
      } else if constexpr (std::is_same_v<T, BloccoTabella>) {
        std::cerr << "TAB";
        for (auto& c : x.intestazioni) std::cerr << " |" << c;
        std::cerr << "\n";
        for (auto& r : x.righe) {
          std::cerr << "   ";
          for (auto& c : r) std::cerr << " |" << c;
          std::cerr << "\n";
        }
      } else if constexpr (std::is_same_v<T, BloccoParagrafo>) {
        std::cerr << "P";
        for (auto& f : x.frammenti) std::cerr << " " << f.testo;
        std::cerr << "\n";
      } else if constexpr (std::is_same_v<T, BloccoMarkdown>) std::cerr << "MD " << x.testo << "\n";
      else std::cerr << "?\n";
    }, b);
  }
}

TEST_F(SezioniSif, Dump) {
  auto s = sif(Json::object());
  VLM_ATTESO_OK(s);
  for (auto& x : *s) stampa(x);
}

}  // namespace
}  // namespace vlm
