/*
 * Builds the calculation input of a SIF from its stored rows. The SIF row gives the general
 * parameters, each of its three subsystems gives its assignments in order, and each assignment
 * gives a device, which is aggregated from its components when it is a composite. An optional
 * cache of device rows is passed down the whole path, so a device used several times is loaded
 * once. The field readers here also serve the other sources, and they decide how missing or odd
 * values are read.
 */
#include "sif/ingresso.h"

#include "calc/composito.h"
#include "core/testo.h"
#include "db/entita.h"
#include "membro.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace vlm::sif {

namespace {

// An empty reading never equals 1, so a missing field is false.
bool vale_uno(const Json& riga, std::string_view chiave) { return json_campo_intero(riga, chiave) == 1; }

// One assignment row of a subsystem, as the query gives it.
struct Assegnazione {
  std::int64_t device_id = 0;
  std::int64_t quantity = 1;
  std::string tag_numbers;
};

Risultato<std::vector<Assegnazione>> assegnazioni_leggi(const Connessione& c, std::int64_t sif_id,
                                                        std::string_view sottosistema) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT device_id, quantity, tag_numbers FROM sif_device "
                                                "WHERE sif_id = ?1 AND subsystem = ?2 ORDER BY sort_order, id"));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(sif_id)));
  VLM_PROVA(s.lega(2, ValoreSql::di_testo(std::string(sottosistema))));
  std::vector<Assegnazione> righe;
  // The positions follow the column order of the SELECT above and must change with it.
  VLM_PROVA(s.per_riga([&] { righe.push_back({s.intero(0), s.intero(1), s.testo(2)}); }));
  return righe;
}

Risultato<std::vector<std::int64_t>> componenti_id_leggi(const Connessione& c, std::int64_t genitore) {
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c, "SELECT id FROM device_component WHERE parent_id = ?1 ORDER BY sort_order, id"));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(genitore)));
  std::vector<std::int64_t> ids;
  VLM_PROVA(s.per_riga([&] { ids.push_back(s.intero(0)); }));
  return ids;
}

// With a cache the row is looked up there and loaded on a miss; without one it is read afresh. The
// result is a separate record, so aggregating it later does not alter the cached row.
Risultato<DispositivoCalcolo> dispositivo_carica(const Connessione& c, std::int64_t id, RigheDispositivi* righe) {
  if (righe) {
    VLM_ASSEGNA(const Json* riga, riga_dispositivo_carica(c, id, *righe));
    return dispositivo_da_riga(*riga);
  }
  VLM_ASSEGNA(Json riga, entita_carica(c, "device", id));
  return dispositivo_da_riga(riga);
}

// A composite is aggregated from its component rows, which it keeps for the comparison
// with the standard; the devices of a component are taken as stored, never expanded further.
Esito composito_applica(const Connessione& c, std::int64_t id, DispositivoSif& d, RigheDispositivi* lette) {
  VLM_ASSEGNA(std::vector<std::int64_t> ids, componenti_id_leggi(c, id));
  std::vector<RigaComponente> righe;
  righe.reserve(ids.size());
  for (std::int64_t componente : ids) {
    VLM_ASSEGNA(Json riga, entita_carica(c, "device_component", componente));
    RigaComponente r;
    // The cache is shared with the components, so a device that is both assigned directly and used
    // inside a composite is read once.
    VLM_ASSEGNA(r.dispositivo, dispositivo_carica(c, json_campo_intero(riga, "device_id").value_or(0), lette));
    r.q_componente = json_campo_intero(riga, "quantity");
    r.v_componente = json_testo_rifilato(riga, "voting");
    r.b_componente = json_campo_reale(riga, "beta_factor").value_or(0.05);
    righe.push_back(std::move(r));
  }
  // The rows are moved only after the aggregation has used them. If it was not applied,
  // `componenti` stays as it was and the device keeps its own stored values.
  if (dispositivo_applica_composito(d, righe)) d.componenti = std::move(righe);
  return successo();
}

}  // namespace

// The pointer refers to an entry of `righe`, so it is usable only while that entry exists. A
// failed load returns before the insertion and leaves no entry behind.
Risultato<const Json*> riga_dispositivo_carica(const Connessione& c, std::int64_t id, RigheDispositivi& righe) {
  if (auto it = righe.find(id); it != righe.end()) return &it->second;
  VLM_ASSEGNA(Json riga, entita_carica(c, "device", id));
  return &righe.emplace(id, std::move(riga)).first->second;
}

// Accepts JSON numbers only: 5 gives 5.0, while the text "5" and a boolean give none.
std::optional<double> json_campo_reale(const Json& riga, std::string_view chiave) {
  const Json* v = json_membro(riga, chiave);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

// Reads any number as an integer by cutting the fraction and holding it within the 64-bit range:
// 2.9 gives 2, -2.9 gives -2, true gives 1. Text and null give none.
std::optional<std::int64_t> json_campo_intero(const Json& riga, std::string_view chiave) {
  constexpr auto massimo = std::numeric_limits<std::int64_t>::max();
  constexpr auto minimo = std::numeric_limits<std::int64_t>::min();
  const Json* v = json_membro(riga, chiave);
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  // Tested before the signed case because the JSON library reports unsigned numbers as integers
  // too, and a value above the signed maximum has to be capped rather than converted.
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(massimo) ? massimo : static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float()) {
    const double d = v->get<double>();
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(d)) return 0;
    // As a double this constant rounds up to 2^63, the first value that no longer fits, hence >=
    // and not >. The lower bound is exactly representable.
    if (d >= 9223372036854775807.0) return massimo;
    if (d <= -9223372036854775808.0) return minimo;
    return static_cast<std::int64_t>(std::trunc(d));
  }
  return std::nullopt;
}

// Works on its own copy of the row. Erasing a key that is not there has no effect, and anything
// but an object comes back unchanged.
Json riga_campi_sistema_rimuovi(Json riga) {
  if (!riga.is_object()) return riga;
  for (const char* chiave : {"id", "global_uid", "created_at", "updated_at", "created_by", "updated_by"})
    riga.erase(chiave);
  return riga;
}

// Here a flag is set only by 1, unlike in dispositivo_da_json, where any non-zero integer sets it.
DispositivoCalcolo dispositivo_da_riga(const Json& riga) {
  return dispositivo_leggi(riga, {json_campo_reale, json_campo_intero, true});
}

Risultato<IngressoSottosistema> sottosistema_dispositivi_leggi(const Connessione& c, const Json& riga_sif,
                                                               std::string_view sottosistema, RigheDispositivi* righe) {
  const std::int64_t sif_id = json_campo_intero(riga_sif, "id").value_or(0);
  VLM_ASSEGNA(std::vector<Assegnazione> assegnazioni, assegnazioni_leggi(c, sif_id, sottosistema));

  IngressoSottosistema out;
  out.dispositivi.reserve(assegnazioni.size());
  for (const Assegnazione& a : assegnazioni) {
    DispositivoSif d;
    // The assignment goes through the base part, so the device data is filled in while the members
    // that DispositivoSif adds are left for the lines below.
    VLM_ASSEGNA(static_cast<DispositivoCalcolo&>(d), dispositivo_carica(c, a.device_id, righe));
    // Has to follow the load, since is_composite comes from the row and the aggregate overwrites
    // the values just read.
    if (d.is_composite) VLM_PROVA(composito_applica(c, a.device_id, d, righe));
    d.quantity = a.quantity;
    d.tag_numbers = a.tag_numbers;
    out.dispositivi.push_back(std::move(d));
  }

  // The subsystem name is the prefix of its columns: "input" reads input_voting, input_beta_factor
  // and so on.
  const std::string nome(sottosistema);
  out.voting = json_testo_rifilato(riga_sif, nome + "_voting");
  // Missing voting means "1oo1" and a missing beta factor means 0.05, whereas a missing beta_d
  // stays empty for the calculation to see.
  if (out.voting.empty()) out.voting = "1oo1";
  out.beta_factor = json_campo_reale(riga_sif, nome + "_beta_factor").value_or(0.05);
  out.beta_d = json_campo_reale(riga_sif, nome + "_beta_d");
  out.sc_independence = vale_uno(riga_sif, nome + "_sc_independence");
  return out;
}

Risultato<IngressoSif> sif_ingresso_da_riga(const Connessione& c, const Json& riga_sif, RigheDispositivi* righe) {
  IngressoSif in;
  in.demand_mode = json_testo_rifilato(riga_sif, "demand_mode") == "high";
  in.proof_test_interval = json_campo_intero(riga_sif, "proof_test_interval");
  const auto sil = json_campo_intero(riga_sif, "sil_target");
  // A target that is missing or outside 0-255 becomes 1; 300, for example, gives 1 rather than a
  // truncated number.
  in.sil_target = sil && *sil >= 0 && *sil <= 255 ? static_cast<Sil>(*sil) : Sil{1};

  VLM_ASSEGNA(in.input, sottosistema_dispositivi_leggi(c, riga_sif, "input", righe));
  VLM_ASSEGNA(in.logic, sottosistema_dispositivi_leggi(c, riga_sif, "logic", righe));
  VLM_ASSEGNA(in.output, sottosistema_dispositivi_leggi(c, riga_sif, "output", righe));

  in.pfd_model = json_testo_rifilato(riga_sif, "pfd_model") == "extended";
  in.mission_time_years = json_campo_reale(riga_sif, "mission_time_years");
  in.mttr_hours = json_campo_reale(riga_sif, "mttr_hours");
  // An empty optional differs from 0, so a missing value counts as true; only a reading of 0 turns
  // it off.
  in.detected_failures_trip = json_campo_intero(riga_sif, "detected_failures_trip") != 0;
  in.sc_justification = json_testo_rifilato(riga_sif, "sc_justification");
  return in;
}

Risultato<IngressoSif> sif_ingresso_leggi(const Connessione& c, std::int64_t sif_id, RigheDispositivi* righe) {
  VLM_ASSEGNA(Json riga, entita_carica(c, "sif", sif_id));
  return sif_ingresso_da_riga(c, riga, righe);
}

}  // namespace vlm::sif
