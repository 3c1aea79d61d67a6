// vlm-bench-pdf: the PDF renderer on a 200-page document of tables and text, beside
// the raw cairo floor of the same work: the same texts, in the same faces and sizes at
// the same places, drawn with cairo's own text call onto a PDF surface, with no layout,
// no wrapping and no tables. Runs alternate and each figure is a median; the peak
// resident memory of each step is read from the kernel (VmHWM, reset before the step).
//
// Usage: vlm-bench-pdf [--prova]
//   --prova  a few pages and one run (a test that the program works; figures mean nothing)
// The run fails only when a step fails; a missed target is reported, never an error.
#include "cairo_grezzo.h"
#include "pdf/caratteri.h"
#include "pdf/documento.h"
#include "pdf/registrazione.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace vlm {
namespace {

using Orologio = std::chrono::steady_clock;

double ms_da(Orologio::time_point inizio) {
  return std::chrono::duration<double, std::milli>(Orologio::now() - inizio).count();
}

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

// Peak resident memory since the last reset, in MiB (0 when the kernel does not tell).
void picco_azzera() { std::ofstream("/proc/self/clear_refs") << "5"; }
double picco_mib() {
  std::ifstream in("/proc/self/status");
  std::string riga;
  while (std::getline(in, riga))
    if (riga.starts_with("VmHWM:")) return std::stod(riga.substr(6)) / 1024.0;
  return 0.0;
}

// Sections of one heading, a paragraph and a 40-row table of five columns, with secondary
// lines, right-aligned numbers and coloured cells, until the document has `pagine` pages.
DocumentoPdf documento_banco(int sezioni) {
  DocumentoPdf d = documento_pdf_predefinito();
  d.titolo = "Benchmark register";
  d.righe_intestazione = {"Velmaro benchmark plant", "Unit 1"};
  d.piede = "Benchmark **document** for _timing_ only";
  d.filigrana = "DRAFT";
  for (int s = 0; s < sezioni; ++s) {
    SezionePdf sez;
    sez.titolo = "Register section " + std::to_string(s + 1);
    sez.blocchi.push_back(
        BloccoParagrafo{{{"This section lists the safety instrumented functions of area " + std::to_string(s + 1) +
                              " with their demand mode, their target and achieved safety "
                              "integrity level and the probability of failure on demand "
                              "computed at print time. ",
                          false, false},
                         {"Values are rounded for display.", false, true}}});
    BloccoTabella t;
    t.intestazioni = {"SIF", "Description", "Mode", "SIL", "PFDavg"};
    t.allinea_destra = {false, false, false, true, true};
    t.pesi = {1, 3, 1, 1, 1};
    for (int r = 0; r < 40; ++r) {
      const int n = s * 40 + r;
      t.righe.push_back({"SIF-" + std::to_string(1000 + n),
                         "High pressure trip of vessel V-" + std::to_string(n) + " closing XV-" + std::to_string(n) +
                             "\nPT-" + std::to_string(n) + "A/B/C 2oo3",
                         r % 3 ? "low demand" : "high demand", std::to_string(1 + r % 3),
                         "1." + std::to_string(r % 10) + "E-0" + std::to_string(2 + r % 3)});
      std::vector<ColoreCella> colori(5);
      colori[3] = ColoreCella{true, 212, 237, 218};
      t.sfondi.push_back(std::move(colori));
    }
    sez.blocchi.push_back(std::move(t));
    d.sezioni.push_back(std::move(sez));
  }
  return d;
}

int esegui(bool prova) {
  const auto inizio = Orologio::now();
  // As many sections as make the pages asked for.
  const std::size_t pagine_volute = prova ? 3 : 200;
  const int corse = prova ? 1 : 5;
  auto pagine_di = [](int n) { return documento_pdf_registra(documento_banco(n)).registrazione.pagine.size(); };
  int sezioni = std::max<int>(1, static_cast<int>(pagine_volute * 4 / pagine_di(4)) - 2);
  while (pagine_di(sezioni) < pagine_volute) ++sezioni;
  const DocumentoPdf doc = documento_banco(sezioni);
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);

  std::vector<double> t_render, t_layout, t_grezzo;
  double picco_render = 0, picco_grezzo = 0;
  std::size_t byte_pdf = 0, byte_grezzo = 0, pagine = 0, testi = 0;
  // One unmeasured run of each first (fonts and caches warmed).
  const auto primo = documento_pdf_registra(doc);
  if (primo.errore) {
    std::fprintf(stderr, "vlm-bench-pdf: stopped: %s\n", primo.errore->testo.c_str());
    return 1;
  }
  pagine = primo.registrazione.pagine.size();
  for (const auto& p : primo.registrazione.pagine)
    for (const auto& op : p) testi += op.tipo == Operazione::Tipo::Testo;
  cairo_grezzo(primo.registrazione, lib);
  for (int i = 0; i < corse; ++i) {
    picco_azzera();
    auto t0 = Orologio::now();
    const RisultatoRender r = documento_pdf_genera(doc);
    t_render.push_back(ms_da(t0));
    picco_render = std::max(picco_render, picco_mib());
    if (!r.ok()) {
      std::fprintf(stderr, "vlm-bench-pdf: stopped: %s\n", r.errore().testo.c_str());
      return 1;
    }
    byte_pdf = r.byte().size();
    t0 = Orologio::now();
    const auto reg = documento_pdf_registra(doc);
    t_layout.push_back(ms_da(t0));
    picco_azzera();
    t0 = Orologio::now();
    byte_grezzo = cairo_grezzo(reg.registrazione, lib);
    t_grezzo.push_back(ms_da(t0));
    picco_grezzo = std::max(picco_grezzo, picco_mib());
  }
  FT_Done_FreeType(lib);

  const double render = mediana(t_render), layout = mediana(t_layout), grezzo = mediana(t_grezzo);
  const double obiettivo_ms = 3000.0;
  std::printf("\nVelmaro PDF renderer beside raw cairo drawing the same texts (cairo %s)\n", cairo_version_string());
  std::printf("document: %zu pages, %zu text runs; median of %d runs\n\n", pagine, testi, corse);
  std::printf("%-34s %10s %12s %10s\n", "step", "ms", "peak MiB", "PDF KiB");
  std::printf("%-34s %10.1f %12.1f %10.1f\n", "documento_pdf_genera (all)", render, picco_render,
              static_cast<double>(byte_pdf) / 1024.0);
  std::printf("%-34s %10.1f %12s %10s\n", "  of which layout and recording", layout, "", "");
  std::printf("%-34s %10.1f %12.1f %10.1f\n", "raw cairo, same texts, no layout", grezzo, picco_grezzo,
              static_cast<double>(byte_grezzo) / 1024.0);
  std::printf("\nratio to raw cairo: %.2f; target: the whole document within %.0f ms: %s\n", render / grezzo,
              obiettivo_ms, render <= obiettivo_ms ? "PASS" : "FAIL");
  std::printf("vlm-bench-pdf ran for %.1f s\n", ms_da(inizio) / 1000.0);
  return 0;
}

}  // namespace
}  // namespace vlm

int main(int argc, char** argv) {
  bool prova = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--prova") {
      prova = true;
    } else {
      std::fprintf(stderr, "usage: vlm-bench-pdf [--prova]\n");
      return 2;
    }
  }
  return vlm::esegui(prova);
}
