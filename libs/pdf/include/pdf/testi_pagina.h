#pragma once
// Page texts and number formats shared by the reports and the workbooks.
#include "pdf/documento.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vlm {

// The document's own texts when set, otherwise the built-in ones of its language.
TestiPagina testi_pagina_predefiniti(const DocumentoPdf& documento);

// Every "{page}", then every "{pages}", replaced by the decimal numbers.
std::string numeri_pagina_sostituisci(std::string_view modello, std::uint64_t pagina, std::uint64_t pagine);
// Every "{user}", then every "{date}", replaced by the texts.
std::string utente_data_sostituisci(std::string_view modello, std::string_view utente, std::string_view data);

// True when the code, trimmed and in lower case, begins with "it".
bool lingua_italiana(std::string_view codice);

// Fixed decimals with digit grouping, rounded half up on the shortest decimal text of x:
// 1234.5678 with 2 decimals gives "1,234.57", or "1.234,57" with `virgola`.
std::string numero_formatta_pdf(double x, unsigned decimali, bool virgola);
// Scientific notation: 0.000123 with 2 decimals gives "1.23E-04", or "1,23E-04" with `virgola`.
std::string numero_scientifico(double x, unsigned decimali, bool virgola);

}  // namespace vlm
