#pragma once
// Operating statistics of the SIFs over a period: demands, spurious and manual trips,
// tests, bypasses and failures counted from the operation registers, turned into yearly
// rates and compared with the SRS targets, and the observed dangerous-undetected failure
// rate of each failed device compared with its design value. Reads only.
#include "core/risultato.h"
#include "db/connessione.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vlm::registri {

// The period: one SIF or all, first and last day as text (blank: each SIF's own start,
// and today).
struct FiltroEsercizio {
  std::optional<std::int64_t> sifId;
  std::optional<std::string> dal;
  std::optional<std::string> al;
};

// The failures of one device of the SIF (or of one tag number, for failures that name no
// device) detected in the period.
struct GuastiDispositivo {
  std::optional<std::int64_t> deviceId;
  std::string dispositivo;  // manufacturer and model
  std::string tag;
  std::int64_t quantita = 1;
  std::int64_t dangerousDetected = 0;
  std::int64_t dangerousUndetected = 0;
  std::int64_t safeDetected = 0;
  std::int64_t safeUndetected = 0;
  std::int64_t aperti = 0;
  std::optional<double> lambdaDuProgetto;   // FIT
  std::optional<double> lambdaDuOsservato;  // FIT
  bool lambdaDuSuperato = false;
};

struct StatisticheEsercizio {
  std::int64_t sifId = 0;
  std::string codice;
  std::string titolo;
  std::string demandMode;
  std::optional<std::chrono::year_month_day> dal;
  std::chrono::year_month_day al;
  std::optional<double> anni;
  std::int64_t domandeReali = 0;
  std::int64_t domandeFallite = 0;
  std::int64_t interventiSpuri = 0;
  std::int64_t interventiManuali = 0;
  std::int64_t prove = 0;
  std::optional<double> frequenzaDomanda;
  std::optional<double> frequenzaSpuria;
  std::optional<double> domandaSrs;
  std::optional<double> spurioSrs;
  bool domandaSuperata = false;
  bool spurioSuperato = false;
  bool oltreBassaDomanda = false;
  std::int64_t bypass = 0;
  std::int64_t bypassAttivi = 0;
  std::int64_t bypassScaduti = 0;
  std::vector<GuastiDispositivo> guasti;
};

// The statistics of the SIFs the filter selects, in the SIF register's order.
// "validation.date" {field: "dal" | "al"}, "validation.date_order" {field: "al", after: "dal"},
// "db.not_found" {entity: "sif", id}, or a database error; never a partial list.
// Each register is read once for all the SIFs selected.
Risultato<std::vector<StatisticheEsercizio>> esercizio_statistiche_calcola(const Connessione& c,
                                                                           const FiltroEsercizio& filtro);

// The statistics of one SIF (its row as a JSON object) for the given start (none: its
// own first dated record) and end.
Risultato<StatisticheEsercizio> esercizio_sif_statistiche(const Connessione& c, const Json& sif,
                                                          std::optional<std::chrono::year_month_day> dal,
                                                          std::chrono::year_month_day al);

// Today's UTC date.
std::chrono::year_month_day data_oggi_utc();

// JSON forms, members in the record's order, absent values as null.
Json guasti_dispositivo_json(const GuastiDispositivo& g);
Json statistiche_esercizio_json(const StatisticheEsercizio& s);

}  // namespace vlm::registri
