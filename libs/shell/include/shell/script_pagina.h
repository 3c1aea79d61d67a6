#pragma once
// Scripts the shell injects at document start into the application's own pages.

namespace vlm {

extern const char* const SCRIPT_PONTE;
// A function body with the parameters `evento` and `dati` (JSON text).
extern const char* const SCRIPT_CONSEGNA_EVENTO;
extern const char* const SCRIPT_OPENER;
extern const char* const SCRIPT_DIALOGHI;

}  // namespace vlm
