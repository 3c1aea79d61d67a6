#pragma once
// The composition of one report: catalogue lookup, role check, required parameters and
// builder of each chosen section in order, then the report settings, the logo, the
// project name and the renderer.
#include "db/attore.h"
#include "report/catalogo.h"

namespace vlm {

// The document of a report as handed to the renderer: every section built, the page
// texts, the logo and the options set.
Risultato<DocumentoPdf> report_documento_componi(const Connessione& c, const Attore& attore,
                                                 const Selezione& selezione);
// The same document rendered: the PDF bytes.
Risultato<std::string> report_componi_pdf(const Connessione& c, const Attore& attore, const Selezione& selezione);
// The active report setting of a key, "" when there is none.
Risultato<std::string> impostazione_report_leggi(const Connessione& c, std::string_view chiave);
// The header lines: split at line feeds, trimmed, blank lines dropped.
std::vector<std::string> righe_intestazione(std::string_view testo);
std::optional<std::string> filigrana_filtra(const std::optional<std::string>& f);
Errore errore_rendering(const ErroreRender& e);

}  // namespace vlm
