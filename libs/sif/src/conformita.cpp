/*
 * Gathers what the conformity check of a SIF needs beyond its calculation: the systematic
 * capability of each assigned device, by subsystem, and the SIF's row in srs. Both are read from
 * the project file and handed, with the input and evaluation the caller already has, to
 * conformita_valuta, which produces the findings. Nothing is written, and the first read that
 * fails ends the check with its error. An optional map of device rows is passed down through the
 * calls, so that rows loaded for the calculation are used again.
 */
#include "sif/conformita.h"

#include "db/entita.h"
#include "membro.h"
#include "sif/ingresso.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vlm::sif {

namespace {

// A stored systematic capability: an integer, or a real truncated toward zero, from 0 to
// 255; anything else is none.
std::optional<std::uint8_t> capacita_da_valore(const ValoreSql& v) {
  double n = 0;
  if (v.tipo == ValoreSql::Tipo::Intero)
    n = static_cast<double>(v.intero);
  else if (v.tipo == ValoreSql::Tipo::Reale && std::isfinite(v.reale))
    n = std::trunc(v.reale);
  else
    return std::nullopt;
  // Tested after truncation and before the narrowing cast: 255.9 is kept as 255, 256 gives none.
  if (n < 0 || n > 255) return std::nullopt;
  return static_cast<std::uint8_t>(n);
}

Errore colonna_illeggibile(std::string_view colonna, std::string_view atteso) {
  return errore_accesso("srs." + std::string(colonna) + ": " + std::string(atteso) + " expected");
}

// SQLite can hold a value of another type than the column declares, so the stored type is checked
// first: null, text and even a real such as 8760.0 are errors, not converted.
Risultato<std::int64_t> intero_richiesto(const Istruzione& s, int i) {
  if (s.tipo_colonna(i) != SQLITE_INTEGER) return colonna_illeggibile(s.nome_colonna(i), "an integer");
  return s.intero(i);
}

// Integers pass too, since a whole number may be stored as one.
Risultato<double> reale_richiesto(const Istruzione& s, int i) {
  const int tipo = s.tipo_colonna(i);
  if (tipo != SQLITE_INTEGER && tipo != SQLITE_FLOAT) return colonna_illeggibile(s.nome_colonna(i), "a number");
  return s.reale(i);
}

// Only null means absent; a value of the wrong type is still an error.
Risultato<std::optional<double>> reale_facoltativo(const Istruzione& s, int i) {
  if (s.nulla(i)) return std::optional<double>();
  VLM_ASSEGNA(double v, reale_richiesto(s, i));
  return std::optional<double>(v);
}

}  // namespace

// The device's own value wins when it is a number from 0 to 255 after truncation. Otherwise a
// composite takes the lowest value among its components, and any other device has none.
Risultato<std::optional<std::uint8_t>> capacita_sistematica_dispositivo(const Connessione& c, std::int64_t dispositivo,
                                                                        RigheDispositivi* lette) {
  using Capacita = std::optional<std::uint8_t>;
  Json letta;
  const Json* trovata = &letta;
  if (lette) {
    VLM_ASSEGNA(trovata, riga_dispositivo_carica(c, dispositivo, *lette));
  } else {
    VLM_ASSEGNA(letta, entita_carica(c, "device", dispositivo));
  }
  const Json& riga = *trovata;
  const Json* propria = json_membro(riga, "systematic_capability");
  if (propria && propria->is_number()) {
    const auto n = json_campo_intero(riga, "systematic_capability");
    if (n && *n >= 0 && *n <= 255) return Capacita(static_cast<std::uint8_t>(*n));
  }
  const Json* composito = json_membro(riga, "is_composite");
  // Only the number 1 marks a composite; a JSON true does not.
  if (!composito || !composito->is_number() || composito->get<double>() != 1.0) return Capacita();

  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT d.systematic_capability FROM device_component c "
                                                "JOIN device d ON d.id = c.device_id WHERE c.parent_id = ?1"));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(dispositivo)));
  Capacita minima;
  bool manca = false;
  bool righe = false;
  // One component without a usable value leaves the whole composite without one: 3 and 2 give 2,
  // but 3 and null give none. Components are read one level deep, by their own column only, so a
  // nested composite without its own value counts as missing.
  VLM_PROVA(s.per_riga([&] {
    righe = true;
    const Capacita v = capacita_da_valore(s.valore(0));
    if (!v)
      manca = true;
    else if (!minima || *v < *minima)
      minima = v;
  }));
  if (!righe || manca) return Capacita();
  return minima;
}

// Gives one entry per assignment, in sort_order then id, the order in which the calculation input
// lists the devices; a device without a capability keeps its place as an empty entry.
Risultato<CapacitaSistematiche> capacita_sistematiche_sottosistema(const Connessione& c, std::int64_t sif_id,
                                                                   Sottosistema sottosistema, RigheDispositivi* righe) {
  // The subsystem name is one of three fixed words, written into the statement.
  const std::string sql = "SELECT device_id FROM sif_device WHERE sif_id = ?1 AND subsystem = '" +
                          std::string(sottosistema_testo(sottosistema)) + "' ORDER BY sort_order, id";
  // The ids are collected first, so this statement is finished before the loop below runs its own
  // queries for each device.
  std::vector<std::int64_t> dispositivi;
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, sql));
    VLM_PROVA(s.lega(1, ValoreSql::di_intero(sif_id)));
    VLM_PROVA(s.per_riga([&] { dispositivi.push_back(s.intero(0)); }));
  }
  CapacitaSistematiche out;
  out.reserve(dispositivi.size());
  for (std::int64_t id : dispositivi) {
    VLM_ASSEGNA(std::optional<std::uint8_t> sc, capacita_sistematica_dispositivo(c, id, righe));
    out.push_back(sc);
  }
  return out;
}

Risultato<std::optional<RequisitiSrs>> requisiti_srs_leggi(const Connessione& c, std::int64_t sif_id) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(
                                c,
                                "SELECT sil_requirement, pfd_target, proof_test_interval, response_time_requirement, "
                                "process_safety_time, demand_rate, max_spurious_trip_rate FROM srs WHERE sif_id = ?1"));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(sif_id)));
  VLM_ASSEGNA(bool riga, s.passo());
  // A SIF without a row in srs is no error: the result is a success holding nothing.
  if (!riga) return std::optional<RequisitiSrs>();

  RequisitiSrs r;
  VLM_ASSEGNA(std::int64_t sil, intero_richiesto(s, 0));
  // A value outside 0 to 255 becomes 0 instead of wrapping in the cast or failing the read.
  r.sil_requirement = sil >= 0 && sil <= 255 ? static_cast<Sil>(sil) : Sil{0};
  // The indexes follow the column order of the SELECT above, so both must change together.
  VLM_ASSEGNA(r.pfd_target, reale_richiesto(s, 1));
  VLM_ASSEGNA(r.proof_test_interval, intero_richiesto(s, 2));
  VLM_ASSEGNA(r.response_time_requirement, reale_richiesto(s, 3));
  VLM_ASSEGNA(r.process_safety_time, reale_facoltativo(s, 4));
  VLM_ASSEGNA(r.demand_rate, reale_facoltativo(s, 5));
  VLM_ASSEGNA(r.max_spurious_trip_rate, reale_facoltativo(s, 6));
  return std::optional<RequisitiSrs>(std::move(r));
}

// `righe` should be the map filled while reading `ingresso`: capabilities then come from the same
// device rows as the figures. With a null pointer each device is loaded again.
Risultato<Conformita> sif_conformita_controlla(const Connessione& c, std::int64_t sif_id, const IngressoSif& ingresso,
                                               const Valutazione& valutazione, RigheDispositivi* righe) {
  CapacitaSistematicheSif capacita;
  VLM_ASSEGNA(capacita.input, capacita_sistematiche_sottosistema(c, sif_id, Sottosistema::input, righe));
  VLM_ASSEGNA(capacita.logic, capacita_sistematiche_sottosistema(c, sif_id, Sottosistema::logic, righe));
  VLM_ASSEGNA(capacita.output, capacita_sistematiche_sottosistema(c, sif_id, Sottosistema::output, righe));
  VLM_ASSEGNA(std::optional<RequisitiSrs> srs, requisiti_srs_leggi(c, sif_id));
  return conformita_valuta(ingresso, valutazione, capacita, srs);
}

}  // namespace vlm::sif
