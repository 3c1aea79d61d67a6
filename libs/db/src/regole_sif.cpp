// Rules of the SIF design and verification tables.
#include "core/testo.h"
#include "db/servizi_dispositivi.h"
#include "regole_interne.h"

namespace vlm {

Esito componente_verifica(const Connessione& c, TabelleDispositivi tabelle, Json& riga) {
  VLM_PROVA(regole::obbligatori(riga, {"parent_id", "device_id"}));
  auto padre = dati_campo_intero(riga, "parent_id");
  auto dispositivo = dati_campo_intero(riga, "device_id");
  if (padre == dispositivo) return Errore("validation.component_of_itself");
  auto mancante = [&] { return errore_con_testo(Errore("db.not_found"), "entity", tabelle.dispositivi); };
  VLM_ASSEGNA(auto padre_composito, composito_legge(c, tabelle.dispositivi, padre));
  if (!padre_composito) return mancante();
  if (!*padre_composito) return Errore("validation.parent_not_composite");
  VLM_ASSEGNA(auto componente_composito, composito_legge(c, tabelle.dispositivi, dispositivo));
  if (!componente_composito) return mancante();
  if (*componente_composito) return Errore("validation.nested_composite");
  return votazione_verifica(riga, "voting");
}

namespace regole {

Esito ce_matrix(Contesto& x) {
  VLM_PROVA(obbligatori(x.riga, {"matrix_id"}));
  if (!codice_invariato(x.memorizzata, x.riga, {"matrix_id"}))
    VLM_PROVA(codice_univoco_verifica(x.c, "ce_matrix", "matrix_id", x.riga));
  for (auto campo : {"input_voting_required", "logic_voting_required", "output_voting_required"})
    VLM_PROVA(votazione_verifica(x.riga, campo));
  auto sil = dati_campo_intero(x.riga, "sil_target");
  if (sil && *sil != 0) return successo();
  std::int64_t valore = 0;
  if (auto pericolo = dati_campo_intero(x.riga, "hazard_id")) {
    VLM_ASSEGNA(auto letto, pericolo_sil_legge(x.c, pericolo));
    valore = letto.value_or(0);
  }
  x.riga["sil_target"] = valore;
  return successo();
}

Esito ce_io(Contesto& x) { return obbligatori(x.riga, {"io_type", "tag_number"}); }

Esito device(Contesto& x) {
  // The device service checks the row and writes its derived columns. The identity
  // columns are required here as well, in the same order, so that the refusal does not
  // depend on the registered service. A project may hold several devices of one
  // manufacturer and model: the duplicate refusal is the library's only.
  VLM_PROVA(obbligatori(x.riga, {"device_type", "manufacturer", "model"}));
  return dispositivo_completa_derivati(x.c, TABELLE_DISPOSITIVI_PROGETTO, x.memorizzata, x.riga);
}

Esito device_component(Contesto& x) { return componente_verifica(x.c, TABELLE_DISPOSITIVI_PROGETTO, x.riga); }

Esito sif(Contesto& x) {
  VLM_PROVA(obbligatori(x.riga, {"sif_id", "title", "sil_target"}));
  std::string codice = testo_maiuscolo(json_testo_rifilato(x.riga, "sif_id"));
  if (!RE_CODICE_SIF().trova(codice)) return errore_con_testo(Errore("validation.sif_id_format"), "value", codice);
  x.riga["sif_id"] = codice;
  if (!codice_invariato(x.memorizzata, x.riga, {"sif_id"}))
    VLM_PROVA(codice_univoco_verifica(x.c, "sif", "sif_id", x.riga));
  for (auto campo : {"input_voting", "logic_voting", "output_voting"}) VLM_PROVA(votazione_verifica(x.riga, campo));
  // An interval of no months cannot replace the devices' own: an empty field leaves them.
  return minimo_verifica(x.memorizzata, x.riga, "sif", "proof_test_interval", 1);
}

Esito sif_device(Contesto& x) {
  VLM_PROVA(obbligatori(x.riga, {"subsystem", "device_id"}));
  VLM_ASSEGNA(auto tipo, dispositivo_tipo_legge(x.c, dati_campo_intero(x.riga, "device_id")));
  if (!tipo) return errore_dispositivo_mancante();
  std::string sottosistema = json_testo_rifilato(x.riga, "subsystem");
  if (*tipo != sottosistema)
    return errore_con_testo(errore_con_testo(Errore("validation.device_subsystem_mismatch"), "deviceType", *tipo),
                            "subsystem", sottosistema);
  return successo();
}

Esito sil_verification(Contesto& x) {
  if (!x.aggiornamento()) return successo();
  // A historical revision is a record of what was verified then: only its `is_current`
  // flag may still change.
  auto corrente = x.memorizzata->find("is_current");
  bool storica =
      corrente != x.memorizzata->end() && corrente->is_number_integer() && corrente->get<std::int64_t>() == 0;
  if (storica && modifiche_fuori_elenco(*x.memorizzata, x.riga, {"is_current"}))
    return Errore("sif.verification_not_current");
  return successo();
}

Esito proof_test(Contesto& x) {
  bool superata = true;
  for (auto campo : {"sensor_trigger_test_ok", "final_element_trigger_test_ok", "loop_sicurezza_test_ok"})
    superata = superata && dati_campo_intero(x.riga, campo) == std::optional<std::int64_t>(1);
  x.riga["test_result"] = superata ? 1 : 0;

  VLM_PROVA(obbligatori(x.riga, {"sif_id", "test_date"}));
  if (!json_testo_rifilato(x.riga, "next_test_date").empty()) return successo();
  auto data = data_testo_leggi(json_testo_rifilato(x.riga, "test_date"));
  if (!data) return errore_data_prova();
  VLM_ASSEGNA(auto intervallo, sif_intervallo_prova_legge(x.c, dati_campo_intero(x.riga, "sif_id")));
  std::int64_t mesi = 12;
  if (intervallo.esiste && intervallo.mesi) mesi = std::max<std::int64_t>(*intervallo.mesi, 1);
  auto prossima = data_aggiungi_mesi(*data, mesi);
  x.riga["next_test_date"] = data_formatta(prossima.value_or(*data));
  return successo();
}

}  // namespace regole
}  // namespace vlm
