// The four built-in safety-document templates and their lookup by kind.
//
// The texts are the Markdown files of libs/documenti/modelli, compiled into the
// program at build time. They are turned once, on first use, into the form the
// documents keep: every line ending in CR LF. Doing it at run time keeps the result
// independent of how the files' own line ends were checked out.
#include "documenti/modelli_sicurezza.h"

#include "documenti/modelli_incorporati.h"

#include <string>

namespace vlm {
namespace {

// Every line feed becomes CR LF; any carriage return already present is dropped
// first, so the result holds no bare CR or LF whatever the source's line ends.
std::string con_crlf(std::string_view testo) {
  std::string r;
  r.reserve(testo.size() + testo.size() / 16);
  for (char c : testo) {
    if (c == '\r') continue;
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

const ModelloDocumentoSicurezza& modello_fsmp() {
  static const std::string en = con_crlf(modelli::fsmp_en);
  static const std::string it = con_crlf(modelli::fsmp_it);
  static const ModelloDocumentoSicurezza m{"FSMP", "Functional Safety Management Plan",
                                           "Piano di gestione della sicurezza funzionale", en, it};
  return m;
}

const ModelloDocumentoSicurezza& modello_srs_complessiva() {
  static const std::string en = con_crlf(modelli::srs_overall_en);
  static const std::string it = con_crlf(modelli::srs_overall_it);
  static const ModelloDocumentoSicurezza m{"SRS", "Safety Requirements Specification",
                                           "Specifica dei requisiti di sicurezza", en, it};
  return m;
}

}  // namespace

Risultato<ModelloDocumentoSicurezza> modello_documento_sicurezza(std::string_view kind) {
  if (kind == "fsmp") return modello_fsmp();
  if (kind == "srs_overall") return modello_srs_complessiva();
  return errore_con_testo(Errore("safety_document.unknown_kind"), "kind", kind);
}

}  // namespace vlm
