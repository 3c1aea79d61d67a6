// vlm-bench-pdf: printing a project dossier, first as the user does it, then the renderer
// alone.
//
// The whole command: report_salva through vlm-cmd on a project the size of a real one
// (the dossier project of vlm-bench), the "project" print with every section this program
// can build — composition with its project reads, layout, rendering and the file written —
// beside its floor: the statements the composition runs (traced once in this process,
// with their values) run again on a fresh read-only connection, every row stepped and
// every column read, raw cairo drawing the same pages, and the file written to a new
// sibling, flushed and renamed with plain system calls.
//
// The renderer alone: documento_pdf_genera on a dossier document of 100 and of 300 SIFs
// in the shape of the project print (a cover, the contents list, project data, registers
// whose rows grow with the SIFs, and for each SIF a section on a new page of boxes,
// key/value grids, subsystem tables, notes and signatures), beside raw cairo drawing every
// operation the renderer recorded (texts in the same embedded faces, sizes, colours and
// places with cairo's own text call; lines, fills, outlines and the rotated watermark) with
// no layout, no wrapping and no tables. These two steps run in this process and are timed
// in processor time of its thread, which other programs of a busy machine disturb far less
// than the elapsed time. The cost of a page should not grow with the document: the
// per-page figures of the two sizes are compared.
//
// Everything runs on one processor; the command and its floor alternate (and so do the
// two sizes), each figure is a median, and the machine's load is printed beside it.
//
// Usage: vlm-bench-pdf [--prova] [--cartella FOLDER]
//   --prova     tiny sizes and one run (a test that the program works; figures mean nothing)
//   --cartella  work in this existing folder (left in place); otherwise a private
//               temporary folder is created and removed at the end
// The run fails only when a step fails; a missed target is reported, never an error.
#include "banco/aree.h"
#include "pdf/documento.h"

#include <ctime>
#include <fstream>

namespace vlm::banco {
namespace {

// The processor time of this thread in ms.
double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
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

// The renderer alone on one size of dossier: its per-run figures, the runs' warm-up
// dropped.
struct Misura {
  int sif = 0;
  DocumentoPdf documento;
  Registrazione registrazione;  // what the floor draws
  std::size_t pagine = 0, testi = 0, byte_pdf = 0, byte_grezzo = 0;
  std::vector<double> render, layout, grezzo;
  double picco_render = 0, picco_grezzo = 0;
};

// The processor time of `lavoro` on this thread, in ms.
template <class F>
double cpu_cronometra(F&& lavoro) {
  const double t0 = cpu_ms();
  lavoro();
  return cpu_ms() - t0;
}

Esito misura_renderer(const Ambiente& amb, bool prova, std::vector<RigaTabella>& tabella,
                      std::vector<std::string>& note) {
  avanzamento("measuring the renderer alone");
  std::vector<Misura> misure(2);
  misure[0].sif = prova ? 2 : 100;
  misure[1].sif = prova ? 6 : 300;
  CairoGrezzo cairo;
  for (auto& m : misure) {
    m.documento = documento_dossier(m.sif);
    auto r = documento_pdf_registra(m.documento);
    if (r.errore) return errore_banco("bench.render", r.errore->testo);
    m.registrazione = std::move(r.registrazione);
    m.pagine = m.registrazione.pagine.size();
    for (const auto& p : m.registrazione.pagine)
      for (const auto& op : p) m.testi += op.tipo == Operazione::Tipo::Testo;
  }
  // Each run of the renderer renders both sizes, and each run of the floor draws both:
  // the sizes alternate within a run as the renderer and its floor alternate from run to
  // run. The layout alone is timed apart, after the whole rendering.
  auto per_renderer = [&](int i) -> Risultato<double> {
    double somma = 0;
    for (auto& m : misure) {
      picco_azzera();
      const double t0 = cpu_ms();
      const RisultatoRender r = documento_pdf_genera(m.documento);
      const double t = cpu_ms() - t0;
      m.picco_render = std::max(m.picco_render, picco_mib());
      if (!r.ok()) return errore_banco("bench.render", r.errore().testo);
      m.byte_pdf = r.byte().size();
      const double layout = cpu_cronometra([&] { (void)documento_pdf_registra(m.documento); });
      if (i >= 1) {
        m.render.push_back(t);
        m.layout.push_back(layout);
      }
      somma += t;
    }
    return somma;
  };
  auto per_grezzo = [&](int i) -> Risultato<double> {
    double somma = 0;
    for (auto& m : misure) {
      picco_azzera();
      const double t = cpu_cronometra([&] { m.byte_grezzo = cairo.disegna(m.registrazione); });
      m.picco_grezzo = std::max(m.picco_grezzo, picco_mib());
      if (i >= 1) m.grezzo.push_back(t);
      somma += t;
    }
    return somma;
  };
  VLM_PROVA(alterna(amb.dim.corse_pesanti, 1, per_renderer, per_grezzo));
  constexpr double RAPPORTO_MAX = 1.2, CRESCITA_MAX = 1.1;
  for (const auto& m : misure) {
    const std::string nome = fmt::format("{} SIFs, {} pp", m.sif, m.pagine);
    tabella.push_back(riga_rapporto("documento_pdf_genera", nome,
                                    Mediane{mediana(m.render), mediana(m.grezzo), amb.dim.corse_pesanti},
                                    "raw cairo, same recording (processor time)", RAPPORTO_MAX));
    note.push_back(fmt::format(
        "renderer on {} SIFs: {} pages, {} text runs, {:.3f} ms a page (raw cairo {:.3f}), of "
        "which layout and recording {:.1f} ms in all; peak {:.1f} MiB (raw cairo {:.1f}); a PDF "
        "of {:.1f} KiB (raw cairo {:.1f})",
        m.sif, m.pagine, m.testi, mediana(m.render) / static_cast<double>(m.pagine),
        mediana(m.grezzo) / static_cast<double>(m.pagine), mediana(m.layout), m.picco_render, m.picco_grezzo,
        static_cast<double>(m.byte_pdf) / 1024.0, static_cast<double>(m.byte_grezzo) / 1024.0));
  }
  // The growth is the median of the figures of each run, whose sizes ran side by side: a
  // slow spell of the machine weighs on both terms of a quotient alike.
  const Misura& a = misure[0];
  const Misura& b = misure[1];
  auto mediana_quozienti = [](const std::vector<double>& n, double fn, const std::vector<double>& d, double fd) {
    std::vector<double> q;
    for (std::size_t i = 0; i < n.size() && i < d.size(); ++i) q.push_back((n[i] / fn) / (d[i] / fd));
    return mediana(q);
  };
  const double pa = static_cast<double>(a.pagine), pb = static_cast<double>(b.pagine);
  const double crescita = mediana_quozienti(b.render, pb, a.render, pa);
  const double crescita_grezzo = mediana_quozienti(b.grezzo, pb, a.grezzo, pa);
  tabella.push_back(RigaTabella{"  cost of a page", fmt::format("{} -> {} SIFs", a.sif, b.sif), amb.dim.corse_pesanti,
                                fmt::format("{:.2f}x", crescita), fmt::format("{:.2f}x", crescita_grezzo),
                                "raw cairo's growth, same sizes", "", fmt::format("<= {:g}x", CRESCITA_MAX),
                                crescita <= CRESCITA_MAX, carico_leggi()});
  return successo();
}

Esito esegui(bool prova, const fs::path& cartella) {
  const auto inizio = Orologio::now();
  VLM_ASSEGNA(const Ambiente amb, ambiente_prepara(prova ? DIMENSIONI_PROVA : DIMENSIONI_COMPLETE, cartella));
  std::vector<RigaTabella> tabella;
  std::vector<std::string> note;
  {
    VLM_ASSEGNA(Progetto dossier, progetto_dossier_costruisci(amb));
    VLM_PROVA(misura_stampa_salva(amb, dossier, tabella, note));
    VLM_PROVA(dossier.sessione->chiudi());
  }
  VLM_PROVA(misura_renderer(amb, prova, tabella, note));

  std::printf("\nPrinting a project dossier: the whole command through vlm-cmd, then the renderer alone, each beside ");
  std::printf("its raw floor (SQLite %s, cairo %s)\n", sqlite3_libversion(), cairo_version_string());
  std::printf("one processor, command and floor alternating, median of %d runs\n\n", amb.dim.corse_pesanti);
  tabella_stampa(tabella, "measured");
  std::printf("\n");
  for (const auto& n : note) std::printf("note: %s\n", n.c_str());
  std::printf("vlm-bench-pdf ran for %.1f s\n", ms_da(inizio) / 1000.0);
  std::fflush(stdout);
  return successo();
}

}  // namespace
}  // namespace vlm::banco

int main(int argc, char** argv) {
  using namespace vlm;
  using namespace vlm::banco;
  bool prova = false;
  std::optional<std::string> cartella;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--prova") {
      prova = true;
    } else if (a == "--cartella" && i + 1 < argc) {
      cartella = argv[++i];
    } else {
      std::fprintf(stderr, "usage: vlm-bench-pdf [--prova] [--cartella FOLDER]\n");
      return 2;
    }
  }
  auto c = Cartella::prepara(cartella);
  if (!c.ok()) {
    std::fprintf(stderr, "vlm-bench-pdf: stopped: %s\n", json_scrivi(errore_json(c.errore())).c_str());
    return 1;
  }
  Esito e = esegui(prova, c->percorso());
  if (!e.ok()) {
    std::fprintf(stderr, "vlm-bench-pdf: stopped: %s\n", json_scrivi(errore_json(e.errore())).c_str());
    return 1;
  }
  return 0;
}
