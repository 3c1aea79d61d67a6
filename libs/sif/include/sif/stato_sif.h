#pragma once
// The standing of a SIF: what its stored results are worth against its current data.
// Every screen and every print that shows a SIF's SIL or figure states it through this
// one function and its texts, so that none of them shows a changed or incomplete SIF
// as verified.
#include "calc/record.h"
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"
#include "sif/verifica.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vlm::sif {

struct StatoSif {
  // Number of the SIF's current verification revision; absent when it has none.
  std::optional<std::int64_t> revisione;
  // The current data could be evaluated (a high-demand SIF without PFH data cannot).
  bool calcolata = false;
  // The current figures differ from those stored with the current revision.
  bool modificata = false;
  // Why the current data claim no SIL (empty when they are complete).
  Incompletezza incompleta;
  // Why the calculation stored with the current revision claims no SIL.
  Incompletezza incompletaVerificata;

  // The SIF claims no SIL now, or its current revision claimed none.
  bool senza_sil() const { return !incompleta.vuota() || !incompletaVerificata.vuota(); }
  // Verified and unchanged: its stored results are those of its current data.
  bool verificata() const { return revisione && !modificata && !senza_sil(); }
};

// The standing from an evaluation already made (absent when it failed) and the SIF's
// current revision row (absent when it has none).
StatoSif stato_sif_da(const Valutazione* valutazione, const std::optional<Json>& corrente);

// What every output reads of a SIF's current data: their evaluation, or the error that
// stopped it; the current revision row; and the standing of the two. Where the engine
// stops for want of data (high demand without PFH data or a diagnostic interval), the
// standing names all that is missing, in every subsystem, and the SIF counts as changed
// since a revision it has (a revision is only ever stored from data that could be
// evaluated).
struct SifCorrente {
  Risultato<AnteprimaSif> calcolo;
  std::optional<Json> revisione;
  StatoSif stato;
};

// Reads the SIF's current revision and evaluates its current data. A calculation that
// fails is no error of this function: it is held in `calcolo`.
Risultato<SifCorrente> sif_corrente(const Connessione& c, std::int64_t sif_id);

// The standing alone, as `sif_corrente` states it.
Risultato<StatoSif> stato_sif(const Connessione& c, std::int64_t sif_id);

// The error of an evaluation that stopped for want of data ("sif.missing_pfh",
// "sif.missing_diagnostic_interval"): the SIF is incomplete, not faulty.
bool errore_per_dati_mancanti(const Errore& e);

// The mark of a SIF's standing in the given language: "Incomplete", "Changed since
// verification (revision N)", both joined by " · ", or the empty text for a SIF whose
// stored results stand (verified and unchanged, or never verified).
std::string stato_sif_segno(const StatoSif& s, bool it);

// The text "Changed since verification (revision N)" when the SIF changed since its
// current revision, else the empty text.
std::string stato_sif_modificata(const StatoSif& s, bool it);

// The text "Incomplete" alone, for the places that print it in place of a SIL.
std::string stato_sif_incompleta(bool it);

// A stored value followed by the mark of the standing (" · " between); the value alone
// when there is no mark.
std::string stato_sif_con_segno(std::string valore, const StatoSif& s, bool it);

// The standing as the interface reads it: "revisione" (number or null), "modificata",
// "vuoti" and "vuotiVerificati" (the incomplete subsystems of the current data and of the
// revision's stored calculation, "input", "logic", "output"), "mancanti" and
// "mancantiVerificati" (each device without a needed rate: "sottosistema", "dispositivo",
// "campo").
Json stato_sif_json(const StatoSif& s);

// A subsystem that has no figure of its own: without devices, or with a device lacking
// the failure rate its demand mode needs (its figure would be that of the other devices
// alone, or 0). Such a subsystem prints "—" in place of its λDU, PFD and PFH.
bool sottosistema_senza_figura(const RisultatoSottosistema& s);

}  // namespace vlm::sif
