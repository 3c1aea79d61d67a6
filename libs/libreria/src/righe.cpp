/*
 * Reads, checks and writes the rows of the three library tables, and keeps composite devices in
 * step with their components. Writes follow one path: the table name is checked against a fixed
 * list, the row is verified and completed with derived values, the SQL is built from the table's
 * real columns, and the composites above the row are recomputed. That last step can update a
 * device and so start the same path again one level up, until a recomputation changes nothing. The
 * extraction functions at the end cut a JSON object down to a known column list. No transaction is
 * opened here, so a caller needing several writes to stand together must open one.
 */
#include "libreria/righe.h"
#include "db/blob.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/entita.h"
#include "db/identificatori.h"
#include "db/memoria_inserimenti.h"
#include "db/regole.h"
#include "sif/dispositivi.h"

#include <algorithm>
#include <set>

namespace vlm {

namespace {

// Columns that callers cannot set through ordinary row data: validation drops them and the INSERT
// and UPDATE loops skip them. Creation and update add the uid and the times themselves.
bool colonna_di_sistema_libreria(std::string_view nome) {
  return nome == "id" || nome == "global_uid" || nome == "created_at" || nome == "updated_at";
}

// The pointer leads into the given vector, so it is good just as long as that vector lives
// unchanged; null means no such column.
const Colonna* colonna_cerca(const std::vector<Colonna>& colonne, std::string_view nome) {
  for (const Colonna& c : colonne)
    if (c.nome == nome) return &c;
  return nullptr;
}

// Sorting makes the outcome independent of the order in the input: with "zz" and "aa" both
// unknown, the error names "aa". Repeated names are reduced to one.
std::vector<std::string> chiavi_ordinate(const Json& oggetto) {
  std::vector<std::string> chiavi;
  for (auto it = oggetto.begin(); it != oggetto.end(); ++it) chiavi.push_back(it.key());
  std::sort(chiavi.begin(), chiavi.end());
  chiavi.erase(std::unique(chiavi.begin(), chiavi.end()), chiavi.end());
  return chiavi;
}

Errore campo_sconosciuto(std::string_view campo) {
  return errore_con_testo(Errore("db.unknown_field"), "field", campo);
}

}  // namespace

namespace {

// The table's columns: those the run keeps (an import reads them once per table), else
// read now into `lette`.
Risultato<const std::vector<Colonna>*> colonne_tabella(const Connessione& c, std::string_view tabella,
                                                       std::vector<Colonna>& lette) {
  // Table names cannot be bound as SQL parameters and are joined into the statement text, so names
  // outside these three are refused here first.
  if (tabella != "library_device" && tabella != "library_component" && tabella != "library_document")
    return errore_con_testo(Errore("db.unknown_entity"), "entity", tabella);
  return ColonneTenute::leggi(c, tabella, lette);
}

}  // namespace

Risultato<std::vector<Colonna>> colonne_libreria_leggi(const Connessione& c, std::string_view tabella) {
  std::vector<Colonna> lette;
  VLM_ASSEGNA(const std::vector<Colonna>* colonne, colonne_tabella(c, tabella, lette));
  // The address tells where the list came from: the local vector can be returned directly, while a
  // kept one must be copied and left in place.
  if (colonne == &lette) return lette;
  return *colonne;
}

Risultato<std::optional<Json>> riga_libreria_cerca(const Connessione& c, std::string_view tabella, std::int64_t id) {
  std::vector<Colonna> lette;
  // Called for its refusal of unknown tables; the columns themselves are not needed for a SELECT
  // *.
  VLM_PROVA(colonne_tabella(c, tabella, lette));
  VLM_ASSEGNA(std::vector<Json> righe, righe_leggi(c, "SELECT * FROM " + identificatore_sql(tabella) + " WHERE id = ?1",
                                                   {ValoreSql::di_intero(id)}));
  if (righe.empty()) return std::optional<Json>();
  return std::optional<Json>(std::move(righe.front()));
}

// The strict form of the search above: a missing row becomes an error naming table and id.
Risultato<Json> riga_libreria_leggi(const Connessione& c, std::string_view tabella, std::int64_t id) {
  VLM_ASSEGNA(std::optional<Json> riga, riga_libreria_cerca(c, tabella, id));
  if (!riga) return errore_con_numero(errore_con_testo(Errore("db.not_found"), "entity", tabella), "id", id);
  return std::move(*riga);
}

// Filters incoming data. An unknown name is an error, while a system column is dropped silently,
// so a row read from the library can be passed back whole without changing its id or times.
Risultato<Json> libreria_dati_valida(const Connessione& c, std::string_view tabella, const Json& dati) {
  VLM_ASSEGNA(std::vector<Colonna> colonne, colonne_libreria_leggi(c, tabella));
  Json out = json_oggetto();
  for (const std::string& k : chiavi_ordinate(dati)) {
    if (!colonna_cerca(colonne, k)) return campo_sconosciuto(k);
    if (colonna_di_sistema_libreria(k)) continue;
    out[k] = dati.at(k);
  }
  return out;
}

// Checks a full row and may change it, filling in derived values or reordering it. `attuale` is
// the stored row on an update and null for a new one. Callers must build their SQL from `riga`
// after this call, not before.
Esito riga_libreria_verifica(const Connessione& c, std::string_view tabella, const Json* attuale, Json& riga) {
  if (tabella == "library_device") return sif::dispositivo_completa_derivati(c, sif::TABELLE_LIBRERIA, attuale, riga);
  if (tabella == "library_component") {
    VLM_PROVA(componente_verifica(c, sif::TABELLE_LIBRERIA, riga));
    json_ordina(riga);
    return successo();
  }
  // Just library_document is left here, since the column lookup in the callers has already refused
  // other names.
  for (std::string_view campo : {"device_id", "title", "file_name", "file_sha256"})
    VLM_PROVA(campo_obbligatorio_verifica(riga, campo));
  if (auto it = riga.find("file_name"); it != riga.end() && it->is_string())
    VLM_PROVA(nome_file_verifica(it->get_ref<const std::string&>()));
  return successo();
}

namespace {

// Shared body of the two creation functions. `uid_dato` is null when the caller has no say on the
// uid; otherwise it points to the text to use, which is moved from.
Risultato<std::int64_t> riga_crea(const Connessione& c, std::string_view tabella, Json riga, std::string* uid_dato) {
  std::vector<Colonna> lette;
  VLM_ASSEGNA(const std::vector<Colonna>* tenute, colonne_tabella(c, tabella, lette));
  const std::vector<Colonna>& colonne = *tenute;
  // Runs before the statement is built, because the derived values it adds to the row have to be
  // inserted too.
  VLM_PROVA(riga_libreria_verifica(c, tabella, nullptr, riga));

  std::string uid;
  // A given uid wins if it is not blank. Without one, the row's own global_uid is used, and
  // failing that a new one is made. A given but blank uid leads straight to a new one, even if the
  // row carries a global_uid.
  if (uid_dato && !testo_vuoto(*uid_dato))
    uid = std::move(*uid_dato);
  else if (auto it = riga.find("global_uid");
           !uid_dato && it != riga.end() && it->is_string() && !testo_vuoto(it->get<std::string>()))
    uid = it->get<std::string>();
  else
    uid = global_uid_nuovo();

  std::string nomi;
  std::string segnaposti;
  std::vector<ValoreSql> valori;
  valori.reserve(colonne.size());
  nomi.reserve(32 * colonne.size());
  segnaposti.reserve(3 * colonne.size());
  // Names, placeholders and values grow together here. The placeholders are bare question marks,
  // bound by position, so adding to one list outside this function would shift every later value.
  auto aggiungi = [&](std::string_view nome, ValoreSql v) {
    if (!nomi.empty()) {
      nomi += ", ";
      segnaposti += ", ";
    }
    nomi += identificatore_sql(nome);
    segnaposti += "?";
    valori.push_back(std::move(v));
  };
  // Must come before the typed reference to the members below, which is valid on an object alone.
  if (!riga.is_object()) return Errore("json.object_expected");
  // A row in name order (as the checks leave a device or a component) is searched by
  // halves for each column, any other member by member.
  const auto& membri = riga.get_ref<const Json::object_t&>();
  auto prima = [](const auto& a, const auto& b) { return a.first < b.first; };
  const bool in_ordine = std::is_sorted(membri.begin(), membri.end(), prima);
  for (const Colonna& col : colonne) {
    // The uid and the times are added after the loop; taking them from the row as well would name
    // the same column twice in the INSERT.
    if (colonna_di_sistema_libreria(col.nome)) continue;
    const Json* valore = nullptr;
    if (in_ordine) {
      auto it = std::lower_bound(membri.begin(), membri.end(), col.nome,
                                 [](const auto& m, const std::string& n) { return m.first < n; });
      if (it != membri.end() && it->first == col.nome) valore = &it->second;
    } else if (auto it = riga.find(col.nome); it != riga.end()) {
      valore = &*it;
    }
    // A column absent from the row is left out of the statement, so the table's default applies,
    // whereas a member holding null goes through the conversion as a value.
    if (!valore) continue;
    VLM_ASSEGNA(ValoreSql v, valore_in_sql(col, *valore));
    aggiungi(col.nome, std::move(v));
  }
  aggiungi("global_uid", ValoreSql::di_testo(uid));
  if (colonna_cerca(colonne, "created_at")) {
    // The clock is read once so that a new row starts with equal creation and update times.
    const std::string adesso = adesso_testo();
    aggiungi("created_at", ValoreSql::di_testo(adesso));
    aggiungi("updated_at", ValoreSql::di_testo(adesso));
  }
  // A value outside its column's range names the table too.
  if (auto r = comando_esegui(
          c, "INSERT INTO " + identificatore_sql(tabella) + " (" + nomi + ") VALUES (" + segnaposti + ")", valori);
      !r.ok())
    return errore_della_tabella(std::move(r).errore(), tabella);
  // To be read before anything else writes on this connection: the recomputation below can run
  // further statements.
  const std::int64_t id = sqlite3_last_insert_rowid(c.handle());
  // A new device's id has never been used (the table counts its ids with AUTOINCREMENT
  // and its references are enforced), so no composite can list it yet.
  if (tabella != "library_device") VLM_PROVA(compositi_padre_ricalcola(c, tabella, id, nullptr));
  return id;
}

}  // namespace

// Keeps a non-blank global_uid found in the row, otherwise makes a new one.
Risultato<std::int64_t> libreria_riga_crea(const Connessione& c, std::string_view tabella, Json riga) {
  return riga_crea(c, tabella, std::move(riga), nullptr);
}

// For callers that have already settled the uid, for instance through uid_globale_scegli; the
// row's own global_uid is ignored.
Risultato<std::int64_t> libreria_riga_crea(const Connessione& c, std::string_view tabella, Json riga,
                                           std::string global_uid) {
  return riga_crea(c, tabella, std::move(riga), &global_uid);
}

// Lays the changes over the stored row, verifies the result as a whole and writes it back. System
// columns in the changes are recognised but not written. An unknown id is an error.
Esito libreria_riga_aggiorna(const Connessione& c, std::string_view tabella, std::int64_t id, const Json& modifiche) {
  VLM_ASSEGNA(std::vector<Colonna> colonne, colonne_libreria_leggi(c, tabella));
  VLM_ASSEGNA(Json attuale, riga_libreria_leggi(c, tabella, id));
  Json unita = attuale;
  for (const std::string& k : chiavi_ordinate(modifiche)) {
    if (!colonna_cerca(colonne, k)) return campo_sconosciuto(k);
    unita[k] = modifiche.at(k);
  }
  // Verification sees both rows, the stored one and the merged one, so `attuale` has to stay
  // untouched while `unita` is changed.
  VLM_PROVA(riga_libreria_verifica(c, tabella, &attuale, unita));

  std::string assegnazioni;
  std::vector<ValoreSql> valori;
  auto aggiungi = [&](std::string_view nome, ValoreSql v) {
    if (!assegnazioni.empty()) assegnazioni += ", ";
    assegnazioni += identificatore_sql(nome) + " = ?";
    valori.push_back(std::move(v));
  };
  // Goes over the table's columns, not over the changes: verification may have altered derived
  // columns the caller never mentioned, and those must be saved too.
  for (const Colonna& col : colonne) {
    if (colonna_di_sistema_libreria(col.nome)) continue;
    auto it = unita.find(col.nome);
    if (it == unita.end()) continue;
    VLM_ASSEGNA(ValoreSql v, valore_in_sql(col, *it));
    aggiungi(col.nome, std::move(v));
  }
  if (colonna_cerca(colonne, "updated_at")) aggiungi("updated_at", ValoreSql::di_testo(adesso_testo()));
  // The id belongs to the last placeholder, the one in WHERE, so it is added after all the
  // assigned values.
  valori.push_back(ValoreSql::di_intero(id));
  if (auto r =
          comando_esegui(c, "UPDATE " + identificatore_sql(tabella) + " SET " + assegnazioni + " WHERE id = ?", valori);
      !r.ok())
    return errore_della_tabella(std::move(r).errore(), tabella);
  // The row as it was before goes along, because a component moved from parent 4 to parent 7
  // alters both.
  return compositi_padre_ricalcola(c, tabella, id, &attuale);
}

// Finds the composites that depend on a changed row and recomputes each once. `precedente` is the
// row before the change, or null if there was none. For library_document the set stays empty and
// nothing happens.
Esito compositi_padre_ricalcola(const Connessione& c, std::string_view tabella, std::int64_t id,
                                const Json* precedente) {
  std::set<std::int64_t> compositi;
  if (tabella == "library_component") {
    if (precedente) {
      if (auto p = dati_campo_intero(*precedente, "parent_id")) compositi.insert(*p);
    }
    // The optional search is used because the component may be gone; then the parent in
    // `precedente` is the one left to recompute.
    VLM_ASSEGNA(std::optional<Json> ora, riga_libreria_cerca(c, tabella, id));
    if (ora) {
      if (auto p = dati_campo_intero(*ora, "parent_id")) compositi.insert(*p);
    }
  } else if (tabella == "library_device") {
    // The set drops repeated parents (DISTINCT would build a temporary table each time).
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT parent_id FROM library_component WHERE device_id = ?1"));
    VLM_PROVA(s.lega(1, ValoreSql::di_intero(id)));
    VLM_PROVA(s.per_riga([&] { compositi.insert(s.intero(0)); }));
  }
  // Starts after all parent ids are in the set and the query is closed, since recomputing a parent
  // can write to the library tables.
  for (std::int64_t p : compositi) VLM_PROVA(composito_libreria_ricalcola(c, p));
  return successo();
}

// Recomputes a device's derived values from its stored row and saves just when something differs.
// A device that no longer exists is no error, as there is nothing left to keep in step.
Esito composito_libreria_ricalcola(const Connessione& c, std::int64_t id) {
  VLM_ASSEGNA(std::optional<Json> memorizzata, riga_libreria_cerca(c, "library_device", id));
  if (!memorizzata) return successo();
  Json copia = *memorizzata;
  VLM_PROVA(sif::dispositivo_completa_derivati(c, sif::TABELLE_LIBRERIA, &*memorizzata, copia));
  Json modifiche = json_oggetto();
  for (auto it = copia.begin(); it != copia.end(); ++it) {
    auto m = memorizzata->find(it.key());
    const Json* prima = m == memorizzata->end() ? nullptr : &*m;
    if (!valori_equivalenti(prima, &it.value())) modifiche[it.key()] = it.value();
  }
  // This ends the climb. If C changes inside B and B inside A, B is recomputed; when its values
  // come out the same, A is never reached, otherwise the update below goes on to A.
  if (modifiche.empty()) return successo();
  return libreria_riga_aggiorna(c, "library_device", id, modifiche);
}

// Keeps a proposed uid if it is not blank and no row of the table has it, otherwise makes a new
// one. It reserves nothing: the uid counts as taken once its row is inserted.
Risultato<std::string> uid_globale_scegli(const Connessione& c, std::string_view tabella, std::string_view proposto) {
  std::vector<Colonna> lette;
  VLM_PROVA(colonne_tabella(c, tabella, lette));
  VLM_ASSEGNA(std::int64_t n,
              intero_seleziona(c, "SELECT COUNT(*) FROM " + identificatore_sql(tabella) + " WHERE global_uid = ?1",
                               {ValoreSql::di_testo(std::string(proposto))}));
  if (n == 0 && !testo_vuoto(proposto)) return std::string(proposto);
  return global_uid_nuovo();
}

namespace {

// The result holds views, not copies, so the texts behind `colonne` must outlive it; this matters
// for the static lists below.
std::vector<std::string_view> nomi_ordinati(std::span<const std::string_view> colonne) {
  std::vector<std::string_view> nomi(colonne.begin(), colonne.end());
  std::sort(nomi.begin(), nomi.end());
  return nomi;
}

// The members of the object named in `nomi` (in ascending order), in one pass over the
// object: its own lookup goes member by member, which for every listed name is the slow
// part. An object already in name order is merged with the list.
// From an object given as an rvalue the chosen values are moved out instead of copied.
template <class J>
Json membri_scelti(J&& oggetto, const std::vector<std::string_view>& nomi) {
  // For an lvalue J is deduced as a reference and values are copied; for an rvalue it is a plain
  // type and they can be moved out.
  constexpr bool sposta = !std::is_lvalue_reference_v<J>;
  Json out = json_oggetto();
  // Anything that is not an object gives an empty object, not an error.
  if (!oggetto.is_object()) return out;
  auto& scelti = out.get_ref<Json::object_t&>();
  scelti.reserve(nomi.size());
  std::size_t j = 0;
  bool in_ordine = true;
  const std::string* precedente = nullptr;
  for (auto& [k, v] : oggetto.template get_ref<std::conditional_t<sposta, Json::object_t&, const Json::object_t&>>()) {
    // Once a name comes before its predecessor the flag stays false for the rest of the pass,
    // because `j` never moves back. With names a, b, d and members a, d, b, the first two are
    // matched by merging and b by binary search.
    if (precedente && k < *precedente) in_ordine = false;
    precedente = &k;
    bool presente;
    if (in_ordine) {
      while (j < nomi.size() && nomi[j] < k) ++j;
      presente = j < nomi.size() && nomi[j] == k;
    } else {
      presente = std::binary_search(nomi.begin(), nomi.end(), std::string_view(k));
    }
    if (!presente) continue;
    if constexpr (sposta)
      scelti.emplace_back(k, std::move(v));
    else
      scelti.emplace_back(k, v);
  }
  json_ordina(out);
  return out;
}

}  // namespace

// Sorts the list on each call, as the columns vary by caller; the functions below sort their fixed
// lists once and keep them.
Json colonne_estrai(const Json& oggetto, std::span<const std::string_view> colonne) {
  return membri_scelti(oggetto, nomi_ordinati(colonne));
}

Json documento_metadati_estrai(const Json& oggetto) {
  static const std::vector<std::string_view> nomi = nomi_ordinati(COLONNE_METADATI_DOCUMENTO);
  return membri_scelti(oggetto, nomi);
}
Json dispositivo_colonne_estrai(const Json& oggetto) {
  static const std::vector<std::string_view> nomi = nomi_ordinati(COLONNE_DISPOSITIVO_LIBRERIA);
  return membri_scelti(oggetto, nomi);
}
// For a caller that is done with the object: the chosen values are taken out of it, so its
// contents must not be relied on afterwards.
Json dispositivo_colonne_estrai(Json&& oggetto) {
  static const std::vector<std::string_view> nomi = nomi_ordinati(COLONNE_DISPOSITIVO_LIBRERIA);
  return membri_scelti(std::move(oggetto), nomi);
}
// Prepares a device row for insertion, handing the object back whole when it needs no filtering.
// created_at and updated_at are tolerated on that route since creation skips them; the filtering
// route removes them.
Json dispositivo_riga_nuova(Json&& oggetto) {
  static const std::vector<std::string_view> nomi = [] {
    std::vector<std::string_view> n = nomi_ordinati(COLONNE_DISPOSITIVO_LIBRERIA);
    n.insert(n.end(), {"created_at", "updated_at"});
    std::sort(n.begin(), n.end());
    return n;
  }();
  if (!oggetto.is_object()) return json_oggetto();
  // One pass of both lists in order: every member found among the names, none twice.
  std::size_t j = 0;
  const std::string* precedente = nullptr;
  bool tale_e_quale = true;
  for (const auto& [k, v] : oggetto.get_ref<const Json::object_t&>()) {
    // The order must be strict, so a repeated name also ends the quick check. Nothing has been
    // moved yet at this point, and the filter still receives the whole object.
    if (precedente && !(*precedente < k)) {
      tale_e_quale = false;
      break;
    }
    precedente = &k;
    while (j < nomi.size() && nomi[j] < k) ++j;
    if (j == nomi.size() || nomi[j] != k) {
      tale_e_quale = false;
      break;
    }
  }
  if (tale_e_quale) return std::move(oggetto);
  return dispositivo_colonne_estrai(std::move(oggetto));
}

// Lists library devices with their component and document counts, sorted by manufacturer and
// model. The three filters combine with AND, and each has a value that switches it off: an empty
// search, a null type, 0 for simple devices only.
Risultato<std::vector<Json>> dispositivi_libreria_elenca(const Connessione& c, const FiltroLibreria& filtro) {
  // Trimmed and lowercased to match lower() in the query: " AB_1 " searches for "ab_1". The query
  // uses instr, not LIKE, so the underscore and the percent sign stand for themselves.
  const std::string ricerca = testo_minuscolo(testo_rifila(filtro.ricerca));
  // An empty type is treated like an absent one; bound as text it would ask for devices whose type
  // is empty.
  const ValoreSql tipo = filtro.tipo && !filtro.tipo->empty() ? ValoreSql::di_testo(*filtro.tipo) : ValoreSql::nullo();
  return righe_leggi(c,
                     "SELECT d.*, "
                     "(SELECT COUNT(*) FROM library_component c WHERE c.parent_id = d.id) AS component_count, "
                     "(SELECT COUNT(*) FROM library_document x WHERE x.device_id = d.id) AS document_count "
                     "FROM library_device d "
                     "WHERE (?1 = '' OR instr(lower(d.manufacturer), ?1) > 0 OR instr(lower(d.model), ?1) > 0 "
                     "OR instr(lower(d.part_number), ?1) > 0 OR instr(lower(d.description), ?1) > 0) "
                     "AND (?2 IS NULL OR d.device_type = ?2) AND (?3 = 0 OR d.is_composite = 0) "
                     "ORDER BY d.manufacturer, d.model",
                     {ValoreSql::di_testo(ricerca), tipo, ValoreSql::di_intero(filtro.soloSemplici ? 1 : 0)});
}

}  // namespace vlm
