#pragma once
// Composite devices: a device assembled from component devices in series, each
// row with its own quantity, MooN voting and β. Its failure rates, probability
// figures, safe failure fraction, fault tolerance, type, route and SIL limit all
// come from its components.
#include "calc/record.h"
#include "core/json.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vlm {

// The calculation of one component row.
struct RigaAggregato {
  std::string nome;
  std::int64_t quantita = 1;
  std::string voting;
  std::uint32_t m = 1;
  std::uint32_t n = 1;
  double betaConfigurato = 0;
  double betaApplicato = 0;
  double lambdaDuFit = 0;
  double lambdaDuOra = 0;
  double intervalloTestOre = 0;
  double qInd = 0;
  double termineIndipendente = 0;
  double termineCausaComune = 0;
  double pfdRiga = 0;
  double intervalloDiagnosticoOre = 0;
  double pfhTermineIndipendente = 0;
  double pfhTermineCausaComune = 0;
  std::uint32_t kPfh = 1;
  double pfhRiga = 0;
  double lambdaSdRiga = 0;  // FIT, times the quantity
  double lambdaSuRiga = 0;
  double lambdaDdRiga = 0;
  double lambdaDuRiga = 0;
};

// The composite as a whole.
struct TotaliComposito {
  double pfd = 0;
  double pfhHdm = 0;    // per hour
  double lambdaSd = 0;  // FIT
  double lambdaSu = 0;
  double lambdaDd = 0;
  double lambdaDu = 0;
  double lambdaD = 0;  // per hour
  std::optional<double> mtbfOre;
  double fitTotale = 0;
  std::optional<double> sffHft0;
  std::optional<Sil> silCapable;
  std::optional<std::int64_t> intervalloTestMesi;
  std::optional<double> intervalloDiagnosticoOreHdm;
};

// Architectural-constraint data of one component row.
struct ComponenteArchitettura {
  std::string nome;
  std::string tipoArchitettura;   // "A" or "B"
  std::string route;              // "1H" or "2H"
  std::int64_t hft = 0;           // the device's own, a negative value counted as 0
  std::int64_t hftEffettiva = 0;  // hft + (N′ − M′)
  std::optional<double> sffHft0;
  Sil sffSil = 0;
  bool sffSilManuale = false;
  bool limiteAltaDomanda = false;  // Route 2H with hftEffettiva 0
  bool limitante = false;          // sets the composite's sffSil
};

struct ArchitetturaComposito {
  std::vector<ComponenteArchitettura> componenti;
  std::string tipoArchitettura = "A";    // "B" when any component is type B
  std::string route = "1H";              // "2H" only when every component is Route 2H
  std::int64_t hft = 0;                  // lowest hftEffettiva, at most 2
  Sil sffSil = 0;                        // lowest component sffSil
  std::optional<Sil> silMaxAltaDomanda;  // 1 when a component has limiteAltaDomanda
};

struct AggregatoComposito {
  std::vector<RigaAggregato> righe;
  TotaliComposito totali;
  ArchitetturaComposito architettura;
};

// The voting a component row is computed with: M′ out of N′, N′ capped by the row's
// channels, M′ by N′ and at least 1.
std::pair<std::uint32_t, std::uint32_t> riga_componente_voting(const RigaComponente& r);

// The proof-test interval of a component row in hours: its months × 720, or 12 months when
// the interval is absent or below 1.
double riga_componente_ore_test(const RigaComponente& r);

// MooN aggregation of the component rows. A composite without component rows
// has no aggregate (nothing is returned): aggregating nothing would describe a
// device that never fails.
std::optional<AggregatoComposito> componenti_aggrega(std::span<const RigaComponente> righe);

// Lays the aggregate of the rows over the composite's own record. Does nothing
// (and returns false) when the device is not a composite or there are no rows:
// the composite then keeps the values it has.
bool dispositivo_applica_composito(DispositivoCalcolo& d, std::span<const RigaComponente> righe);

// JSON form of an aggregate: {"righe": […], "totali": {…}, "architettura": {…}},
// members in declared order, an absent optional as null, a number that is not
// finite as null.
Json aggregato_composito_in_json(const AggregatoComposito& a);

}  // namespace vlm
