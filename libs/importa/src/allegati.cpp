// Attached files read from the export archive.
#include "core/testo.h"
#include "db/blob.h"
#include "importa/stato.h"

#include <algorithm>

namespace vlm {

Risultato<std::optional<AllegatoImport>> import_allegato_leggi(StatoImport& s, std::string_view code,
                                                               std::string_view percorso, std::uint64_t limite,
                                                               std::string_view hash_atteso) {
  auto avviso = [&](std::string_view codice) {
    avviso_aggiungi(s, codice, {{"code", std::string(code)}, {"entity", "document"}, {"path", std::string(percorso)}});
    return std::optional<AllegatoImport>{};
  };
  auto letto = zip_voce_leggi(s.archivio, percorso, limite);
  if (!letto.ok()) {
    if (letto.errore().key() == "file.too_large") return avviso("file_too_large");
    return std::move(letto).errore();
  }
  if (!*letto) return avviso("file_missing");
  const std::string& contenuto = **letto;
  // The name as the attachment opener reduces it: its last component only, and one of
  // the types the program accepts; nothing else is ever stored or offered for opening.
  std::string nome = utf8_ripara(nome_file_finale(percorso));
  const std::string estensione = estensione_da_nome(nome);
  const auto& ammesse = ESTENSIONI_AMMESSE();
  if (std::find(ammesse.begin(), ammesse.end(), estensione) == ammesse.end() || !nome_file_verifica(nome).ok())
    return avviso("file_type_not_allowed");
  AllegatoImport a;
  a.dimensione = contenuto.size();
  // A content that is not the one the export recorded is never stored: whoever approved
  // the document approved another file.
  if (!hash_atteso.empty()) {
    a.sha256 = sha256_hex(contenuto);
    if (testo_minuscolo(hash_atteso) != a.sha256) return avviso("file_hash_mismatch");
  }
  if (s.salva_allegati) {
    VLM_ASSEGNA(a.sha256, blob_salva(s.conn, nome, contenuto));
  } else {
    a.sha256 = sha256_hex(contenuto);
  }
  a.nome = std::move(nome);
  return std::optional<AllegatoImport>(std::move(a));
}

}  // namespace vlm
