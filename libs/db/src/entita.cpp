/*
 * Reads, lists, creates and updates the rows of registered tables as JSON objects, building the
 * SQL from each table's declared columns. The two *_esegui functions are the guarded way in: they
 * look up the definition, check the user's roles, filter the incoming members and open a
 * transaction. Inside it entita_inserisci or entita_modifica validates, writes, marks the row in
 * dirty_entity and recalculates the composite devices that depend on it, after which the row is
 * read back and committed. Column lists come from the database, or from a ColonneTenute in force
 * on the same thread and connection.
 */
#include "db/entita.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/tempo.h"
#include "db/identificatori.h"
#include "db/memoria_inserimenti.h"
#include "db/permessi.h"
#include "db/registro.h"
#include "db/regole.h"
#include "db/servizi_dispositivi.h"

namespace vlm {

namespace {

// Columns the caller's data cannot set: dati_filtra_campi drops them and colonne_da_scrivere
// passes over them. The insert and the update append their own values for those they maintain.
constexpr std::array<std::string_view, 6> COLONNE_DI_SISTEMA{"id",         "global_uid", "created_at",
                                                             "updated_at", "created_by", "updated_by"};

// Member names of an object in ascending byte order (std::string compares bytes as
// unsigned values).
std::vector<std::string> nomi_ordinati(const Json& oggetto) {
  // A fixed order makes the result independent of how the caller arranged the members: the same
  // set of filters gives the same SQL text, which a connection's statement cache can find again,
  // and of several unknown names the same one is reported.
  std::vector<std::string> nomi;
  for (auto it = oggetto.begin(); it != oggetto.end(); ++it) nomi.push_back(it.key());
  std::sort(nomi.begin(), nomi.end());
  return nomi;
}

// The result points into the vector passed in, so it lasts only while that vector lives unchanged.
// Names are compared byte by byte, with case; null means no such column.
const Colonna* colonna_cerca(const std::vector<Colonna>& colonne, std::string_view nome) {
  for (const auto& c : colonne) {
    if (c.nome == nome) return &c;
  }
  return nullptr;
}

// Columns whose values never leave the data layer in a row: the synchronisation secret
// and password hashes.
bool colonna_mai_restituita(std::string_view nome) { return nome == "sync_secret" || nome == "password_hash"; }

Errore campo_sconosciuto(std::string_view nome) { return errore_con_testo(Errore("db.unknown_field"), "field", nome); }

// Runs a row's INSERT or UPDATE; a value outside its column's range names the table too.
Esito riga_scrivi(const Connessione& c, std::string_view tabella, const std::string& testo,
                  const std::vector<ValoreSql>& valori) {
  // The count of changed rows is dropped, so an UPDATE that matches no row succeeds here. A failed
  // CHECK on "x BETWEEN 0 AND 100" arrives as validation.range with field x, min 0 and max 100,
  // and gains the table as its entity.
  auto r = comando_esegui(c, testo, valori);
  if (!r.ok()) return errore_della_tabella(std::move(r).errore(), tabella);
  return successo();
}

// A data object as the layer accepts it: an object, or null meaning no members.
Risultato<Json> oggetto_dati(const Json& dati) {
  if (dati.is_null()) return json_oggetto();
  if (!dati.is_object()) return Errore("json.object_expected");
  return dati;
}

}  // namespace

bool colonna_di_sistema(std::string_view nome) {
  return std::find(COLONNE_DI_SISTEMA.begin(), COLONNE_DI_SISTEMA.end(), nome) != COLONNE_DI_SISTEMA.end();
}

namespace {
// The innermost ColonneTenute of this thread. Being thread_local, it needs no lock, and one thread
// does not see the column lists kept by another.
thread_local ColonneTenute* colonne_in_vigore = nullptr;
}  // namespace

// Objects nest like a stack: each remembers the one it covers and the destructor puts that back.
// They must therefore be destroyed on the thread that made them, in reverse order of creation.
ColonneTenute::ColonneTenute(const Connessione& c) : handle_(c.handle()), precedenti_(colonne_in_vigore) {
  colonne_in_vigore = this;
}

ColonneTenute::~ColonneTenute() { colonne_in_vigore = precedenti_; }

const std::vector<Colonna>* ColonneTenute::trovate(const Connessione& c, std::string_view tabella) const {
  if (c.handle() != handle_) return nullptr;
  auto it = colonne_.find(tabella);
  return it == colonne_.end() ? nullptr : &it->second;
}

// emplace leaves an entry already present as it is. A list stays for the life of the object, so a
// table's columns must not change while it is in force.
void ColonneTenute::tieni(std::string_view tabella, const std::vector<Colonna>& colonne) {
  colonne_.emplace(std::string(tabella), colonne);
}

// Only the innermost object is looked at: one made for another connection hides an outer one made
// for this connection, and leggi then goes to the database.
ColonneTenute* ColonneTenute::in_vigore(const Connessione& c) {
  return colonne_in_vigore && colonne_in_vigore->handle_ == c.handle() ? colonne_in_vigore : nullptr;
}

// The pointer leads either into the kept lists or to `lette`, so the caller must keep both alive
// while using it. A first read fills `lette`, keeps a copy and returns `lette`; a second read of
// the same table returns the kept copy and leaves `lette` untouched.
Risultato<const std::vector<Colonna>*> ColonneTenute::leggi(const Connessione& c, std::string_view tabella,
                                                            std::vector<Colonna>& lette) {
  ColonneTenute* tenute = in_vigore(c);
  if (tenute) {
    if (const auto* trovate = tenute->trovate(c, tabella)) return trovate;
  }
  VLM_ASSEGNA(lette, colonne_dichiarate_leggi(c, tabella));
  if (tenute) tenute->tieni(tabella, lette);
  return &lette;
}

namespace {

// The columns of a table of the entity register, without a copy.
Risultato<const std::vector<Colonna>*> colonne_della_tabella(const Connessione& c, std::string_view tabella,
                                                             std::vector<Colonna>& lette) {
  // The register is asked first, so a failed lookup ends the call before any column is read.
  VLM_PROVA(registro_entita_cerca(tabella));
  return ColonneTenute::leggi(c, tabella, lette);
}

}  // namespace

Risultato<std::vector<Colonna>> tabella_colonne(const Connessione& c, std::string_view tabella) {
  std::vector<Colonna> lette;
  VLM_ASSEGNA(const std::vector<Colonna>* colonne, colonne_della_tabella(c, tabella, lette));
  // Either way the caller receives a list of its own, which stays valid after the ColonneTenute in
  // force is gone.
  if (colonne == &lette) return lette;
  return *colonne;
}

Risultato<std::vector<Colonna>> colonne_dichiarate_leggi(const Connessione& c, std::string_view tabella) {
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c, "SELECT name, upper(type), \"notnull\", pk FROM pragma_table_info(?1)"));
  VLM_PROVA(s.lega(1, ValoreSql::di_testo(std::string(tabella))));
  std::vector<Colonna> colonne;
  VLM_PROVA(s.per_riga([&] {
    Colonna col;
    col.nome = s.testo(0);
    col.tipo = s.testo(1);
    col.nonNullo = s.intero(2) != 0;
    col.chiavePrimaria = s.intero(3) != 0;
    colonne.push_back(std::move(col));
  }));
  return colonne;
}

// A missing row is a success with an empty optional, which keeps it apart from a failed read;
// entita_carica turns it into db.not_found with the entity and the id.
Risultato<std::optional<Json>> riga_leggi(const Connessione& c, std::string_view tabella, std::int64_t rowid) {
  VLM_PROVA(registro_entita_cerca(tabella));
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c, "SELECT * FROM " + identificatore_sql(tabella) + " WHERE rowid = ?1"));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(rowid)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<Json>();
  return std::optional<Json>(riga_in_json_senza_segreto(s));
}

Risultato<Json> entita_carica(const Connessione& c, std::string_view tabella, std::int64_t rowid) {
  VLM_ASSEGNA(std::optional<Json> riga, riga_leggi(c, tabella, rowid));
  if (!riga) return errore_con_numero(errore_con_testo(Errore("db.not_found"), "entity", tabella), "id", rowid);
  return std::move(*riga);
}

// Returns the statement already standing on its first row, with `riga` telling whether there is
// one. A bad filter, a failed preparation or a failed first step thus shows before the caller has
// written any output.
Risultato<ElencoEntita> entita_elenco_apri(const Connessione& c, std::string_view tabella, const Json* filtri) {
  VLM_ASSEGNA(const DefinizioneEntita* def, registro_entita_cerca(tabella));
  VLM_ASSEGNA(std::vector<Colonna> colonne, tabella_colonne(c, tabella));
  if (filtri && !filtri->is_null() && !filtri->is_object()) return Errore("json.object_expected");

  std::vector<std::string> condizioni;
  std::vector<ValoreSql> valori;
  if (filtri && filtri->is_object()) {
    for (const auto& nome : nomi_ordinati(*filtri)) {
      const Colonna* col = colonna_cerca(colonne, nome);
      // A column that rows never show cannot be filtered on either: a filter would tell
      // its value one guess at a time.
      if (!col || colonna_mai_restituita(nome)) return campo_sconosciuto(nome);
      const Json& v = (*filtri)[nome];
      if (v.is_null()) {
        // In SQL "= NULL" matches nothing, so a null filter needs IS NULL and binds no value.
        // Filters {"b": null, "a": 5} become WHERE a = ? AND b IS NULL with the single value 5,
        // names being passed through identificatore_sql.
        condizioni.push_back(identificatore_sql(nome) + " IS NULL");
      } else {
        VLM_ASSEGNA(ValoreSql sql, valore_in_sql(*col, v));
        condizioni.push_back(identificatore_sql(nome) + " = ?");
        valori.push_back(std::move(sql));
      }
    }
  }
  std::string testo = "SELECT * FROM " + identificatore_sql(tabella);
  for (std::size_t i = 0; i < condizioni.size(); ++i) {
    testo += i == 0 ? " WHERE " : " AND ";
    testo += condizioni[i];
  }
  testo += " ORDER BY ";
  testo += def->ordine;

  ElencoEntita e;
  VLM_ASSEGNA(e.istruzione, Istruzione::prepara(c, testo));
  // `valori` ends with this call while the statement lives on in the result, so the values cannot
  // be lent with Legame::in_prestito as comando_esegui does.
  VLM_PROVA(e.istruzione.lega_tutti(valori));
  e.ordine = colonne_in_ordine(e.istruzione, true);
  VLM_ASSEGNA(e.riga, e.istruzione.passo());
  return e;
}

// Sends the rows as one JSON array, in pieces of at least 64 KiB except the last; no rows give
// "[]" in a single call. The view handed to `uscita` is valid only during that call, since the
// buffer is then reused. When a step fails the array is still closed and sent, so a short list
// looks complete: only the returned Esito tells the difference.
Esito entita_elenco_scrivi(ElencoEntita& e, const std::function<void(std::string_view)>& uscita) {
  constexpr std::size_t PEZZO = 64 * 1024;
  std::string buffer = "[";
  buffer.reserve(PEZZO + 4096);
  Esito esito;
  bool primo = true;
  while (e.riga) {
    if (!primo) buffer += ',';
    primo = false;
    riga_json_aggiungi(buffer, e.istruzione, e.ordine);
    if (buffer.size() >= PEZZO) {
      uscita(buffer);
      buffer.clear();
    }
    auto passo = e.istruzione.passo();
    if (!passo.ok()) {
      esito = passo.errore();
      break;
    }
    e.riga = *passo;
  }
  buffer += ']';
  uscita(buffer);
  return esito;
}

Risultato<std::vector<Json>> entita_elenca(const Connessione& c, std::string_view tabella, const Json* filtri) {
  VLM_ASSEGNA(ElencoEntita e, entita_elenco_apri(c, tabella, filtri));
  std::vector<Json> righe;
  while (e.riga) {
    // The row is converted before the next step, which replaces the statement's current values.
    righe.push_back(riga_in_json_in_ordine(e.istruzione, e.ordine));
    VLM_ASSEGNA(e.riga, e.istruzione.passo());
  }
  return righe;
}

// An unknown name is an error, while system and protected columns are dropped without one, so a
// client may send back a whole row it has read. For a table with columns id and name, {"id": 3,
// "name": "x"} becomes {"name": "x"}, and adding "foo" gives db.unknown_field.
Risultato<Json> dati_filtra_campi(std::span<const std::string_view> protetti, const std::vector<Colonna>& colonne,
                                  const Json& dati) {
  VLM_ASSEGNA(Json oggetto, oggetto_dati(dati));
  Json filtrati = json_oggetto();
  for (const auto& nome : nomi_ordinati(oggetto)) {
    if (!colonna_cerca(colonne, nome)) return campo_sconosciuto(nome);
    if (colonna_di_sistema(nome)) continue;
    if (std::find(protetti.begin(), protetti.end(), nome) != protetti.end()) continue;
    filtrati[nome] = oggetto[nome];
  }
  return filtrati;
}

// Follows the order of the table, not of the data, so the same set of members gives the same SQL
// text. The pointers refer into `colonne`, which must outlive them; members that are not columns
// are passed over.
std::vector<const Colonna*> colonne_da_scrivere(const std::vector<Colonna>& colonne, const Json& dati) {
  std::vector<const Colonna*> out;
  if (!dati.is_object()) return out;
  for (const auto& col : colonne) {
    if (colonna_di_sistema(col.nome)) continue;
    if (dati.contains(col.nome)) out.push_back(&col);
  }
  return out;
}

Esito entita_segna_modificata(const Connessione& c, std::string_view tabella, std::int64_t rowid) {
  // OR IGNORE skips a mark that would break a uniqueness rule of dirty_entity instead of failing
  // the write that asked for it.
  VLM_PROVA(comando_esegui(c, "INSERT OR IGNORE INTO dirty_entity (entity, entity_id) VALUES (?1, ?2)",
                           {ValoreSql::di_testo(std::string(tabella)), ValoreSql::di_intero(rowid)}));
  return successo();
}

Esito compositi_dopo_scrittura(const Connessione& c, const Attore& attore, std::string_view tabella,
                               std::int64_t rowid) {
  // A changed component link recalculates all composites; a changed device concerns just the
  // parents that contain it; other tables need nothing.
  if (tabella == "device_component") return compositi_ricalcola_tutti(c, attore);
  if (tabella != "device") return successo();
  std::vector<std::int64_t> genitori;
  {
    // The parents' ids are gathered first and the statement is released at the end of this block,
    // so no read is left open on device_component while the recalculations run. DISTINCT keeps a
    // parent that holds the device several times from being recalculated again.
    VLM_ASSEGNA(Istruzione s,
                Istruzione::prepara(c, "SELECT DISTINCT parent_id FROM device_component WHERE device_id = ?1"));
    VLM_PROVA(s.lega(1, ValoreSql::di_intero(rowid)));
    VLM_ASSEGNA(genitori, righe_id_leggi(s));
  }
  for (auto genitore : genitori) VLM_PROVA(dispositivo_ricalcola(c, attore, genitore));
  return successo();
}

// Makes several writes, so it belongs inside a transaction of the caller, as in
// entita_crea_esegui: a failure after the INSERT returns an error but does not undo the row.
Risultato<std::int64_t> entita_inserisci(const Connessione& c, const Attore& attore, std::string_view tabella,
                                         Json dati) {
  std::vector<Colonna> lette;
  VLM_ASSEGNA(const std::vector<Colonna>* colonne_tabella, colonne_della_tabella(c, tabella, lette));
  const std::vector<Colonna>& colonne = *colonne_tabella;
  if (dati.is_null()) dati = json_oggetto();
  if (!dati.is_object()) return Errore("json.object_expected");
  // A report preset belongs to the user who creates it, whatever the client sends.
  if (tabella == "pdf_preset" && dati.is_object()) {
    dati["owner_id"] = attore.id;
    json_ordina(dati);
  }
  // The null pointer stands for no stored row. Validation comes before the columns are chosen
  // because the rules may change the data, which is also why its type is checked again below.
  VLM_PROVA(entita_valida(c, tabella, nullptr, dati));
  if (!dati.is_object()) return Errore("json.object_expected");

  std::vector<std::string> nomi;
  std::vector<ValoreSql> valori;
  for (const Colonna* col : colonne_da_scrivere(colonne, dati)) {
    VLM_ASSEGNA(ValoreSql v, valore_in_sql(*col, dati[col->nome]));
    nomi.push_back(identificatore_sql(col->nome));
    valori.push_back(std::move(v));
  }
  // Added without looking for the column, unlike the four that follow: a table written through
  // here must have global_uid. It also means the column list is never empty.
  nomi.emplace_back("global_uid");
  valori.push_back(ValoreSql::di_testo(global_uid_nuovo()));
  // Taken once, so a new row's created_at and updated_at are equal.
  const std::string adesso = adesso_testo();
  if (colonna_cerca(colonne, "created_at")) {
    nomi.emplace_back("created_at");
    valori.push_back(ValoreSql::di_testo(adesso));
  }
  if (colonna_cerca(colonne, "updated_at")) {
    nomi.emplace_back("updated_at");
    valori.push_back(ValoreSql::di_testo(adesso));
  }
  if (colonna_cerca(colonne, "created_by")) {
    nomi.emplace_back("created_by");
    valori.push_back(ValoreSql::di_intero(attore.id));
  }
  if (colonna_cerca(colonne, "updated_by")) {
    nomi.emplace_back("updated_by");
    valori.push_back(ValoreSql::di_intero(attore.id));
  }

  std::string testo = "INSERT INTO " + identificatore_sql(tabella) + " (";
  std::string segnaposti;
  for (std::size_t i = 0; i < nomi.size(); ++i) {
    if (i) {
      testo += ", ";
      segnaposti += ", ";
    }
    testo += nomi[i];
    segnaposti += "?";
  }
  testo += ") VALUES (" + segnaposti + ")";
  VLM_PROVA(riga_scrivi(c, tabella, testo, valori));
  // Must be read before the calls below: their own inserts on this connection would replace the
  // last rowid.
  const std::int64_t rowid = sqlite3_last_insert_rowid(c.handle());

  VLM_PROVA(entita_segna_modificata(c, tabella, rowid));
  VLM_PROVA(compositi_dopo_scrittura(c, attore, tabella, rowid));
  return rowid;
}

Esito entita_modifica(const Connessione& c, const Attore& attore, std::string_view tabella, std::int64_t rowid,
                      const Json& dati) {
  VLM_ASSEGNA(std::vector<Colonna> colonne, tabella_colonne(c, tabella));
  VLM_ASSEGNA(Json esistente, entita_carica(c, tabella, rowid));
  VLM_ASSEGNA(Json nuovi, oggetto_dati(dati));
  // The owner of a report preset never changes.
  if (tabella == "pdf_preset" && nuovi.is_object()) nuovi.erase("owner_id");

  // The stored row is the base, so the rules judge the whole row and not just what was sent.
  // Stored {"a": 1, "b": 2} with {"b": 3} sent gives {"a": 1, "b": 3}. A column absent from both
  // stays out of the UPDATE.
  Json unita = esistente;
  for (const auto& nome : nomi_ordinati(nuovi)) {
    if (!colonna_cerca(colonne, nome)) return campo_sconosciuto(nome);
    unita[nome] = nuovi[nome];
  }
  json_ordina(unita);
  VLM_PROVA(entita_valida(c, tabella, &esistente, unita));
  if (!unita.is_object()) return Errore("json.object_expected");

  std::vector<std::string> voci;
  std::vector<ValoreSql> valori;
  for (const Colonna* col : colonne_da_scrivere(colonne, unita)) {
    // Covers key columns not named id, which the system column list would let through.
    if (col->chiavePrimaria) continue;
    const Json& valore = unita[col->nome];
    auto convertito = valore_in_sql(*col, valore);
    if (!convertito.ok()) {
      // A value the caller did not send and the rules left as stored, which its column
      // refuses (text in a REAL column from an import or another workstation): it is not
      // rewritten, so the rest of the row stays editable. A value the caller sent, or
      // one the rules produced, still fails.
      auto memorizzato = esistente.find(col->nome);
      // A member sent with exactly the stored value still counts as sent, so a refused value fails
      // the update even when it repeats what is stored.
      const bool inviato = nuovi.contains(col->nome);
      if (!inviato && memorizzato != esistente.end() && json_uguali(*memorizzato, valore)) continue;
      return std::move(convertito).errore();
    }
    voci.push_back(identificatore_sql(col->nome) + " = ?");
    valori.push_back(std::move(convertito).valore());
  }
  const std::string adesso = adesso_testo();
  if (colonna_cerca(colonne, "updated_at")) {
    voci.emplace_back("updated_at = ?");
    valori.push_back(ValoreSql::di_testo(adesso));
  }
  if (colonna_cerca(colonne, "updated_by")) {
    voci.emplace_back("updated_by = ?");
    valori.push_back(ValoreSql::di_intero(attore.id));
  }
  // With nothing to set, the statement would have an empty SET list, which is not valid SQL. The
  // row is still marked and its composites recalculated.
  if (!voci.empty()) {
    std::string testo = "UPDATE " + identificatore_sql(tabella) + " SET ";
    for (std::size_t i = 0; i < voci.size(); ++i) {
      if (i) testo += ", ";
      testo += voci[i];
    }
    testo += " WHERE rowid = ?";
    // Bound last because its placeholder comes last, after those of the SET list.
    valori.push_back(ValoreSql::di_intero(rowid));
    VLM_PROVA(riga_scrivi(c, tabella, testo, valori));
  }

  VLM_PROVA(entita_segna_modificata(c, tabella, rowid));
  VLM_PROVA(compositi_dopo_scrittura(c, attore, tabella, rowid));
  return successo();
}

namespace {

// The sign-off columns of a generic update: one sent back with the stored value (a form
// sends every field it shows) is dropped; one that would change the stored value is
// refused, since only the table's workflow commands may write it.
Esito colonne_flusso_togli(const DefinizioneEntita& def, const Json& memorizzata, Json& dati) {
  // Removing an unchanged member leaves entita_modifica to take the stored value from the row it
  // loads. A column missing from the stored row is compared as a null pointer.
  for (auto nome : def.flusso) {
    const std::string chiave(nome);
    auto nuovo = dati.find(chiave);
    if (nuovo == dati.end()) continue;
    auto vecchio = memorizzata.find(chiave);
    if (!valori_equivalenti(vecchio == memorizzata.end() ? nullptr : &*vecchio, &*nuovo))
      return errore_con_testo(errore_con_testo(Errore("db.protected_field"), "entity", def.tabella), "field", nome);
    dati.erase(chiave);
  }
  return successo();
}

}  // namespace

Risultato<Json> entita_crea_esegui(const Connessione& c, const Attore& attore, std::string_view tabella,
                                   const Json& dati) {
  VLM_ASSEGNA(const DefinizioneEntita* def, registro_entita_cerca(tabella));
  if (def->fissa) return errore_con_testo(Errore("db.create_not_allowed"), "entity", tabella);
  VLM_PROVA(permesso_verifica(c, attore.id, def->ruoli));
  VLM_ASSEGNA(std::vector<Colonna> colonne, tabella_colonne(c, tabella));
  VLM_ASSEGNA(Json filtrati, dati_filtra_campi(def->protetti, colonne, dati));
  // There is no stored value to compare with at creation, so workflow columns are dropped without
  // an error.
  for (auto nome : def->flusso) filtrati.erase(std::string(nome));

  // Becomes a savepoint when the connection is already in a transaction, so this can run as a step
  // of a larger one.
  VLM_ASSEGNA(Transazione tx, Transazione::inizia(c));
  VLM_ASSEGNA(std::int64_t rowid, entita_inserisci(c, attore, tabella, std::move(filtrati)));
  // Read back after all the writes, so the caller gets the row as stored, including column
  // defaults and recalculated values, rather than the data it sent.
  VLM_ASSEGNA(Json riga, entita_carica(c, tabella, rowid));
  VLM_PROVA(tx.conferma());
  return riga;
}

// Unlike creation, this does not refuse tables marked `fissa`: their existing rows can be changed
// by users with the right roles.
Risultato<Json> entita_aggiorna_esegui(const Connessione& c, const Attore& attore, std::string_view tabella,
                                       std::int64_t rowid, const Json& dati) {
  VLM_ASSEGNA(const DefinizioneEntita* def, registro_entita_cerca(tabella));
  VLM_PROVA(permesso_verifica(c, attore.id, def->ruoli));
  VLM_ASSEGNA(std::vector<Colonna> colonne, tabella_colonne(c, tabella));
  VLM_ASSEGNA(Json filtrati, dati_filtra_campi(def->protetti, colonne, dati));

  VLM_ASSEGNA(Transazione tx, Transazione::inizia(c));
  if (!def->flusso.empty()) {
    // Read inside the transaction, so the workflow columns are compared with the same state that
    // entita_modifica then updates. Tables without such columns skip this extra read.
    VLM_ASSEGNA(Json memorizzata, entita_carica(c, tabella, rowid));
    VLM_PROVA(colonne_flusso_togli(*def, memorizzata, filtrati));
  }
  VLM_PROVA(entita_modifica(c, attore, tabella, rowid, filtrati));
  VLM_ASSEGNA(Json riga, entita_carica(c, tabella, rowid));
  VLM_PROVA(tx.conferma());
  return riga;
}

}  // namespace vlm
