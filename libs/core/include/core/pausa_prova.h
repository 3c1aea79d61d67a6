#pragma once
// A pause for end-to-end tests at a known point of a command, so that a test can act on the
// program's files while the command is under way, deterministically (it waits for a state,
// never for a time). Inert unless the environment variable VLM_PROVA_PAUSA names a folder.
#include <string_view>

namespace vlm {

// With VLM_PROVA_PAUSA set to a folder that holds a file named `punto`: removes that file
// (the pause happens once per arming), creates `<punto>.ferma` there, and waits until the
// test creates `<punto>.riprendi`, which it then removes with `<punto>.ferma`. Without the
// variable, or without the arming file, returns at once.
void pausa_prova(std::string_view punto);

}  // namespace vlm
