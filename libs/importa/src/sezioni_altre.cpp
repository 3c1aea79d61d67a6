// The sections of the import that bring the SRS, the controlled documents and the
// certificates and manuals of the devices.
#include "core/tempo.h"
#include "core/testo.h"
#include "documenti/documenti_controllati.h"
#include "importa/sezioni.h"

#include <set>

namespace vlm {

namespace {

// A row that claims an approval nobody gave comes in one step back, in review, with the
// warning naming the claimed status; its approval date goes with the claim.
void approvazione_senza_approvatore(StatoImport& s, std::string_view tabella, std::string_view code, Json& riga,
                                    std::initializer_list<std::string_view> stati_approvati,
                                    std::string_view colonna_data) {
  // A row whose status is missing or not text is left as it is; the check acts on string values
  // alone.
  const Json* stato = json_membro(riga, "status");
  if (!stato || !stato->is_string()) return;
  // The comparison uses the trimmed text, so " approved " counts as approved, while the warning
  // below still carries the status exactly as the row had it.
  const std::string valore = testo_rifilato(stato->get_ref<const std::string&>());
  bool approvato = false;
  for (auto a : stati_approvati) approvato = approvato || valore == a;
  // Both callers fill `approved_by` before the call, with null when no user came out of the
  // export, so this lookup finds the column and adds no member while `stato` still points into the
  // row.
  if (!approvato || !riga["approved_by"].is_null()) return;
  // The warning has to come before the row is changed: `stato` points into `riga`, so after the
  // next assignment it would report "review" instead of the claimed status.
  avviso_aggiungi(s, "invalid_value",
                  {{"code", std::string(code)},
                   {"entity", std::string(tabella)},
                   {"field", "status"},
                   {"replacement", "review"},
                   {"value", *stato}});
  riga["status"] = "review";
  riga[std::string(colonna_data)] = nullptr;
}

// The text forms of the elements of an exported array, in order.
std::vector<std::string> import_riferimenti_leggi(const Json* valore) {
  // A missing member or one that is not an array gives an empty list, which leaves the callers
  // nothing to link. Duplicates and elements with empty text are passed on as they are.
  std::vector<std::string> r;
  if (!valore || !valore->is_array()) return r;
  for (const Json& e : *valore) r.push_back(valore_export_testo(e));
  return r;
}

// The subtype row of a new document: the exported object without its own identifiers,
// the type column filled where the export leaves it empty.
Json sottotipo_riga(std::string_view tabella, const Json& dati, std::int64_t documento) {
  // The defaults of the subtype table come first and the exported values are written over them, so
  // a column that the export does not mention keeps its default.
  Json riga = sottotipo_documento_predefiniti(tabella);
  for (const auto& [nome, valore] : dati.items()) {
    if (nome == "model" || nome == "document_id" || nome == "global_uid" || nome == "id") continue;
    // An empty exported value is dropped only where the defaults already hold that column. For
    // example, with a default of "user" for a column, an exported "" leaves "user" in place, while
    // an empty value for a column without a default is still copied.
    if (riga.contains(nome) && valore_export_testo(valore).empty()) continue;
    riga[nome] = valore;
  }
  // The link to the parent is set after the loop and comes from the caller: the exported
  // `document_id` was skipped above because it numbers a row of the exporting database, not of
  // this one.
  riga["document_id"] = documento;
  json_ordina(riga);
  return riga;
}

}  // namespace

Esito import_srs(StatoImport& s) {
  for (const Json* pv : import_oggetti_raccogli(s.dati, "srs")) {
    const Json& voce = *pv;
    const std::string esportato = valore_export_testo(json_membro(voce, "document_number"));
    // The SIF is settled before a document number is looked for, because an SRS without a SIF, or
    // for a SIF that has one already, is not brought in and needs no number.
    std::optional<std::int64_t> sif = import_sif_risolvi(s, voce, "srs", esportato);
    if (!sif) continue;
    // `sif_con_srs` holds the row ids of the SIFs that have an SRS, so two exported references
    // that resolve to the same SIF are caught here even if they are written differently. The first
    // SRS stays and the later one only leaves a warning.
    if (s.sif_con_srs.count(*sif)) {
      avviso_aggiungi(s, "duplicate_srs",
                      {{"code", esportato}, {"sif", valore_export_testo(json_membro(voce, "sif_id"))}});
      continue;
    }
    // From here on `numero` is the number in use: it goes in the row and names the entry in
    // messages. The exported number serves only to report the change when the two differ.
    VLM_ASSEGNA(std::string numero, import_codice_libero(s, "srs", "document_number", esportato));
    avviso_codice_cambiato(s, "srs", esportato, numero);
    Json riga = import_colonne_copia(
        voce, {"revision", "title", "safety_function_description", "functional_requirement", "process_description",
               "process_conditions", "process_hazards", "sil_requirement", "pfd_target", "response_time_requirement",
               "input_description", "input_range", "trip_settings", "input_accuracy_required", "output_description",
               "output_actions", "fail_safe_state", "proof_test_interval", "partial_stroke_testing",
               "diagnostic_testing", "maintenance_procedure", "spare_parts_requirements", "calibration_requirements",
               "temperature_range", "humidity_range", "vibration_requirements", "emc_requirements",
               "systematic_capability", "hardware_fault_tolerance", "safe_failure_fraction",
               "operator_interface_requirements", "alarm_requirements", "bypass_requirements",
               "design_documentation_required", "operational_procedures_required", "training_requirements",
               "verification_requirements", "validation_requirements", "acceptance_criteria", "status",
               // The review and the approval keep who gave them.
               "review_date", "review_comments", "approval_date", "approval_comments"});
    // The references to the SIF and to the users are not in the copied list, since the exported
    // values mean nothing as row ids here; each is resolved first and then set by hand.
    riga["sif_id"] = *sif;
    riga["document_number"] = numero;
    riga["reviewed_by"] = import_utente_risolvi(s, json_membro(voce, "reviewed_by"));
    riga["approved_by"] = import_utente_risolvi(s, json_membro(voce, "approved_by"));
    json_ordina(riga);
    // The creator travels in `dopo`, apart from the columns of the row, and is handed to
    // `import_riga_inserisci` as a separate argument.
    Json dopo = import_utenti_mappa(s, voce, {{"created_by", "created_by"}});
    VLM_ASSEGNA(std::optional<std::int64_t> id, import_voce_esegui(s, "srs", numero, [&]() -> Risultato<std::int64_t> {
                  // The callback works on its own copy because the approval check may rewrite the
                  // status and date, and the row is then moved into the insert; `riga` itself
                  // stays as exported.
                  Json r = riga;
                  // For an SRS "implemented" implies an approval as much as "approved" does. The
                  // check must precede the insert, as it corrects the row that is about to be
                  // written.
                  approvazione_senza_approvatore(s, "srs", numero, r, {"approved", "implemented"}, "approval_date");
                  return import_riga_inserisci(s, "srs", std::move(r), dopo, numero);
                }));
    // The SIF is marked only once its SRS is in. If the first of two SRS for SIF 7 is not
    // inserted, the second one still gets its turn.
    if (id) s.sif_con_srs.insert(*sif);
  }
  return successo();
}

Esito import_documenti(StatoImport& s) {
  for (const Json* pv : import_oggetti_raccogli(s.dati, "documents")) {
    const Json& voce = *pv;
    const std::string esportato = valore_export_testo(json_membro(voce, "document_number"));
    std::string numero;
    // A document may come without a number. Then no free code is searched, no change is reported
    // and `numero` stays empty.
    if (!esportato.empty()) {
      VLM_ASSEGNA(numero, import_codice_libero(s, "document", "document_number", esportato));
      avviso_codice_cambiato(s, "document", esportato, numero);
    }
    // This is the name used in warnings and errors: the number actually assigned, or the title
    // when the export gives no number.
    const std::string codice = esportato.empty() ? valore_export_testo(json_membro(voce, "title")) : numero;
    Json riga = import_colonne_copia(voce, {"title", "document_type", "description", "keywords", "revision_date",
                                            "status", "is_controlled", "review_date", "review_comments",
                                            "approval_date", "approval_comments", "confidentiality_level",
                                            "effective_date", "expiry_date", "review_frequency", "next_review_date"});
    riga["document_number"] = numero;
    riga["author_id"] = import_utente_risolvi(s, json_membro(voce, "author"));
    riga["owner_id"] = import_utente_risolvi(s, json_membro(voce, "owner"));
    riga["reviewed_by"] = import_utente_risolvi(s, json_membro(voce, "reviewed_by"));
    riga["approved_by"] = import_utente_risolvi(s, json_membro(voce, "approved_by"));
    VLM_ASSEGNA(std::optional<std::int64_t> categoria,
                import_nome_trova_o_crea(s, "document_category", valore_export_testo(json_membro(voce, "category"))));
    // When no category results from the exported name, the column is set to null explicitly.
    riga["category_id"] = categoria ? Json(*categoria) : Json(nullptr);
    json_ordina(riga);
    Json dopo = import_utenti_mappa(s, voce, {{"created_by", "created_by"}});
    // Lower-casing makes the expected hash the same whichever letter case the export used for its
    // hexadecimal digits.
    const std::string hash = testo_minuscolo(valore_export_testo(json_membro(voce, "file_hash")));
    const std::string percorso = valore_export_testo(json_membro(voce, "file_zip_path"));
    VLM_ASSEGNA(std::optional<std::int64_t> id,
                import_voce_esegui(s, "document", codice, [&]() -> Risultato<std::int64_t> {
                  Json r = riga;
                  // The attachment is read inside the callback, so an error while reading it
                  // counts as a failure of this document. Without a path nothing is read, and when
                  // the reader returns no file the document still goes in, just without the three
                  // file columns.
                  if (!percorso.empty()) {
                    VLM_ASSEGNA(std::optional<AllegatoImport> file,
                                import_allegato_leggi(s, codice, percorso, LIMITE_ALLEGATO_EXPORT, hash));
                    if (file) {
                      r["file_name"] = file->nome;
                      r["file_sha256"] = file->sha256;
                      r["file_size"] = static_cast<std::int64_t>(file->dimensione);
                    }
                  }
                  approvazione_senza_approvatore(s, "document", codice, r, {"approved", "active"}, "approval_date");
                  // The file columns joined the row after the first call of `json_ordina`, so it
                  // is called again on the final content.
                  json_ordina(r);
                  return import_riga_inserisci(s, "document", std::move(r), dopo, codice);
                }));
    // The subtype row and the links below all need the new document's id, so without one the whole
    // rest of the entry is skipped.
    if (!id) continue;
    const Json* dati = json_membro(voce, "specialized_data");
    if (dati && dati->is_object()) {
      const std::string modello = valore_export_testo(json_membro(*dati, "model"));
      const auto tabella = documento_tabella_sottotipo(modello);
      std::string tipo;
      if (!tabella) {
        tipo = valore_export_testo(json_membro(voce, "document_type"));
      } else {
        // For a known model the type is read back from the inserted row rather than taken from the
        // export, so that the comparison is made with what the database really holds. A null type
        // is read as empty text, which then does not match the model.
        VLM_ASSEGNA(Istruzione q, Istruzione::prepara(s.conn, "SELECT document_type FROM document WHERE id = ?1"));
        VLM_PROVA(q.lega(1, ValoreSql::di_intero(*id)));
        VLM_ASSEGNA(bool riga_letta, q.passo());
        tipo = riga_letta && !q.nulla(0) ? q.testo(0) : std::string();
      }
      // A subtype row is written only when its model has a table and equals the stored document
      // type. Otherwise the warning shows both words, the document stays without the subtype row,
      // and its links are still made.
      if (!tabella || tipo != modello) {
        avviso_aggiungi(s, "subtype_mismatch", {{"code", codice}, {"model", modello}, {"type", tipo}});
      } else {
        Json sotto = sottotipo_riga(*tabella, *dati, *id);
        // The subtype is an entry of its own, separate from the document's. Its resulting id is
        // not needed, because the row is tied to the document through `document_id`.
        VLM_PROVA(import_voce_esegui(s, *tabella, codice, [&]() -> Risultato<std::int64_t> {
          return import_riga_inserisci(s, *tabella, sotto, Json::object(), codice);
        }));
      }
    }
    VLM_PROVA(import_collegamenti_inserisci(s, *id, codice, "document_sif", "sif_id", "sif",
                                            import_riferimenti_leggi(json_membro(voce, "related_sifs"))));
    VLM_PROVA(import_collegamenti_inserisci(s, *id, codice, "document_hazard", "hazard_id", "hazard",
                                            import_riferimenti_leggi(json_membro(voce, "related_hazards"))));
  }
  return successo();
}

// Must run after `import_libreria_dispositivi`, which fills `dispositivi_per_modello`, and after
// `import_sif`, which writes the `sif_device` rows queried here. Run earlier, it would find no
// imported devices or no SIFs to link.
Esito import_documenti_dispositivi(StatoImport& s) {
  for (const Json* pv : import_oggetti_raccogli(s.dati, "device_documents")) {
    const Json& voce = *pv;
    const std::string produttore = valore_export_testo(json_membro(voce, "device_manufacturer"));
    const std::string modello = valore_export_testo(json_membro(voce, "device_model"));
    auto dispositivi = s.dispositivi_per_modello.find(std::pair{produttore, modello});
    // A document whose manufacturer and model match no imported device is passed over without a
    // warning; this is the normal case for library devices that no SIF uses.
    if (dispositivi == s.dispositivi_per_modello.end()) continue;
    std::set<std::int64_t> sif;
    // One model can stand for several project devices, one for each subsystem it serves. The sets
    // merge their SIFs: if device 4 is in SIFs 1 and 2 and device 9 in SIF 2, the document gets
    // two links, not three.
    for (std::int64_t d : std::set<std::int64_t>(dispositivi->second.begin(), dispositivi->second.end())) {
      VLM_ASSEGNA(Istruzione q,
                  Istruzione::prepara(s.conn, "SELECT DISTINCT sif_id FROM sif_device WHERE device_id = ?1"));
      VLM_PROVA(q.lega(1, ValoreSql::di_intero(d)));
      VLM_PROVA(q.per_riga([&] { sif.insert(q.intero(0)); }));
    }
    const std::string codice = produttore + " " + modello + ": " + valore_export_testo(json_membro(voce, "title"));
    // Any type other than the exact word "manual", a missing one included, is brought in as a
    // certificate.
    const bool manuale = valore_export_testo(json_membro(voce, "document_type")) == "manual";
    const std::string percorso = valore_export_testo(json_membro(voce, "file_zip_path"));
    const std::string apparecchiatura = testo_rifilato(produttore + " " + modello);
    auto o_na = [&](std::string_view chiave) {
      std::string t = valore_export_testo(json_membro(voce, chiave));
      return t.empty() ? std::string("N/A") : t;
    };
    VLM_ASSEGNA(std::optional<std::int64_t> id,
                import_voce_esegui(s, "document", codice, [&]() -> Risultato<std::int64_t> {
                  Json r = import_colonne_copia(voce, {"title", "description"});
                  r["document_type"] = manuale ? "manual" : "certificate";
                  // The approval is complete, with approver and date set below, so this row does
                  // not go through `approvazione_senza_approvatore`.
                  r["status"] = "approved";
                  r["author_id"] = s.attore.id;
                  r["owner_id"] = s.attore.id;
                  // The import's administrator approves what the user chose to bring in.
                  r["approved_by"] = s.attore.id;
                  r["approval_date"] = s.adesso;
                  if (!percorso.empty()) {
                    VLM_ASSEGNA(std::optional<AllegatoImport> file, import_allegato_leggi(s, codice, percorso));
                    if (file) {
                      r["file_name"] = file->nome;
                      r["file_sha256"] = file->sha256;
                      r["file_size"] = static_cast<std::int64_t>(file->dimensione);
                    }
                  }
                  json_ordina(r);
                  // The document and its subtype row are written in the same callback: the second
                  // needs the id of the first, and a failure of either makes the whole entry fail.
                  // The callback returns the document's id, which the links need afterwards.
                  VLM_ASSEGNA(std::int64_t documento,
                              import_riga_inserisci(s, "document", std::move(r), Json::object(), codice));
                  Json sotto = Json::object();
                  sotto["document_id"] = documento;
                  sotto["equipment_covered"] = apparecchiatura;
                  sotto["manufacturer"] = produttore;
                  if (manuale) {
                    sotto["manual_type"] = "user";
                    sotto["model_number"] = modello;
                  } else {
                    sotto["certificate_type"] = "sil_certificate";
                    sotto["certificate_number"] = o_na("certificate_number");
                    sotto["issuing_authority"] = o_na("issuing_authority");
                    const std::string emissione = valore_export_testo(json_membro(voce, "issue_date"));
                    // A certificate without an issue date gets today's date, while a missing
                    // `valid_until` becomes null just below, so an absent expiry is not replaced
                    // by an invented one.
                    sotto["issue_date"] = emissione.empty() ? data_oggi() : emissione;
                    const Json* scadenza = json_membro(voce, "valid_until");
                    sotto["valid_until"] = scadenza ? *scadenza : Json(nullptr);
                    sotto["scope_of_certificate"] = o_na("description");
                    sotto["model_numbers"] = modello;
                  }
                  json_ordina(sotto);
                  VLM_PROVA(import_riga_inserisci(s, manuale ? "document_manual" : "document_certificate",
                                                  std::move(sotto), Json::object(), codice));
                  return documento;
                }));
    if (!id) continue;
    // There is one link for each distinct SIF found above; when no SIF uses the devices the loop
    // does nothing and the document stands alone.
    for (std::int64_t f : sif) {
      Json link = Json::object();
      link["document_id"] = *id;
      link["sif_id"] = f;
      VLM_PROVA(import_voce_esegui(s, "document_sif", codice, [&]() -> Risultato<std::int64_t> {
        return import_riga_inserisci(s, "document_sif", link, Json::object(), codice);
      }));
    }
  }
  return successo();
}

}  // namespace vlm
