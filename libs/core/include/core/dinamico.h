#pragma once
// Libraries opened on first use instead of at the program's start: a library the program
// seldom needs, with the libraries behind it, costs its start nothing until then.
#include <string>
#include <string_view>

namespace vlm {

// A library opened once for the life of the process, by file name as the dynamic linker
// finds it at start (a system library's soname) or by an absolute path; its symbols stay
// its own. Null and the loader's reason when it cannot be opened.
void* libreria_dinamica_apri(const std::string& nome, std::string* errore);

// A symbol of an opened library, cast to the type of the declaration it stands for
// (`decltype(&funzione)`, so that the header's prototype is the one called). Null and
// the reason when the library lacks it.
void* libreria_dinamica_simbolo_cerca(void* libreria, const char* simbolo, std::string* errore);

template <typename F>
F libreria_dinamica_simbolo(void* libreria, const char* simbolo, std::string* errore) {
  return reinterpret_cast<F>(libreria_dinamica_simbolo_cerca(libreria, simbolo, errore));
}

}  // namespace vlm
