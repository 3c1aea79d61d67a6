#pragma once
// Scripts the shell injects at document start into the application's own pages.

namespace vlm {

extern const char* const SCRIPT_PONTE;
extern const char* const SCRIPT_OPENER;
extern const char* const SCRIPT_DIALOGHI;

}  // namespace vlm
