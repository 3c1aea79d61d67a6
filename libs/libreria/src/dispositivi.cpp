/*
 * Runs the library's create, update and delete commands, each as one transaction, and reads the
 * components of a composite. Creating and updating validate the data first, then write and read
 * the row back before confirming. Deleting also repairs what depended on the row: document
 * contents nobody refers to are removed, and a composite that lost a component is recalculated. An
 * error on the way returns before the confirmation.
 */
#include "libreria/dispositivi.h"

#include "calc/composito.h"
#include "libreria/righe.h"
#include "sif/dispositivi.h"

namespace vlm {

namespace {

Json array_di(std::vector<Json> righe) {
  Json a = Json::array();
  for (Json& r : righe) a.push_back(std::move(r));
  return a;
}

}  // namespace

Risultato<Json> libreria_riga_crea_comando(const Connessione& c, std::string_view tabella, const Json& dati) {
  if (!dati.is_object()) return Errore("json.object_expected");
  VLM_ASSEGNA(Json filtrati, libreria_dati_valida(c, tabella, dati));
  VLM_ASSEGNA(Transazione tx, Transazione::inizia(c));
  VLM_ASSEGNA(std::int64_t id, libreria_riga_crea(c, tabella, std::move(filtrati)));
  // Read back inside the transaction, so the caller gets the row as stored, with the columns it
  // did not send.
  VLM_ASSEGNA(Json riga, riga_libreria_leggi(c, tabella, id));
  VLM_PROVA(tx.conferma());
  return riga;
}

Risultato<Json> libreria_riga_aggiorna_comando(const Connessione& c, std::string_view tabella, std::int64_t id,
                                               const Json& dati) {
  if (!dati.is_object()) return Errore("json.object_expected");
  VLM_ASSEGNA(Json filtrati, libreria_dati_valida(c, tabella, dati));
  VLM_ASSEGNA(Transazione tx, Transazione::inizia(c));
  VLM_PROVA(libreria_riga_aggiorna(c, tabella, id, filtrati));
  VLM_ASSEGNA(Json riga, riga_libreria_leggi(c, tabella, id));
  VLM_PROVA(tx.conferma());
  return riga;
}

// Documents with equal content share one blob, so a blob goes only when no document names its
// hash. Call it after the document rows are deleted and inside the same transaction. NOT IN works
// here because file_sha256 is NOT NULL: a single NULL in the list would match nothing.
Risultato<std::int64_t> blob_orfani_elimina(const Connessione& c) {
  return comando_esegui(c, "DELETE FROM blob WHERE sha256 NOT IN (SELECT file_sha256 FROM library_document)", {});
}

// A device used as a component is refused with its own error before the DELETE, which the foreign
// key would block anyway. Deleting the device cascades to its component rows and documents, hence
// the blob cleanup afterwards.
Esito libreria_dispositivo_elimina(const Connessione& c, std::int64_t id) {
  VLM_PROVA(riga_libreria_leggi(c, "library_device", id));
  VLM_ASSEGNA(std::int64_t usi, intero_seleziona(c, "SELECT COUNT(*) FROM library_component WHERE device_id = ?1",
                                                 {ValoreSql::di_intero(id)}));
  if (usi > 0) return Errore("library.device_in_composite");
  VLM_ASSEGNA(Transazione tx, Transazione::inizia(c));
  VLM_PROVA(comando_esegui_con_id(c, "DELETE FROM library_device WHERE id = ?1", id));
  VLM_PROVA(blob_orfani_elimina(c));
  return tx.conferma();
}

Esito libreria_componente_elimina(const Connessione& c, std::int64_t id) {
  VLM_ASSEGNA(Json riga, riga_libreria_leggi(c, "library_component", id));
  // Taken before the DELETE, because afterwards the row can no longer tell which composite to
  // recalculate.
  const std::optional<std::int64_t> padre = dati_campo_intero(riga, "parent_id");
  VLM_ASSEGNA(Transazione tx, Transazione::inizia(c));
  VLM_PROVA(comando_esegui_con_id(c, "DELETE FROM library_component WHERE id = ?1", id));
  if (padre) VLM_PROVA(composito_libreria_ricalcola(c, *padre));
  return tx.conferma();
}

// Equal sort_order values fall back to the id, which keeps the order stable. The device's columns
// carry a prefix because the component row has a global_uid of its own.
Risultato<Json> libreria_componenti_elenca(const Connessione& c, std::int64_t padre) {
  VLM_ASSEGNA(std::vector<Json> righe,
              righe_leggi(c,
                          "SELECT c.*, d.manufacturer AS device_manufacturer, d.model AS device_model, "
                          "d.device_type AS device_device_type, d.global_uid AS device_global_uid "
                          "FROM library_component c JOIN library_device d ON d.id = c.device_id "
                          "WHERE c.parent_id = ?1 ORDER BY c.sort_order, c.id",
                          {ValoreSql::di_intero(padre)}));
  return array_di(std::move(righe));
}

// JSON null is a normal result here: the device has no components, or they give no aggregate.
Risultato<Json> libreria_dettaglio_composito(const Connessione& c, std::int64_t id) {
  VLM_ASSEGNA(std::vector<RigaComponente> righe, sif::componenti_leggi(c, sif::TABELLE_LIBRERIA, id));
  if (righe.empty()) return Json(nullptr);
  std::optional<AggregatoComposito> a = componenti_aggrega(righe);
  if (!a) return Json(nullptr);
  return aggregato_composito_in_json(*a);
}

}  // namespace vlm
