/*
 * Copies devices and their documents from a library database into a project database, refreshes
 * the copies later and reports where the two differ. The link is text: a project device keeps in
 * library_uid the global_uid of its library row, because numeric ids differ between the two
 * databases. Copying and refreshing walk a composite's components recursively, and each public
 * writing call checks the role first, then opens one transaction on the project and confirms it
 * after the whole walk. The library connection is only read here. The comparison writes nothing
 * and checks no role.
 */
#include "libreria/progetto.h"
#include "core/json.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/blob.h"
#include "db/cascata.h"
#include "db/codici.h"
#include "db/entita.h"
#include "db/permessi.h"
#include "db/valori.h"
#include "libreria/righe.h"

#include <set>

namespace vlm {

namespace {

// A missing is_composite counts as a simple device, as does 0; any other integer makes it a
// composite.
bool composito(const Json& riga) {
  auto v = dati_campo_intero(riga, "is_composite");
  return v && *v != 0;
}

// Looks for the project's copy of a library device. If several devices carry the same uid the
// lowest id wins, so repeated calls settle on the same one; no copy gives an empty optional, not
// an error.
Risultato<std::optional<std::int64_t>> progetto_per_uid_libreria(const Connessione& prog, const std::string& uid) {
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(prog, "SELECT id FROM device WHERE library_uid = ?1 ORDER BY id LIMIT 1"));
  VLM_PROVA(s.lega(1, ValoreSql::di_testo(uid)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(s.intero(0));
}

// Links a child to its parent in the project. The values are first cut down to the component
// columns, so the library's own ids cannot slip in, and the two project ids are added afterwards.
Risultato<std::int64_t> componente_progetto_crea(const Connessione& prog, const Attore& attore, std::int64_t padre,
                                                 std::int64_t figlio, const Json& valori) {
  Json riga = colonne_estrai(valori, COLONNE_COMPONENTE);
  riga["parent_id"] = padre;
  riga["device_id"] = figlio;
  // parent_id and device_id were appended at the end, so the row has to be put back in order
  // before it is handed to the entity layer.
  json_ordina(riga);
  return entita_inserisci(prog, attore, "device_component", std::move(riga));
}

// Returns the project id for a library uid, creating the device and everything below it when
// absent. A device already in the project is returned as it stands, without a refresh, so a child
// shared by two composites is copied once. It opens no transaction, so the caller must hold one.
Risultato<std::int64_t> copia(const Connessione& prog, const Connessione& lib, const Attore& attore,
                              const std::string& uid) {
  VLM_ASSEGNA(std::optional<std::int64_t> esistente, progetto_per_uid_libreria(prog, uid));
  if (esistente) return *esistente;
  VLM_ASSEGNA(Json sorgente, dispositivo_libreria_richiesto(lib, uid));
  Json riga = dispositivo_colonne_estrai(sorgente);
  riga["library_uid"] = uid;
  riga["library_synced_at"] = adesso_testo();
  json_ordina(riga);
  // The device goes in before its children, which is also what ends the recursion on a cycle: if A
  // lists B and B lists A, the inner call for A finds this row by uid and returns its id instead
  // of descending again.
  VLM_ASSEGNA(std::int64_t id, entita_inserisci(prog, attore, "device", std::move(riga)));
  if (composito(sorgente)) {
    // Components are looked up by the library's numeric id, taken from the library row; the
    // project id in `id` belongs to another database.
    VLM_ASSEGNA(std::vector<RigaComponenteLibreria> righe,
                componenti_libreria_leggi(lib, dati_campo_intero(sorgente, "id").value_or(0)));
    for (const RigaComponenteLibreria& r : righe) {
      VLM_ASSEGNA(std::int64_t figlio, copia(prog, lib, attore, r.figlio_uid));
      VLM_PROVA(componente_progetto_crea(prog, attore, id, figlio, r.valori));
    }
  }
  return id;
}

// One refresh per library device and command: composites that contain each other (a
// library file made elsewhere) end in the entity layer's refusal instead of recursing.
Esito riallinea(const Connessione& prog, const Connessione& lib, const Attore& attore, std::int64_t id,
                std::set<std::string>& fatti) {
  VLM_ASSEGNA(Json riga, entita_carica(prog, "device", id));
  VLM_ASSEGNA(std::string uid, uid_libreria_richiesto(riga));
  VLM_ASSEGNA(Json sorgente, dispositivo_libreria_richiesto(lib, uid));
  // Marked before the children are visited, not after: a descendant that lists this device again
  // must find it here, or the two would keep calling each other.
  fatti.insert(uid);
  Json modifiche = dispositivo_colonne_estrai(sorgente);
  modifiche["library_synced_at"] = adesso_testo();
  json_ordina(modifiche);
  if (!composito(sorgente)) return entita_modifica(prog, attore, "device", id, modifiche);

  VLM_ASSEGNA(std::vector<RigaComponenteLibreria> righe,
              componenti_libreria_leggi(lib, dati_campo_intero(sorgente, "id").value_or(0)));
  // New child ids and their values are gathered here before any component row is touched. A child
  // listed in two rows gives two pairs, though it is refreshed once.
  std::vector<std::pair<std::int64_t, Json>> coppie;
  for (const RigaComponenteLibreria& r : righe) {
    VLM_ASSEGNA(std::optional<std::int64_t> trovato, progetto_per_uid_libreria(prog, r.figlio_uid));
    std::int64_t figlio = 0;
    if (trovato) {
      figlio = *trovato;
      // A child already begun in this command still gets its component row below; just the refresh
      // is skipped.
      if (!fatti.count(r.figlio_uid)) VLM_PROVA(riallinea(prog, lib, attore, figlio, fatti));
    } else {
      VLM_ASSEGNA(figlio, copia(prog, lib, attore, r.figlio_uid));
    }
    coppie.emplace_back(figlio, r.valori);
  }
  // The old row ids are read into memory in a block of their own, so the SELECT on
  // device_component is finished before rows are deleted from that same table.
  std::vector<std::int64_t> vecchi;
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(prog, "SELECT id FROM device_component WHERE parent_id = ?1"));
    VLM_PROVA(s.lega(1, ValoreSql::di_intero(id)));
    VLM_PROVA(s.per_riga([&] { vecchi.push_back(s.intero(0)); }));
  }
  // The component rows are replaced, not matched one by one: old rows out, device values changed,
  // new rows in. They therefore get new ids at each refresh, and nothing should hold on to a
  // device_component id across it.
  for (std::int64_t v : vecchi) VLM_PROVA(entita_rimuovi(prog, attore, "device_component", v));
  VLM_PROVA(entita_modifica(prog, attore, "device", id, modifiche));
  for (const auto& [figlio, valori] : coppie) VLM_PROVA(componente_progetto_crea(prog, attore, id, figlio, valori));
  return successo();
}

// A component row on the project side: the child's project id, its library uid and the component
// values.
struct RigaComponenteProgetto {
  std::int64_t figlio_id;
  std::string figlio_uid;
  Json valori;
};

// Tells whether a composite's component list, or the values of a listed child, differ from the
// library. It stops at the first difference. Just the direct children are compared: the component
// lists of children that are composites themselves are not opened.
Risultato<bool> componenti_diversi(const Connessione& prog, const Connessione& lib, std::int64_t id,
                                   std::int64_t id_libreria) {
  VLM_ASSEGNA(std::vector<Json> progetto,
              righe_leggi(prog,
                          "SELECT c.quantity, c.voting, c.beta_factor, c.sort_order, d.id AS figlio_id, "
                          "d.library_uid AS figlio_uid FROM device_component c JOIN device d "
                          "ON d.id = c.device_id WHERE c.parent_id = ?1 ORDER BY c.sort_order, c.id",
                          {ValoreSql::di_intero(id)}));
  VLM_ASSEGNA(std::vector<RigaComponenteLibreria> libreria, componenti_libreria_leggi(lib, id_libreria));
  // Besides settling the answer early, this equality lets the loop use one index for both lists.
  if (progetto.size() != libreria.size()) return true;
  // Rows are paired by position, which works because both queries sort by sort_order and then by
  // id. Children X, Y in the project against Y, X in the library differ at index 0.
  for (std::size_t i = 0; i < progetto.size(); ++i) {
    const Json& p = progetto[i];
    const RigaComponenteLibreria& l = libreria[i];
    if (json_testo_rifilato(p, "figlio_uid") != l.figlio_uid) return true;
    for (std::string_view k : COLONNE_COMPONENTE)
      if (!valori_equivalenti(json_membro(p, k), json_membro(l.valori, k))) return true;
    // The join brought just the child's id and uid, so the full rows are loaded here to compare
    // the device columns as well.
    VLM_ASSEGNA(Json dp, entita_carica(prog, "device", dati_campo_intero(p, "figlio_id").value_or(0)));
    VLM_ASSEGNA(Json dl, dispositivo_libreria_richiesto(lib, l.figlio_uid));
    if (!dispositivo_differenze_libreria(dp, dl).empty()) return true;
  }
  return false;
}

}  // namespace

// Here absence is a normal answer, an empty optional, which the comparison needs to report a
// device that has left the library.
Risultato<std::optional<Json>> dispositivo_libreria_per_uid(const Connessione& lib, std::string_view uid) {
  VLM_ASSEGNA(std::vector<Json> righe, righe_leggi(lib, "SELECT * FROM library_device WHERE global_uid = ?1",
                                                   {ValoreSql::di_testo(std::string(uid))}));
  if (righe.empty()) return std::optional<Json>();
  return std::optional<Json>(std::move(righe.front()));
}

// The same lookup for callers that cannot go on without the device: absence becomes an error
// carrying the uid.
Risultato<Json> dispositivo_libreria_richiesto(const Connessione& lib, std::string_view uid) {
  VLM_ASSEGNA(std::optional<Json> riga, dispositivo_libreria_per_uid(lib, uid));
  if (!riga) return errore_con_testo(Errore("library.device_not_found"), "uid", uid);
  return std::move(*riga);
}

// Reads a composite's direct components, naming each child by global_uid so that the result makes
// sense in another database. The ordering is part of the contract, since the comparison pairs rows
// by position. A device without components gives an empty list.
Risultato<std::vector<RigaComponenteLibreria>> componenti_libreria_leggi(const Connessione& lib, std::int64_t id) {
  VLM_ASSEGNA(std::vector<Json> righe,
              righe_leggi(lib,
                          "SELECT c.quantity, c.voting, c.beta_factor, c.sort_order, d.global_uid AS figlio_uid "
                          "FROM library_component c JOIN library_device d ON d.id = c.device_id "
                          "WHERE c.parent_id = ?1 ORDER BY c.sort_order, c.id",
                          {ValoreSql::di_intero(id)}));
  std::vector<RigaComponenteLibreria> out;
  for (const Json& r : righe)
    out.push_back({json_testo_rifilato(r, "figlio_uid"), colonne_estrai(r, COLONNE_COMPONENTE)});
  return out;
}

// The uid is trimmed before the test, so a library_uid made of blanks is refused just like a
// missing one.
Risultato<std::string> uid_libreria_richiesto(const Json& riga) {
  std::string uid = json_testo_rifilato(riga, "library_uid");
  if (uid.empty()) return Errore("device.not_from_library");
  return uid;
}

// Compares the shared library columns and lists one object per differing column. An absent member
// goes to the comparison as a null pointer and is reported as JSON null: a column missing in the
// project and 5 in the library gives progetto null, libreria 5. An empty array means no
// difference.
Json dispositivo_differenze_libreria(const Json& progetto, const Json& libreria) {
  Json out = Json::array();
  for (std::string_view k : COLONNE_DISPOSITIVO_LIBRERIA) {
    const Json* p = json_membro(progetto, k);
    const Json* l = json_membro(libreria, k);
    if (valori_equivalenti(p, l)) continue;
    Json d = json_oggetto();
    d["campo"] = k;
    d["progetto"] = p ? *p : Json(nullptr);
    d["libreria"] = l ? *l : Json(nullptr);
    out.push_back(std::move(d));
  }
  return out;
}

// The id returned may be that of a device that was already in the project, in which case nothing
// is written.
Risultato<std::int64_t> dispositivo_da_libreria(const Connessione& prog, const Connessione& lib, const Attore& attore,
                                                const std::string& uid) {
  VLM_PROVA(permesso_verifica(prog, attore.id, RUOLI_INGEGNERIA));
  VLM_ASSEGNA(Transazione tx, Transazione::inizia(prog));
  // The device, its children and the component rows share this transaction, so a failure deep in
  // the tree returns before the confirmation below.
  VLM_ASSEGNA(std::int64_t id, copia(prog, lib, attore, uid));
  VLM_PROVA(tx.conferma());
  return id;
}

// Refreshes one device and its descendants as a single change. `fatti` starts empty for each
// command, so a later command refreshes everything again.
Esito dispositivo_aggiorna_da_libreria(const Connessione& prog, const Connessione& lib, const Attore& attore,
                                       std::int64_t id) {
  VLM_PROVA(permesso_verifica(prog, attore.id, RUOLI_INGEGNERIA));
  VLM_ASSEGNA(Transazione tx, Transazione::inizia(prog));
  std::set<std::string> fatti;
  VLM_PROVA(riallinea(prog, lib, attore, id, fatti));
  return tx.conferma();
}

// Fails if the project device does not exist or has no library uid, but not if the library lacks
// the device: that is reported as inLibreria false.
Risultato<Json> dispositivo_confronta_libreria(const Connessione& prog, const Connessione& lib, std::int64_t id) {
  VLM_ASSEGNA(Json riga, entita_carica(prog, "device", id));
  VLM_ASSEGNA(std::string uid, uid_libreria_richiesto(riga));
  const Json* sincronizzato = json_membro(riga, "library_synced_at");
  VLM_ASSEGNA(std::optional<Json> sorgente, dispositivo_libreria_per_uid(lib, uid));
  Json r = json_oggetto();
  r["libraryUid"] = uid;
  r["inLibreria"] = sorgente.has_value();
  r["librarySyncedAt"] = sincronizzato && sincronizzato->is_string() ? *sincronizzato : Json(nullptr);
  // The remaining fields get their defaults first, so the answer has the same members whether or
  // not the library row exists.
  r["libraryUpdatedAt"] = nullptr;
  r["differenze"] = Json::array();
  r["componentiDiversi"] = false;
  if (sorgente) {
    const Json* aggiornato = json_membro(*sorgente, "updated_at");
    if (aggiornato && aggiornato->is_string()) r["libraryUpdatedAt"] = *aggiornato;
    r["differenze"] = dispositivo_differenze_libreria(riga, *sorgente);
    // One composite side is enough. A simple project device against a library composite with 3
    // components compares 0 rows with 3 and is reported as different.
    if (composito(riga) || composito(*sorgente)) {
      VLM_ASSEGNA(bool diversi, componenti_diversi(prog, lib, id, dati_campo_intero(*sorgente, "id").value_or(0)));
      r["componentiDiversi"] = diversi;
    }
  }
  return r;
}

// Reads a library file's content by hash, asking SQL for its length first so that an oversized
// blob is refused before it is loaded. A length exactly equal to the maximum is accepted.
Risultato<std::string> blob_libreria_leggi(const Connessione& lib, std::string_view sha256) {
  VLM_ASSEGNA(std::vector<Json> righe, righe_leggi(lib, "SELECT length(content) AS n FROM blob WHERE sha256 = ?1",
                                                   {ValoreSql::di_testo(std::string(sha256))}));
  if (righe.empty()) return errore_con_testo(Errore("file.content_missing"), "sha256", sha256);
  const auto n = dati_campo_intero(righe.front(), "n").value_or(0);
  if (n > static_cast<std::int64_t>(FILE_DIMENSIONE_MASSIMA))
    return errore_con_numero(Errore("file.too_large"), "max", static_cast<std::int64_t>(FILE_DIMENSIONE_MASSIMA));
  return blob_leggi(lib, sha256);
}

// Brings into the project the documents of the library device and of its direct components, and
// returns how many were imported and how many were there before. Running it again imports nothing
// twice, because each copy keeps the uid of the library document it came from.
Risultato<Json> documenti_libreria_copia(const Connessione& prog, const Connessione& lib, const Attore& attore,
                                         std::int64_t id) {
  VLM_PROVA(permesso_verifica(prog, attore.id, RUOLI_GESTIONE));
  VLM_ASSEGNA(Json riga, entita_carica(prog, "device", id));
  VLM_ASSEGNA(std::string uid, uid_libreria_richiesto(riga));
  VLM_ASSEGNA(Json sorgente, dispositivo_libreria_richiesto(lib, uid));
  // The device itself comes first, then its children in component order; components of components
  // are not followed.
  std::vector<Json> fonti{sorgente};
  if (composito(sorgente)) {
    VLM_ASSEGNA(std::vector<RigaComponenteLibreria> righe,
                componenti_libreria_leggi(lib, dati_campo_intero(sorgente, "id").value_or(0)));
    for (const RigaComponenteLibreria& r : righe) {
      VLM_ASSEGNA(Json f, dispositivo_libreria_richiesto(lib, r.figlio_uid));
      fonti.push_back(std::move(f));
    }
  }

  VLM_ASSEGNA(Transazione tx, Transazione::inizia(prog));
  std::int64_t importati = 0;
  std::int64_t gia_presenti = 0;
  // A child listed twice in the composite brings its documents up twice. The second time they are
  // skipped without being counted, so giaPresenti covers just documents found in the project.
  std::set<std::string> visti;
  for (const Json& fonte : fonti) {
    VLM_ASSEGNA(std::vector<Json> documenti,
                righe_leggi(lib,
                            "SELECT * FROM library_document WHERE device_id = ?1 "
                            "ORDER BY created_at DESC, id DESC",
                            {ValoreSql::di_intero(dati_campo_intero(fonte, "id").value_or(0))}));
    const std::string costruttore = json_testo_rifilato(fonte, "manufacturer");
    const std::string modello = json_testo_rifilato(fonte, "model");
    // Trimming the joined text removes the stray blank when one part is empty: no manufacturer and
    // model "M1" gives "M1".
    const std::string equipaggiamento = testo_rifilato(costruttore + " " + modello);
    for (const Json& doc : documenti) {
      const std::string doc_uid = json_testo_rifilato(doc, "global_uid");
      if (!visti.insert(doc_uid).second) continue;
      VLM_ASSEGNA(std::int64_t presenti,
                  intero_seleziona(prog, "SELECT COUNT(*) FROM document WHERE source_library_document_uid = ?1",
                                   {ValoreSql::di_testo(doc_uid)}));
      if (presenti > 0) {
        ++gia_presenti;
        continue;
      }
      // Content is read, the file name checked and the blob saved before the document row is
      // built, because that row stores the hash returned by the save.
      VLM_ASSEGNA(std::string contenuto, blob_libreria_leggi(lib, json_testo_rifilato(doc, "file_sha256")));
      const std::string nome_file = json_testo_rifilato(doc, "file_name");
      VLM_PROVA(nome_file_verifica(nome_file));
      VLM_ASSEGNA(std::string hash, blob_salva(prog, nome_file, contenuto));
      const std::string tipo = json_testo_rifilato(doc, "document_type");
      const std::string descrizione = json_testo_rifilato(doc, "description");
      Json nuovo = json_oggetto();
      nuovo["title"] = json_testo_rifilato(doc, "title");
      nuovo["description"] = descrizione;
      nuovo["file_name"] = nome_file;
      nuovo["document_type"] = tipo;
      nuovo["status"] = "approved";
      nuovo["file_sha256"] = hash;
      // The size is taken from the bytes actually read, not from the library's row.
      nuovo["file_size"] = static_cast<std::int64_t>(contenuto.size());
      nuovo["source_library_document_uid"] = doc_uid;
      nuovo["author_id"] = attore.id;
      nuovo["owner_id"] = attore.id;
      json_ordina(nuovo);
      // The document row must exist before its detail row, which refers to it through document_id.
      VLM_ASSEGNA(std::int64_t doc_id, entita_inserisci(prog, attore, "document", std::move(nuovo)));
      Json sotto = json_oggetto();
      sotto["document_id"] = doc_id;
      sotto["equipment_covered"] = equipaggiamento;
      sotto["manufacturer"] = costruttore;
      // Every type other than "manual" is stored as a certificate.
      if (tipo == "manual") {
        sotto["manual_type"] = "user";
        sotto["model_number"] = modello;
        json_ordina(sotto);
        VLM_PROVA(entita_inserisci(prog, attore, "document_manual", std::move(sotto)));
      } else {
        // Certificate texts that are empty or blank in the library become "N/A" in the project
        // row.
        auto o_na = [&](std::string_view k) {
          std::string v = json_testo_rifilato(doc, k);
          return v.empty() ? std::string("N/A") : v;
        };
        std::string emissione = json_testo_rifilato(doc, "issue_date");
        // Without an issue date in the library the day of the import is used, whereas a missing
        // expiry stays null.
        if (emissione.empty()) emissione = data_oggi();
        const Json* scadenza = json_membro(doc, "valid_until");
        sotto["certificate_type"] = "sil_certificate";
        sotto["certificate_number"] = o_na("certificate_number");
        sotto["issuing_authority"] = o_na("issuing_authority");
        sotto["issue_date"] = emissione;
        sotto["valid_until"] = scadenza ? *scadenza : Json(nullptr);
        sotto["scope_of_certificate"] = descrizione.empty() ? std::string("N/A") : descrizione;
        sotto["model_numbers"] = modello;
        json_ordina(sotto);
        VLM_PROVA(entita_inserisci(prog, attore, "document_certificate", std::move(sotto)));
      }
      ++importati;
    }
  }
  VLM_PROVA(tx.conferma());
  Json r = json_oggetto();
  r["importati"] = importati;
  r["giaPresenti"] = gia_presenti;
  return r;
}

}  // namespace vlm
