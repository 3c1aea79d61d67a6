/*
 * Attaches files to library devices: the content lives in the blob table under its SHA-256, the
 * metadata in library_document. An upload checks its input before opening a transaction, then
 * stores the content and the row together. Later updates touch metadata only, and deleting a
 * document also removes content that no other document uses. Exporting reads the row first and
 * follows its hash to the bytes.
 */
#include "libreria/documenti.h"

#include "core/testo.h"
#include "db/blob.h"
#include "db/codici.h"
#include "libreria/dispositivi.h"
#include "libreria/progetto.h"
#include "libreria/righe.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace vlm {

namespace {

// True only for a string with something besides blanks; a missing member, null or a number is
// false, and the upload then falls back to its default.
bool testo_pieno(const Json& riga, std::string_view k) {
  auto it = riga.find(std::string(k));
  return it != riga.end() && it->is_string() && !testo_vuoto(it->get<std::string>());
}

// The metadata of a document write may hold the table's columns only: a member that is
// no column is refused ("db.unknown_field" {field}, the first in byte order), as every
// other write of the library refuses it, rather than dropped. The columns the client does
// not set (the file's, the device's, the identity) are dropped as before.
Esito membri_documento_verifica(const Connessione& c, const Json& dati) {
  // Null passes because it has no members to check; both callers have already refused other values
  // that are not objects.
  if (!dati.is_object()) return successo();
  VLM_ASSEGNA(const std::vector<Colonna> colonne, colonne_libreria_leggi(c, "library_document"));
  std::vector<std::string> nomi;
  for (auto it = dati.begin(); it != dati.end(); ++it) nomi.push_back(it.key());
  std::sort(nomi.begin(), nomi.end());
  for (const auto& nome : nomi)
    if (std::none_of(colonne.begin(), colonne.end(), [&](const Colonna& col) { return col.nome == nome; }))
      return errore_con_testo(Errore("db.unknown_field"), "field", nome);
  return successo();
}

}  // namespace

std::string nome_file_di(const std::filesystem::path& percorso) { return utf8_ripara(percorso.filename().string()); }

// Keeps an export from overwriting the open library. The test compares the files themselves, not
// the spelling of the paths, so a link to the library is recognised too.
Esito destinazione_non_libreria(const std::filesystem::path& destinazione, const std::filesystem::path& libreria) {
  std::error_code ec;
  // A destination that does not exist yet is no match, and an error in the comparison counts as
  // different, so new files are allowed.
  if (std::filesystem::equivalent(destinazione, libreria, ec) && !ec)
    return errore_da_io_testo("the target is the library file itself");
  return successo();
}

// Newest first; documents created at the same moment are ordered by descending id.
Risultato<Json> libreria_documenti_elenca(const Connessione& c, std::int64_t device_id) {
  VLM_ASSEGNA(std::vector<Json> righe,
              righe_leggi(c, "SELECT * FROM library_document WHERE device_id = ?1 ORDER BY created_at DESC, id DESC",
                          {ValoreSql::di_intero(device_id)}));
  Json a = Json::array();
  for (Json& r : righe) a.push_back(std::move(r));
  return a;
}

// `nome` and `contenuto` decide the file columns, while `dati` supplies only metadata and may be
// null.
Risultato<Json> libreria_documento_carica(const Connessione& c, std::int64_t device_id, const std::string& nome,
                                          const std::string& contenuto, const Json& dati) {
  if (!dati.is_null() && !dati.is_object()) return Errore("json.object_expected");
  VLM_PROVA(membri_documento_verifica(c, dati));
  VLM_PROVA(file_caricabile_verifica(nome, contenuto.size()));
  VLM_PROVA(riga_libreria_leggi(c, "library_device", device_id));
  Json riga = documento_metadati_estrai(dati.is_null() ? json_oggetto() : dati);
  if (!testo_pieno(riga, "title")) {
    // The default title is the file name without its last extension: "cert.v2.pdf" gives
    // "cert.v2", and a name without a point is used whole.
    const auto punto = nome.rfind('.');
    riga["title"] = punto == std::string::npos ? nome : nome.substr(0, punto);
  }
  if (!testo_pieno(riga, "document_type")) riga["document_type"] = "certificate";
  // Set after the client's metadata has been extracted, so that these values always come from the
  // call itself.
  riga["device_id"] = device_id;
  riga["file_name"] = nome;
  riga["file_size"] = static_cast<std::int64_t>(contenuto.size());
  VLM_ASSEGNA(Transazione tx, Transazione::inizia(c));
  // The content must be stored before the row, whose file_sha256 references the blob table.
  // Sharing the transaction means that a refused row leaves no unused content behind.
  VLM_ASSEGNA(std::string sha, blob_salva(c, nome, contenuto));
  riga["file_sha256"] = sha;
  json_ordina(riga);
  VLM_ASSEGNA(std::int64_t id, libreria_riga_crea(c, "library_document", std::move(riga)));
  VLM_ASSEGNA(Json letta, riga_libreria_leggi(c, "library_document", id));
  VLM_PROVA(tx.conferma());
  return letta;
}

// The file, its hash and its device stay as they are; null data means no changes, and the stored
// row is still returned.
Risultato<Json> libreria_documento_aggiorna(const Connessione& c, std::int64_t id, const Json& dati) {
  if (!dati.is_null() && !dati.is_object()) return Errore("json.object_expected");
  VLM_PROVA(membri_documento_verifica(c, dati));
  const Json modifiche = documento_metadati_estrai(dati.is_null() ? json_oggetto() : dati);
  VLM_ASSEGNA(Transazione tx, Transazione::inizia(c));
  VLM_PROVA(libreria_riga_aggiorna(c, "library_document", id, modifiche));
  VLM_ASSEGNA(Json letta, riga_libreria_leggi(c, "library_document", id));
  VLM_PROVA(tx.conferma());
  return letta;
}

Esito libreria_documento_elimina(const Connessione& c, std::int64_t id) {
  VLM_PROVA(riga_libreria_leggi(c, "library_document", id));
  VLM_ASSEGNA(Transazione tx, Transazione::inizia(c));
  VLM_PROVA(comando_esegui_con_id(c, "DELETE FROM library_document WHERE id = ?1", id));
  // Only after the row is gone: while it still names the hash, its content would be kept. Content
  // shared with another document stays.
  VLM_PROVA(blob_orfani_elimina(c));
  return tx.conferma();
}

// Returns the stored file name and the bytes; writing them to disk is left to the caller.
Risultato<std::pair<std::string, std::string>> documento_libreria_esporta(const Connessione& c, std::int64_t id) {
  VLM_ASSEGNA(Json riga, riga_libreria_leggi(c, "library_document", id));
  VLM_ASSEGNA(std::string contenuto, blob_libreria_leggi(c, json_testo_rifilato(riga, "file_sha256")));
  return std::make_pair(json_testo_rifilato(riga, "file_name"), std::move(contenuto));
}

}  // namespace vlm
