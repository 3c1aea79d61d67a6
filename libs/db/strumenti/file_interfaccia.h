#pragma once
// The one command line of the tools that write a file the interface reads:
//   <tool> <file>             writes the file when its content differs
//   <tool> --verifica <file>  fails when the file is not up to date
// The files live in the interface's sources so that the interface builds and tests on
// its own; a test runs the second form, and the message names the build target that
// writes the file again.
#include "core/file.h"
#include "core/json.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace vlm {

// `fonte` names what the file is read from ("the project schema"); `testo` gives the
// file's expected content.
inline int file_interfaccia_esegui(int argc, char** argv, const char* strumento, const char* fonte,
                                   const char* bersaglio, const std::function<std::string()>& testo) {
  const bool verifica = argc == 3 && std::strcmp(argv[1], "--verifica") == 0;
  if (argc != 2 && !verifica) {
    std::fprintf(stderr, "usage: %s [--verifica] <file>\n", strumento);
    return 2;
  }
  const std::filesystem::path file = argv[argc - 1];
  const std::string atteso = testo();
  auto attuale = file_leggi(file);
  if (attuale.ok() && *attuale == atteso) return 0;
  if (verifica) {
    std::fprintf(stderr, "%s does not match %s: run `cmake --build build --target %s` and commit the file\n",
                 file.c_str(), fonte, bersaglio);
    return 1;
  }
  if (auto e = file_scrivi_atomico(file, atteso); !e.ok()) {
    std::fprintf(stderr, "%s: %s\n", strumento, json_scrivi(errore_json(e.errore())).c_str());
    return 2;
  }
  std::printf("written %s\n", file.c_str());
  return 0;
}

}  // namespace vlm
