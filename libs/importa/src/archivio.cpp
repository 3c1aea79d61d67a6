/*
 * Opens an export archive, hands out its entries by name and turns its data entry into checked
 * JSON. export_apri_zip yields the ArchivioExport from which zip_voce_leggi reads;
 * export_leggi_dati fetches "project_data.json" through it and passes the text to
 * export_dati_da_testo, which accepts only an object holding an object "project". Failures of the
 * zip layer pass through errore_da_zip, so callers see the import's own key for a broken archive.
 */
#include "importa/archivio.h"

#include "zip/lettore.h"

#include <sys/stat.h>

namespace vlm {

struct ArchivioExport::Interno {
  ArchivioZip zip;
};

// Defaulted here, after Interno is complete, because a std::unique_ptr to it can only be destroyed
// where the full type is known.
ArchivioExport::ArchivioExport() = default;
ArchivioExport::~ArchivioExport() = default;
ArchivioExport::ArchivioExport(ArchivioExport&&) noexcept = default;
ArchivioExport& ArchivioExport::operator=(ArchivioExport&&) noexcept = default;
ArchivioExport::ArchivioExport(std::unique_ptr<Interno> interno) : interno_(std::move(interno)) {}

namespace {

Errore non_un_export() { return Errore("quorvan.not_an_export"); }

}  // namespace

Risultato<ArchivioExport> export_apri_zip(const std::filesystem::path& percorso) {
  struct stat st {};
  if (::stat(percorso.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    return errore_con_stringa(Errore("quorvan.file_not_found"), "path", utf8_ripara(percorso.string()));
  }
  auto zip = ArchivioZip::apri(percorso);
  if (!zip.ok()) return errore_da_zip(std::move(zip).errore());
  return ArchivioExport(std::make_unique<ArchivioExport::Interno>(ArchivioExport::Interno{std::move(zip).valore()}));
}

Errore errore_da_zip(Errore e) {
  if (e.key() != "library.zip_invalid") return e;  // "io.error", "file.too_large" stay as they are
  Errore mappato("quorvan.zip_invalid");
  // The parameters move over with the new key, so the details of the zip error are kept.
  for (const auto& [nome, valore] : e.params()) mappato.imposta(nome, valore);
  return mappato;
}

Risultato<std::optional<std::string>> zip_voce_leggi(const ArchivioExport& archivio, std::string_view nome,
                                                     std::uint64_t limite) {
  // An archive with no reader behind it answers like one lacking the entry: an empty optional, not
  // an error.
  if (!archivio.interno()) return std::optional<std::string>{};
  auto letto = archivio.interno()->zip.leggi_per_nome(nome, limite);
  if (!letto.ok()) return errore_da_zip(std::move(letto).errore());
  return std::move(letto).valore();
}

Risultato<Json> export_dati_da_testo(std::string_view testo) {
  auto letto = json_leggi(testo);
  if (!letto.ok()) {
    // The reader's own wording, with its line and column, under the import's key.
    const auto& p = letto.errore().params();
    auto it = p.find("detail");
    std::string dettaglio = it != p.end() && it->second.is_string() ? it->second.get<std::string>() : "";
    return errore_con_stringa(Errore("quorvan.json_invalid"), "detail", std::move(dettaglio));
  }
  Json radice = std::move(letto).valore();
  if (!radice.is_object()) return non_un_export();
  auto it = radice.find("project");
  if (it == radice.end() || !it->is_object()) return non_un_export();
  return radice;
}

Risultato<Json> export_leggi_dati(const ArchivioExport& archivio) {
  VLM_ASSEGNA(std::optional<std::string> testo, zip_voce_leggi(archivio, "project_data.json", LIMITE_DATI_EXPORT));
  if (!testo) return non_un_export();
  return export_dati_da_testo(*testo);
}

}  // namespace vlm
