/*
 * Brings stored devices back in line with their derived values, at three widths: one project
 * device, the composites of the project, or the SFF SIL and architecture of a whole table. The
 * first two run the same completion as an ordinary write and save the differences through
 * entita_modifica. The table-wide pass updates columns directly in a transaction of its own,
 * taking composites with components first and the remaining automatic devices second. In each case
 * values are compared before writing, so unchanged columns are not touched.
 */
#include "calc/valuta.h"
#include "core/tempo.h"
#include "db/entita.h"
#include "db/identificatori.h"
#include "db/valori.h"
#include "membro.h"
#include "sif/dispositivi.h"

#include <set>

namespace vlm::sif {

namespace {

// A JSON value bound as it is: null, 0/1 for a boolean, integer, real or text.
ValoreSql valore_da_legare(const Json& v) {
  if (v.is_boolean()) return ValoreSql::di_intero(v.get<bool>() ? 1 : 0);
  if (v.is_number_integer() || v.is_number_unsigned()) return ValoreSql::di_intero(v.get<std::int64_t>());
  // The integer kinds were taken above, so only floating-point numbers get here.
  if (v.is_number()) return ValoreSql::di_reale(v.get<double>());
  if (v.is_string()) return ValoreSql::di_testo(v.get<std::string>());
  // Arrays and objects end up here as well and are bound as null.
  return ValoreSql::nullo();
}

// Writes one column of one device with a new change time (never `updated_by`).
Esito colonna_aggiorna(const Connessione& c, TabelleDispositivi tabelle, std::string_view colonna, const Json& valore,
                       std::int64_t id) {
  VLM_PROVA(comando_esegui(c,
                           "UPDATE " + identificatore_sql(tabelle.dispositivi) + " SET " + identificatore_sql(colonna) +
                               " = ?1, updated_at = ?2 WHERE id = ?3",
                           {valore_da_legare(valore), ValoreSql::di_testo(adesso_testo()), ValoreSql::di_intero(id)}));
  return successo();
}

}  // namespace

// A device that no longer exists is not an error. The work is done on a copy, and the stored row
// is kept intact for the comparison.
Esito dispositivo_ricalcola(const Connessione& c, const Attore& attore, std::int64_t id) {
  VLM_ASSEGNA(std::optional<Json> memorizzata, riga_leggi(c, TABELLE_PROGETTO.dispositivi, id));
  if (!memorizzata) return successo();
  Json copia = *memorizzata;
  // The stored row serves as both the previous and the new one, so no field counts as typed: the
  // manual flag is not switched on, and a stored PFD or PFH is asked to be kept because its
  // sources did not change.
  VLM_PROVA(sif::dispositivo_completa_derivati(c, TABELLE_PROGETTO, &*memorizzata, copia));

  // Only the differing members are sent on; when there are none the function returns without a
  // write, and a second run on settled data changes nothing.
  Json cambiati = json_oggetto();
  for (auto it = copia.begin(); it != copia.end(); ++it) {
    if (!valori_equivalenti(json_membro(*memorizzata, it.key()), &it.value())) cambiati[it.key()] = it.value();
  }
  if (cambiati.empty()) return successo();
  return entita_modifica(c, attore, TABELLE_PROGETTO.dispositivi, id, cambiati);
}

Esito compositi_ricalcola_tutti(const Connessione& c, const Attore& attore) {
  // The ids are collected first, and the statement ends with the inner block, so the table is not
  // being read while the loop updates it.
  std::vector<std::int64_t> compositi;
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT id FROM device WHERE is_composite = 1"));
    VLM_ASSEGNA(compositi, righe_id_leggi(s));
  }
  // The first failure stops the loop. No transaction is opened here, so undoing the devices
  // already written is up to the caller.
  for (std::int64_t id : compositi) VLM_PROVA(sif::dispositivo_ricalcola(c, attore, id));
  return successo();
}

Risultato<std::int64_t> dispositivi_ricalcola_sff_sil(const Connessione& c, TabelleDispositivi tabelle) {
  VLM_PROVA(tabelle_verifica(tabelle));
  const std::string tabella = identificatore_sql(tabelle.dispositivi);
  // Every update below belongs to this transaction; a step that fails returns before the commit at
  // the end.
  VLM_ASSEGNA(Transazione tx, Transazione::inizia(c));

  // `aggregati` holds the composites settled by the first pass, which the second must not
  // overwrite with the plain rule. `cambiati` is a set, so a device with three updated columns
  // counts once in the result.
  std::set<std::int64_t> aggregati;
  std::set<std::int64_t> cambiati;

  // Composites with components follow their components.
  VLM_ASSEGNA(std::vector<Json> compositi, righe_leggi(c, "SELECT * FROM " + tabella + " WHERE is_composite = 1"));
  for (const Json& riga : compositi) {
    const std::int64_t id = dati_campo_intero(riga, "id").value_or(0);
    VLM_ASSEGNA(std::vector<RigaComponente> componenti, componenti_leggi(c, tabelle, id));
    // Left out of `aggregati`, so the second pass handles it like a simple device if it is
    // automatic.
    if (componenti.empty()) continue;
    aggregati.insert(id);
    DispositivoCalcolo d = dispositivo_da_json(riga);
    dispositivo_applica_composito(d, componenti);

    Json nuovi = json_oggetto();
    // Only the architecture, sff_hft0 and the SFF SIL are written here; the aggregated failure
    // rates in `d` are not stored by this pass.
    architettura_scrivi_json(nuovi, d);
    nuovi["sff_hft0"] = d.sff_hft0 ? Json(*d.sff_hft0) : Json(nullptr);
    if (!d.sff_sil_manual) nuovi["sff_sil"] = d.sff_sil ? Json(static_cast<std::int64_t>(*d.sff_sil)) : Json(nullptr);
    for (auto it = nuovi.begin(); it != nuovi.end(); ++it) {
      if (valori_equivalenti(json_membro(riga, it.key()), &it.value())) continue;
      VLM_PROVA(colonna_aggiorna(c, tabelle, it.key(), it.value(), id));
      cambiati.insert(id);
    }
  }

  // Every other automatic device (composites without components included) follows the rule.
  VLM_ASSEGNA(std::vector<Json> automatici, righe_leggi(c, "SELECT id, arch_type, route, hft, sff_hft0, sff_sil FROM " +
                                                               tabella + " WHERE sff_sil_manual = 0"));
  for (const Json& riga : automatici) {
    const std::int64_t id = dati_campo_intero(riga, "id").value_or(0);
    if (aggregati.count(id)) continue;
    // The row holds just the columns selected above and the other fields of the record take their
    // defaults. If the rule comes to need another column, it has to be added to that SELECT.
    const Sil sil = dispositivo_sil_architetturale(dispositivo_da_json(riga));
    const auto memorizzato = dati_campo_intero(riga, "sff_sil");
    if (memorizzato && *memorizzato == sil) continue;
    VLM_PROVA(colonna_aggiorna(c, tabelle, "sff_sil", Json(static_cast<std::int64_t>(sil)), id));
    cambiati.insert(id);
  }

  // colonna_aggiorna bypasses the entity layer, so project devices are marked as modified here,
  // once per device and before the commit. Library devices are not marked.
  if (!tabelle_libreria(tabelle)) {
    for (std::int64_t id : cambiati) VLM_PROVA(entita_segna_modificata(c, tabelle.dispositivi, id));
  }
  VLM_PROVA(tx.conferma());
  return static_cast<std::int64_t>(cambiati.size());
}

// Reads and aggregates without storing. An empty result means that the device has no components,
// which is distinct from an error.
Risultato<std::optional<AggregatoComposito>> dispositivo_aggrega_componenti(const Connessione& c, std::int64_t id) {
  VLM_ASSEGNA(std::vector<RigaComponente> componenti, componenti_leggi(c, TABELLE_PROGETTO, id));
  if (componenti.empty()) return std::optional<AggregatoComposito>();
  return componenti_aggrega(componenti);
}

}  // namespace vlm::sif
