// vlm-bench-pdf: the PDF renderer on a project dossier of 100 and of 300 SIFs, beside the
// raw cairo floor of the same drawing work. The dossier has the shape of the project
// print: a cover, the contents list, project data, registers whose rows grow with the
// SIFs, and for each SIF a section on a new page of boxes, key/value grids, subsystem
// tables, notes and signatures. The floor draws every operation the renderer recorded
// (texts in the same embedded faces, sizes, colours and places, with cairo's own text
// call; lines, fills, outlines and the rotated watermark) onto a PDF surface, with no
// layout, no wrapping and no tables. The cost of a page should not grow with the
// document: the per-page figures of the two sizes are compared. Each step is timed in
// processor time of its thread (the renderer and cairo work on one thread), which the
// other programs of a busy machine disturb far less than the elapsed time; sizes and
// steps alternate from run to run and each figure is a median. The peak resident memory
// of each step is read from the kernel (VmHWM, reset before the step).
//
// Usage: vlm-bench-pdf [--prova]
//   --prova  two tiny dossiers and one run (a test that the program works; figures mean nothing)
// The run fails only when a step fails; a missed target is reported, never an error.
#include "pdf/caratteri.h"
#include "pdf/documento.h"
#include "pdf/registrazione.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {
namespace {

using Orologio = std::chrono::steady_clock;

double ms_da(Orologio::time_point inizio) {
  return std::chrono::duration<double, std::milli>(Orologio::now() - inizio).count();
}

// The processor time of this thread in ms.
double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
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

std::string codice(const char* prefisso, int n) {
  char b[32];
  std::snprintf(b, sizeof b, "%s%03d", prefisso, n);
  return b;
}

// A register table of `righe` rows: codes, a wrapped description with a secondary line,
// a status, right-aligned figures and a coloured cell.
BloccoTabella registro(const char* prefisso, int righe) {
  BloccoTabella t;
  t.intestazioni = {"Code", "Description", "Status", "Owner", "Date", "Value"};
  t.allinea_destra = {false, false, false, false, false, true};
  t.pesi = {1, 4, 1, 1, 1, 1};
  for (int r = 0; r < righe; ++r) {
    t.righe.push_back({codice(prefisso, r + 1),
                       "Loss of containment at vessel V-" + std::to_string(100 + r) + " after high pressure in the " +
                           "feed line; relief and trip both demanded\nCause: control valve PV-" + std::to_string(r) +
                           " fails open",
                       r % 4 ? "approved" : "in review", "Anna Bianchi", "2024-03-" + std::to_string(10 + r % 18),
                       std::to_string(1 + r % 9) + ".0E-0" + std::to_string(2 + r % 3)});
    std::vector<ColoreCella> colori(6);
    if (r % 4 == 0) colori[2] = ColoreCella{true, 254, 243, 199};
    t.sfondi.push_back(std::move(colori));
  }
  return t;
}

// The section of one SIF, as the SIF report prints it.
SezionePdf sezione_sif(int n) {
  const std::string id = codice("SIF", n);
  SezionePdf s;
  s.titolo = id + " " + "\xE2\x80\x94" + " High pressure trip of separator V-" + std::to_string(200 + n);
  s.nuova_pagina = true;
  auto& b = s.blocchi;
  b.push_back(BloccoRiquadri{{{"SIF", id}, {"SIL target", "SIL 2"}, {"SIL achieved", "SIL 2"}, {"PFDavg", "1.2E-03"}}});
  b.push_back(BloccoCampi{{{"Title", "High pressure trip of separator V-" + std::to_string(200 + n)},
                           {"Demand mode", "low"},
                           {"Status", "verification"},
                           {"Input voting", "2oo3"},
                           {"Logic voting", "1oo1"},
                           {"Output voting", "1oo2"},
                           {"Proof test interval", "8760 h"},
                           {"RRF required", "500"},
                           {"Description", "Closes the inlet shutdown valves XV-" + std::to_string(n) +
                                               "A/B on high pressure in the separator, measured by three "
                                               "transmitters PT-" +
                                               std::to_string(n) + "A/B/C voting two out of three."}}});
  b.push_back(BloccoTitolo{"Architecture and calculation", 2});
  const char* sottosistemi[] = {"Sensors", "Logic solver", "Final elements"};
  for (int k = 0; k < 3; ++k) {
    b.push_back(BloccoTitolo{std::string(sottosistemi[k]) + " \xE2\x80\x94 " + (k == 1 ? "1oo1" : "2oo3"), 3});
    BloccoTabella t;
    t.intestazioni = {"Tag",
                      "Model",
                      "Quantity",
                      "\xCE\xBB"
                      "DU (FIT)",
                      "\xCE\xBB"
                      "DD (FIT)",
                      "SFF",
                      "Interval"};
    t.allinea_destra = {false, false, true, true, true, true, true};
    for (int d = 0; d < (k == 1 ? 1 : 3); ++d)
      t.righe.push_back({"PT-" + std::to_string(n) + static_cast<char>('A' + d), "Rosemount 3051S SIS", "1",
                         std::to_string(40 + d * 7), std::to_string(310 + d * 11), "92.4 %", "8760 h"});
    b.push_back(std::move(t));
    b.push_back(BloccoValori{{{"PFDavg", "4.1E-04"}, {"PFH", "3.2E-08 /h"}, {"HFT", "1"}, {"SFF", "92 %"}}});
    b.push_back(BloccoParagrafo{{{"PFD = ", true, false},
                                 {"(1 \xE2\x88\x92 \xCE\xB2) \xC2\xB7 \xCE\xBB"
                                  "DU \xC2\xB7 T / 2 + \xCE\xB2 \xC2\xB7 \xCE\xBB"
                                  "DU \xC2\xB7 T / 2",
                                  false, false}}});
    b.push_back(BloccoNota{"(0.95 x 4.0E-08 x 8760 / 2) + (0.05 x 4.0E-08 x 8760 / 2) = 4.1E-04"});
  }
  b.push_back(BloccoTitolo{"Results", 3});
  b.push_back(BloccoCampi{{{"PFDavg", "1.2E-03"},
                           {"RRF achieved", "833"},
                           {"SIL by probability", "SIL 2"},
                           {"SIL by architecture", "SIL 2"},
                           {"Spurious trip rate", "0.04 /year"},
                           {"MTTR", "8 h"}}});
  b.push_back(BloccoNota{"The figures are computed at print time with the simplified equations."});
  BloccoTabella controlli;
  controlli.intestazioni = {"Check", "Requirement", "Found", "Outcome"};
  controlli.pesi = {2, 3, 2, 1};
  for (int c = 0; c < 12; ++c) {
    controlli.righe.push_back({"Check " + std::to_string(c + 1) + " of the design",
                               "The hardware fault tolerance of each subsystem meets the route chosen for SIL 2",
                               "HFT 1, SFF 92 %", c % 5 ? "Pass" : "Fail"});
    std::vector<ColoreCella> colori(4);
    colori[3] = c % 5 ? ColoreCella{true, 212, 237, 218} : ColoreCella{true, 185, 28, 28};
    controlli.sfondi.push_back(std::move(colori));
  }
  b.push_back(BloccoTitolo{"Compliance checks", 3});
  b.push_back(std::move(controlli));
  b.push_back(BloccoTitolo{"Validation and tests", 2});
  b.push_back(registro("PT-", 6));
  b.push_back(BloccoFirme{{"Prepared by", "Verified by", "Approved by"}});
  return s;
}

DocumentoPdf documento_dossier(int sif) {
  DocumentoPdf d = documento_pdf_predefinito();
  d.titolo = "Project dossier";
  d.sottotitolo = "Safety lifecycle records of the plant";
  d.copertina = true;
  d.indice = true;
  d.righe_intestazione = {"Velmaro benchmark plant", "Unit 100"};
  d.organizzazione = "Benchmark engineering";
  d.piede = "Benchmark **document** for _timing_ only";
  d.riga_generazione = "Generated by admin on 2026-01-01";
  d.filigrana = "DRAFT";
  SezionePdf progetto;
  progetto.titolo = "Project";
  progetto.blocchi.push_back(BloccoCampi{{{"Name", "Gas compression unit"},
                                          {"Code", "GC-100"},
                                          {"Client", "Benchmark client"},
                                          {"Site", "Plant 1"},
                                          {"Standard", "IEC 61511"},
                                          {"Revision", "B"}}});
  progetto.blocchi.push_back(
      BloccoMarkdown{"The project covers **all** safety instrumented functions of the unit.\n\n"
                     "- hazards and their analysis\n- SIF design and verification\n"
                     "- operation records"});
  d.sezioni.push_back(std::move(progetto));
  const std::pair<const char*, const char*> registri_prima[] = {{"Hazards", "HZ"},
                                                                {"Cause and effect matrices", "CE-"},
                                                                {"HAZOP entries", "HO-"}};
  for (const auto& [titolo, prefisso] : registri_prima) {
    SezionePdf s;
    s.titolo = titolo;
    s.nuova_pagina = true;
    s.blocchi.push_back(BloccoParagrafo{{{std::string("The records of the ") + titolo + " register.", false, false}}});
    s.blocchi.push_back(registro(prefisso, 3 * sif));
    d.sezioni.push_back(std::move(s));
  }
  for (int n = 1; n <= sif; ++n) d.sezioni.push_back(sezione_sif(n));
  const std::pair<const char*, const char*> registri_dopo[] = {
      {"Proof tests", "PRT-"}, {"Demands", "DEM-"}, {"Failures", "FAIL-"}, {"Modifications", "MOC-"}};
  for (const auto& [titolo, prefisso] : registri_dopo) {
    SezionePdf s;
    s.titolo = titolo;
    s.nuova_pagina = true;
    s.blocchi.push_back(registro(prefisso, 2 * sif));
    d.sezioni.push_back(std::move(s));
  }
  return d;
}

// The raw cairo floor: every operation of the recording drawn with cairo's own calls.
cairo_status_t scarta(void* chiusura, const unsigned char*, unsigned int n) {
  *static_cast<std::size_t*>(chiusura) += n;
  return CAIRO_STATUS_SUCCESS;
}

class Pavimento {
 public:
  Pavimento() {
    FT_Init_FreeType(&lib_);
    for (int i = 0; i < 4; ++i) {
      const std::string_view dati = faccia_dati(i);
      FT_New_Memory_Face(lib_, reinterpret_cast<const FT_Byte*>(dati.data()), static_cast<FT_Long>(dati.size()), 0,
                         &facce_[i]);
      cf_[i] = cairo_ft_font_face_create_for_ft_face(facce_[i], 0);
    }
  }
  ~Pavimento() {
    for (auto* f : cf_) cairo_font_face_destroy(f);
    for (auto* f : facce_) FT_Done_Face(f);
    FT_Done_FreeType(lib_);
  }
  Pavimento(const Pavimento&) = delete;
  Pavimento& operator=(const Pavimento&) = delete;

  // Draws the recording into a PDF that is counted and thrown away; its size in bytes.
  std::size_t disegna(const Registrazione& reg) {
    auto pt = [](double mm) { return mm * PUNTI_PER_MM; };
    std::size_t byte = 0;
    cairo_surface_t* s = cairo_pdf_surface_create_for_stream(scarta, &byte, pt(reg.larghezza), pt(reg.altezza));
    cairo_t* cr = cairo_create(s);
    std::vector<cairo_surface_t*> immagini(reg.immagini.size(), nullptr);
    auto colore = [&](const Colore& c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); };
    auto testo = [&](const Operazione& op, double x, double y) {
      cairo_set_font_face(cr, cf_[op.faccia]);
      cairo_set_font_size(cr, op.dimensione);
      colore(op.colore);
      cairo_move_to(cr, x, y);
      cairo_show_text(cr, op.testo.c_str());
    };
    for (const auto& pagina : reg.pagine) {
      for (const auto& op : pagina) {
        switch (op.tipo) {
          case Operazione::Tipo::Testo: testo(op, pt(op.x), pt(op.y)); break;
          case Operazione::Tipo::Linea:
            colore(op.colore);
            cairo_set_line_width(cr, op.spessore);
            cairo_move_to(cr, pt(op.x), pt(op.y));
            cairo_line_to(cr, pt(op.x2), pt(op.y));
            cairo_stroke(cr);
            break;
          case Operazione::Tipo::Riempimento:
          case Operazione::Tipo::Bordo:
            colore(op.colore);
            cairo_rectangle(cr, pt(op.x), pt(op.y), pt(op.larghezza), pt(op.altezza));
            if (op.tipo == Operazione::Tipo::Riempimento) {
              cairo_fill(cr);
            } else {
              cairo_set_line_width(cr, op.spessore);
              cairo_stroke(cr);
            }
            break;
          case Operazione::Tipo::Immagine: {
            const ImmagineRgb& img = reg.immagini[static_cast<std::size_t>(op.immagine)];
            cairo_surface_t*& sup = immagini[static_cast<std::size_t>(op.immagine)];
            if (!sup)
              sup = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(img.larghezza),
                                               static_cast<int>(img.altezza));
            cairo_save(cr);
            cairo_translate(cr, pt(op.x), pt(op.y));
            cairo_scale(cr, pt(op.larghezza) / img.larghezza, pt(op.altezza) / img.altezza);
            cairo_set_source_surface(cr, sup, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            break;
          }
          case Operazione::Tipo::Filigrana:
            cairo_save(cr);
            cairo_translate(cr, pt(op.x), pt(op.y));
            cairo_rotate(cr, 35.0 * M_PI / 180.0);
            testo(op, pt(-op.larghezza / 2), pt(8));
            cairo_restore(cr);
            break;
        }
      }
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(s);
    cairo_surface_destroy(s);
    for (auto* i : immagini)
      if (i) cairo_surface_destroy(i);
    return byte;
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face facce_[4] = {};
  cairo_font_face_t* cf_[4] = {};
};

struct Misura {
  int sif = 0;
  std::size_t pagine = 0, testi = 0, byte_pdf = 0, byte_grezzo = 0;
  std::vector<double> render, layout, grezzo;
  double picco_render = 0, picco_grezzo = 0;
  double ms(const std::vector<double>& v) const { return mediana(v); }
  double per_pagina(const std::vector<double>& v) const { return mediana(v) / static_cast<double>(pagine); }
};

int esegui(bool prova) {
  const auto inizio = Orologio::now();
  const int corse = prova ? 1 : 7;
  std::vector<Misura> misure(2);
  misure[0].sif = prova ? 2 : 100;
  misure[1].sif = prova ? 6 : 300;
  std::vector<DocumentoPdf> documenti;
  Pavimento pavimento;
  for (auto& m : misure) {
    documenti.push_back(documento_dossier(m.sif));
    // One unmeasured run of each first (fonts and caches warmed).
    const auto primo = documento_pdf_registra(documenti.back());
    if (primo.errore) {
      std::fprintf(stderr, "vlm-bench-pdf: stopped: %s\n", primo.errore->testo.c_str());
      return 1;
    }
    m.pagine = primo.registrazione.pagine.size();
    for (const auto& p : primo.registrazione.pagine)
      for (const auto& op : p) m.testi += op.tipo == Operazione::Tipo::Testo;
    pavimento.disegna(primo.registrazione);
  }
  // The sizes alternate within each run, and so do the renderer and its floor.
  for (int i = 0; i < corse; ++i) {
    for (std::size_t k = 0; k < misure.size(); ++k) {
      Misura& m = misure[k];
      const DocumentoPdf& doc = documenti[k];
      picco_azzera();
      double t0 = cpu_ms();
      const RisultatoRender r = documento_pdf_genera(doc);
      m.render.push_back(cpu_ms() - t0);
      m.picco_render = std::max(m.picco_render, picco_mib());
      if (!r.ok()) {
        std::fprintf(stderr, "vlm-bench-pdf: stopped: %s\n", r.errore().testo.c_str());
        return 1;
      }
      m.byte_pdf = r.byte().size();
      t0 = cpu_ms();
      const auto reg = documento_pdf_registra(doc);
      m.layout.push_back(cpu_ms() - t0);
      picco_azzera();
      t0 = cpu_ms();
      m.byte_grezzo = pavimento.disegna(reg.registrazione);
      m.grezzo.push_back(cpu_ms() - t0);
      m.picco_grezzo = std::max(m.picco_grezzo, picco_mib());
    }
  }

  std::printf("\nVelmaro PDF renderer on a project dossier beside raw cairo doing the same drawing (cairo %s)\n",
              cairo_version_string());
  std::printf("processor time of the thread, median of %d runs, sizes and steps alternating\n\n", corse);
  std::printf("%-6s %7s %9s %-32s %10s %10s %10s %10s\n", "SIFs", "pages", "texts", "step", "CPU ms", "ms/page",
              "peak MiB", "PDF KiB");
  for (const auto& m : misure) {
    std::printf("%-6d %7zu %9zu %-32s %10.1f %10.3f %10.1f %10.1f\n", m.sif, m.pagine, m.testi,
                "documento_pdf_genera (all)", m.ms(m.render), m.per_pagina(m.render), m.picco_render,
                static_cast<double>(m.byte_pdf) / 1024.0);
    std::printf("%-6s %7s %9s %-32s %10.1f %10.3f %10s %10s\n", "", "", "", "  of which layout and recording",
                m.ms(m.layout), m.per_pagina(m.layout), "", "");
    std::printf("%-6s %7s %9s %-32s %10.1f %10.3f %10.1f %10.1f\n", "", "", "", "raw cairo, same drawing",
                m.ms(m.grezzo), m.per_pagina(m.grezzo), m.picco_grezzo, static_cast<double>(m.byte_grezzo) / 1024.0);
  }
  const Misura& a = misure[0];
  const Misura& b = misure[1];
  // The growth and the ratios are medians of the figures of each run, whose steps ran
  // side by side: a slow spell of the machine weighs on both terms of a quotient alike.
  auto mediana_quozienti = [](const std::vector<double>& n, double fn, const std::vector<double>& d, double fd) {
    std::vector<double> q;
    for (std::size_t i = 0; i < n.size() && i < d.size(); ++i) q.push_back((n[i] / fn) / (d[i] / fd));
    return mediana(q);
  };
  const double pa = static_cast<double>(a.pagine), pb = static_cast<double>(b.pagine);
  const double crescita = mediana_quozienti(b.render, pb, a.render, pa);
  const double crescita_grezzo = mediana_quozienti(b.grezzo, pb, a.grezzo, pa);
  const double rapporto_a = mediana_quozienti(a.render, 1, a.grezzo, 1);
  const double rapporto_b = mediana_quozienti(b.render, 1, b.grezzo, 1);
  constexpr double CRESCITA_MAX = 1.1, RAPPORTO_MAX = 1.2;
  std::printf("\ngrowth of the cost of a page from %d to %d SIFs: %.2f (raw cairo: %.2f); target <= %.1f: %s\n", a.sif,
              b.sif, crescita, crescita_grezzo, CRESCITA_MAX, crescita <= CRESCITA_MAX ? "PASS" : "FAIL");
  std::printf("ratio to raw cairo: %.2f at %d SIFs, %.2f at %d SIFs; target at %d SIFs <= %.1f: %s\n", rapporto_a,
              a.sif, rapporto_b, b.sif, b.sif, RAPPORTO_MAX, rapporto_b <= RAPPORTO_MAX ? "PASS" : "FAIL");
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
