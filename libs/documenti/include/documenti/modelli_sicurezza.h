#pragma once
// Built-in templates of the two safety documents that every project holds: the
// functional safety management plan (kind "fsmp") and the overall SRS, the safety
// requirements of the SIS (kind "srs_overall"), each with its
// document-number prefix and its title and Markdown text in English and Italian.
//
// The texts are Markdown with pipe tables, UTF-8, every line ending in CR LF. They
// carry double-brace placeholders that are expanded when a document is previewed
// or printed, and mark every item the user must fill in with the bold marker
// "[to be completed]" (Italian "[da completare]").
#include "core/risultato.h"

#include <string_view>

namespace vlm {

// One read-only record per kind; the texts live for the whole process.
struct ModelloDocumentoSicurezza {
  std::string_view prefisso;  // document-number prefix: "FSMP" or "SRS"
  std::string_view titolo_en;
  std::string_view titolo_it;
  std::string_view modello_en;  // English Markdown text
  std::string_view modello_it;  // Italian Markdown text

  // Italian when `italiano`, English otherwise.
  std::string_view titolo(bool italiano) const { return italiano ? titolo_it : titolo_en; }
  std::string_view modello(bool italiano) const { return italiano ? modello_it : modello_en; }
};

// The template of a kind, exactly "fsmp" or "srs_overall" (case-sensitive); any
// other text gives "safety_document.unknown_kind" with `kind` = the text given.
Risultato<ModelloDocumentoSicurezza> modello_documento_sicurezza(std::string_view kind);

}  // namespace vlm
