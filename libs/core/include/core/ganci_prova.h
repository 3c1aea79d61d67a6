#pragma once
// Hooks for the tests of the real program: a pause at a known point of a command, so that a
// test can act on the program's files while the command is under way (it waits for a state,
// never for a time), and a log of the events a test counts (whole-file checks, waits for the
// clock, the hub lock taken and released).
//
// All of them are inert unless the process itself switched them on with ganci_prova_abilita,
// which only the test programs call (the unit tests and the test driver vlm-cmd-prova):
// velmaro and vlm-cmd never do, so no environment a user might have turns them on.
#include <string_view>

namespace vlm {

// Switches the hooks on for this process; called at start-up by test programs only.
void ganci_prova_abilita();
bool ganci_prova_attivi();

// With the hooks on and VLM_PROVA_PAUSA set to a folder that holds a file named `punto`:
// removes that file (the pause happens once per arming), creates `<punto>.ferma` there, and
// waits until the test creates `<punto>.riprendi`, which it then removes with
// `<punto>.ferma`. Otherwise returns at once.
void pausa_prova(std::string_view punto);

// With the hooks on and VLM_PROVA_EVENTI naming a file: appends `evento` and a line feed to
// it. Otherwise does nothing.
void evento_prova(std::string_view evento);

}  // namespace vlm
