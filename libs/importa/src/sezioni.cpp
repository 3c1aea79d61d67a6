// The import driver and the sections it writes itself: users and their roles, the
// project row, hazards, and cause-and-effect matrices with their I/O points.
#include "importa/sezioni.h"
#include "core/json.h"
#include "core/tempo.h"
#include "db/entita.h"
#include "db/progetto.h"

namespace vlm {

namespace {

// Drives the import section by section and writes users, the project row, hazards and
// cause-and-effect matrices. Each section reads the exported JSON, copies the listed columns,
// replaces references by row ids and hands the row on for checking and writing. The shared state
// carries the ids forward: its maps are keyed by the exported codes, even where a row received
// another code, so references elsewhere in the export still resolve. Sections therefore have to
// run after those whose rows they refer to.
const Json& progetto_esportato(const StatoImport& s) {
  static const Json vuoto = Json::object();
  const Json* p = json_membro(s.dati, "project");
  return p ? *p : vuoto;
}

}  // namespace

// The first section to return an error ends the run, and import_transazione then returns without
// confirming the transaction. Users come first because later sections resolve people, and hazards
// precede the matrices that point at them.
Esito import_esegui(StatoImport& s) {
  VLM_PROVA(import_utenti(s));
  VLM_PROVA(import_progetto(s));
  VLM_PROVA(import_pericoli(s));
  VLM_PROVA(import_studi_hazop(s));
  VLM_PROVA(import_matrici_ce(s));
  VLM_PROVA(import_libreria_dispositivi(s));
  VLM_PROVA(import_sif(s));
  VLM_PROVA(import_scenari_lopa(s));
  VLM_PROVA(import_verifiche_sil(s));
  VLM_PROVA(import_validazioni_sil(s));
  VLM_PROVA(import_prove_periodiche(s));
  VLM_PROVA(import_srs(s));
  VLM_PROVA(import_documenti(s));
  // Optional in a real import, while the preview always asks for it.
  if (s.documentiDispositivi) VLM_PROVA(import_documenti_dispositivi(s));
  return successo();
}

// Finds or creates a profile for each user the export mentions and adds the roles held in the
// project. Profiles already present keep their data.
Esito import_utenti(StatoImport& s) {
  const Json& progetto = progetto_esportato(s);
  const std::string responsabile = valore_export_testo(json_membro(progetto, "project_manager"));
  const std::string ingegnere = valore_export_testo(json_membro(progetto, "safety_engineer"));
  for (const std::string& uid : utenti_raccogli(s.dati)) {
    std::vector<std::string> ruoli;
    // Both tests may succeed: one person can be safety engineer and project manager.
    if (uid == ingegnere) ruoli.push_back("safety_engineer");
    if (uid == responsabile) ruoli.push_back("project_manager");
    std::optional<std::int64_t> id;
    {
      VLM_ASSEGNA(Istruzione q, Istruzione::prepara(s.conn, "SELECT id FROM user_profile WHERE user_uid = ?1"));
      VLM_PROVA(q.lega(1, ValoreSql::di_testo(uid)));
      VLM_ASSEGNA(bool riga, q.passo());
      if (riga) id = q.intero(0);
    }
    if (!id) {
      // Only a new user without a project role becomes a team member; an existing one gets no
      // extra role.
      if (ruoli.empty()) ruoli.push_back("team_member");
      // The exported id also serves as display name. No password is set, which is why the user is
      // listed in utenti_senza_password below.
      VLM_PROVA(comando_esegui(s.conn,
                               "INSERT INTO user_profile (global_uid, user_uid, display_name, password_hash, active) "
                               "VALUES (?1, ?2, ?2, NULL, 1)",
                               {ValoreSql::di_testo(global_uid_nuovo()), ValoreSql::di_testo(uid)}));
      // Read at once, before another insert on this connection can change it.
      id = sqlite3_last_insert_rowid(s.conn.handle());
      VLM_PROVA(entita_segna_modificata(s.conn, "user_profile", *id));
      ++s.conteggi["user_profile"];
      s.utenti_senza_password.push_back(uid);
    }
    s.utenti.emplace(uid, *id);
    for (const std::string& ruolo : ruoli) {
      VLM_ASSEGNA(std::int64_t inseriti,
                  comando_esegui(
                      s.conn, "INSERT OR IGNORE INTO user_role (user_profile_id, role, global_uid) VALUES (?1, ?2, ?3)",
                      {ValoreSql::di_intero(*id), ValoreSql::di_testo(ruolo),
                       ValoreSql::di_testo(global_uid_nuovo())}));
      // When the role was already there, OR IGNORE inserts nothing and the last rowid still
      // belongs to an earlier insert, so marking it would hit the wrong row.
      if (inseriti > 0)
        VLM_PROVA(entita_segna_modificata(s.conn, "user_role", sqlite3_last_insert_rowid(s.conn.handle())));
    }
  }
  return successo();
}

// Updates the project row that was created along with the file. Name and code are not copied here,
// since that row was initialised from the export's header.
Esito import_progetto(StatoImport& s) {
  const Json& progetto = progetto_esportato(s);
  Json riga = import_colonne_copia(progetto, {"status", "start_date", "target_completion_date", "progress_percentage"});
  // Needs import_utenti to have run, so that the people named here already have profiles.
  riga["project_manager_id"] = import_utente_risolvi(s, json_membro(progetto, "project_manager"));
  riga["safety_engineer_id"] = import_utente_risolvi(s, json_membro(progetto, "safety_engineer"));
  // Checked as for an insert although the row exists: a field that the check removes is simply not
  // part of the change.
  VLM_PROVA(import_valore_verifica(s, "project", riga, valore_export_testo(json_membro(progetto, "project_code")),
                                   ModoVerifica::inserimento));
  VLM_ASSEGNA(std::int64_t id, progetto_leggi_id(s.conn));
  return entita_modifica(s.conn, s.attore, "project", id, riga);
}

Esito import_pericoli(StatoImport& s) {
  const auto voci = import_oggetti_raccogli(s.dati, "hazards");
  std::vector<std::string> esportati;
  esportati.reserve(voci.size());
  for (const Json* v : voci) esportati.push_back(valore_export_testo(json_membro(*v, "hazard_id")));
  // Codes are assigned for the whole list in one call, and the result has one entry per hazard at
  // the same index. An entry without a code means the hazard is skipped with a warning.
  const auto codici = import_codici_assegna(TipoCodice::hazard, esportati);
  for (std::size_t i = 0; i < voci.size(); ++i) {
    const Json& voce = *voci[i];
    if (!codici[i]) {
      avviso_aggiungi(s, "skipped", {{"code", esportati[i]}, {"entity", "hazard"}, {"error", "quorvan.no_free_code"}});
      continue;
    }
    const std::string& codice = *codici[i];
    avviso_codice_cambiato(s, "hazard", esportati[i], codice);
    Json riga = import_colonne_copia(voce, {"title", "description", "location", "operating_conditions",
                                            "environmental_conditions", "severity", "likelihood", "existing_safeguards",
                                            "administrative_controls", "ppe_requirements", "status"});
    riga["hazard_id"] = codice;
    // The category name becomes a row id, creating the category if needed; an empty name gives
    // null. This runs outside import_voce_esegui, so an error here ends the import rather than
    // concerning one hazard.
    VLM_ASSEGNA(std::optional<std::int64_t> categoria,
                import_nome_trova_o_crea(s, "hazard_category", valore_export_testo(json_membro(voce, "category"))));
    riga["category_id"] = categoria ? Json(*categoria) : Json(nullptr);
    json_ordina(riga);
    Json dopo = import_utenti_mappa(s, voce, {{"created_by", "created_by"}, {"updated_by", "updated_by"}});
    // These two are written after the insert, so the exported values replace whatever the insert
    // left there. Nulls are passed over and replace nothing.
    for (const char* c : {"risk_level", "sil_target"}) {
      const Json* v = json_membro(voce, c);
      if (v && !v->is_null()) dopo[c] = *v;
    }
    json_ordina(dopo);
    VLM_ASSEGNA(std::optional<std::int64_t> id,
                import_voce_esegui(s, "hazard", codice, [&]() -> Risultato<std::int64_t> {
                  return import_riga_inserisci(s, "hazard", riga, dopo, codice);
                }));
    // emplace keeps the first entry: if two hazards were exported with the same code, references
    // lead to the first one imported.
    if (id) s.pericoli.emplace(esportati[i], *id);
  }
  return successo();
}

Esito import_matrici_ce(StatoImport& s) {
  for (const Json* pv : import_oggetti_raccogli(s.dati, "cne_matrices")) {
    const Json& voce = *pv;
    const std::string esportato = valore_export_testo(json_membro(voce, "matrix_id"));
    // Unlike hazards, matrices get their codes one at a time, each after the previous matrix has
    // been dealt with.
    VLM_ASSEGNA(std::string codice, import_codice_libero(s, "ce_matrix", "matrix_id", esportato));
    avviso_codice_cambiato(s, "ce_matrix", esportato, codice);
    Json riga = import_colonne_copia(voce, {"revision",
                                            "cause_description",
                                            "cause_type",
                                            "input_description",
                                            "input_logic_description",
                                            "effect_description",
                                            "consequence_if_no_action",
                                            "output_description",
                                            "safe_state_description",
                                            "sif_required",
                                            "sil_target",
                                            "response_time_required",
                                            "input_voting_required",
                                            "logic_voting_required",
                                            "output_voting_required",
                                            "proof_test_interval",
                                            "maintenance_requirements",
                                            "status",
                                            "related_drawings",
                                            "related_procedures"});
    riga["matrix_id"] = codice;
    const std::string pericolo = valore_export_testo(json_membro(voce, "hazard_id"));
    if (!pericolo.empty()) {
      auto it = s.pericoli.find(pericolo);
      if (it != s.pericoli.end()) {
        riga["hazard_id"] = it->second;
      } else {
        // The matrix is still imported, only without its hazard; the warning names it by its new
        // code.
        avviso_riferimento_mancante(s, "ce_matrix", codice, "hazard", pericolo);
      }
    }
    json_ordina(riga);
    import_votazione_verifica(s, "ce_matrix", codice, riga,
                              {"input_voting_required", "logic_voting_required", "output_voting_required"});
    Json dopo = import_utenti_mappa(s, voce, {{"created_by", "created_by"}});
    VLM_ASSEGNA(std::optional<std::int64_t> id,
                import_voce_esegui(s, "ce_matrix", codice, [&]() -> Risultato<std::int64_t> {
                  return import_riga_inserisci(s, "ce_matrix", riga, dopo, codice);
                }));
    // Without a matrix row there is no id for the I/O points to refer to, so they are left out
    // too.
    if (!id) continue;
    s.matrici.emplace(esportato, *id);
    for (const Json* pp : import_oggetti_raccogli(json_membro(voce, "io_points"))) {
      const Json& punto = *pp;
      // Warnings name a point by matrix and tag, as in "M1/T7", because the tag alone does not say
      // which matrix it belongs to.
      const std::string etichetta = codice + "/" + valore_export_testo(json_membro(punto, "tag_number"));
      Json io = import_colonne_copia(punto, {"io_type", "tag_number", "description", "device_type", "manufacturer",
                                             "model", "signal_type", "normal_position", "fail_safe_position",
                                             "trip_condition", "trip_value", "units", "input_range", "accuracy",
                                             "action_description", "action_type", "is_safety_related", "sil_rating"});
      io["matrix_id"] = *id;
      json_ordina(io);
      Json dopo_io = import_utenti_mappa(s, punto, {{"created_by", "created_by"}});
      // Each point is tried on its own, and the returned id is not kept because nothing here
      // refers to a point.
      VLM_PROVA(import_voce_esegui(s, "ce_io", etichetta, [&]() -> Risultato<std::int64_t> {
        return import_riga_inserisci(s, "ce_io", io, dopo_io, etichetta);
      }));
    }
  }
  return successo();
}

}  // namespace vlm
