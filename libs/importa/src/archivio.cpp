#include "importa/archivio.h"

#include <sys/stat.h>

namespace vlm {

struct ArchivioExport::Interno {};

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
  return errore_con_stringa(Errore("quorvan.zip_invalid"), "detail", "the ZIP reader is not available");
}

Risultato<std::optional<std::string>> zip_voce_leggi(const ArchivioExport& archivio, std::string_view,
                                                      std::uint64_t) {
  if (!archivio.interno()) return std::optional<std::string>{};
  return std::optional<std::string>{};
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
