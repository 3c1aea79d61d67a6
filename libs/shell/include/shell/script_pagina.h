#pragma once
// Scripts the shell injects at document start into the application's own pages.

namespace vlm {

extern const char* const SCRIPT_PONTE;
// A function body with the parameters `evento` and `dati` (JSON text).
extern const char* const SCRIPT_CONSEGNA_EVENTO;
// A function body without parameters: whether the window may close now, as the page
// answers (a promise the shell awaits); true when the page takes no part.
extern const char* const SCRIPT_RICHIESTA_CHIUSURA;
extern const char* const SCRIPT_OPENER;
extern const char* const SCRIPT_DIALOGHI;

}  // namespace vlm
