#pragma once
// Helpers of the renderer's tests: images made in memory, the PDF read back with
// poppler's tools, and queries on the recording of the drawing operations.
#include "pdf/registrazione.h"
#include "prova/cartella.h"

#include <cairo.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vlm::prove {

// A PNG of w x h pixels, each given by colore(x, y) as ARGB (alpha premultiplied as cairo wants it).
inline std::string png_crea(int w, int h, const std::function<std::uint32_t(int, int)>& colore) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  unsigned char* dati = cairo_image_surface_get_data(s);
  const int passo = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    auto* riga = reinterpret_cast<std::uint32_t*>(dati + y * passo);
    for (int x = 0; x < w; ++x) riga[x] = colore(x, y);
  }
  cairo_surface_mark_dirty(s);
  std::string out;
  cairo_surface_write_to_png_stream(
      s,
      [](void* c, const unsigned char* d, unsigned n) {
        static_cast<std::string*>(c)->append(reinterpret_cast<const char*>(d), n);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(s);
  return out;
}

// Runs a command and returns what it printed.
inline std::string comando_esegui(const std::string& comando) {
  std::string out;
  FILE* f = ::popen(comando.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  ::pclose(f);
  return out;
}

// A produced PDF written to a temporary folder, read back with poppler.
class PdfLetto {
 public:
  explicit PdfLetto(const std::string& byte) : file_(cartella_ / "documento.pdf") {
    FILE* f = std::fopen(file_.c_str(), "wb");
    std::fwrite(byte.data(), 1, byte.size(), f);
    std::fclose(f);
  }
  std::string info() const { return comando_esegui("pdfinfo " + file_.string() + " 2>&1"); }
  // One field of pdfinfo, such as "Title" or "Page size", without the padding.
  std::string info(const std::string& campo) const {
    const std::string tutto = info();
    const std::size_t p = tutto.find("\n" + campo + ":");
    if (p == std::string::npos && !tutto.starts_with(campo + ":")) return "?";
    std::size_t i = (p == std::string::npos ? 0 : p + 1) + campo.size() + 1;
    while (i < tutto.size() && tutto[i] == ' ') ++i;
    return tutto.substr(i, tutto.find('\n', i) - i);
  }
  std::string font() const { return comando_esegui("pdffonts " + file_.string() + " 2>&1"); }
  std::string immagini() const { return comando_esegui("pdfimages -list " + file_.string() + " 2>&1"); }
  // The text of one page (from 1), or of all pages.
  std::string testo(int pagina = 0) const {
    std::string pagine = pagina > 0 ? " -f " + std::to_string(pagina) + " -l " + std::to_string(pagina) : "";
    return comando_esegui("pdftotext -layout" + pagine + " " + file_.string() + " - 2>&1");
  }
  // The text in content order, for rotated text such as the watermark.
  std::string testo_grezzo(int pagina) const {
    return comando_esegui("pdftotext -raw -f " + std::to_string(pagina) + " -l " + std::to_string(pagina) + " " +
                          file_.string() + " - 2>&1");
  }
  std::string bbox(int pagina) const {
    return comando_esegui("pdftotext -bbox -f " + std::to_string(pagina) + " -l " + std::to_string(pagina) + " " +
                          file_.string() + " - 2>&1");
  }

 private:
  CartellaTemporanea cartella_;
  std::filesystem::path file_;
};

// The box of the n-th word (from 0) equal to `parola` in the output of `pdftotext -bbox`, in points:
// xMin, yMin, xMax, yMax; all -1 when absent.
struct Riquadro {
  double x_min = -1, y_min = -1, x_max = -1, y_max = -1;
};
inline Riquadro parola_riquadro(const std::string& bbox, const std::string& parola, int n = 0) {
  const std::string fine = ">" + parola + "</word>";
  std::size_t p = 0;
  for (int i = 0; i <= n; ++i) {
    p = bbox.find(fine, p == 0 ? 0 : p + 1);
    if (p == std::string::npos) return {};
  }
  const std::size_t inizio = bbox.rfind("<word", p);
  auto valore = [&](const std::string& nome) {
    const std::size_t q = bbox.find(nome + "=\"", inizio);
    return std::stod(bbox.substr(q + nome.size() + 2));
  };
  return {valore("xMin"), valore("yMin"), valore("xMax"), valore("yMax")};
}

inline std::vector<const Operazione*> operazioni(const Registrazione& r, std::size_t pagina,
                                                 std::function<bool(const Operazione&)> filtro) {
  std::vector<const Operazione*> out;
  for (const auto& op : r.pagine.at(pagina))
    if (filtro(op)) out.push_back(&op);
  return out;
}

inline std::vector<const Operazione*> testi(const Registrazione& r, std::size_t pagina, const std::string& testo) {
  return operazioni(r, pagina,
                    [&](const Operazione& op) { return op.tipo == Operazione::Tipo::Testo && op.testo == testo; });
}

inline std::size_t conta(const std::string& in, const std::string& cosa) {
  std::size_t n = 0;
  for (std::size_t p = in.find(cosa); p != std::string::npos; p = in.find(cosa, p + cosa.size())) ++n;
  return n;
}

}  // namespace vlm::prove
