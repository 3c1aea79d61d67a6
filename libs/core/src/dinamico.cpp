/*
 * Opens shared libraries and looks up their symbols, turning loader failures into text for callers
 * that pass a string.
 */
#include "core/dinamico.h"

#include <dlfcn.h>

namespace vlm {

namespace {

std::string ultimo_errore() {
  const char* e = dlerror();
  return e ? e : "unknown failure of the dynamic loader";
}

}  // namespace

void* libreria_dinamica_apri(const std::string& nome, std::string* errore) {
  void* h = dlopen(nome.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h && errore) *errore = nome + " cannot be loaded: " + ultimo_errore();
  return h;
}

void* libreria_dinamica_simbolo_cerca(void* libreria, const char* simbolo, std::string* errore) {
  // Clears any older loader error, so that the text read below belongs to this lookup.
  dlerror();
  void* s = libreria ? dlsym(libreria, simbolo) : nullptr;
  if (!s && errore) *errore = std::string(simbolo) + " is missing: " + ultimo_errore();
  return s;
}

}  // namespace vlm
