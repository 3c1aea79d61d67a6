/*
 * Turns device rows into the record the calculation works on, and completes a row with its derived
 * values before it is stored. Data goes from JSON to DispositivoCalcolo, through the calculation,
 * and back into the same JSON row, so whatever depends on the caller's original values has to be
 * read before the write-back at the end. Table names come in pairs, devices with their components,
 * and are checked against the two known pairs before they enter SQL text. Composites are completed
 * from their own data first and then overwritten by the aggregate of their components.
 */
#include "sif/dispositivi.h"

#include "calc/derivati.h"
#include "calc/valuta.h"
#include "core/testo.h"
#include "db/identificatori.h"
#include "db/regole.h"
#include "db/valori.h"
#include "membro.h"
#include "sif/ingresso.h"

#include <cmath>
#include <limits>

namespace vlm::sif {

namespace {

// The integer reading when it lies in 0-255, else none.
std::optional<Sil> piccolo_intero(const Json& riga, std::string_view chiave) {
  auto n = dati_campo_intero(riga, chiave);
  if (!n || *n < 0 || *n > 255) return std::nullopt;
  return static_cast<Sil>(*n);
}

// A field without an integer reading counts as false; any integer other than 0, negative ones
// included, counts as true.
bool bandiera(const Json& riga, std::string_view chiave) {
  auto n = dati_campo_intero(riga, chiave);
  return n && *n != 0;
}

// NaN and infinity have no JSON form, so they become null just like an absent value.
Json numero_o_null(const std::optional<double>& v) {
  if (v && std::isfinite(*v)) return *v;
  return nullptr;
}

}  // namespace

bool tabelle_libreria(TabelleDispositivi t) {
  return t.dispositivi == TABELLE_LIBRERIA.dispositivi && t.componenti == TABELLE_LIBRERIA.componenti;
}

// Accepts a pair only as a whole: the project's device table with the library's component table is
// refused although both names are known. The error then names the component table, because the
// device table was recognised; when the device table itself is unknown, that one is named.
Esito tabelle_verifica(TabelleDispositivi t) {
  const bool progetto = t.dispositivi == TABELLE_PROGETTO.dispositivi && t.componenti == TABELLE_PROGETTO.componenti;
  if (progetto || tabelle_libreria(t)) return successo();
  const bool dispositivi_noti =
      t.dispositivi == TABELLE_PROGETTO.dispositivi || t.dispositivi == TABELLE_LIBRERIA.dispositivi;
  return errore_con_testo(Errore("db.unknown_table"), "table", dispositivi_noti ? t.componenti : t.dispositivi);
}

// The caller supplies the number readers and the flag rule, so both kinds of row share this one
// mapping of fields. Most missing rates stay empty rather than becoming 0, which lets the
// calculation tell "no datum" from "zero".
DispositivoCalcolo dispositivo_leggi(const Json& riga, const LetturaDispositivo& l) {
  // An integer in 0-255, else none.
  auto piccolo = [&](std::string_view chiave) -> std::optional<Sil> {
    auto n = l.intero(riga, chiave);
    if (!n || *n < 0 || *n > 255) return std::nullopt;
    return static_cast<Sil>(*n);
  };
  auto bandiera = [&](std::string_view chiave) {
    auto n = l.intero(riga, chiave);
    // With bandiera_solo_uno a stored 2 reads as false, otherwise as true. An empty reading is
    // false either way, since an empty optional never equals 1.
    return l.bandiera_solo_uno ? n == 1 : (n && *n != 0);
  };
  DispositivoCalcolo d;
  d.manufacturer = json_testo_rifilato(riga, "manufacturer");
  d.model = json_testo_rifilato(riga, "model");
  // True stands for type B. Only the exact text "A" gives false, so a missing or unknown type is
  // read as B; for the route it is the reverse, and anything but "2H" is read as 1H.
  d.arch_type = json_testo_rifilato(riga, "arch_type") != "A";
  d.route = json_testo_rifilato(riga, "route") == "2H";
  d.hft = l.intero(riga, "hft").value_or(0);
  d.lambda_sd = l.reale(riga, "lambda_sd");
  d.lambda_su = l.reale(riga, "lambda_su");
  d.lambda_dd = l.reale(riga, "lambda_dd");
  d.lambda_du = l.reale(riga, "lambda_du");
  d.lambda_du_hdm = l.reale(riga, "lambda_du_hdm");
  d.sff_hft0 = l.reale(riga, "sff_hft0");
  d.lambda_d = l.reale(riga, "lambda_d");
  d.mtbf_hours = l.reale(riga, "mtbf_hours");
  d.diagnostic_test_interval_hours_hdm = l.reale(riga, "diagnostic_test_interval_hours_hdm");
  d.pfh_value_hdm = l.reale(riga, "pfh_value_hdm");
  d.proof_test_coverage = l.reale(riga, "proof_test_coverage");
  d.test_interval = l.intero(riga, "test_interval");
  d.pfd_value = l.reale(riga, "pfd_value").value_or(0.0);
  d.sff_sil = piccolo("sff_sil");
  d.sil_capable = piccolo("sil_capable");
  d.sff_sil_manual = bandiera("sff_sil_manual");
  d.is_composite = bandiera("is_composite");
  return d;
}

// Uses the rule that any non-zero integer sets a flag, in agreement with bandiera above.
DispositivoCalcolo dispositivo_da_json(const Json& riga) {
  return dispositivo_leggi(riga, {json_campo_numero, dati_campo_intero, false});
}

// Reads the components of one parent in their display order, with the id breaking ties so that the
// order is stable. The inner join leaves out a component row whose device does not exist.
Risultato<std::vector<RigaComponente>> componenti_leggi(const Connessione& c, TabelleDispositivi tabelle,
                                                        std::int64_t genitore) {
  VLM_PROVA(tabelle_verifica(tabelle));
  // Table names cannot be bound as parameters, hence the check of the pair just before. The
  // component's own columns get aliases so that they cannot collide with a device column of the
  // same name brought in by d.*.
  const std::string sql =
      "SELECT c.quantity AS q_componente, c.voting AS v_componente, c.beta_factor AS b_componente, d.* FROM " +
      identificatore_sql(tabelle.componenti) + " c JOIN " + identificatore_sql(tabelle.dispositivi) +
      " d ON d.id = c.device_id WHERE c.parent_id = ?1 ORDER BY c.sort_order, c.id";
  VLM_ASSEGNA(std::vector<Json> righe, righe_leggi(c, sql, {ValoreSql::di_intero(genitore)}));
  std::vector<RigaComponente> out;
  out.reserve(righe.size());
  for (const Json& riga : righe) {
    RigaComponente r;
    r.dispositivo = dispositivo_da_json(riga);
    r.q_componente = dati_campo_intero(riga, "q_componente");
    r.v_componente = json_testo_rifilato(riga, "v_componente");
    // A component without a beta factor takes 0.05, the same default the SIF input reading uses;
    // the quantity, by contrast, stays empty when it is missing.
    r.b_componente = json_campo_numero(riga, "b_componente").value_or(0.05);
    out.push_back(std::move(r));
  }
  return out;
}

// On an insert there is no earlier row, so a field counts as changed as soon as it holds something
// other than null.
bool campo_cambiato(const Json* precedente, const Json& riga, std::string_view chiave) {
  const Json* nuovo = json_membro(riga, chiave);
  if (!precedente) return nuovo && !nuovo->is_null();
  return !valori_equivalenti(json_membro(*precedente, chiave), nuovo);
}

// Decides whether a number in the row is kept as entered or calculated again. It is kept on an
// insert, when it differs from the stored one, or when neither source changed. Example: with
// pfd_value stored as 0.01, a write that changes lambda_du and sends 0.01 again gives false, so
// the value is recalculated; sending 0.02 with the same change gives true.
bool valore_inserito_conserva(const Json* precedente, const Json& riga, std::string_view chiave,
                              std::string_view fonte1, std::string_view fonte2) {
  if (!json_campo_numero(riga, chiave)) return false;
  if (!precedente) return true;
  if (!valori_equivalenti(json_membro(riga, chiave), json_membro(*precedente, chiave))) return true;
  return valori_equivalenti(json_membro(riga, fonte1), json_membro(*precedente, fonte1)) &&
         valori_equivalenti(json_membro(riga, fonte2), json_membro(*precedente, fonte2));
}

// Inverse of the reading in dispositivo_leggi: true becomes "B" and "2H". Both writers of
// aggregated architecture go through here, so the texts stay in step with the reader.
void architettura_scrivi_json(Json& oggetto, const DispositivoCalcolo& d) {
  oggetto["arch_type"] = d.arch_type ? "B" : "A";
  oggetto["route"] = d.route ? "2H" : "1H";
  oggetto["hft"] = d.hft;
}

// Validates the row, derives its values and writes them back into `riga`, without storing anything
// itself. `precedente` is the stored row, or null on an insert, and is what tells a newly typed
// value from an old one. A refusal may leave `riga` partly normalised, since the trimmed names are
// written early.
Esito dispositivo_completa_derivati(const Connessione& c, TabelleDispositivi tabelle, const Json* precedente,
                                    Json& riga) {
  VLM_PROVA(tabelle_verifica(tabelle));
  if (!riga.is_object()) return Errore("json.object_expected");

  // Identity and the fields the calculation cannot do without.
  for (const char* campo : {"device_type", "manufacturer", "model"})
    VLM_PROVA(campo_obbligatorio_verifica(riga, campo));
  const std::string costruttore = json_testo_rifilato(riga, "manufacturer");
  const std::string modello = json_testo_rifilato(riga, "model");
  // The trimmed texts go back into the row so that what is stored is exactly what the duplicate
  // check below compares.
  riga["manufacturer"] = costruttore;
  riga["model"] = modello;

  const bool composito = bandiera(riga, "is_composite");
  // A composite may omit its capability and starts from 1, which the aggregate can replace further
  // down; a simple device has to state it.
  if (!dati_campo_intero(riga, "sil_capable")) {
    if (composito)
      riga["sil_capable"] = 1;
    else
      VLM_PROVA(campo_obbligatorio_verifica(riga, "sil_capable"));
  }

  // An interval of no months, or a negative service life, is no datum: the calculation
  // would take 12 months in its place without a word.
  VLM_PROVA(minimo_verifica(precedente, riga, tabelle.dispositivi, "test_interval", 1));
  VLM_PROVA(minimo_verifica(precedente, riga, tabelle.dispositivi, "operational_years", 0));

  const std::optional<std::int64_t> id = dati_campo_intero(riga, "id");
  // A new device has no id and binds null. `id IS NOT NULL` then holds for the stored rows, so it
  // is compared with them all, while an existing device leaves itself out of the count.
  const ValoreSql id_sql = id ? ValoreSql::di_intero(*id) : ValoreSql::nullo();

  // In the library a manufacturer and model name one device; a project may use the
  // same device type several times.
  if (tabelle_libreria(tabelle)) {
    VLM_ASSEGNA(std::int64_t doppi,
                intero_seleziona(c,
                                 "SELECT COUNT(*) FROM " + identificatore_sql(tabelle.dispositivi) +
                                     " WHERE manufacturer = ?1 AND model = ?2 AND id IS NOT ?3",
                                 {ValoreSql::di_testo(costruttore), ValoreSql::di_testo(modello), id_sql}));
    if (doppi > 0) {
      Errore e("validation.duplicate_device");
      e.imposta("manufacturer", costruttore);
      e.imposta("model", modello);
      return e;
    }
  }

  // Composites are one level deep: a component cannot become a composite.
  if (composito && id) {
    VLM_ASSEGNA(
        std::int64_t come_componente,
        intero_seleziona(c, "SELECT COUNT(*) FROM " + identificatore_sql(tabelle.componenti) + " WHERE device_id = ?1",
                         {id_sql}));
    if (come_componente > 0) return Errore("validation.nested_composite");
  }

  DispositivoCalcolo d = dispositivo_da_json(riga);
  // Both decisions compare the caller's values with the stored ones, so they must be taken before
  // the derived values overwrite `riga` below.
  const bool pfd_conservato = valore_inserito_conserva(precedente, riga, "pfd_value", "lambda_du", "test_interval");
  const bool pfh_conservato = valore_inserito_conserva(precedente, riga, "pfh_value_hdm", "lambda_du_hdm", "lambda_du");

  // Every device, composites included, is first completed from its own failure rates:
  // a composite without components then carries the values of its own data rather
  // than stale ones. The aggregate of its components, when it has any, replaces them
  // below.
  d.is_composite = false;
  auto rifiuto = dispositivo_calcola_derivati(d, pfd_conservato, pfh_conservato);
  d.is_composite = composito;
  if (rifiuto) {
    Errore e = rifiuto_derivati_errore(*rifiuto);
    // A negative failure rate is named by its column (the first one below 0), so that the
    // message names the field by its label.
    if (*rifiuto == RifiutoDerivati::LambdaNegativo) {
      const std::pair<const char*, const std::optional<double>*> tassi[] = {{"lambda_sd", &d.lambda_sd},
                                                                            {"lambda_su", &d.lambda_su},
                                                                            {"lambda_dd", &d.lambda_dd},
                                                                            {"lambda_du", &d.lambda_du}};
      for (const auto& [nome, valore] : tassi) {
        if (valore->has_value() && **valore < 0.0) {
          e.imposta("entity", std::string(tabelle.dispositivi)).imposta("field", nome);
          break;
        }
      }
    }
    return e;
  }

  // Done before the aggregation, so that a composite without components also gets its SIL from its
  // own architecture. A manual device keeps the value read from the row.
  if (!d.sff_sil_manual) d.sff_sil = dispositivo_sil_architetturale(d);

  bool aggregato = false;
  if (composito && id) {
    VLM_ASSEGNA(std::vector<RigaComponente> componenti, componenti_leggi(c, tabelle, *id));
    aggregato = dispositivo_applica_composito(d, componenti);
  }

  // An SFF SIL typed by hand, different from the computed one, makes the device manual
  // unless the same write also set the manual flag itself.
  if (!d.sff_sil_manual && campo_cambiato(precedente, riga, "sff_sil") &&
      !campo_cambiato(precedente, riga, "sff_sil_manual")) {
    // Example: computed 2 and typed 3 gives a manual device with 3; typed 2 leaves it automatic. A
    // cleared field, or a number outside 0-255, gives no reading here and the computed value
    // stands.
    const auto digitato = piccolo_intero(riga, "sff_sil");
    if (digitato && (!d.sff_sil || *digitato != *d.sff_sil)) {
      d.sff_sil_manual = true;
      d.sff_sil = digitato;
      riga["sff_sil_manual"] = 1;
    }
  }

  riga["lambda_d"] = numero_o_null(d.lambda_d);
  riga["mtbf_hours"] = numero_o_null(d.mtbf_hours);
  riga["pfd_value"] = numero_o_null(d.pfd_value);
  riga["lambda_du_hdm"] = numero_o_null(d.lambda_du_hdm);
  riga["pfh_value_hdm"] = numero_o_null(d.pfh_value_hdm);
  // Without a result the member is left as it came, not set to null.
  if (d.sff_sil) riga["sff_sil"] = static_cast<std::int64_t>(*d.sff_sil);
  // For a device that was not aggregated these fields are the user's own input and stay as typed;
  // for an aggregated one they are results and must match the derived values written above.
  if (aggregato) {
    riga["lambda_sd"] = numero_o_null(d.lambda_sd);
    riga["lambda_su"] = numero_o_null(d.lambda_su);
    riga["lambda_dd"] = numero_o_null(d.lambda_dd);
    riga["lambda_du"] = numero_o_null(d.lambda_du);
    riga["sff_hft0"] = numero_o_null(d.sff_hft0);
    architettura_scrivi_json(riga, d);
    if (d.sil_capable) riga["sil_capable"] = static_cast<std::int64_t>(*d.sil_capable);
    if (d.test_interval) riga["test_interval"] = *d.test_interval;
    if (d.diagnostic_test_interval_hours_hdm)
      riga["diagnostic_test_interval_hours_hdm"] = numero_o_null(d.diagnostic_test_interval_hours_hdm);
  }
  json_ordina(riga);
  return successo();
}

}  // namespace vlm::sif
