#pragma once
// The registry of error keys: every key the back end answers a command with, the names
// of the parameters it may carry, and how the interface shows it.
//
// The interface's text catalogue holds "error." + key in English and Italian for every
// key with a text of its own, each text using only the registered parameters. Keys that
// only a fault of the program can cause (a table name the interface never sends, a
// malformed argument object) have no text: the interface shows its generic "Unexpected
// error" with the key, and the `detail` parameter when there is one.
//
// A key that the code builds must be registered here; a test reads the sources and the
// catalogue and fails on an unregistered key or a missing text.
#include <span>
#include <string_view>

namespace vlm {

enum class TestoErrore {
  proprio,   // the catalogue has a text of its own, in English and Italian
  generico,  // no text: shown as the generic text with the key
};

struct ChiaveErrore {
  std::string_view chiave;
  // Parameter names separated by one blank, in byte order; empty when it has none.
  // A key answered from several places lists the names of all of them.
  std::string_view parametri;
  TestoErrore testo = TestoErrore::proprio;
};

// Every registered key, in byte order of the key, each once.
std::span<const ChiaveErrore> chiavi_errore();

// The registry row of a key, or null when the key is not registered.
const ChiaveErrore* chiave_errore_cerca(std::string_view chiave);

}  // namespace vlm
