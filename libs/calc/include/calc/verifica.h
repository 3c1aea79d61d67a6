#pragma once
// The engine's verification suite: a fixed catalogue of reference cases, each
// with an expected value obtained independently of the engine (a closed form of
// IEC 61508-6 Annex B, a table of IEC 61508/61511) and a case function that
// computes the same quantity with the engine itself; the runner that executes
// and judges every case; and the answer of the tool-validation command.
//
// The suite is pure apart from the time stamp of the command: it reads no file,
// database or setting and keeps nothing between runs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"

namespace vlm {

// A value of a case, expected or obtained: a number or a text.
struct ValoreIngresso {
  std::variant<double, std::string> valore;

  static ValoreIngresso numero(double x) { return ValoreIngresso{x}; }
  static ValoreIngresso testo(std::string t) { return ValoreIngresso{std::move(t)}; }
  bool numerico() const { return valore.index() == 0; }

  bool operator==(const ValoreIngresso&) const = default;
};

// The error text a case function returns instead of a value.
struct ErroreCaso {
  std::string testo;
  bool operator==(const ErroreCaso&) const = default;
};

// What a case function returns: the obtained value, or an error text.
using UscitaCaso = std::variant<ValoreIngresso, ErroreCaso>;

// A case function: builds its inputs, calls the engine, reports; never aborts.
using FunzioneCaso = UscitaCaso (*)();

// The area of a case, in the order in which the interface and the report list them.
enum class AreaVerifica : std::uint8_t {
  pfd,
  pfh,
  sif,
  unita,
  bande,
  architettura,
  lopa,
  rischio,
  conformita,
  esteso,
  spurio,
};
// "pfd", "pfh", "sif", "unita", "bande", "architettura", "lopa", "rischio",
// "conformita", "esteso" or "spurio".
std::string_view area_verifica_testo(AreaVerifica a);

// One reference case. Its texts are constants of the program; it owns its
// expected value.
struct CasoVerifica {
  std::string_view id;             // "PFD-01"
  std::string_view descrizione;    // title in English
  std::string_view descrizioneIt;  // title in Italian
  std::string_view riferimento;    // clause or table of the standard; may be empty
  std::string_view ingressi;       // the inputs, one line of English
  std::string_view derivazione;    // how the expected value was obtained, one line of English
  ValoreIngresso atteso;
  double tolleranza = 0;  // relative (absolute when the expected value is 0); 0 for texts
  AreaVerifica area = AreaVerifica::pfd;
  FunzioneCaso funzione = nullptr;
};

// The result of one case: the case's fields, then the outcome.
struct EsitoCaso {
  std::string_view id;
  std::string_view descrizione;
  std::string_view descrizioneIt;
  std::string_view riferimento;
  std::string_view ingressi;
  std::string_view derivazione;
  ValoreIngresso atteso;
  double tolleranza = 0;
  AreaVerifica area = AreaVerifica::pfd;
  std::optional<ValoreIngresso> ottenuto;  // absent when the case function failed
  std::optional<double> scarto;            // only when both values are numbers
  bool superato = false;
  std::optional<std::string> errore;  // the case function's error text
};

inline constexpr std::size_t NUMERO_CASI_VERIFICA = 129;

// The application version the tool-validation answer carries.
inline constexpr std::string_view VERSIONE_VALIDAZIONE = "0.1.0";

// The 129 reference cases in catalogue order (PFD, PFH, SIF, UNIT, BAND, ARCH,
// LOPA, RISK, HFT, SC, EXT, SPUR, each by number). A new list on every call.
std::vector<CasoVerifica> casi_verifica_catalogo();

// Runs each case of the list once, in order, and judges it; one result per case.
std::vector<EsitoCaso> casi_verifica_giudica(const std::vector<CasoVerifica>& casi);

// Builds the catalogue and runs it. Never fails.
std::vector<EsitoCaso> casi_verifica_esegui();

// {"tipo": "numero"|"testo", "valore": …}; a number that is not finite as null.
Json valore_ingresso_json(const ValoreIngresso& v);

// The 13 members of a result in their fixed order; absent values as null.
Json esito_caso_json(const EsitoCaso& e);

// {"versione", "data", "esiti"} from results already computed.
Json validazione_strumento_json(std::string_view versione, std::string_view data, const std::vector<EsitoCaso>& esiti);

// The whole answer of the tool-validation command: takes the current time
// (UTC, RFC 3339 with microseconds), runs the catalogue and writes the answer.
// Never fails; needs no project and no signed-in user.
Json validazione_strumento_esegui(std::string_view versione = VERSIONE_VALIDAZIONE);

}  // namespace vlm
