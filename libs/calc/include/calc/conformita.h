#pragma once
// Conformity findings of a SIF against IEC 61511-1 and IEC 61508-2: minimum
// hardware fault tolerance, systematic capability, consistency with the SIF's safety
// requirements (SRS), demand mode and spurious trips. Findings are
// informative: they block neither a calculation nor an approval.
//
// The check codes, outcome words, message codes and parameter names are a
// contract with the interface, which looks them up in its text catalogue.
#include "calc/record.h"
#include "core/json.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm {

// Outcome of a finding, in rising order of severity.
enum class EsitoControllo : std::uint8_t { ok = 0, info = 1, da_verificare = 2, avviso = 3, non_conforme = 4 };

// "ok", "info", "da_verificare", "avviso" or "non_conforme".
std::string_view esito_controllo_testo(EsitoControllo e);

// One finding.
struct Controllo {
  std::string codice;
  std::string riferimento;
  EsitoControllo esito = EsitoControllo::ok;
  std::optional<Sottosistema> sottosistema;       // for the checks of a subsystem
  std::optional<std::int64_t> indiceDispositivo;  // position in the subsystem's device list
  std::string messaggio;
  std::map<std::string, std::string> parametri;  // sorted by key (byte order)
};

struct Conformita {
  EsitoControllo esito = EsitoControllo::ok;  // the most severe finding
  std::vector<Controllo> controlli;
};

// What the findings read from the SIF's SRS.
struct RequisitiSrs {
  Sil sil_requirement = 0;
  double pfd_target = 0;                         // PFDavg, or PFH per hour in high demand
  std::int64_t proof_test_interval = 0;          // months
  double response_time_requirement = 0;          // seconds
  std::optional<double> process_safety_time;     // seconds
  std::optional<double> demand_rate;             // per year
  std::optional<double> max_spurious_trip_rate;  // per year
};

// Systematic capability of each device of a subsystem, at the device's position
// in the subsystem's device list; nothing when not recorded. A device beyond the
// end of the list counts as not recorded.
using CapacitaSistematiche = std::vector<std::optional<std::uint8_t>>;

struct CapacitaSistematicheSif {
  CapacitaSistematiche input;
  CapacitaSistematiche logic;
  CapacitaSistematiche output;
};

// The findings of a SIF, from its calculation input, the result of `sif_calcola`
// for that input, the systematic capabilities and the SRS requirements (none
// when the SIF has no SRS). Never fails: missing data are findings.
Conformita conformita_valuta(const IngressoSif& ingresso, const RisultatoSif& risultato,
                             const CapacitaSistematicheSif& capacita, const std::optional<RequisitiSrs>& srs);

// Hardware fault tolerance of a subsystem including the devices' own fault
// tolerance: the cheapest set of channels whose failure defeats the voting.
std::uint64_t sottosistema_hft(const RisultatoSottosistema& r);

// Minimum hardware fault tolerance that a target SIL requires (IEC 61511-1
// Table 6): 0 below SIL 2; SIL 2: 1 in high demand, 0 in low; SIL 3: 1; SIL 4: 2.
std::uint32_t hft_richiesta(Sil sil_target, bool alta_domanda);

// Appends a finding without subsystem and device index and returns it; the
// pairs become its parameters, sorted by key, a repeated key keeping the last value.
Controllo& controllo_aggiungi(std::vector<Controllo>& controlli, std::string codice, std::string riferimento,
                              EsitoControllo esito, std::string messaggio,
                              std::vector<std::pair<std::string, std::string>> parametri);

// JSON form: {"esito": word, "controlli": [{"codice", "riferimento", "esito",
// "sottosistema", "indiceDispositivo", "messaggio", "parametri"}]}, an absent
// subsystem or device index as null, the parameters an object of strings.
Json conformita_json(const Conformita& c);

// Texts of the codes in English and Italian, with the message placeholders in
// braces named after the parameters.
struct TestoConformita {
  std::string_view codice;
  std::string_view en;
  std::string_view it;
};
extern const std::array<TestoConformita, 9> CONTROLLI_CONFORMITA;  // check names
extern const std::array<TestoConformita, 5> ESITI_CONTROLLO;       // outcome labels
extern const std::array<TestoConformita, 33> MESSAGGI_CONFORMITA;  // messages

}  // namespace vlm
