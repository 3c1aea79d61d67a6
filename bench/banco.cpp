// vlm-bench: the latency of commands through vlm-cmd beside the raw SQLite floor of
// the same work, measured in the same run on the same project files.
//
// Each project is created through vlm-cmd (creation and sign-in as the interface does
// them). Its many rows are then copied in one transaction, directly with SQLite, from a
// row the program itself created and validated, so every copy satisfies the schema and
// the rules. A command is timed from writing its request line to reading its answer
// line, with one vlm-cmd process kept for the whole session, as the interface keeps one
// application state. The floor does the same SQL work in this process with a prepared
// statement reused from run to run, and writes the rows as JSON with the program's own
// writer. Command runs and floor runs alternate, and each figure is a median.
//
// Usage: vlm-bench [--prova] [--cartella FOLDER] [--solo AREA[,AREA…]] [--cresciuto]
//   --prova     every step with tiny sizes and few runs (a test that the program works)
//   --cartella  work in this existing folder (left in place); otherwise a private
//               temporary folder is created and removed at the end
//   --solo      only the steps of these areas (elenco, excel, operazioni, salvataggio,
//               dispositivi, espansione, esercizio, promozione, dossier, quorvan, avvio,
//               libreria, sync), with only the projects they need
//   --cresciuto also (with the area avvio) the open + sign-in of a project of 100,000
//               hazards grown by six saved versions that each change every hazard, as
//               the program left it and as another program's change leaves it. Building
//               it takes minutes and some GB: it is kept between runs in $VLM_BENCH_CACHE,
//               else $XDG_CACHE_HOME/velmaro-bench, else ~/.cache/velmaro-bench
// The run fails only when a step fails; a missed target is reported, never an error.
#include "banco/aree.h"

#include <cstdlib>
#include <deque>
#include <iterator>
#include <set>

namespace vlm::banco {
namespace {

// The areas `--solo` can name, in the order of a full run.
constexpr const char* AREE[] = {"elenco",     "excel",     "operazioni", "salvataggio", "dispositivi",
                                "espansione", "esercizio", "promozione", "dossier",     "quorvan",
                                "avvio",      "libreria",  "sync",       "pull"};

// The folder the grown project is kept in between runs, outside any checkout.
Risultato<fs::path> cartella_cache() {
  if (const char* v = std::getenv("VLM_BENCH_CACHE"); v && *v) return fs::path(v);
  if (const char* v = std::getenv("XDG_CACHE_HOME"); v && *v) return fs::path(v) / "velmaro-bench";
  if (const char* v = std::getenv("HOME"); v && *v) return fs::path(v) / ".cache" / "velmaro-bench";
  return errore_banco("bench.no_cache_folder", "none of VLM_BENCH_CACHE, XDG_CACHE_HOME and HOME is set");
}

Esito esegui_banco(const Dimensioni& dim, const fs::path& cartella, const std::set<std::string>& solo, bool cresciuto) {
  const auto inizio = Orologio::now();
  VLM_ASSEGNA(const Ambiente amb, ambiente_prepara(dim, cartella));

  std::vector<RigaTabella> tabella;
  std::vector<std::string> note;
  auto vuole = [&](const char* area) { return solo.empty() || solo.count(area) > 0; };
  std::deque<Progetto> progetti;  // a deque: the projects stay where they are as it grows
  // The projects an area needs, built once, in the order of the full run.
  std::map<std::string, std::size_t> costruiti;
  auto progetto = [&](const std::string& nome, auto costruisci) -> Risultato<Progetto*> {
    if (auto it = costruiti.find(nome); it != costruiti.end()) return &progetti[it->second];
    VLM_ASSEGNA(Progetto p, costruisci());
    progetti.push_back(std::move(p));
    costruiti[nome] = progetti.size() - 1;
    return &progetti.back();
  };
  auto pericoli = [&](const char* nome, std::int64_t n, std::int64_t d = 0) {
    return progetto(nome, [&, nome, n, d] { return progetto_costruisci(amb, nome, n, d); });
  };

  // The list first, while the large project holds exactly its hazards.
  if (vuole("elenco")) {
    VLM_ASSEGNA(Progetto * grande, pericoli("hazards_large", dim.grande));
    VLM_PROVA(misura_elenco(amb, *grande, tabella, note));
  }
  // The workbooks before the runs below add hazards to the middle project.
  if (vuole("excel")) {
    VLM_ASSEGNA(Progetto * medio, pericoli("hazards_middle", dim.medio));
    VLM_PROVA(misura_excel(amb, *medio, tabella, note));
  }
  if (vuole("operazioni")) {
    VLM_ASSEGNA(Progetto * piccolo, pericoli("hazards_small", dim.piccolo));
    VLM_ASSEGNA(Progetto * medio, pericoli("hazards_middle", dim.medio));
    VLM_ASSEGNA(Progetto * grande, pericoli("hazards_large", dim.grande));
    for (Progetto* p : {piccolo, medio, grande}) VLM_PROVA(misura_operazioni(amb, *p, tabella, note));
  }
  if (vuole("salvataggio")) {
    VLM_ASSEGNA(Progetto * medio, pericoli("hazards_middle", dim.medio));
    VLM_PROVA(misura_salvataggio(amb, *medio, tabella));
  }
  if (vuole("dispositivi")) {
    VLM_ASSEGNA(Progetto * piccolo, pericoli("hazards_small", dim.piccolo));
    VLM_ASSEGNA(Progetto * dispositivi, pericoli("devices", dim.piccolo, dim.dispositivi));
    VLM_PROVA(misura_dispositivi(amb, *piccolo, *dispositivi, tabella));
    VLM_PROVA(misura_anteprima_sif(amb, *dispositivi, tabella));
  }
  if (vuole("espansione")) {
    VLM_ASSEGNA(Progetto * piccolo, pericoli("hazards_small", dim.piccolo));
    VLM_PROVA(misura_espansione(amb, *piccolo, tabella, note));
  }
  if (vuole("esercizio")) {
    VLM_ASSEGNA(Progetto * esercizio, progetto("operations", [&] { return progetto_esercizio_costruisci(amb); }));
    VLM_PROVA(misura_esercizio(amb, *esercizio, tabella, note));
  }
  if (vuole("promozione")) {
    VLM_ASSEGNA(Progetto * promozione, pericoli("hazards_hazop", dim.promozione));
    VLM_PROVA(misura_promozione(amb, *promozione, tabella));
  }
  if (vuole("dossier")) {
    VLM_ASSEGNA(Progetto * dossier, progetto("dossier", [&] { return progetto_dossier_costruisci(amb); }));
    VLM_PROVA(misura_dossier(amb, *dossier, tabella, note));
  }
  if (vuole("quorvan")) VLM_PROVA(misura_quorvan(amb, tabella));
  if (vuole("avvio")) {
    VLM_ASSEGNA(Progetto * piccolo, pericoli("hazards_small", dim.piccolo));
    VLM_ASSEGNA(Progetto * grande, pericoli("hazards_large", dim.grande));
    VLM_PROVA(misura_avvio(amb, *piccolo, *grande, tabella, note));
    if (cresciuto) {
      VLM_ASSEGNA(const fs::path cache, cartella_cache());
      VLM_PROVA(misura_cresciuto(amb, cache, tabella, note));
    }
  }
  if (vuole("libreria"))
    for (std::int64_t quanti : {std::max<std::int64_t>(3, dim.dispositivi / 10), dim.dispositivi})
      for (bool con_documenti : {true, false}) VLM_PROVA(misura_zip_libreria(amb, quanti, con_documenti, tabella));
  if (vuole("sync")) VLM_PROVA(misura_push(amb, tabella, dim.medio));
  if (vuole("pull")) VLM_PROVA(misura_pull(amb, tabella, dim.medio));

  // Reads, histories, creates and updates grouped by command.
  std::stable_sort(tabella.begin(), tabella.end(), [](const RigaTabella& a, const RigaTabella& b) {
    auto rango = [](const RigaTabella& r) {
      static const std::vector<std::string> ordine{"entita_leggi",
                                                   "storia_entita",
                                                   "entita_crea",
                                                   "entita_aggiorna",
                                                   "entita_elenco",
                                                   "  peak memory",
                                                   "versione_salva",
                                                   "sif_anteprima",
                                                   "docmd_espandi",
                                                   "  elapsed",
                                                   "esercizio_statistiche",
                                                   "  absolute",
                                                   "hazop_promuovi",
                                                   "report_componi",
                                                   "quorvan_anteprima",
                                                   "quorvan_importa",
                                                   "  absolute import",
                                                   "  start + versione",
                                                   "  cold progetto_apri",
                                                   "progetto_apri + accedi",
                                                   "  vs open + hash",
                                                   "  cold apri + accedi",
                                                   "libreria_esporta_zip",
                                                   "  export vs zip",
                                                   "libreria_anteprima_zip",
                                                   "libreria_importa_zip",
                                                   "sync_push",
                                                   "sync_anteprima_pull",
                                                   "sync_applica_pull"};
      return std::find(ordine.begin(), ordine.end(), r.comando) - ordine.begin();
    };
    return rango(a) < rango(b);
  });

  for (Progetto& p : progetti) VLM_PROVA(p.sessione->chiudi());

  std::printf("\nVelmaro commands through vlm-cmd beside the raw SQLite floor of the same work\n");
  std::printf("SQLite %s, same files, same run; median of %d runs (%d for the list and the save)\n\n",
              sqlite3_libversion(), dim.corse, dim.corse_pesanti);
  tabella_stampa(tabella);
  std::printf("\n");
  for (const auto& n : note) std::printf("note: %s\n", n.c_str());
  std::printf("vlm-bench ran for %.1f s\n", ms_da(inizio) / 1000.0);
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
  std::set<std::string> solo;
  bool cresciuto = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--prova") {
      prova = true;
    } else if (a == "--cresciuto") {
      cresciuto = true;
    } else if (a == "--cartella" && i + 1 < argc) {
      cartella = argv[++i];
    } else if (a == "--solo" && i + 1 < argc) {
      std::string_view elenco = argv[++i];
      while (!elenco.empty()) {
        const auto virgola = elenco.find(',');
        const std::string area(elenco.substr(0, virgola));
        if (std::find_if(std::begin(AREE), std::end(AREE), [&](const char* x) { return area == x; }) ==
            std::end(AREE)) {
          std::fprintf(stderr, "vlm-bench: unknown area %s\n", area.c_str());
          return 2;
        }
        solo.insert(area);
        elenco = virgola == std::string_view::npos ? std::string_view() : elenco.substr(virgola + 1);
      }
    } else {
      std::fprintf(stderr, "usage: vlm-bench [--prova] [--cartella FOLDER] [--solo AREA[,AREA…]] [--cresciuto]\n");
      return 2;
    }
  }
  auto c = Cartella::prepara(cartella);
  if (!c.ok()) {
    std::fprintf(stderr, "vlm-bench: stopped: %s\n", json_scrivi(errore_json(c.errore())).c_str());
    return 1;
  }
  Esito e = esegui_banco(prova ? DIMENSIONI_PROVA : DIMENSIONI_COMPLETE, c->percorso(), solo, cresciuto);
  if (!e.ok()) {
    std::fprintf(stderr, "vlm-bench: stopped: %s\n", json_scrivi(errore_json(e.errore())).c_str());
    return 1;
  }
  return 0;
}