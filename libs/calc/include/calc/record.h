#pragma once
// Records of the SIL calculation engine: the description of one safety
// instrumented function (SIF) that goes in, and the results that come out.
//
// Units: device failure rates in FIT (1 FIT = 1e-9 per hour); rates inside
// results per hour unless the name ends in `Fit`; proof-test intervals of
// devices and of the SIF in whole months (1 month = 720 hours); other times in
// hours; probabilities as fractions; proof-test coverage in percent; SIL values
// 0 to 4, where 0 means that no SIL is reached or allowed. An empty optional
// means "absent", which is not the same as zero.
//
// Every record owns its texts and lists; results hold nothing of their input.
#include "core/risultato.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vlm {

// A safety integrity level, 0 to 4.
using Sil = std::uint8_t;

// One device as the engine sees it; each field mirrors the device column of the
// same name.
struct DispositivoCalcolo {
  std::string manufacturer;
  std::string model;
  bool arch_type = true;                // type B when set (an absent type counts as B)
  bool route = false;                   // Route 2H when set, else Route 1H
  std::int64_t hft = 0;                 // hardware fault tolerance
  std::optional<double> lambda_sd;      // FIT
  std::optional<double> lambda_su;      // FIT
  std::optional<double> lambda_dd;      // FIT
  std::optional<double> lambda_du;      // FIT
  std::optional<double> lambda_du_hdm;  // FIT, dangerous undetected for high demand
  std::optional<double> lambda_d;       // per hour (DD + DU)
  std::optional<double> mtbf_hours;
  std::optional<double> sff_hft0;        // safe failure fraction, 0..1
  std::optional<Sil> sff_sil;            // SIL allowed by the architectural constraints
  bool sff_sil_manual = false;           // sff_sil entered by hand, not recomputed
  std::optional<Sil> sil_capable;        // declared SIL capability (0 counts as absent)
  std::optional<Sil> silMaxAltaDomanda;  // highest SIL a composite allows in high demand
  double pfd_value = 0;
  std::optional<std::int64_t> test_interval;  // months
  std::optional<double> diagnostic_test_interval_hours_hdm;
  std::optional<double> pfh_value_hdm;        // per hour
  std::optional<double> proof_test_coverage;  // percent
  bool is_composite = false;
};

// One component row of a composite device, in the order of the component table
// (sort_order, then id). A component that is itself a composite takes part with the
// values stored in its own row; the aggregation does not descend into its components.
struct RigaComponente {
  DispositivoCalcolo dispositivo;
  std::optional<std::int64_t> q_componente;  // absent or below 2: one channel
  std::string v_componente = "1oo1";
  double b_componente = 0.05;
};

// A device placed in a subsystem of the SIF.
struct DispositivoSif : DispositivoCalcolo {
  std::optional<std::int64_t> quantity;  // absent or below 2 counts as 1
  std::string tag_numbers;
  // A composite's component rows, kept beside the aggregate laid over the device: the
  // comparison with the standard takes each row by its own voting and interval. The
  // program's figures read only the aggregate.
  std::vector<RigaComponente> componenti;
};

// One of the three subsystems of a SIF.
struct IngressoSottosistema {
  std::string voting = "1oo1";
  double beta_factor = 0.05;
  std::optional<double> beta_d;  // β of detected failures, extended model
  bool sc_independence = false;
  std::vector<DispositivoSif> dispositivi;
};

// The calculation input of one SIF.
struct IngressoSif {
  std::optional<std::int64_t> proof_test_interval;  // months; replaces every device interval
  IngressoSottosistema input;
  IngressoSottosistema logic;
  IngressoSottosistema output;
  std::optional<double> mission_time_years;
  std::optional<double> mttr_hours;
  std::optional<std::string> sc_justification;
  bool demand_mode = false;  // high demand when set, low demand otherwise
  bool pfd_model = false;    // extended model when set, simplified otherwise
  bool detected_failures_trip = true;
  Sil sil_target = 1;
};

enum class Sottosistema { input, logic, output };
// "input", "logic" or "output".
std::string_view sottosistema_testo(Sottosistema s);

enum class ModelloCalcolo { simplified, extended };
// "simplified" or "extended".
std::string_view modello_testo(ModelloCalcolo m);

enum class ModalitaDomanda { high, low };
// "high" or "low".
std::string_view modalita_domanda_testo(ModalitaDomanda m);

enum class VincoloDeterminante { probability, architecture, tie };
// "probability", "architecture" or "tie".
std::string_view vincolo_testo(VincoloDeterminante v);

// One device row of a subsystem result, in the order of the input devices.
struct RigaDispositivo {
  std::string nome;
  std::string tag;
  std::int64_t quantita = 1;
  double lambdaDuFit = 0;
  double lambdaDuOra = 0;
  double intervalloTestOre = 0;
  double intervalloDiagnosticoOreHdm = 0;
  double pfhDispositivo = 0;
  double pfdDispositivo = 0;
  double lambdaDdFit = 0;
  double lambdaSafeFit = 0;
  std::optional<double> coperturaProofTest;
  std::int64_t hft = 0;
  // The column of the failure rate the demand mode needs and the device lacks: an empty
  // field is no rate of 0, so the subsystem's figures are not the SIF's (low demand: λDU
  // empty with no PFD value). Absent when the device has its data.
  std::optional<std::string> datoMancante;
};

// A subsystem's formula written out in symbols and with numbers. The seventh
// text is `qIndNumerica` in the PFDavg expansion and `mttrNumerica` in the PFH
// expansion; the other one stays absent.
struct EspansioneFormula {
  std::string indipendenteSimbolica;
  std::string indipendenteNumerica;
  std::string comuneSimbolica;
  std::string comuneNumerica;
  std::string totaleSimbolica;
  std::string totaleNumerica;
  std::optional<std::string> qIndNumerica;
  std::optional<std::string> mttrNumerica;
};

// What the extended model adds to a subsystem result.
struct DatiEsteso {
  double tempoMissioneOre = 0;
  bool tempoMissioneDichiarato = false;
  double mttrOre = 0;
  double betaD = 0;
  double coperturaProofTestMedia = 0;  // percent
  double lambdaDdOra = 0;
  std::int64_t canali = 0;
};

// Spurious trips of one subsystem.
struct SpurioSottosistema {
  std::uint32_t m = 0;
  std::uint32_t n = 0;
  double beta = 0;
  double lambdaSOra = 0;
  double strOra = 0;
};

// The result of one subsystem.
struct RisultatoSottosistema {
  Sottosistema sottosistema = Sottosistema::input;
  std::string voting;
  bool disponibile = false;
  std::uint32_t m = 0;
  std::uint32_t n = 0;
  double beta = 0;
  double betaConfigurato = 0;
  double lambdaDuOra = 0;
  double lambdaDuFit = 0;
  double intervalloTestOre = 0;
  double mttrOreHdm = 0;
  double qInd = 0;
  double termineIndipendente = 0;
  double termineCausaComune = 0;
  double pfhTermineIndipendente = 0;
  double pfhTermineCausaComune = 0;
  std::uint32_t kPfh = 0;
  double pfhSottosistema = 0;
  double pfdSottosistema = 0;
  std::optional<EspansioneFormula> espansionePfd;
  std::optional<EspansioneFormula> espansionePfh;
  std::vector<RigaDispositivo> dispositivi;
  bool inSerie = false;
  ModelloCalcolo modello = ModelloCalcolo::simplified;
  std::optional<DatiEsteso> esteso;
  std::optional<SpurioSottosistema> spurio;
};

// Spurious trips of the whole SIF.
struct SpurioSif {
  bool calcolabile = false;
  double totaleOra = 0;
  double totaleAnno = 0;
  double mttrOre = 0;
  bool guastiRilevatiIntervento = false;
};

// The result of one SIF.
struct RisultatoSif {
  RisultatoSottosistema ingresso;
  RisultatoSottosistema logica;
  RisultatoSottosistema uscita;
  double pfhTotale = 0;
  double pfdTotale = 0;
  ModelloCalcolo modello = ModelloCalcolo::simplified;
  SpurioSif spurio;
};

// Why no exposure time t brings a subsystem's PFH up to the standard's figure.
enum class MotivoSenzaEsposizione {
  nessuno,  // a t does: `esposizioneEquivalenteOre`
  voting,   // one failure defeats the group (2oo2, NooN): t is not in the formula
  esteso,   // the extended model does not use t
  // the t needed exceeds the proof-test interval T1: no failure stays unrevealed longer
  // than T1, so the simplified formula cannot reach the standard's figure with a time
  oltre_intervallo,
};

// A redundant high-demand subsystem whose PFH is below the figure of IEC 61508-6 Annex B
// (B.3.3.2) for the same λDU, λDD, β, βD, T1 and MRT (the SIF's MTTR). The standard
// exposes each earlier failure for t_CE, t_GE, … weighted by the detected and undetected
// shares of λD = λDU + λDD; the simplified formula for the devices' t, without the detected
// failures; the extended model for the time since the last proof test.
struct EsposizionePfhBreve {
  Sottosistema sottosistema = Sottosistema::input;
  std::string voting;
  std::uint32_t m = 0;
  std::uint32_t n = 0;
  std::uint32_t k = 0;  // failures that defeat the group, N − M + 1
  ModelloCalcolo modello = ModelloCalcolo::simplified;
  double esposizioneOre = 0;     // t used (the subsystem's `mttrOreHdm`)
  double intervalloTestOre = 0;  // T1
  double mttrOre = 0;            // the SIF's MTTR, taken as MRT
  double lambdaDuOra = 0;        // λDU of one channel
  double lambdaDdOra = 0;        // λDD of one channel
  double beta = 0;
  double betaD = 0;
  std::vector<double> tempiStandardOre;  // k − 1 down times t_CE, t_GE, …
  // The whole hours of t with which the program's figure reaches the standard's; absent
  // when no t does (`motivo`).
  std::optional<double> esposizioneEquivalenteOre;
  MotivoSenzaEsposizione motivo = MotivoSenzaEsposizione::nessuno;
  double pfhProgramma = 0;  // the subsystem's PFH as computed
  Sil silProgramma = 0;     // the SIL that PFH alone reaches
  double pfhStandard = 0;   // the standard's PFH for the same data
  Sil silStandard = 0;
  std::string clausola;  // "B.3.3.2.2" …; empty when the standard has no formula
};

// One subsystem's figure beside the standard's (`ConfrontoNorma`).
struct SottosistemaNorma {
  Sottosistema sottosistema = Sottosistema::input;
  std::string voting;
  std::string clausola;  // "B.3.2.2.1" …; empty when the standard has no formula for the voting
  double valoreProgramma = 0;
  double valoreNorma = 0;
  // Low demand, a series (or a group that one failure defeats) whose devices have unlike
  // proof-test intervals: the standard's figure is the sum of each device's own, with its
  // own T1.
  bool intervalliPropri = false;
  // A group that one failure defeats (N ≥ 2, N − M + 1 = 1) of unlike channels (rates,
  // intervals or composites) is a series: the standard's figure sums its channels, each
  // with its own rates and interval, where the program's takes one mean channel.
  bool gruppoInSerie = false;
  // The composites whose standard's figure sums their component rows, each by its own
  // voting, β and interval (labels, each once, in device order).
  std::vector<std::string> compositiPerRiga;
};

// A SIF whose metric reads a better SIL by probability than IEC 61508-6 Annex B gives for
// the same data (B.3.2.2 in low demand, B.3.3.2 in high demand, the sum of the three
// subsystems' figures): both figures, both SILs and the figures of each subsystem.
struct ConfrontoNorma {
  double valoreProgramma = 0;
  Sil silProgramma = 0;
  double valoreNorma = 0;
  Sil silNorma = 0;
  // Low demand: detected failures do not trip the process, so the standard's figure
  // counts their repair time; high demand: always.
  bool guastiRilevatiContati = false;
  double mttrOre = 0;
  std::vector<SottosistemaNorma> sottosistemi;
};

// A redundant subsystem (N ≥ 2) whose figure takes one mean channel where its channels
// differ in what the standard takes channel by channel: stated whatever SIL it reads.
struct CanaliMediati {
  Sottosistema sottosistema = Sottosistema::input;
  std::string voting;
  std::uint32_t m = 0;
  std::uint32_t n = 0;
  std::int64_t canali = 0;  // the channels entered, Q (the sum of the quantities)
  // A group that more than one failure defeats (N − M + 1 ≥ 2) whose channels, or the rows
  // of a composite channel, have unlike proof-test intervals: the mean interval stands for
  // every channel (in the program's PFDavg in low demand, in the standard's PFH beside the
  // program's in high demand), and IEC 61508-6 Annex B has no formula for redundant channels
  // of unlike intervals. Hours: the shortest, the longest, the mean used.
  bool intervalliDiversi = false;
  double intervalloMinimoOre = 0;
  double intervalloMassimoOre = 0;
  double intervalloMedioOre = 0;
  // More channels entered than the voting counts (Q > N): the program takes the mean rate
  // of all Q as the rate of each of the N voted channels, so a channel outside the vote
  // (one in series with the group) counts only through that mean.
  bool oltreVoting = false;
};

// An assumption of the simplified model that the data entered contradict.
enum class IpotesiSemplificato {
  guasti_rilevati,  // high demand, N >= 2, a device with λDD > 0
  copertura,        // a device with a proof-test coverage below 100 %
};

struct IpotesiContraddetta {
  Sottosistema sottosistema = Sottosistema::input;
  std::string voting;
  IpotesiSemplificato ipotesi = IpotesiSemplificato::guasti_rilevati;
  // The devices concerned with their value: λDD in FIT, or the coverage in percent.
  std::vector<std::pair<std::string, double>> dispositivi;
};

// The extended model on the same SIF, beside a simplified result whose input contradicts
// the simplified model's assumptions.
struct ConfrontoEsteso {
  std::vector<IpotesiContraddetta> ipotesi;
  std::optional<double> valoreMetrica;  // absent when the extended model refuses the SIF
  Sil silProbabilistico = 0;
  bool tempoMissioneDichiarato = false;
};

// Low demand with a device whose λDD is above 0: the assumption on detected failures that
// the comparison with the standard used (the SIF's `detected_failures_trip`), and the
// standard's figure and SIL under each of the two.
struct IpotesiRilevati {
  bool contati = false;  // detected failures do not trip the process: λDD·MTTR counts
  double mttrOre = 0;
  double valoreNormaIntervento = 0;  // detected failures trip the process: λDD left out
  Sil silNormaIntervento = 0;
  double valoreNormaContati = 0;  // they do not: each counts for its MTTR
  Sil silNormaContati = 0;
};

// What the figures of a simplified evaluation leave out of the data entered. No figure
// of the evaluation depends on it.
struct AvvisiModello {
  std::vector<EsposizionePfhBreve> esposizioni;
  std::optional<ConfrontoEsteso> esteso;
  std::optional<ConfrontoNorma> norma;
  std::optional<IpotesiRilevati> rilevati;
  std::vector<CanaliMediati> canali;
};

// The SIL verification of one SIF: the calculation result and the SILs.
struct Valutazione : RisultatoSif {
  ModalitaDomanda modalitaDomanda = ModalitaDomanda::low;
  std::string etichettaMetrica;
  std::string unitaMetrica;
  double valoreMetrica = 0;
  std::optional<double> misuraTarget;
  std::string intervalloRichiesto;
  Sil silProbabilistico = 0;
  std::optional<Sil> silArchitetturale;
  Sil silLoop = 0;
  VincoloDeterminante vincoloDeterminante = VincoloDeterminante::probability;
  AvvisiModello avvisi;
};

// Why a calculation fails.
enum class TipoErroreCalcolo {
  PfhMancante,                    // high demand: devices without PFH data
  IntervalloDiagnosticoMancante,  // high demand: devices without a diagnostic interval
  LambdaNegativo,                 // a negative failure rate
  LambdaDuHdmNegativo,            // a negative λDU for high demand
  IntervalloDiagnosticoNegativo,  // a negative diagnostic interval
  EstesoTroppoOneroso,            // extended model: too many channels or proof tests to average
};

struct ErroreCalcolo {
  TipoErroreCalcolo tipo = TipoErroreCalcolo::LambdaNegativo;
  // The subsystem of the first two kinds and of `EstesoTroppoOneroso`; the device
  // labels (sorted, each once) of the first two kinds.
  Sottosistema sottosistema = Sottosistema::input;
  std::vector<std::string> dispositivi;

  bool operator==(const ErroreCalcolo&) const = default;
};

// The two kinds that name a subsystem; the labels are sorted and de-duplicated here.
ErroreCalcolo errore_pfh_mancante(Sottosistema s, std::vector<std::string> etichette);
ErroreCalcolo errore_intervallo_diagnostico_mancante(Sottosistema s, std::vector<std::string> etichette);
// The three kinds without data.
ErroreCalcolo errore_calcolo_semplice(TipoErroreCalcolo tipo);
// The extended model of the subsystem would need more work than the engine allows.
ErroreCalcolo errore_esteso_troppo_oneroso(Sottosistema s);

// The engine's English message of the error.
std::string errore_calcolo_testo(const ErroreCalcolo& e);

// The result of a calculation that can fail: the record, or an `ErroreCalcolo`,
// never both.
template <class T>
class [[nodiscard]] RisultatoCalcolo {
 public:
  RisultatoCalcolo(T valore) : v_(std::in_place_index<0>, std::move(valore)) {}
  RisultatoCalcolo(ErroreCalcolo e) : v_(std::in_place_index<1>, std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& valore() & { return controlla(true), *std::get_if<0>(&v_); }
  const T& valore() const& { return controlla(true), *std::get_if<0>(&v_); }
  T&& valore() && { return controlla(true), std::move(*std::get_if<0>(&v_)); }
  T* operator->() { return &valore(); }
  const T* operator->() const { return &valore(); }
  T& operator*() & { return valore(); }
  const T& operator*() const& { return valore(); }

  const ErroreCalcolo& errore() const& { return controlla(false), *std::get_if<1>(&v_); }
  ErroreCalcolo&& errore() && { return controlla(false), std::move(*std::get_if<1>(&v_)); }

 private:
  void controlla(bool valore_atteso) const {
    if (ok() != valore_atteso) invariante_violata("RisultatoCalcolo: lettura del lato sbagliato");
  }
  std::variant<T, ErroreCalcolo> v_;
};

}  // namespace vlm
