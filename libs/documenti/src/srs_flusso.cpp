/*
 * Moves an SRS through its workflow, handles its comments and attachments, proposes values for its
 * empty fields and gathers the SIF data that go with it. The methods that write check the
 * permission first, and the changes to existing rows end in modifica_e_rileggi, which confirms the
 * transaction. Completing fields goes through srs_modifiche_registra instead, so the revision
 * rules of ordinary edits apply. On the reading side, srs_dati_sif_leggi fills a structure that
 * dati_sif_srs_json turns into JSON.
 */
#include "documenti/srs_flusso.h"

#include "calc/valuta.h"
#include "core/tempo.h"
#include "core/testo.h"
#include "db/blob.h"
#include "db/entita.h"
#include "db/permessi.h"
#include "db/registro.h"
#include "db/valori.h"
#include "documenti/srs.h"
#include "documenti/srs_dati.h"
#include "documenti/srs_prefill.h"
#include "documenti/srs_testi.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vlm {

namespace {

// The statuses accepted for a comment; of these, "resolved" alone records who closed it and when.
constexpr std::array<std::string_view, 4> STATI_COMMENTO{"open", "addressed", "resolved", "deferred"};

std::int64_t intero_o_zero(const Json& riga, std::string_view chiave) { return json_intero(riga, chiave).value_or(0); }

// A real number truncated toward zero, saturating at the limits of 64 signed bits; not a
// number gives 0.
std::int64_t tronca(double x) {
  // Comes first because comparisons with NaN are false: it would pass both limits and reach the
  // cast, whose result would be undefined.
  if (std::isnan(x)) return 0;
  // As a double this literal rounds up to 2^63, the first value that does not fit, so the
  // comparison must include equality.
  if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

// The SRS's required SIL as an integer: numbers truncated, booleans 1 or 0, a text that
// reads as a number that number, anything else 0.
std::int64_t sil_richiesto(const Json& riga) {
  auto it = riga.find("sil_requirement");
  if (it == riga.end()) return 0;
  if (it->is_number_integer()) {
    if (auto n = json_intero(riga, "sil_requirement")) return *n;
    // An integer that json_intero cannot give is taken as too large and saturates, so it falls
    // outside SIL 1 to 4.
    return std::numeric_limits<std::int64_t>::max();
  }
  if (it->is_number()) return tronca(it->get<double>());
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (it->is_string()) {
    const std::string t = testo_rifilato(it->get_ref<const std::string&>());
    // The integer reading is tried first to keep whole numbers exact; a text like "2.7" goes on to
    // the real reading and is truncated to 2.
    if (auto n = testo_in_intero(t)) return *n;
    if (auto x = testo_in_reale(t)) return tronca(*x);
  }
  return 0;
}

// Empty for the fields to complete: no such member, null, or blank text.
bool campo_vuoto(const Json& riga, const std::string& nome) {
  auto it = riga.find(nome);
  return it == riga.end() || json_vuoto(*it);
}

Json reale_o_nullo(const std::optional<double>& x) {
  // JSON has no notation for infinity or NaN, so they become null like a missing value.
  if (!x || !std::isfinite(*x)) return Json(nullptr);
  return Json(*x);
}

Json testo_o_nullo(const std::optional<std::string>& t) { return t ? Json(*t) : Json(nullptr); }

// Writes the changes, reads the row back and confirms the transaction.
Risultato<Json> modifica_e_rileggi(const Connessione& c, const Attore& attore, Transazione& t, std::string_view tabella,
                                   std::int64_t id, Json modifiche) {
  json_ordina(modifiche);
  VLM_PROVA(entita_modifica(c, attore, tabella, id, modifiche));
  // Read before confirming: the caller gets the row as it will be stored, and a failed read
  // returns without confirming the change.
  VLM_ASSEGNA(Json dopo, entita_carica(c, tabella, id));
  // The caller opened this transaction, so calling this method has to be its last step.
  VLM_PROVA(t.conferma());
  return dopo;
}

}  // namespace

// Workflow.

std::string_view azione_srs_testo(AzioneSrs a) { return AZIONI_SRS[static_cast<std::size_t>(a)]; }

// The position in AZIONI_SRS is the enum value, here and in azione_srs_testo, so the array and the
// enum must keep the same order. An unknown text gives none.
std::optional<AzioneSrs> azione_srs_leggi(std::string_view testo) {
  for (std::size_t i = 0; i < AZIONI_SRS.size(); ++i)
    if (AZIONI_SRS[i] == testo) return static_cast<AzioneSrs>(i);
  return std::nullopt;
}

// The path is draft, review, approved, implemented, one step per action, and no action leads back.
// The switch prepares the changes together with the status they require; the comparison after it
// decides whether they are written.
Risultato<Json> srs_azione_applica(const Connessione& c, const Attore& attore, std::int64_t srs_id, AzioneSrs azione,
                                   std::string_view commenti) {
  VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_INGEGNERIA));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  VLM_ASSEGNA(Json riga, entita_carica(c, "srs", srs_id));
  auto it = riga.find("status");
  // A missing or non-text status becomes empty, which matches no required status, so every action
  // is refused.
  const std::string stato = it != riga.end() && it->is_string() ? it->get<std::string>() : std::string();
  const std::string adesso = adesso_testo();

  Json m = json_oggetto();
  std::string_view richiesto;
  switch (azione) {
    // This action stores no comments; commenti is not used.
    case AzioneSrs::submit_review:
      richiesto = "draft";
      m["status"] = "review";
      break;
    // Records the reviewer but leaves the status at review, so it can be repeated, each time
    // replacing the previous reviewer, date and comments.
    case AzioneSrs::review:
      richiesto = "review";
      m["reviewed_by"] = attore.id;
      m["review_date"] = adesso;
      m["review_comments"] = std::string(commenti);
      break;
    // From here on srs_modificabile_verifica refuses edits to the content.
    case AzioneSrs::approve:
      richiesto = "review";
      m["status"] = "approved";
      m["approved_by"] = attore.id;
      m["approval_date"] = adesso;
      m["approval_comments"] = std::string(commenti);
      break;
    case AzioneSrs::implement:
      richiesto = "approved";
      m["status"] = "implemented";
      m["implemented_by"] = attore.id;
      m["implementation_date"] = adesso;
      m["implementation_notes"] = std::string(commenti);
      break;
  }
  // The error names both the current status and the action, so the message can explain the
  // refusal.
  if (stato != richiesto)
    return errore_con_testo(errore_con_testo(Errore("workflow.invalid_transition"), "status", stato), "action",
                            azione_srs_testo(azione));
  return modifica_e_rileggi(c, attore, t, "srs", srs_id, std::move(m));
}

// Comments and attachments.

Risultato<Json> srs_commento_risolvi(const Connessione& c, const Attore& attore, std::int64_t commento_id,
                                     std::string_view stato, std::string_view risoluzione) {
  VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_INGEGNERIA));
  if (std::find(STATI_COMMENTO.begin(), STATI_COMMENTO.end(), stato) == STATI_COMMENTO.end())
    return errore_con_testo(errore_con_testo(Errore("db.invalid_value"), "field", "status"), "value", stato);
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  Json m = json_oggetto();
  m["status"] = std::string(stato);
  m["resolution"] = std::string(risoluzione);
  // Any other status clears the signature, so a comment that is reopened does not keep the name
  // and date of its earlier resolution.
  if (stato == "resolved") {
    m["resolved_by"] = attore.id;
    m["resolved_date"] = adesso_testo();
  } else {
    m["resolved_by"] = nullptr;
    m["resolved_date"] = nullptr;
  }
  return modifica_e_rileggi(c, attore, t, "srs_comment", commento_id, std::move(m));
}

Risultato<std::int64_t> srs_allegato_inserisci(const Connessione& c, const Attore& attore, std::int64_t srs_id,
                                               const Json* dati, std::string_view nome, std::string_view contenuto) {
  if (dati && !dati->is_null() && !dati->is_object()) return Errore("json.object_expected");
  VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_INGEGNERIA));
  // Name and size are checked before the transaction begins, so an unacceptable file touches
  // nothing in the database.
  VLM_PROVA(file_caricabile_verifica(nome, contenuto.size()));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  // The row itself is not needed: loading it makes an SRS that cannot be loaded stop the method
  // before the content is stored.
  VLM_PROVA(entita_carica(c, "srs", srs_id));
  // Stored inside the transaction, so the content and the row that refers to it are confirmed
  // together.
  VLM_ASSEGNA(std::string sha, blob_salva(c, nome, contenuto));

  Json riga = json_oggetto();
  if (dati && dati->is_object()) {
    for (auto it = dati->begin(); it != dati->end(); ++it) {
      const std::string& k = it.key();
      // The link to the SRS and the file's name, hash and size come from the arguments and the
      // stored content, not from the caller's data.
      if (colonna_di_sistema(k) || k == "file_sha256" || k == "file_size" || k == "srs_id" || k == "file_name")
        continue;
      riga[k] = it.value();
    }
  }
  // A missing or blank title falls back to the file name.
  if (auto it = riga.find("title"); it == riga.end() || json_vuoto(*it)) riga["title"] = std::string(nome);
  riga["srs_id"] = srs_id;
  riga["file_name"] = std::string(nome);
  riga["file_sha256"] = sha;
  riga["file_size"] = static_cast<std::int64_t>(contenuto.size());
  json_ordina(riga);
  VLM_ASSEGNA(std::int64_t id, entita_inserisci(c, attore, "srs_attachment", std::move(riga)));
  VLM_PROVA(t.conferma());
  return id;
}

// Changes just the name, hash and size: the title and other columns stay, and the attachment keeps
// its id. The previous content is not removed here.
Risultato<Json> srs_allegato_sostituisci(const Connessione& c, const Attore& attore, std::int64_t allegato_id,
                                         std::string_view nome, std::string_view contenuto) {
  VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_INGEGNERIA));
  VLM_PROVA(file_caricabile_verifica(nome, contenuto.size()));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  VLM_PROVA(entita_carica(c, "srs_attachment", allegato_id));
  VLM_ASSEGNA(std::string sha, blob_salva(c, nome, contenuto));
  Json m = json_oggetto();
  m["file_name"] = std::string(nome);
  m["file_sha256"] = sha;
  m["file_size"] = static_cast<std::int64_t>(contenuto.size());
  return modifica_e_rileggi(c, attore, t, "srs_attachment", allegato_id, std::move(m));
}

// The attachment row supplies the file name and the hash, and the hash is the key to the content.
Risultato<FileAllegato> srs_allegato_file_leggi(const Connessione& c, std::int64_t allegato_id) {
  VLM_ASSEGNA(Json riga, entita_carica(c, "srs_attachment", allegato_id));
  FileAllegato f;
  if (auto it = riga.find("file_name"); it != riga.end() && it->is_string()) f.nome = it->get<std::string>();
  std::string sha;
  if (auto it = riga.find("file_sha256"); it != riga.end() && it->is_string()) sha = it->get<std::string>();
  VLM_ASSEGNA(f.contenuto, blob_leggi(c, sha));
  return f;
}

// Fields to complete.

Risultato<std::vector<CampoDaCompletare>> srs_campi_vuoti(const Connessione& c, std::int64_t srs_id,
                                                          std::string_view lingua) {
  VLM_ASSEGNA(Json riga, entita_carica(c, "srs", srs_id));
  // The prefill is computed afresh, so the proposals follow the SIF's present data and not those
  // at the time the SRS was created.
  VLM_ASSEGNA(Json proposte, srs_prefill_compila(c, intero_o_zero(riga, "sif_id"), lingua));
  VLM_ASSEGNA(const DefinizioneEntita* def, registro_entita_cerca("srs"));
  std::vector<std::pair<std::string, const Json*>> ordinate;
  // The pointers refer to values inside proposte, which must stay alive and unchanged until the
  // loop below has copied them.
  for (auto it = proposte.begin(); it != proposte.end(); ++it) ordinate.emplace_back(it.key(), &it.value());
  // Sorted by field name, so the order does not depend on how the prefill was built.
  std::sort(ordinate.begin(), ordinate.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<CampoDaCompletare> campi;
  for (const auto& [nome, valore] : ordinate) {
    if (colonna_di_sistema(nome) || nome == "sif_id") continue;
    if (std::find(def->protetti.begin(), def->protetti.end(), nome) != def->protetti.end()) continue;
    // A field is offered only if the SRS has nothing in it and the prefill has something to put
    // there.
    if (!campo_vuoto(riga, nome) || json_vuoto(*valore)) continue;
    campi.push_back({nome, *valore});
  }
  return campi;
}

// Fills the chosen fields with the proposals computed now; the caller sends names, not values.
Risultato<Json> srs_campi_completa(const Connessione& c, const Attore& attore, std::int64_t srs_id,
                                   std::string_view lingua, const std::vector<std::string>& scelti) {
  VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_INGEGNERIA));
  VLM_ASSEGNA(Json riga, entita_carica(c, "srs", srs_id));
  // Checked here so that a closed SRS gives an error even when no field would be filled;
  // srs_modifiche_registra checks again inside its transaction.
  VLM_PROVA(srs_modificabile_verifica(riga));
  VLM_ASSEGNA(std::vector<CampoDaCompletare> vuoti, srs_campi_vuoti(c, srs_id, lingua));
  Json dati = json_oggetto();
  // The loop runs over the fields still empty, so a chosen name that is unknown or already filled
  // is ignored and existing content is not overwritten.
  for (const CampoDaCompletare& v : vuoti)
    if (std::find(scelti.begin(), scelti.end(), v.campo) != scelti.end()) dati[v.campo] = v.valore;
  if (dati.empty()) return riga;
  // A completed key field counts as a change and brings a new revision.
  return srs_modifiche_registra(c, attore, srs_id, dati);
}

// SIF data for the SRS.

Risultato<std::vector<RigaIoSrs>> righe_io_srs_leggi(const Connessione& c, std::int64_t sif_id,
                                                     std::string_view sottosistema) {
  // Gives one row per tag, not per device: an assignment with "PT-101, PT-102" yields two rows
  // with the same description, safe state and trip data.
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c,
                                  "SELECT sd.tag_numbers, d.description, d.manufacturer, d.model, sd.safe_state, "
                                  "sd.trip_condition, sd.trip_value\n"
                                  "FROM sif_device sd JOIN device d ON d.id = sd.device_id\n"
                                  "WHERE sd.sif_id = ?1 AND sd.subsystem = ?2 ORDER BY sd.sort_order, sd.id"));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(sif_id)));
  VLM_PROVA(s.lega(2, ValoreSql::di_testo(std::string(sottosistema))));
  std::vector<RigaIoSrs> righe;
  VLM_PROVA(s.per_riga([&] {
    RigaIoSrs base;
    base.descrizione = s.testo(1);
    // Manufacturer and model stand in for a blank description. Trimming removes the joining space
    // when one is missing: an empty manufacturer and model "X1" give "X1".
    if (testo_vuoto(base.descrizione)) base.descrizione = testo_rifilato(s.testo(2) + " " + s.testo(3));
    base.statoSicuro = s.testo(4);
    base.condizioneTrip = s.testo(5);
    if (!s.nulla(6)) base.valoreTrip = s.reale(6);
    std::vector<std::string> tag = tag_dividi(s.testo(0));
    // A device without tags still needs its row, so it gets one with an empty tag.
    if (tag.empty()) tag.emplace_back();
    for (std::string& t : tag) {
      RigaIoSrs r = base;
      r.tag = std::move(t);
      righe.push_back(std::move(r));
    }
  }));
  return righe;
}

Risultato<DatiSifSrs> srs_dati_sif_leggi(const Connessione& c, std::int64_t srs_id) {
  VLM_ASSEGNA(Json srs, entita_carica(c, "srs", srs_id));
  DatiSifSrs d;
  d.sifId = intero_o_zero(srs, "sif_id");
  VLM_ASSEGNA(Json sif, entita_carica(c, "sif", d.sifId));
  d.codiceSif = campo_come_testo(sif, "sif_id");
  d.titoloSif = campo_come_testo(sif, "title");
  d.demandMode = campo_come_testo(sif, "demand_mode");
  // Any mode other than "high" is handled as low demand, measured by PFDavg, which has no unit;
  // PFH is a frequency per hour.
  const bool alta = d.demandMode == "high";
  d.metrica = alta ? "PFH" : "PFDavg";
  d.unita = alta ? "1/h" : "";
  d.sil = sil_richiesto(srs);
  // d.sil keeps the value as read, while the targets need a level from 1 to 4. A stored 7 stays 7
  // in d.sil but counts as level 0 in the calls below.
  const Sil sil = d.sil >= 1 && d.sil <= 4 ? static_cast<Sil>(d.sil) : Sil{0};
  d.target = misura_target(sil, alta);
  d.targetTesto = banda_sil_limite_testo(sil, alta);
  d.intervalloTesto = banda_sil_testo(sil, alta);
  const auto& bande = bande_sil(alta);
  // Position 0 is SIL 1, as dati_sif_srs_json numbers them, and each target is the upper limit of
  // its band. The bands must not outnumber the places in bersagli.
  for (std::size_t i = 0; i < bande.size(); ++i) d.bersagli[i] = bande[i].massimo;

  if (const std::optional<std::int64_t> matrice = json_intero(sif, "ce_matrix_id")) {
    // The LEFT JOIN keeps a matrix that has no hazard: its name is still given and the hazard
    // stays unset.
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                  "SELECT c.matrix_id, h.hazard_id, h.title FROM ce_matrix c "
                                                  "LEFT JOIN hazard h ON h.id = c.hazard_id WHERE c.id = ?1"));
    VLM_PROVA(s.lega(1, ValoreSql::di_intero(*matrice)));
    VLM_ASSEGNA(bool riga, s.passo());
    if (riga) {
      d.matriceCe = s.testo(0);
      if (!s.nulla(1)) d.hazard = s.testo(1) + " — " + s.testo(2);
    }
  }
  // Inputs and outputs alone are listed; the logic devices are not part of these data.
  VLM_ASSEGNA(d.input, righe_io_srs_leggi(c, d.sifId, "input"));
  VLM_ASSEGNA(d.output, righe_io_srs_leggi(c, d.sifId, "output"));
  return d;
}

Json dati_sif_srs_json(const DatiSifSrs& d) {
  auto righe = [](const std::vector<RigaIoSrs>& elenco) {
    Json a = Json::array();
    for (const RigaIoSrs& r : elenco) {
      Json o = json_oggetto();
      o["tag"] = r.tag;
      o["descrizione"] = r.descrizione;
      o["statoSicuro"] = r.statoSicuro;
      o["condizioneTrip"] = r.condizioneTrip;
      // A missing trip value is written as null, which keeps it distinct from a trip at 0.
      o["valoreTrip"] = reale_o_nullo(r.valoreTrip);
      a.push_back(std::move(o));
    }
    return a;
  };
  Json j = json_oggetto();
  j["sifId"] = d.sifId;
  j["codiceSif"] = d.codiceSif;
  j["titoloSif"] = d.titoloSif;
  j["demandMode"] = d.demandMode;
  j["metrica"] = d.metrica;
  j["unita"] = d.unita;
  j["sil"] = d.sil;
  j["target"] = reale_o_nullo(d.target);
  j["targetTesto"] = d.targetTesto;
  j["intervalloTesto"] = d.intervalloTesto;
  Json bersagli = Json::array();
  for (std::size_t i = 0; i < d.bersagli.size(); ++i) {
    Json b = json_oggetto();
    // The array counts from 0 and SIL levels from 1, hence the added one.
    b["sil"] = static_cast<std::int64_t>(i + 1);
    b["target"] = d.bersagli[i];
    bersagli.push_back(std::move(b));
  }
  j["bersagli"] = std::move(bersagli);
  j["input"] = righe(d.input);
  j["output"] = righe(d.output);
  j["matriceCe"] = testo_o_nullo(d.matriceCe);
  j["hazard"] = testo_o_nullo(d.hazard);
  return j;
}

}  // namespace vlm
