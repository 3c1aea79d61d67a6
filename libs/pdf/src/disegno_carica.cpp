// Opens the drawing module on the first rendering and forwards to it.
#include "disegno.h"

#include "core/dinamico.h"
#include "core/json.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace vlm {

namespace {

struct Modulo {
  const TavolaDisegno* tavola = nullptr;
  std::string errore;
};

// The module is looked for only beside the program: in its own folder (the build's bin
// folder), in ../lib/velmaro (an installed program) and in ../bin (the build's test
// and fuzzing programs). Never through a search path or the environment.
const Modulo& modulo() {
  static Modulo m;
  static std::once_flag una_volta;
  std::call_once(una_volta, [] {
    std::error_code ec;
    const std::filesystem::path programma = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
      m.errore = "the drawing module cannot be found: the program's folder is unknown (" + ec.message() + ")";
      return;
    }
    const std::filesystem::path cartella = programma.parent_path();
    const std::filesystem::path candidati[] = {cartella / VLM_DISEGNO_FILE,
                                               cartella / ".." / "lib" / "velmaro" / VLM_DISEGNO_FILE,
                                               cartella / ".." / "bin" / VLM_DISEGNO_FILE};
    for (const auto& percorso : candidati) {
      if (!std::filesystem::is_regular_file(percorso, ec)) continue;
      void* h = libreria_dinamica_apri(percorso.string(), &m.errore);
      if (!h) {
        m.errore = "the drawing module cannot be loaded: " + m.errore;
        return;
      }
      auto ingresso = libreria_dinamica_simbolo<decltype(&vlm_disegno_tavola)>(h, "vlm_disegno_tavola", nullptr);
      const TavolaDisegno* t = ingresso ? ingresso() : nullptr;
      if (!t || t->versione != DISEGNO_VERSIONE || t->dimensione != sizeof(TavolaDisegno)) {
        m.errore = "the drawing module " + percorso.string() + " belongs to another build of the program";
        return;
      }
      // The module stays loaded for the life of the process: its fonts and caches are shared.
      m.tavola = t;
      return;
    }
    m.errore =
        std::string("the drawing module " VLM_DISEGNO_FILE " is missing beside the program in ") + cartella.string();
  });
  return m;
}

}  // namespace

const TavolaDisegno* disegno_tavola(std::string* errore) {
  const Modulo& m = modulo();
  if (!m.tavola && errore) *errore = m.errore;
  return m.tavola;
}

FacceDati facce_dati() { return FacceDati{{faccia_dati(0), faccia_dati(1), faccia_dati(2), faccia_dati(3)}}; }

RisultatoRender registrazione_scrivi(const Registrazione& registrazione) {
  std::string errore;
  const TavolaDisegno* t = disegno_tavola(&errore);
  if (!t) return ErroreRender{ErroreRender::Tipo::Scrittura, errore};
  const MetricheFacce* m = metriche_facce(&errore);
  if (!m) return ErroreRender{ErroreRender::Tipo::Scrittura, "font: " + errore};
  const FacceDati dati = facce_dati();
  return t->pdf_scrivi(registrazione, *m, dati.facce, utf8_ripara(registrazione.titolo));
}

PngCodificato immagine_png_codifica(const ImmagineRgb& rgba) {
  std::string errore;
  const TavolaDisegno* t = disegno_tavola(&errore);
  if (!t) return PngCodificato{{}, errore};
  return t->png_codifica(rgba);
}

}  // namespace vlm
