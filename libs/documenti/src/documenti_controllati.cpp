/*
 * Keeps controlled documents: a `document` row, at most one subtype row chosen by its type, links
 * to SIFs and hazards, a file held in the blob store, and an access log. Creating, updating,
 * relinking, uploading and workflow actions each check the role, work in one transaction and
 * confirm it last. The smaller savers for file, subtype row, links and log entry do neither, so
 * they rely on their caller for both. Incoming data is first stripped of columns that callers may
 * not set, then checked for unknown names. Status changes only through the workflow table, and
 * file columns only through the file saver.
 */
#include "documenti/documenti_controllati.h"

#include "core/file.h"
#include "core/tempo.h"
#include "core/testo.h"
#include "db/cascata.h"
#include "db/codici.h"
#include "db/entita.h"
#include "db/permessi.h"
#include "db/registro.h"
#include "documenti/srs_testi.h"

#include <algorithm>
#include <array>

namespace vlm {

namespace {

constexpr std::string_view DOCUMENTO = "document";

// Ties a document type to the table of its extra columns. `predefinito` is the value that a new
// row's type column gets when the caller gives none.
struct TipoSottotipo {
  std::string_view tipo;
  std::string_view tabella;
  std::string_view colonna_tipo;  // empty: the table has no type column
  std::string_view predefinito;
};

// In the order in which a save looks for rows of other subtype tables.
constexpr std::array<TipoSottotipo, 6> SOTTOTIPI{{
    {"procedure", "document_procedure", "procedure_type", "operating"},
    {"fsmp", "document_fsmp", "", ""},
    {"io_list", "document_io_list", "list_type", "complete"},
    {"certificate", "document_certificate", "certificate_type", "sil_certificate"},
    {"manual", "document_manual", "manual_type", "operation"},
    {"drawing", "document_drawing", "drawing_type", "pid"},
}};

// Dropped from what callers send: the status moves only through the workflow, and the file name
// must change together with the hash and size.
constexpr std::string_view SENZA_STATO_E_FILE[] = {"status", "file_name"};
// The key of a subtype row comes from the document being saved, never from the sent data.
constexpr std::string_view SENZA_CHIAVE[] = {"document_id"};

// Missing, null, or a text that is blank; numbers, booleans, lists and objects never are.
bool valore_vuoto(const Json& oggetto, std::string_view nome) {
  const auto it = oggetto.find(nome);
  if (it == oggetto.end() || it->is_null()) return true;
  return it->is_string() && testo_vuoto(it->get_ref<const std::string&>());
}

// The member of dati as an object; absent (or, defensively, of another kind) is empty.
Json membro_oggetto(const Json& dati, std::string_view nome) {
  if (dati.is_object()) {
    const auto it = dati.find(nome);
    if (it != dati.end() && it->is_object()) return *it;
  }
  return json_oggetto();
}

// A list of ids in dati; absent or null: none (the links stay as they are).
std::optional<std::vector<std::int64_t>> membro_ids(const Json& dati, std::string_view nome) {
  // No value and an empty list mean different things to the caller: without a value the links are
  // left alone, while an empty list removes them all. Elements that are not integers are skipped,
  // so ["3", 4] gives only 4.
  if (!dati.is_object()) return std::nullopt;
  const auto it = dati.find(nome);
  if (it == dati.end() || !it->is_array()) return std::nullopt;
  std::vector<std::int64_t> ids;
  for (const Json& v : *it)
    if (v.is_number_integer()) ids.push_back(v.get<std::int64_t>());
  return ids;
}

// A member that is no column of the table is refused ("db.unknown_field" {field}, the
// first such name in byte order), as the generic create and update refuse it: the entity
// layer would drop it silently when it inserts the row.
Esito colonne_verifica(const Connessione& c, std::string_view tabella, const Json& valori) {
  VLM_ASSEGNA(const std::vector<Colonna> colonne, tabella_colonne(c, tabella));
  // Only the error matters here; the filtered result is discarded and the caller goes on with its
  // own object.
  VLM_PROVA(dati_filtra_campi({}, colonne, valori));
  return successo();
}

Esito ruoli_verifica(const Connessione& c, const Attore& attore) {
  return permesso_verifica(c, attore.id, RUOLI_GESTIONE);
}

// Runs after the document row exists, inside the caller's transaction. Each kind of link is
// handled on its own, so data with only `sif` leaves the hazard links untouched.
Esito collegamenti_da_dati(const Connessione& c, const Attore& attore, std::int64_t id, const Json& dati) {
  if (auto sif = membro_ids(dati, "sif"))
    VLM_PROVA(documento_collegamenti_imposta(c, attore, "document_sif", "sif_id", id, *sif));
  if (auto hazard = membro_ids(dati, "hazard"))
    VLM_PROVA(documento_collegamenti_imposta(c, attore, "document_hazard", "hazard_id", id, *hazard));
  return successo();
}

// ---- Workflow table -------------------------------------------------------------------

struct RegolaAzione {
  // One row of the workflow: the statuses the action may start from and the one it leads to. The
  // columns written along with the status are chosen in documento_azione_applica.
  AzioneDocumento azione;
  std::initializer_list<std::string_view> da;
  std::string_view verso;  // empty: the status stays
};

// Indexed by the numeric value of the action, so the rows must stay in the order of the
// AzioneDocumento enumerators; a row out of place would apply another action's rule.
const RegolaAzione REGOLE[] = {
    {AzioneDocumento::submit_review, {"draft"}, "review"},
    {AzioneDocumento::review, {"review"}, ""},
    {AzioneDocumento::reject, {"review"}, "draft"},
    {AzioneDocumento::approve, {"review"}, "approved"},
    {AzioneDocumento::activate, {"approved"}, "active"},
    {AzioneDocumento::archive, {"approved", "active"}, "archived"},
    {AzioneDocumento::obsolete, {"draft", "review", "approved", "active", "archived"}, "obsolete"},
    {AzioneDocumento::new_revision, {"approved", "active", "archived"}, "draft"},
};

}  // namespace

// ---- Types and subtype rows -----------------------------------------------------------

std::optional<std::string_view> documento_tabella_sottotipo(std::string_view parola) {
  // The match is exact, with no trimming or case folding. A type without a table is valid and
  // simply has no subtype row.
  for (const TipoSottotipo& s : SOTTOTIPI)
    if (s.tipo == parola) return s.tabella;
  return std::nullopt;
}

// Gives at most one member, for example {"procedure_type": "operating"} for document_procedure. A
// table without a type column, such as document_fsmp, gives an empty object.
Json sottotipo_documento_predefiniti(std::string_view tabella) {
  Json r = json_oggetto();
  for (const TipoSottotipo& s : SOTTOTIPI)
    if (s.tabella == tabella && !s.colonna_tipo.empty()) r[std::string(s.colonna_tipo)] = s.predefinito;
  return r;
}

// Copies the object without system columns, the columns the entity registry marks as protected,
// and the names in `extra`. These are dropped silently, whereas an unknown name survives here and
// is refused later by colonne_verifica. A value that is not an object gives an empty one; a failed
// registry lookup is returned as the error.
Risultato<Json> dati_filtra_protetti(std::string_view tabella, const Json& oggetto,
                                     std::span<const std::string_view> extra) {
  VLM_ASSEGNA(const DefinizioneEntita* def, registro_entita_cerca(tabella));
  Json r = json_oggetto();
  if (!oggetto.is_object()) return r;
  for (const auto& [nome, valore] : oggetto.items()) {
    // A structured binding is captured through a named reference (clang before 16 cannot capture it).
    const auto tra = [&n = nome](std::span<const std::string_view> nomi) {
      return std::find(nomi.begin(), nomi.end(), n) != nomi.end();
    };
    if (colonna_di_sistema(nome) || tra(def->protetti) || tra(extra)) continue;
    r[nome] = valore;
  }
  return r;
}

// ---- Access log and file -------------------------------------------------------------

Esito accesso_documento_registra(const Connessione& c, const Attore& attore, std::int64_t documento,
                                 std::string_view tipo) {
  // The accepted kinds are a closed list, checked before anything is written; another text is an
  // error that carries the field and the value.
  if (tipo != "view" && tipo != "download" && tipo != "edit" && tipo != "approve")
    return errore_con_testo(errore_con_testo(Errore("db.invalid_value"), "field", "access_type"), "value", tipo);
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "INSERT INTO document_access (document_id, user_uid, access_type, "
                                                "access_date) VALUES (?1, ?2, ?3, ?4)"));
  VLM_PROVA(s.lega_tutti({ValoreSql::di_intero(documento), ValoreSql::di_testo(attore.uid),
                          ValoreSql::di_testo(std::string(tipo)), ValoreSql::di_testo(adesso_testo())}));
  VLM_PROVA(s.passo());
  return successo();
}

// Checks name and size before storing, then points the row at the content by its hash. Name, hash
// and size are written in one change so that they always describe the same content. Needs an
// existing document row and the caller's transaction.
Esito documento_file_imposta(const Connessione& c, const Attore& attore, std::int64_t documento, std::string_view nome,
                             std::string_view contenuto) {
  VLM_PROVA(file_caricabile_verifica(nome, contenuto.size()));
  VLM_ASSEGNA(std::string sha, blob_salva(c, nome, contenuto));
  Json modifiche = json_oggetto();
  modifiche["file_name"] = nome;
  modifiche["file_sha256"] = sha;
  modifiche["file_size"] = static_cast<std::int64_t>(contenuto.size());
  json_ordina(modifiche);
  return entita_modifica(c, attore, DOCUMENTO, documento, modifiche);
}

// ---- Record, subtype and links ---------------------------------------------------------

Risultato<std::int64_t> documento_inserisci(const Connessione& c, const Attore& attore, const Json& dati,
                                            const FileLocale* file) {
  VLM_PROVA(ruoli_verifica(c, attore));
  // The file is checked before the transaction opens, so one that cannot be accepted stops the
  // creation before any row is written. documento_file_imposta repeats the check for its other
  // callers.
  if (file) VLM_PROVA(file_caricabile_verifica(file->nome, file->contenuto.size()));
  VLM_ASSEGNA(Json valori, dati_filtra_protetti(DOCUMENTO, membro_oggetto(dati, "documento"), SENZA_STATO_E_FILE));
  VLM_PROVA(colonne_verifica(c, DOCUMENTO, valori));
  const std::string tipo = campo_come_testo(valori, "document_type");
  if (tipo.empty()) return errore_con_testo(Errore("validation.required"), "field", "document_type");
  // A missing or blank number is replaced by one generated from the type, which is why the type is
  // required first. A number that was sent is kept.
  if (campo_come_testo(valori, "document_number").empty()) {
    VLM_ASSEGNA(std::string numero, documento_numero_genera(c, tipo));
    valori["document_number"] = numero;
  }
  // The current user becomes author and owner unless the data names them; each is filled on its
  // own.
  if (valore_vuoto(valori, "author_id")) valori["author_id"] = attore.id;
  if (valore_vuoto(valori, "owner_id")) valori["owner_id"] = attore.id;
  // Every document starts as a draft; a status in the data was already dropped by the filter.
  valori["status"] = "draft";
  json_ordina(valori);

  // The document row comes first because the file, the subtype row and the links all refer to its
  // id, and the subtype saver reads the type back from the table. Any failing step returns before
  // `conferma`.
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  VLM_ASSEGNA(std::int64_t id, entita_inserisci(c, attore, DOCUMENTO, std::move(valori)));
  if (file) VLM_PROVA(documento_file_imposta(c, attore, id, file->nome, file->contenuto));
  VLM_PROVA(sottotipo_documento_salva(c, attore, id, dati));
  VLM_PROVA(collegamenti_da_dati(c, attore, id, dati));
  VLM_PROVA(t.conferma());
  return id;
}

Risultato<Json> documento_aggiorna_esegui(const Connessione& c, const Attore& attore, std::int64_t id,
                                          const Json& dati) {
  VLM_PROVA(ruoli_verifica(c, attore));
  VLM_ASSEGNA(Json modifiche, dati_filtra_protetti(DOCUMENTO, membro_oggetto(dati, "documento"), SENZA_STATO_E_FILE));
  VLM_PROVA(colonne_verifica(c, DOCUMENTO, modifiche));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  // Loading the row stops the update when the document cannot be loaded, and supplies the current
  // type for a number generated below.
  VLM_ASSEGNA(Json attuale, entita_carica(c, DOCUMENTO, id));
  // Only a number that was sent blank is regenerated; when the member is absent the stored number
  // stays. The new type wins if the same change sets one: a drawing updated with
  // {"document_number": "", "document_type": "manual"} gets a number for "manual".
  if (modifiche.contains("document_number") && campo_come_testo(modifiche, "document_number").empty()) {
    const std::string tipo = modifiche.contains("document_type") ? campo_come_testo(modifiche, "document_type")
                                                                 : campo_come_testo(attuale, "document_type");
    VLM_ASSEGNA(std::string numero, documento_numero_genera(c, tipo));
    modifiche["document_number"] = numero;
  }
  // A change may concern only the subtype or the links; the main row is then not written.
  if (!modifiche.empty()) {
    json_ordina(modifiche);
    VLM_PROVA(entita_modifica(c, attore, DOCUMENTO, id, modifiche));
  }
  // Must follow the change of the main row, since the subtype table is picked from the type now
  // stored.
  VLM_PROVA(sottotipo_documento_salva(c, attore, id, dati));
  VLM_PROVA(collegamenti_da_dati(c, attore, id, dati));
  VLM_PROVA(accesso_documento_registra(c, attore, id, "edit"));
  // Read again before confirming, so the caller gets the row as stored, including what the entity
  // layer wrote.
  VLM_ASSEGNA(Json riga, entita_carica(c, DOCUMENTO, id));
  VLM_PROVA(t.conferma());
  return riga;
}

// Brings the subtype tables into line with the stored document type, then updates or inserts the
// document's own subtype row. The type is read from the database rather than from `dati`, so the
// document row must already be saved with its final type.
Esito sottotipo_documento_salva(const Connessione& c, const Attore& attore, std::int64_t id, const Json& dati) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT document_type FROM document WHERE id = ?1"));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(id)));
  VLM_ASSEGNA(bool trovata, s.passo());
  if (!trovata) return errore_con_numero(errore_con_testo(Errore("db.not_found"), "entity", DOCUMENTO), "id", id);
  const std::optional<std::string_view> propria = documento_tabella_sottotipo(s.testo(0));
  // Clears rows left by an earlier type. When a procedure becomes a manual, its document_procedure
  // row is removed here and a document_manual row is inserted below. Subtype rows are looked up by
  // the document's id.
  for (const TipoSottotipo& altro : SOTTOTIPI) {
    if (propria && altro.tabella == *propria) continue;
    VLM_ASSEGNA(std::optional<Json> riga, riga_leggi(c, altro.tabella, id));
    if (riga) VLM_PROVA(entita_rimuovi(c, attore, altro.tabella, id));
  }
  if (!propria) return successo();
  VLM_ASSEGNA(Json valori, dati_filtra_protetti(*propria, membro_oggetto(dati, "sottotipo"), SENZA_CHIAVE));
  VLM_PROVA(colonne_verifica(c, *propria, valori));
  VLM_ASSEGNA(std::optional<Json> esistente, riga_leggi(c, *propria, id));
  if (esistente) {
    // An existing row without new values stays as it is. With values, only the sent columns change
    // and blanks are written as sent; defaults apply only to new rows.
    if (valori.empty()) return successo();
    json_ordina(valori);
    return entita_modifica(c, attore, *propria, id, valori);
  }
  // Defaults go in first and the sent values are laid over them. The row is inserted even when
  // nothing was sent, so a document whose type has a table always ends up with its subtype row.
  Json riga = sottotipo_documento_predefiniti(*propria);
  json_ordina(valori);
  for (const auto& [nome, valore] : valori.items()) {
    // A blank never replaces a default: procedure_type "" keeps "operating". Blank values of
    // columns without a default are still copied.
    if (riga.contains(nome) && valore_vuoto(valori, nome)) continue;
    riga[nome] = valore;
  }
  // Set after the sent values so that the row belongs to this document.
  riga["document_id"] = id;
  json_ordina(riga);
  VLM_ASSEGNA(std::int64_t nuovo, entita_inserisci(c, attore, *propria, std::move(riga)));
  (void)nuovo;
  return successo();
}

// Makes the stored links equal to `ids` by writing only the difference, so links that stay keep
// their rows. With 1, 2 and 3 stored and {5, 3, 5} wanted, the rows of 1 and 2 are removed, 5 is
// inserted once and 3 is not touched. An empty list removes every link. Opens no transaction of
// its own.
Esito documento_collegamenti_imposta(const Connessione& c, const Attore& attore, std::string_view tabella,
                                     std::string_view colonna, std::int64_t documento,
                                     const std::vector<std::int64_t>& ids) {
  std::vector<std::int64_t> voluti = ids;
  // Sorting serves both the removal of duplicates, which only drops equal neighbours, and the
  // binary search below.
  std::sort(voluti.begin(), voluti.end());
  voluti.erase(std::unique(voluti.begin(), voluti.end()), voluti.end());
  std::vector<std::pair<std::int64_t, std::int64_t>> esistenti;  // (row id, linked id)
  {
    // SQL cannot bind table and column names, so they are joined into the text and must be fixed
    // names of the schema. The inner block ends the statement before the rows it read are removed.
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT id, " + std::string(colonna) + " FROM " +
                                                         std::string(tabella) + " WHERE document_id = ?1"));
    VLM_PROVA(s.lega(1, ValoreSql::di_intero(documento)));
    VLM_PROVA(s.per_riga([&] { esistenti.emplace_back(s.intero(0), s.intero(1)); }));
  }
  for (const auto& [riga, collegato] : esistenti)
    if (!std::binary_search(voluti.begin(), voluti.end(), collegato))
      VLM_PROVA(entita_rimuovi(c, attore, tabella, riga));
  for (const std::int64_t v : voluti) {
    const bool presente = std::any_of(esistenti.begin(), esistenti.end(), [&](const auto& e) { return e.second == v; });
    if (presente) continue;
    Json riga = json_oggetto();
    riga["document_id"] = documento;
    riga[std::string(colonna)] = v;
    json_ordina(riga);
    VLM_ASSEGNA(std::int64_t nuovo, entita_inserisci(c, attore, tabella, std::move(riga)));
    (void)nuovo;
  }
  return successo();
}

Risultato<std::vector<std::int64_t>> documento_collegati_leggi(const Connessione& c, std::string_view tabella,
                                                               std::string_view colonna, std::int64_t documento) {
  const std::string col(colonna);
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT " + col + " FROM " + std::string(tabella) +
                                                       " WHERE document_id = ?1 ORDER BY " + col));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(documento)));
  std::vector<std::int64_t> ids;
  VLM_PROVA(s.per_riga([&] { ids.push_back(s.intero(0)); }));
  return ids;
}

// The variant for changing links on their own: it adds the role check and the transaction that
// documento_collegamenti_imposta leaves to its caller.
Esito documento_collegati_sostituisci(const Connessione& c, const Attore& attore, std::string_view tabella,
                                      std::string_view colonna, std::int64_t documento,
                                      const std::vector<std::int64_t>& ids) {
  VLM_PROVA(ruoli_verifica(c, attore));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  // Loaded only so that an unknown document fails here, even when the list is empty and no link
  // would be written.
  VLM_ASSEGNA(Json riga, entita_carica(c, DOCUMENTO, documento));
  (void)riga;
  VLM_PROVA(documento_collegamenti_imposta(c, attore, tabella, colonna, documento, ids));
  return t.conferma();
}

// Gathers the document, its subtype row and its linked ids in one object. `tabellaSottotipo` is
// null for a type without a table, and `sottotipo` is null also when the table has no row yet.
// There is no role check on this read.
Risultato<Json> documento_dettaglio_leggi(const Connessione& c, const Attore& attore, std::int64_t id,
                                          bool registra_vista) {
  VLM_ASSEGNA(Json documento, entita_carica(c, DOCUMENTO, id));
  const std::optional<std::string_view> tabella =
      documento_tabella_sottotipo(campo_come_testo(documento, "document_type"));
  std::optional<Json> sottotipo;
  if (tabella) {
    VLM_ASSEGNA(sottotipo, riga_leggi(c, *tabella, id));
  }
  // Logged after the document was found, so a failed lookup leaves no entry. If the entry cannot
  // be written, the whole read fails.
  if (registra_vista) VLM_PROVA(accesso_documento_registra(c, attore, id, "view"));
  VLM_ASSEGNA(std::vector<std::int64_t> sif, documento_collegati_leggi(c, "document_sif", "sif_id", id));
  VLM_ASSEGNA(std::vector<std::int64_t> hazard, documento_collegati_leggi(c, "document_hazard", "hazard_id", id));
  Json r = json_oggetto();
  r["documento"] = std::move(documento);
  r["tabellaSottotipo"] = tabella ? Json(*tabella) : Json(nullptr);
  r["sottotipo"] = sottotipo ? std::move(*sottotipo) : Json(nullptr);
  r["sif"] = sif;
  r["hazard"] = hazard;
  return r;
}

// ---- Workflow ------------------------------------------------------------------------

std::optional<AzioneDocumento> azione_documento_da_testo(std::string_view testo) {
  // The position in AZIONI_DOCUMENTO is the enumerator's value, so the texts must keep the order
  // of the enumeration. The same holds for azione_documento_testo.
  for (std::size_t i = 0; i < std::size(AZIONI_DOCUMENTO); ++i)
    if (AZIONI_DOCUMENTO[i] == testo) return static_cast<AzioneDocumento>(i);
  return std::nullopt;
}

std::string_view azione_documento_testo(AzioneDocumento a) { return AZIONI_DOCUMENTO[static_cast<std::size_t>(a)]; }

// Applies one workflow step: the rule decides whether the current status allows it and what the
// next one is, and the switch adds the columns that the step records. Approving a draft, for
// instance, fails with status "draft" and action "approve", before anything is written.
Risultato<Json> documento_azione_applica(const Connessione& c, const Attore& attore, std::int64_t id,
                                         AzioneDocumento azione, std::string_view commenti) {
  VLM_PROVA(ruoli_verifica(c, attore));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  VLM_ASSEGNA(Json riga, entita_carica(c, DOCUMENTO, id));
  const std::string stato = campo_come_testo(riga, "status");
  const RegolaAzione& regola = REGOLE[static_cast<std::size_t>(azione)];
  if (std::find(regola.da.begin(), regola.da.end(), stato) == regola.da.end())
    return errore_con_testo(errore_con_testo(Errore("workflow.invalid_transition"), "status", stato), "action",
                            azione_documento_testo(azione));
  const std::string adesso = adesso_testo();
  Json m = json_oggetto();
  // Only `review` has no target: it records the reviewer and leaves the document under review, so
  // it can be repeated until approve or reject.
  if (!regola.verso.empty()) m["status"] = regola.verso;
  switch (azione) {
    case AzioneDocumento::submit_review: m["revision_date"] = adesso; break;
    case AzioneDocumento::review:
    case AzioneDocumento::reject:
      m["reviewed_by"] = attore.id;
      m["review_date"] = adesso;
      // Replaces the earlier review comments, even with an empty text; a rejection is recorded in
      // the same columns as a review.
      m["review_comments"] = commenti;
      break;
    case AzioneDocumento::approve:
      m["approved_by"] = attore.id;
      m["approval_date"] = adesso;
      m["approval_comments"] = commenti;
      break;
    case AzioneDocumento::activate:
      // An effective date already entered is kept; today is only the fallback.
      if (valore_vuoto(riga, "effective_date")) m["effective_date"] = data_oggi();
      break;
    case AzioneDocumento::new_revision:
      // The new draft must go through review and approval again, so the marks of the previous
      // round are cleared.
      m["revision_date"] = adesso;
      m["reviewed_by"] = nullptr;
      m["review_date"] = nullptr;
      m["approved_by"] = nullptr;
      m["approval_date"] = nullptr;
      m["review_comments"] = "";
      m["approval_comments"] = "";
      break;
    case AzioneDocumento::archive:
    case AzioneDocumento::obsolete: break;
  }
  json_ordina(m);
  VLM_PROVA(entita_modifica(c, attore, DOCUMENTO, id, m));
  // Approval is the one workflow action that also leaves an access log entry.
  if (azione == AzioneDocumento::approve) VLM_PROVA(accesso_documento_registra(c, attore, id, "approve"));
  VLM_ASSEGNA(Json dopo, entita_carica(c, DOCUMENTO, id));
  VLM_PROVA(t.conferma());
  return dopo;
}

// Newest first, by id rather than by date, so entries with the same time keep their order of
// insertion. In SQLite a `limite` of 0 gives an empty list and a negative one means no limit.
Risultato<Json> documento_accessi_leggi(const Connessione& c, std::int64_t id, std::int64_t limite) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT user_uid, access_type, access_date FROM document_access "
                                                "WHERE document_id = ?1 ORDER BY id DESC LIMIT ?2"));
  VLM_PROVA(s.lega_tutti({ValoreSql::di_intero(id), ValoreSql::di_intero(limite)}));
  Json r = Json::array();
  VLM_PROVA(s.per_riga([&] {
    Json a = json_oggetto();
    a["utente"] = s.testo(0);
    a["tipo"] = s.testo(1);
    a["data"] = s.testo(2);
    r.push_back(std::move(a));
  }));
  return r;
}

// ---- Document files ------------------------------------------------------------------

Risultato<Json> documento_file_carica(const Connessione& c, const Attore& attore, std::int64_t id,
                                      const FileLocale& file) {
  VLM_PROVA(ruoli_verifica(c, attore));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  // Fails for an unknown document before its content is stored.
  VLM_ASSEGNA(Json prima, entita_carica(c, DOCUMENTO, id));
  (void)prima;
  // Only the row's reference changes; nothing in this step removes the content it pointed to
  // before.
  VLM_PROVA(documento_file_imposta(c, attore, id, file.nome, file.contenuto));
  VLM_PROVA(accesso_documento_registra(c, attore, id, "edit"));
  VLM_ASSEGNA(Json riga, entita_carica(c, DOCUMENTO, id));
  VLM_PROVA(t.conferma());
  return riga;
}

Risultato<FileLocale> documento_file_leggi(const Connessione& c, std::int64_t id) {
  VLM_ASSEGNA(Json riga, entita_carica(c, DOCUMENTO, id));
  const std::string sha = campo_come_testo(riga, "file_sha256");
  // A document without a file is a normal state with its own error, distinct from content that the
  // blob store cannot return.
  if (sha.empty()) return Errore("document.no_file");
  VLM_ASSEGNA(std::string contenuto, blob_leggi(c, sha));
  return FileLocale{campo_come_testo(riga, "file_name"), std::move(contenuto)};
}

// The download is logged only once the file has been written, so a failed export leaves no entry.
// If logging fails, the error is returned although the exported file is already in place.
Esito documento_file_esporta(const Connessione& c, const Attore& attore, std::int64_t id,
                             const std::filesystem::path& destinazione) {
  VLM_ASSEGNA(FileLocale file, documento_file_leggi(c, id));
  VLM_PROVA(file_esporta_atomico(destinazione, file.contenuto));
  return accesso_documento_registra(c, attore, id, "download");
}

}  // namespace vlm
