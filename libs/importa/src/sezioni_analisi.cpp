// The sections of the import that bring the analysis and design work: HAZOP studies with
// their nodes and entries, the project devices that the SIFs use, the SIFs with their
// device assignments, and the LOPA scenarios with their layers.
#include "importa/sezioni.h"
#include "libreria/righe.h"

#include <set>
#include <tuple>

namespace vlm {

namespace {

// The exported `order` as it stands, the number 0 when the item has none.
Json ordine_esportato(const Json& voce) {
  const Json* o = json_membro(voce, "order");
  return o ? *o : Json(0);
}

// The key of the device map: manufacturer, model and subsystem word, each after its
// length, so that no two different triples give the same key whatever the texts hold.
std::string chiave_dispositivo(std::string_view produttore, std::string_view modello, std::string_view sottosistema) {
  std::string k;
  // Example: "AB", "C", "input" gives "2:AB1:C5:input", and "A", "BC", "input" gives
  // "1:A2:BC5:input"; joined without lengths both would be "ABCinput". The lengths count bytes,
  // not characters.
  for (std::string_view parte : {produttore, modello, sottosistema}) {
    k += std::to_string(parte.size());
    k += ':';
    k += parte;
  }
  return k;
}

// The first word is the subsystem as stored in the rows and used in the device key; the second is
// the member of an exported SIF that lists its devices. `import_libreria_dispositivi` and
// `import_sif` both walk this table, which keeps the keys they build equal.
constexpr std::pair<std::string_view, std::string_view> SOTTOSISTEMI[] = {{"input", "input_devices"},
                                                                          {"logic", "logic_devices"},
                                                                          {"output", "output_devices"}};

}  // namespace

// Studies, nodes and entries are inserted from the top down, since each level stores the id of the
// one above. The hazards must already be in `s.pericoli`, or the entries lose their hazard with a
// warning.
Esito import_studi_hazop(StatoImport& s) {
  for (const Json* ps : import_oggetti_raccogli(s.dati, "hazop_studies")) {
    const Json& studio = *ps;
    const std::string esportato = valore_export_testo(json_membro(studio, "study_id"));
    VLM_ASSEGNA(std::string codice, import_codice_libero(s, "hazop_study", "study_id", esportato));
    avviso_codice_cambiato(s, "hazop_study", esportato, codice);
    Json riga = import_colonne_copia(studio, {"title", "scope", "study_date", "status", "notes"});
    riga["study_id"] = codice;
    json_ordina(riga);
    VLM_ASSEGNA(std::optional<std::int64_t> id_studio,
                import_voce_esegui(s, "hazop_study", codice, [&]() -> Risultato<std::int64_t> {
                  return import_riga_inserisci(s, "hazop_study", riga, Json::object(), codice);
                }));
    // Without a study row its nodes would have no parent, so they and their entries are skipped
    // together and the import goes on with the next study.
    if (!id_studio) continue;
    for (const Json* pn : import_oggetti_raccogli(json_membro(studio, "nodes"))) {
      const Json& nodo = *pn;
      const std::string numero_esportato = valore_export_testo(json_membro(nodo, "node_number"));
      // The new study's id goes with the search because a node number counts within its study: two
      // studies can each have a node "1" without a renumbering.
      VLM_ASSEGNA(std::string numero,
                  import_codice_libero(s, "hazop_node", "node_number", numero_esportato,
                                       std::pair<std::string_view, std::int64_t>{"study_id", *id_studio}));
      avviso_codice_cambiato(s, "hazop_node", numero_esportato, numero);
      // Built from the assigned codes, not the exported ones: node "2" of study "HZ-1" is named
      // "HZ-1/2" in messages, and an entry below adds its deviation after a colon.
      const std::string etichetta_nodo = codice + "/" + numero;
      Json rn = import_colonne_copia(nodo, {"name", "description", "design_intent", "drawing_reference"});
      rn["study_id"] = *id_studio;
      rn["node_number"] = numero;
      rn["sort_order"] = ordine_esportato(nodo);
      json_ordina(rn);
      VLM_ASSEGNA(std::optional<std::int64_t> id_nodo,
                  import_voce_esegui(s, "hazop_node", etichetta_nodo, [&]() -> Risultato<std::int64_t> {
                    return import_riga_inserisci(s, "hazop_node", rn, Json::object(), etichetta_nodo);
                  }));
      if (!id_nodo) continue;
      for (const Json* pe : import_oggetti_raccogli(json_membro(nodo, "entries"))) {
        const Json& voce = *pe;
        const std::string etichetta = etichetta_nodo + ": " + valore_export_testo(json_membro(voce, "deviation"));
        Json re = import_colonne_copia(voce, {"parameter", "guide_word", "deviation", "possible_causes", "consequences",
                                              "existing_safeguards", "severity", "likelihood", "action_required",
                                              "recommendation", "action_due_date", "action_status"});
        re["node_id"] = *id_nodo;
        re["action_owner_id"] = import_utente_risolvi(s, json_membro(voce, "action_owner"));
        const std::string pericolo = valore_export_testo(json_membro(voce, "hazard_id"));
        // An exported hazard id has three outcomes: unknown, already taken by another HAZOP entry,
        // or free. Only the last sets `hazard_record_id`; in the other two the entry is still
        // inserted, without the link and with a warning.
        if (!pericolo.empty()) {
          auto it = s.pericoli.find(pericolo);
          if (it == s.pericoli.end()) {
            avviso_riferimento_mancante(s, "hazop_entry", etichetta, "hazard", pericolo);
          } else if (s.pericoli_collegati.count(it->second)) {
            avviso_aggiungi(s, "hazard_already_linked", {{"code", etichetta}, {"hazard", pericolo}});
          } else {
            re["hazard_record_id"] = it->second;
          }
        }
        json_ordina(re);
        Json dopo = Json::object();
        // These two values are kept out of the copied columns and go in `dopo`, and only when the
        // export really has them; a null or missing one leaves no member there.
        for (const char* c : {"risk_level", "sil_target"}) {
          const Json* v = json_membro(voce, c);
          if (v && !v->is_null()) dopo[c] = *v;
        }
        json_ordina(dopo);
        VLM_ASSEGNA(std::optional<std::int64_t> id_voce,
                    import_voce_esegui(s, "hazop_entry", etichetta, [&]() -> Risultato<std::int64_t> {
                      return import_riga_inserisci(s, "hazop_entry", re, dopo, etichetta);
                    }));
        // The hazard counts as linked only once its entry is in the database, so an entry that
        // fails leaves it free for a later one. `re` can still be read here because the callback
        // passed on a copy instead of moving it.
        auto collegato = re.find("hazard_record_id");
        if (id_voce && collegato != re.end() && collegato->is_number_integer())
          s.pericoli_collegati.insert(collegato->get<std::int64_t>());
      }
    }
  }
  return successo();
}

// Must run before `import_sif`, which looks up each device use in the `s.dispositivi` map filled
// here, and before the device documents, which rely on `dispositivi_per_modello`.
Esito import_libreria_dispositivi(StatoImport& s) {
  // An index of the exported library by manufacturer and model. `emplace` keeps the first of two
  // entries with the same pair. The values are pointers to the exported objects, so these must
  // stay in place while the map is in use.
  std::map<std::pair<std::string, std::string>, const Json*> libreria;
  for (const Json* pl : import_oggetti_raccogli(s.dati, "device_library"))
    libreria.emplace(std::pair{valore_export_testo(json_membro(*pl, "manufacturer")),
                               valore_export_testo(json_membro(*pl, "model"))},
                     pl);
  std::set<std::pair<std::string, std::string>> compositi_avvisati;
  // The walk starts from the SIFs and not from the library, so a library device that no SIF uses
  // does not become a project device.
  for (const Json* pf : import_oggetti_raccogli(s.dati, "sifs")) {
    for (const auto& [sottosistema, membro_uso] : SOTTOSISTEMI) {
      for (const Json* pu : import_oggetti_raccogli(json_membro(*pf, membro_uso))) {
        const std::string produttore = valore_export_testo(json_membro(*pu, "device_manufacturer"));
        const std::string modello = valore_export_testo(json_membro(*pu, "device_model"));
        const std::string chiave = chiave_dispositivo(produttore, modello, sottosistema);
        // One project device serves all the uses with the same key. A model listed as an input by
        // three SIFs is inserted once; if one of them also lists it as an output, a second device
        // is inserted for that subsystem.
        if (s.dispositivi.count(chiave)) continue;
        auto it = libreria.find(std::pair{produttore, modello});
        // A use missing from the library is passed over quietly here, since `import_sif` will not
        // find its key either and gives the `device_not_found` warning with the SIF's code.
        if (it == libreria.end()) continue;
        const Json& l = *it->second;
        const std::string etichetta = produttore + " " + modello;
        // A device of the exported library becomes a project device with the same data columns.
        Json riga = import_colonne_copia(l, COLONNE_DISPOSITIVO_LIBRERIA);
        const std::string tipo = valore_export_testo(json_membro(l, "device_type"));
        // The place of use decides the type. A library device of type "logic" listed under
        // `input_devices` becomes an "input" device, and the warning names both words.
        if (tipo != sottosistema)
          avviso_aggiungi(
              s, "device_type_changed",
              {{"from", tipo}, {"manufacturer", produttore}, {"model", modello}, {"to", std::string(sottosistema)}});
        riga["device_type"] = std::string(sottosistema);
        const Json* composito = json_membro(l, "is_composite");
        // The insertion into the set is the last condition, so it is reached only for a device
        // marked as composite, and it succeeds just once for each pair. A composite used in two
        // subsystems therefore gives one warning.
        if (composito && composito->is_boolean() && composito->get<bool>() &&
            compositi_avvisati.insert(std::pair{produttore, modello}).second)
          avviso_aggiungi(s, "composite_without_components", {{"manufacturer", produttore}, {"model", modello}});
        VLM_ASSEGNA(std::optional<std::int64_t> id,
                    import_voce_esegui(s, "device", etichetta, [&]() -> Risultato<std::int64_t> {
                      return import_riga_inserisci(s, "device", riga, Json::object(), etichetta);
                    }));
        // Only an inserted device enters the maps. After a failure the key stays absent, so the
        // next use of the same device tries again.
        if (id) {
          s.dispositivi.emplace(chiave, *id);
          s.dispositivi_per_modello[std::pair{produttore, modello}].push_back(*id);
        }
      }
    }
  }
  return successo();
}

// Needs the devices from `import_libreria_dispositivi` and the matrices in `s.matrici`; in turn it
// fills `s.sif`, through which the LOPA layers find their SIF.
Esito import_sif(StatoImport& s) {
  const auto voci = import_oggetti_raccogli(s.dati, "sifs");
  std::vector<std::string> esportati;
  esportati.reserve(voci.size());
  for (const Json* v : voci) esportati.push_back(valore_export_testo(json_membro(*v, "sif_id")));
  // The codes are assigned for the whole list in one call, and the three lists share the same
  // index: `codici[i]` belongs to `voci[i]` and `esportati[i]`. Filtering or reordering one of
  // them alone would give SIFs the wrong codes.
  const auto codici = import_codici_assegna(TipoCodice::sif, esportati);
  for (std::size_t i = 0; i < voci.size(); ++i) {
    const Json& voce = *voci[i];
    // No value at this index means that no code could be assigned. The SIF is then left out with
    // its device uses, and the others continue.
    if (!codici[i]) {
      avviso_aggiungi(s, "skipped", {{"code", esportati[i]}, {"entity", "sif"}, {"error", "quorvan.no_free_code"}});
      continue;
    }
    const std::string& codice = *codici[i];
    avviso_codice_cambiato(s, "sif", esportati[i], codice);
    Json riga = import_colonne_copia(voce, {"title", "description", "sil_target", "sil_achieved", "demand_mode",
                                            "input_voting", "logic_voting", "output_voting", "pfd_total",
                                            "rrf_required", "rrf_achieved", "proof_test_interval", "input_beta_factor",
                                            "logic_beta_factor", "output_beta_factor", "status"});
    riga["sif_id"] = codice;
    // An interval of no months stands for none: the devices' own intervals apply, as the
    // calculation reads it, and the SIF is not refused for it.
    if (const auto mesi = json_campo_numero(riga, "proof_test_interval"); mesi && *mesi < 1)
      riga["proof_test_interval"] = nullptr;
    // Remembers the matrix chosen for this row until the insert has succeeded; only then is it
    // added to `matrici_collegate`. A SIF that fails thus leaves its matrix available to a later
    // one.
    std::optional<std::int64_t> matrice;
    const std::string rif_matrice = valore_export_testo(json_membro(voce, "cause_effect_matrix_id"));
    if (!rif_matrice.empty()) {
      auto it = s.matrici.find(rif_matrice);
      if (it == s.matrici.end()) {
        avviso_riferimento_mancante(s, "sif", codice, "ce_matrix", rif_matrice);
      } else if (s.matrici_collegate.count(it->second)) {
        // A matrix belongs to one SIF at most in this import: a second SIF naming it comes in
        // without a matrix, and the warning reports the exported reference.
        avviso_aggiungi(s, "matrix_already_linked", {{"code", codice}, {"matrix", rif_matrice}});
      } else {
        riga["ce_matrix_id"] = it->second;
        matrice = it->second;
      }
    }
    json_ordina(riga);
    import_votazione_verifica(s, "sif", codice, riga, {"input_voting", "logic_voting", "output_voting"});
    Json dopo = import_utenti_mappa(s, voce, {{"created_by", "created_by"}});
    VLM_ASSEGNA(std::optional<std::int64_t> id, import_voce_esegui(s, "sif", codice, [&]() -> Risultato<std::int64_t> {
                  return import_riga_inserisci(s, "sif", riga, dopo, codice);
                }));
    if (!id) continue;
    // The key is the exported code and not the assigned one, because the rest of the export refers
    // to the SIF by it. If "SIF-1" was assigned "SIF-4", a layer that names "SIF-1" still reaches
    // the right row.
    s.sif.emplace(esportati[i], *id);
    if (matrice) s.matrici_collegate.insert(*matrice);
    for (const auto& [sottosistema, membro_uso] : SOTTOSISTEMI) {
      std::int64_t posizione = 0;
      for (const Json* pu : import_oggetti_raccogli(json_membro(voce, membro_uso))) {
        const Json& uso = *pu;
        // The position advances before the device is looked up, so a use that is skipped leaves a
        // gap and the others keep their exported places: of three uses with the second unknown,
        // the rows get 0 and 2. The count restarts for each subsystem.
        const std::int64_t questa = posizione++;
        const std::string produttore = valore_export_testo(json_membro(uso, "device_manufacturer"));
        const std::string modello = valore_export_testo(json_membro(uso, "device_model"));
        // The key must be built with the same subsystem word as in `import_libreria_dispositivi`;
        // the same model imported only for another subsystem is not found here.
        auto it = s.dispositivi.find(chiave_dispositivo(produttore, modello, sottosistema));
        if (it == s.dispositivi.end()) {
          avviso_aggiungi(s, "device_not_found", {{"code", codice}, {"manufacturer", produttore}, {"model", modello}});
          continue;
        }
        Json rd = import_colonne_copia(uso, {"quantity", "tag_numbers", "trip_value", "trip_condition",
                                             "logic_description", "safe_state"});
        rd["sif_id"] = *id;
        rd["device_id"] = it->second;
        rd["subsystem"] = std::string(sottosistema);
        rd["sort_order"] = questa;
        json_ordina(rd);
        VLM_PROVA(import_voce_esegui(s, "sif_device", codice, [&]() -> Risultato<std::int64_t> {
          return import_riga_inserisci(s, "sif_device", rd, Json::object(), codice);
        }));
      }
    }
  }
  return successo();
}

// Must run after the hazards and the SIFs are in, because both are found through the maps from
// exported codes to new row ids.
Esito import_scenari_lopa(StatoImport& s) {
  for (const Json* ps : import_oggetti_raccogli(s.dati, "lopa_scenarios")) {
    const Json& scenario = *ps;
    const std::string esportato = valore_export_testo(json_membro(scenario, "scenario_id"));
    VLM_ASSEGNA(std::string codice, import_codice_libero(s, "lopa_scenario", "scenario_id", esportato));
    avviso_codice_cambiato(s, "lopa_scenario", esportato, codice);
    Json riga =
        import_colonne_copia(scenario, {"title", "initiating_cause", "initiating_event_frequency",
                                        "consequence_description", "severity", "target_frequency", "status", "notes"});
    riga["scenario_id"] = codice;
    const std::string pericolo = valore_export_testo(json_membro(scenario, "hazard_id"));
    // A scenario without a hazard is accepted silently, and one with an unknown hazard goes in
    // without the link and with a warning. Unlike HAZOP entries, scenarios do not consult
    // `pericoli_collegati`, so several may share one hazard.
    if (!pericolo.empty()) {
      auto it = s.pericoli.find(pericolo);
      if (it != s.pericoli.end())
        riga["hazard_id"] = it->second;
      else
        avviso_riferimento_mancante(s, "lopa_scenario", codice, "hazard", pericolo);
    }
    json_ordina(riga);
    VLM_ASSEGNA(std::optional<std::int64_t> id,
                import_voce_esegui(s, "lopa_scenario", codice, [&]() -> Risultato<std::int64_t> {
                  return import_riga_inserisci(s, "lopa_scenario", riga, Json::object(), codice);
                }));
    // The layers store the id of their scenario, so they are skipped when it was not inserted.
    if (!id) continue;
    for (const Json* pl : import_oggetti_raccogli(json_membro(scenario, "layers"))) {
      const Json& strato = *pl;
      Json rl = import_colonne_copia(strato, {"layer_type", "description", "pfd"});
      rl["scenario_id"] = *id;
      rl["sort_order"] = ordine_esportato(strato);
      // The reference is the exported SIF code, which is how `s.sif` is keyed. A SIF that was not
      // imported leaves the layer in place without its link, and the warning names the scenario.
      const std::string sif = valore_export_testo(json_membro(strato, "linked_sif_id"));
      if (!sif.empty()) {
        auto it = s.sif.find(sif);
        if (it != s.sif.end())
          rl["linked_sif_id"] = it->second;
        else
          avviso_riferimento_mancante(s, "lopa_layer", codice, "sif", sif);
      }
      json_ordina(rl);
      // Each layer is an entry of its own, named by the scenario's code since it has none itself.
      VLM_PROVA(import_voce_esegui(s, "lopa_layer", codice, [&]() -> Risultato<std::int64_t> {
        return import_riga_inserisci(s, "lopa_layer", rl, Json::object(), codice);
      }));
    }
  }
  return successo();
}

}  // namespace vlm
