#pragma once
// The SIL verification of a SIF: the whole evaluation of its current design (calculation,
// conformity findings, SIL bands) without writing anything, and the stored verification
// revision, which also writes the headline results back to the SIF's row.
#include "calc/conformita.h"
#include "calc/record.h"
#include "calc/valuta.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::sif {

inline constexpr const char* METODO_VERIFICA = "General MooN Method IEC 61508 (Full Formula)";

// The evaluation of a SIF as its current design gives it.
struct AnteprimaSif {
  Valutazione valutazione;
  Conformita conformita;
  // 1 / total PFDavg in low demand when the total is greater than 0; absent otherwise.
  std::optional<double> rrf;
  // The four SIL bands of the SIF's demand mode, SIL 1 to 4.
  std::array<BandaSil, 4> bande{};
  Sil silTarget = 1;
};

// A stored verification revision.
struct RisultatoVerifica {
  Valutazione valutazione;
  Conformita conformita;
  std::int64_t verificaId = 0;
  std::int64_t revisione = 0;
  // One of the revisions that were current before this one was approved.
  bool approvazioneInvalidata = false;
};

// A device of a SIF without a failure rate that the SIF's demand mode needs: `campo` is
// the device column ("lambda_du"), `dispositivo` the device's label.
struct DatoMancante {
  Sottosistema sottosistema = Sottosistema::input;
  std::string dispositivo;
  std::string campo;
};

// Why a SIF is incomplete: its subsystems without devices and its devices without the
// failure rate the demand mode needs (each device once per subsystem), in the order
// input, logic, output.
struct Incompletezza {
  std::vector<Sottosistema> senzaDispositivi;
  std::vector<DatoMancante> datiMancanti;
  bool vuota() const { return senzaDispositivi.empty() && datiMancanti.empty(); }
};

Incompletezza incompletezza(const Valutazione& v);

// Why a high-demand SIF's data leave the engine without a figure (it stops at the first
// subsystem lacking them): in every subsystem, each device without PFH data, named by
// "lambda_du_hdm" (or "pfh_value_hdm" when its λDU for high demand is there), each device
// with PFH data but no diagnostic interval ("diagnostic_test_interval_hours_hdm"), and the
// subsystems without devices. Empty for a low-demand SIF, whose evaluation names them.
Incompletezza incompletezza_alta_domanda(const IngressoSif& ingresso);

// The same read from the stored snapshot of a revision (a subsystem whose "disponibile"
// is false, a device row with a "datoMancante"); nothing when the text holds no stored
// evaluation.
std::optional<Incompletezza> incompletezza_snapshot(std::string_view snapshot);

// The incomplete subsystems of an evaluation (without devices, or with a device lacking
// a needed failure rate), in the order input, logic, output. A SIF with one of them is
// incomplete: whatever its figures say, it claims no SIL.
std::vector<Sottosistema> sottosistemi_vuoti(const Valutazione& v);

// The same read from the stored snapshot of a revision; nothing when the text holds no
// stored evaluation.
std::optional<std::vector<Sottosistema>> sottosistemi_vuoti_snapshot(std::string_view snapshot);

// The SIL a SIF may claim: its loop SIL when every subsystem has devices, else 0. This is
// the SIL achieved stored with a revision and on the SIF.
Sil sil_rivendicabile(const Valutazione& v);

// The SIF's current verification revision (of several current ones, the highest
// revision number); nothing when the SIF has none.
Risultato<std::optional<Json>> verifica_corrente_di_sif(const Connessione& c, std::int64_t sif_id);

// True when the figures of an evaluation (metric, PFDavg of the SIF and of each
// subsystem, SIL by probability and by architecture, demand mode) differ from those
// stored with a revision row: the SIF changed since that verification.
bool figure_diverse(const Valutazione& v, const Json& revisione);

// Reads the SIF's calculation input, evaluates it and checks its conformity. Only reads,
// needs no role and opens no transaction.
Risultato<AnteprimaSif> sif_valutazione_completa(const Connessione& c, std::int64_t sif_id);

// Stores a new current revision of the SIF's verification (the previous current ones
// stop being current) and writes the results back to the SIF row, all in one
// transaction (a savepoint inside the caller's one): on any failure nothing is written.
// Roles: amministratore, safety_engineer, checked before anything else.
Risultato<RisultatoVerifica> verifica_sil_crea(const Connessione& c, const Attore& attore, std::int64_t sif_id);

}  // namespace vlm::sif
