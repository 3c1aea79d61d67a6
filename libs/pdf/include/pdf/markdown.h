#pragma once
// The Markdown subset of report texts: headings of three levels, bullet lists, pipe
// tables, paragraphs with hard line breaks and the inline emphasis markup. Everything
// else is paragraph text.
#include "pdf/documento.h"

#include <string_view>
#include <vector>

namespace vlm {

// The blocks of a Markdown text: `BloccoTitolo`, `BloccoParagrafo`, `BloccoElenco` and `BloccoTabella`.
std::vector<BloccoPdf> markdown_blocchi(std::string_view testo);

}  // namespace vlm
