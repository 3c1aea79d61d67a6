// vlm-bench-sync: how the synchronisation grows with the size of what it carries.
//
// The push, the pull preview and the pull apply of 5,000, 10,000, 20,000 and 50,000 changed
// hazards through vlm-cmd, each beside the raw SQLite floor of the same work measured in the
// same run (the steps of vlm-bench's areas sync and pull), then the time per record at each
// size and the exponent of the growth between sizes: 1 is linear, 1.5 grows as n^1.5. Then a
// pull of 3,000 records made on both workstations with the same unique key (settings), each
// becoming one record, beside the pull of as many new records. Every figure is a median,
// printed with the machine's load; a missed target is printed, never an error.
//
// Usage: vlm-bench-sync [--prova] [--cartella FOLDER] [--vlm-cmd PROGRAM] [--dimensioni N[,N…]]
//                       [--chiavi N] [--corse N] [--solo AREA[,AREA…]]
//   --prova       tiny sizes and one run (a test that the program works; its figures mean nothing)
//   --cartella    work in this existing folder (left in place); otherwise a temporary one
//   --vlm-cmd     time this vlm-cmd instead of the one built beside the bench (another build)
//   --dimensioni  the numbers of changed records of the growth steps
//   --chiavi      the number of same-key records of the last step
//   --corse       measured runs of each figure
//   --solo        only these areas: push, pull, chiavi
#include "banco/aree.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace vlm::banco {
namespace {

struct Opzioni {
  bool prova = false;
  std::optional<std::string> cartella;
  std::optional<fs::path> vlm_cmd;
  std::vector<std::int64_t> dimensioni{5'000, 10'000, 20'000, 50'000};
  std::int64_t chiavi = 3'000;
  std::optional<int> corse;
  std::set<std::string> solo;
};

// One measured step at one size.
struct Punto {
  std::int64_t n = 0;
  Mediane m;
};

// The growth of one step: per size the time per record of the command and of its floor,
// and the exponent k of n^k between each size and the one before, and over the whole range.
void crescita_stampa(const char* comando, const std::vector<Punto>& punti) {
  if (punti.empty()) return;
  auto esponente = [](const Punto& a, const Punto& b, double Mediane::*campo) {
    if (a.m.*campo <= 0 || b.m.*campo <= 0 || a.n == b.n) return std::nan("");
    return std::log((b.m.*campo) / (a.m.*campo)) / std::log(static_cast<double>(b.n) / static_cast<double>(a.n));
  };
  std::printf("\n%s\n", comando);
  std::printf("  %8s %12s %12s %12s %12s %7s %9s %9s\n", "records", "vlm-cmd", "per record", "floor", "per record",
              "ratio", "k vlm-cmd", "k floor");
  for (std::size_t i = 0; i < punti.size(); ++i) {
    const Punto& p = punti[i];
    const double n = static_cast<double>(p.n);
    std::string k_comando = "", k_base = "";
    if (i > 0) {
      k_comando = fmt::format("{:.2f}", esponente(punti[i - 1], p, &Mediane::comando));
      k_base = fmt::format("{:.2f}", esponente(punti[i - 1], p, &Mediane::base));
    }
    std::printf("  %8lld %12s %9.1f us %12s %9.1f us %6.2fx %9s %9s\n", static_cast<long long>(p.n),
                ms_testo(p.m.comando).c_str(), p.m.comando * 1000 / n, ms_testo(p.m.base).c_str(), p.m.base * 1000 / n,
                p.m.base > 0 ? p.m.comando / p.m.base : 0.0, k_comando.c_str(), k_base.c_str());
  }
  if (punti.size() > 2)
    std::printf("  growth over %lld..%lld records: n^%.2f (floor n^%.2f)\n", static_cast<long long>(punti.front().n),
                static_cast<long long>(punti.back().n), esponente(punti.front(), punti.back(), &Mediane::comando),
                esponente(punti.front(), punti.back(), &Mediane::base));
}

// The files and folders a size's steps leave in the work folder, removed once it is measured.
void resti_togli(const fs::path& cartella, std::int64_t n) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(cartella, ec)) {
    const std::string nome = e.path().filename().string();
    for (const char* inizio : {"sync_push_", "hub_push_", "hub_grezzo_", "sync_pull_", "hub_pull_"})
      if (const std::string base = fmt::format("{}{}", inizio, n);
          nome == base || nome.rfind(base + "_", 0) == 0 || nome.rfind(base + ".", 0) == 0) {
        std::error_code ec2;
        fs::remove_all(e.path(), ec2);
      }
  }
}

Esito esegui_banco(const Opzioni& o, const fs::path& cartella) {
  const auto inizio = Orologio::now();
  Dimensioni dim = o.prova ? DIMENSIONI_PROVA : DIMENSIONI_COMPLETE;
  if (o.corse) dim.corse_pesanti = *o.corse;
  VLM_ASSEGNA(Ambiente amb, ambiente_prepara(dim, cartella));
  if (o.vlm_cmd) amb.vlm_cmd = *o.vlm_cmd;
  const std::vector<std::int64_t> dimensioni = o.prova ? std::vector<std::int64_t>{20, 40} : o.dimensioni;
  const std::int64_t chiavi = o.prova ? 10 : o.chiavi;
  auto vuole = [&](const char* area) { return o.solo.empty() || o.solo.count(area) > 0; };

  std::printf("vlm-cmd: %s\nload at the start: %s\n", amb.vlm_cmd.c_str(), carico_leggi().c_str());
  std::fflush(stdout);
  std::vector<RigaTabella> tabella;
  std::vector<Punto> push, anteprima, applica;
  for (std::int64_t n : dimensioni) {
    if (vuole("push")) {
      Mediane m;
      VLM_PROVA(misura_push(amb, tabella, n, &m));
      push.push_back({n, m});
    }
    if (vuole("pull")) {
      MedianePull m;
      VLM_PROVA(misura_pull(amb, tabella, n, &m));
      anteprima.push_back({n, m.anteprima});
      applica.push_back({n, m.applica});
    }
    resti_togli(cartella, n);
  }
  if (vuole("chiavi")) VLM_PROVA(misura_chiavi(amb, tabella, chiavi));

  std::printf("\nSynchronisation through vlm-cmd beside the raw SQLite floor of the same work\n");
  std::printf("SQLite %s, same files, same run; median of %d runs\n\n", sqlite3_libversion(), dim.corse_pesanti);
  tabella_stampa(tabella);
  std::printf(
      "\nGrowth: time per record at each size; k is the exponent of n^k from the size before "
      "(1 linear, 2 quadratic)\n");
  crescita_stampa("sync_push", push);
  crescita_stampa("sync_anteprima_pull", anteprima);
  crescita_stampa("sync_applica_pull", applica);
  std::printf("\nload at the end: %s\nvlm-bench-sync ran for %.1f s\n", carico_leggi().c_str(), ms_da(inizio) / 1000.0);
  std::fflush(stdout);
  return successo();
}

// A list of positive numbers separated by commas.
std::optional<std::vector<std::int64_t>> numeri_leggi(std::string_view testo) {
  std::vector<std::int64_t> out;
  while (!testo.empty()) {
    const auto virgola = testo.find(',');
    const std::string pezzo(testo.substr(0, virgola));
    char* fine = nullptr;
    const long long v = std::strtoll(pezzo.c_str(), &fine, 10);
    if (pezzo.empty() || *fine != '\0' || v <= 0) return std::nullopt;
    out.push_back(v);
    testo = virgola == std::string_view::npos ? std::string_view() : testo.substr(virgola + 1);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace
}  // namespace vlm::banco

int main(int argc, char** argv) {
  using namespace vlm;
  using namespace vlm::banco;
  Opzioni o;
  auto uso = [] {
    std::fprintf(stderr,
                 "usage: vlm-bench-sync [--prova] [--cartella FOLDER] [--vlm-cmd PROGRAM] [--dimensioni N[,N…]] "
                 "[--chiavi N] [--corse N] [--solo push,pull,chiavi]\n");
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool con_valore = i + 1 < argc;
    if (a == "--prova") {
      o.prova = true;
    } else if (a == "--cartella" && con_valore) {
      o.cartella = argv[++i];
    } else if (a == "--vlm-cmd" && con_valore) {
      o.vlm_cmd = fs::absolute(argv[++i]);
    } else if ((a == "--dimensioni" || a == "--chiavi" || a == "--corse") && con_valore) {
      auto numeri = numeri_leggi(argv[++i]);
      if (!numeri || (a != "--dimensioni" && numeri->size() != 1)) return uso();
      if (a == "--dimensioni") o.dimensioni = *numeri;
      if (a == "--chiavi") o.chiavi = numeri->front();
      if (a == "--corse") o.corse = static_cast<int>(numeri->front());
    } else if (a == "--solo" && con_valore) {
      std::string_view elenco = argv[++i];
      while (!elenco.empty()) {
        const auto virgola = elenco.find(',');
        const std::string area(elenco.substr(0, virgola));
        if (area != "push" && area != "pull" && area != "chiavi") {
          std::fprintf(stderr, "vlm-bench-sync: unknown area %s\n", area.c_str());
          return 2;
        }
        o.solo.insert(area);
        elenco = virgola == std::string_view::npos ? std::string_view() : elenco.substr(virgola + 1);
      }
    } else {
      return uso();
    }
  }
  auto c = Cartella::prepara(o.cartella);
  if (!c.ok()) {
    std::fprintf(stderr, "vlm-bench-sync: stopped: %s\n", json_scrivi(errore_json(c.errore())).c_str());
    return 1;
  }
  Esito e = esegui_banco(o, c->percorso());
  if (!e.ok()) {
    std::fprintf(stderr, "vlm-bench-sync: stopped: %s\n", json_scrivi(errore_json(e.errore())).c_str());
    return 1;
  }
  return 0;
}
