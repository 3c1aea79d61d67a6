// vlm-bench-sync: how the synchronisation grows with the size of what it carries.
//
// The push, the pull preview and the pull apply of 5,000, 10,000, 20,000 and 50,000 changed
// hazards through vlm-cmd, each beside the raw SQLite floor of the same work measured in the
// same run (the steps of vlm-bench's areas sync and pull), then the time per record at each
// size and the exponent of the growth between sizes: 1 is linear, 1.5 grows as n^1.5. Then a
// pull of 3,000 records made on both workstations with the same unique key (settings), each
// becoming one record, beside the pull of as many new records. Then what a long-lived
// project pays: a one-record pull into a clone that has pulled a change of 20,000 and of
// 60,000 hazards before (against one without that history), the history of one hazard among
// 1,000 and 100,000 audit rows of its table, and the save of 10,000 and 100,000 changes.
// Last, costs that must follow their work: the preview of 1,000, 3,000 and 10,000 new codes
// into a file holding as many, the one-record pull on 10,000 unpushed commits beside the save
// that wrote them, and the list of the newest 500 versions on a small and a 100,000-row history.
// With --prima, each step (the same-key pull aside) also runs with another build's vlm-cmd,
// the two in turn, and each figure is set against that build's. Every figure is a median, printed
// with the machine's load; a missed target is printed, never an error.
//
// Usage: vlm-bench-sync [--prova] [--cartella FOLDER] [--vlm-cmd PROGRAM] [--prima PROGRAM]
//                       [--dimensioni N[,N…]] [--chiavi N] [--corse N] [--solo AREA[,AREA…]]
//   --prova       tiny sizes and one run (a test that the program works; its figures mean nothing)
//   --cartella    work in this existing folder (left in place); otherwise a temporary one
//   --vlm-cmd     time this vlm-cmd instead of the one built beside the bench (another build)
//   --prima       also time this vlm-cmd (the previous build) and compare
//   --dimensioni  the numbers of changed records of the growth steps
//   --chiavi      the number of same-key records of the last step
//   --corse       measured runs of each figure
//   --solo        only these areas: push, pull, chiavi, uno, storia, salva, codici, arretrato, versioni,
//                 spinta
//
// The area spinta: the one-record push from a project of 47 audit rows (as built) and from one of
// 100,000, and the one-record push right after another workstation's push (which this one
// has pulled) on a small hub and on a hub of 100,000 audit rows, each beside the floor of
// the same push and, with --prima, beside the previous build.
#include "banco/aree.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

namespace vlm::banco {
namespace {

struct Opzioni {
  bool prova = false;
  std::optional<std::string> cartella;
  std::optional<fs::path> vlm_cmd;
  std::optional<fs::path> prima;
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
    for (const char* inizio : {"sync_push_", "hub_push_", "hub_grezzo_", "sync_pull_", "hub_pull_", "sync_uno_",
                               "hub_uno_", "storia_", "salva_"})
      if (const std::string base = fmt::format("{}{}", inizio, n);
          nome == base || nome.rfind(base + "_", 0) == 0 || nome.rfind(base + ".", 0) == 0) {
        std::error_code ec2;
        fs::remove_all(e.path(), ec2);
      }
  }
}

// The figures of one build's run, step by step.
struct Misure {
  std::vector<RigaTabella> tabella;
  std::vector<Punto> push, anteprima, applica, uno, storia, salva;
  std::vector<Punto> spinta_storia, spinta_altri;  // one-record push, by the audit rows
};

void storia_stampa(const char* titolo, const char* misura, const std::vector<Punto>& punti, double limite);
void confronto_stampa(const char* passo, const std::vector<Punto>& nostri, const std::vector<Punto>& loro,
                      double limite);

// The one-record pushes of the area spinta, with the vlm-cmd of each of `amb` in turn: by the
// project's audit rows, then after another workstation's push by the hub's audit rows.
Esito spinte_raccogli(const std::vector<Ambiente>& amb, const std::vector<std::int64_t>& righe,
                      std::vector<Misure>& out) {
  std::size_t turno = 0;
  for (bool dopo_altri : {false, true})
    for (std::int64_t n : righe) {
      for (std::size_t k = 0; k < amb.size(); ++k) {
        const std::size_t i = (k + turno) % amb.size();
        Mediane x;
        VLM_PROVA(misura_push(amb[i], out[i].tabella, 1, &x, StoriaPush{n, dopo_altri}));
        (dopo_altri ? out[i].spinta_altri : out[i].spinta_storia).push_back({n, x});
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(amb[i].cartella, ec))
          if (e.path().filename().string().rfind("sync_push_1_", 0) == 0 ||
              e.path().filename().string().rfind("hub_push_1", 0) == 0 ||
              e.path().filename().string().rfind("hub_grezzo_1", 0) == 0) {
            std::error_code ec2;
            fs::remove_all(e.path(), ec2);
          }
      }
      ++turno;
    }
  return successo();
}

// The area spinta printed: each push against its floor, against the first size, and against
// the previous build.
void spinte_stampa(const Misure& nostre, const Misure* loro) {
  storia_stampa("sync_push of one record, by the project's audit rows (target: flat, within 1.50x the first)",
                "audit rows", nostre.spinta_storia, 1.5);
  storia_stampa(
      "sync_push of one record after another workstation's push, by the hub's audit rows (target: flat, "
      "within 1.50x the first)",
      "audit rows", nostre.spinta_altri, 1.5);
  if (!loro) return;
  confronto_stampa("sync_push of one record, by the project's audit rows", nostre.spinta_storia, loro->spinta_storia,
                   1.1);
  confronto_stampa("sync_push of one record after another workstation's push, by the hub's audit rows",
                   nostre.spinta_altri, loro->spinta_altri, 1.1);
}

// The sizes of the steps of a long-lived project.
struct Storie {
  std::vector<std::int64_t> uno;     // hazards changed and pulled before the one-record pull
  std::vector<std::int64_t> storia;  // audit rows of the hazard table under the history read
  std::vector<std::int64_t> salva;   // changes saved at once
};

// Every step `vuole` selects, with the vlm-cmd of each of `amb` into the `out` of the same
// place; a step's files are removed once it is measured. With two builds, each step runs with
// both before the next begins, the first of them in turn, so that the machine's load falls
// on both alike.
Esito misure_raccogli(const std::vector<Ambiente>& amb, const std::vector<std::int64_t>& dimensioni,
                      const Storie& storie, std::int64_t chiavi, const std::function<bool(const char*)>& vuole,
                      std::vector<Misure>& out) {
  std::size_t turno = 0;
  auto ciascuno = [&](const std::function<Esito(const Ambiente&, Misure&)>& passo) -> Esito {
    for (std::size_t k = 0; k < amb.size(); ++k) {
      const std::size_t i = (k + turno) % amb.size();
      VLM_PROVA(passo(amb[i], out[i]));
    }
    ++turno;
    return successo();
  };
  for (std::int64_t n : dimensioni) {
    if (vuole("push"))
      VLM_PROVA(ciascuno([&](const Ambiente& a, Misure& m) -> Esito {
        Mediane x;
        VLM_PROVA(misura_push(a, m.tabella, n, &x));
        m.push.push_back({n, x});
        return successo();
      }));
    if (vuole("pull"))
      VLM_PROVA(ciascuno([&](const Ambiente& a, Misure& m) -> Esito {
        MedianePull x;
        VLM_PROVA(misura_pull(a, m.tabella, n, &x));
        m.anteprima.push_back({n, x.anteprima});
        m.applica.push_back({n, x.applica});
        resti_togli(a.cartella, n);
        return successo();
      }));
    for (const Ambiente& a : amb) resti_togli(a.cartella, n);
  }
  if (vuole("uno"))
    for (std::int64_t n : storie.uno)
      VLM_PROVA(ciascuno([&](const Ambiente& a, Misure& m) -> Esito {
        MedianePull x;
        VLM_PROVA(misura_pull(a, m.tabella, 1, &x, n));
        m.uno.push_back({x.righe_storia, x.applica});
        resti_togli(a.cartella, n);
        return successo();
      }));
  if (vuole("storia"))
    for (std::int64_t n : storie.storia)
      VLM_PROVA(ciascuno([&](const Ambiente& a, Misure& m) -> Esito {
        Mediane x;
        VLM_PROVA(misura_storia(a, m.tabella, n, &x));
        m.storia.push_back({n, x});
        resti_togli(a.cartella, n);
        return successo();
      }));
  if (vuole("salva"))
    for (std::int64_t n : storie.salva)
      VLM_PROVA(ciascuno([&](const Ambiente& amb_n, Misure& m) -> Esito {
        Ambiente a = amb_n;
        a.dim.medio = n;
        VLM_ASSEGNA(Progetto p, progetto_costruisci(a, fmt::format("salva_{}", n), n, 0));
        Mediane x;
        VLM_PROVA(misura_salvataggio(a, p, m.tabella, &x));
        m.salva.push_back({n, x});
        p.db.reset();
        VLM_PROVA(p.sessione->chiudi());
        resti_togli(a.cartella, n);
        return successo();
      }));
  // The same-key pull with this build only.
  if (chiavi > 0 && vuole("chiavi")) VLM_PROVA(misura_chiavi(amb.front(), out.front().tabella, chiavi));
  return successo();
}

// Each figure of a step as a ratio to its floor, and to the step's first figure: the one-record
// pull on a long history against the same pull without it (target: within `limite`).
void storia_stampa(const char* titolo, const char* misura, const std::vector<Punto>& punti, double limite) {
  if (punti.empty()) return;
  std::printf("\n%s\n  %12s %12s %12s %8s %14s\n", titolo, misura, "vlm-cmd", "floor", "ratio", "vs the first");
  for (const Punto& p : punti) {
    const double verso = punti.front().m.comando > 0 ? p.m.comando / punti.front().m.comando : 0.0;
    std::printf("  %12lld %12s %12s %7.2fx %7.2fx%s\n", static_cast<long long>(p.n), ms_testo(p.m.comando).c_str(),
                ms_testo(p.m.base).c_str(), p.m.base > 0 ? p.m.comando / p.m.base : 0.0, verso,
                limite > 0 && &p != &punti.front() ? (verso <= limite ? " (ok)" : " (over target)") : "");
  }
}

// This build's figures against the previous build's, step by step: each as the ratio of the
// two and each beside its own floor of the same run.
void confronto_stampa(const char* passo, const std::vector<Punto>& nostri, const std::vector<Punto>& loro,
                      double limite) {
  if (nostri.empty() || nostri.size() != loro.size()) return;
  std::printf("\n%s (target: within %.2fx the previous build)\n", passo, limite);
  std::printf("  %10s %12s %10s %12s %10s %10s\n", "size", "this build", "/ floor", "previous", "/ floor", "this/prev");
  for (std::size_t i = 0; i < nostri.size(); ++i) {
    const Mediane& a = nostri[i].m;
    const Mediane& b = loro[i].m;
    const double r = b.comando > 0 ? a.comando / b.comando : 0.0;
    std::printf("  %10lld %12s %9.2fx %12s %9.2fx %9.2fx%s\n", static_cast<long long>(nostri[i].n),
                ms_testo(a.comando).c_str(), a.base > 0 ? a.comando / a.base : 0.0, ms_testo(b.comando).c_str(),
                b.base > 0 ? b.comando / b.base : 0.0, r, r <= limite ? " (ok)" : " (over target)");
  }
}

// The costs that must follow their work, with each build of `amb` in turn (the first of them
// in turn), each beside its floor: the preview of `codici` new codes at each size (linear: the
// time per code flat), the one-record pull on `arretrato` unpushed commits beside the save
// that wrote them (target: no slower), and the list of versions on a small and on a long
// history (target: flat). With two builds, each figure against the previous build's.
Esito costi_misura_stampa(const std::vector<Ambiente>& amb, const std::vector<std::int64_t>& codici,
                          std::int64_t arretrato, const std::vector<std::int64_t>& storici,
                          const std::function<bool(const char*)>& vuole) {
  struct Costi {
    std::vector<RigaTabella> tabella;
    std::vector<Punto> codici, versioni;
    std::vector<MedianeArretrato> arretrato;
  };
  std::vector<Costi> out(amb.size());
  std::size_t turno = 0;
  auto ciascuno = [&](const std::function<Esito(const Ambiente&, Costi&)>& passo) -> Esito {
    for (std::size_t k = 0; k < amb.size(); ++k) {
      const std::size_t i = (k + turno) % amb.size();
      VLM_PROVA(passo(amb[i], out[i]));
    }
    ++turno;
    return successo();
  };
  if (vuole("codici"))
    for (std::int64_t n : codici)
      VLM_PROVA(ciascuno([&](const Ambiente& a, Costi& c) -> Esito {
        Mediane x;
        VLM_PROVA(misura_anteprima_codici(a, c.tabella, n, &x));
        c.codici.push_back({n, x});
        return successo();
      }));
  if (vuole("arretrato"))
    VLM_PROVA(ciascuno([&](const Ambiente& a, Costi& c) -> Esito {
      MedianeArretrato x;
      VLM_PROVA(misura_arretrato(a, c.tabella, arretrato, &x));
      c.arretrato.push_back(x);
      return successo();
    }));
  if (vuole("versioni"))
    for (std::int64_t n : storici)
      VLM_PROVA(ciascuno([&](const Ambiente& a, Costi& c) -> Esito {
        Mediane x;
        std::int64_t righe = 0;
        VLM_PROVA(misura_versioni(a, c.tabella, n, 500, &x, &righe));
        c.versioni.push_back({righe, x});
        return successo();
      }));
  const Costi& nostri = out.front();
  if (nostri.tabella.empty()) return successo();
  std::printf("\nCosts that follow their work, through vlm-cmd beside the raw SQLite floor (load: %s)\n\n",
              carico_leggi().c_str());
  tabella_stampa(nostri.tabella);
  if (out.size() > 1) {
    std::printf("\nThe previous build, the same steps\n\n");
    tabella_stampa(out[1].tabella);
  }
  crescita_stampa("sync_anteprima_pull of new codes (target: k near 1, linear)", nostri.codici);
  for (const MedianeArretrato& x : nostri.arretrato) {
    const double r = x.salva.comando > 0 ? x.pull.comando / x.salva.comando : 0.0;
    std::printf(
        "\nsync_applica_pull of one record on %lld unpushed commits beside the save that wrote them (target: no "
        "slower)\n  pull %s (%.2fx its floor), save %s (%.2fx its floor): pull/save %.2fx%s\n",
        static_cast<long long>(arretrato), ms_testo(x.pull.comando).c_str(),
        x.pull.base > 0 ? x.pull.comando / x.pull.base : 0.0, ms_testo(x.salva.comando).c_str(),
        x.salva.base > 0 ? x.salva.comando / x.salva.base : 0.0, r, r <= 1.0 ? " (ok)" : " (over target)");
  }
  storia_stampa(
      "versioni_elenco of the newest 500 versions, by the audit rows of the file (target: within 1.50x "
      "the first)",
      "audit rows", nostri.versioni, 1.5);
  if (out.size() > 1) {
    const Costi& loro = out[1];
    confronto_stampa("sync_anteprima_pull of new codes, by codes", nostri.codici, loro.codici, 1.1);
    confronto_stampa("versioni_elenco, by audit rows", nostri.versioni, loro.versioni, 1.1);
    if (!nostri.arretrato.empty() && !loro.arretrato.empty()) {
      std::vector<Punto> a{{arretrato, nostri.arretrato.front().pull}}, b{{arretrato, loro.arretrato.front().pull}};
      confronto_stampa("sync_applica_pull of one record, by unpushed commits", a, b, 1.1);
    }
  }
  return successo();
}

Esito esegui_banco(const Opzioni& o, const fs::path& cartella) {
  const auto inizio = Orologio::now();
  Dimensioni dim = o.prova ? DIMENSIONI_PROVA : DIMENSIONI_COMPLETE;
  if (o.corse) dim.corse_pesanti = *o.corse;
  VLM_ASSEGNA(Ambiente amb, ambiente_prepara(dim, cartella));
  if (o.vlm_cmd) amb.vlm_cmd = *o.vlm_cmd;
  const std::vector<std::int64_t> dimensioni = o.prova ? std::vector<std::int64_t>{20, 40} : o.dimensioni;
  const std::int64_t chiavi = o.prova ? 10 : o.chiavi;
  const Storie storie =
      o.prova ? Storie{{1, 30}, {10, 40}, {20, 40}} : Storie{{1, 20'000, 60'000}, {1'000, 100'000}, {10'000, 100'000}};
  auto vuole = [&](const char* area) { return o.solo.empty() || o.solo.count(area) > 0; };

  std::printf("vlm-cmd: %s\n", amb.vlm_cmd.c_str());
  if (o.prima) std::printf("previous build's vlm-cmd: %s\n", o.prima->c_str());
  std::printf("load at the start: %s\n", carico_leggi().c_str());
  std::fflush(stdout);
  std::vector<Ambiente> ambienti{amb};
  if (o.prima) {
    // The previous build in a folder of its own: it cannot open the files this build made.
    Ambiente a = amb;
    a.vlm_cmd = *o.prima;
    a.cartella = cartella / "prima";
    std::error_code ec;
    fs::create_directories(a.cartella, ec);
    if (ec) return errore_banco("bench.folder", "cannot make " + a.cartella.string() + ": " + ec.message());
    ambienti.push_back(std::move(a));
  }
  std::vector<Misure> misure(ambienti.size());
  VLM_PROVA(misure_raccogli(ambienti, dimensioni, storie, chiavi, vuole, misure));
  if (vuole("spinta"))
    VLM_PROVA(spinte_raccogli(
        ambienti, o.prova ? std::vector<std::int64_t>{47, 400} : std::vector<std::int64_t>{47, 100'000}, misure));
  const Misure& nostre = misure.front();
  const Misure* loro = misure.size() > 1 ? &misure[1] : nullptr;

  std::printf("\nSynchronisation through vlm-cmd beside the raw SQLite floor of the same work\n");
  std::printf("SQLite %s, same files, same run; median of %d runs\n\n", sqlite3_libversion(), dim.corse_pesanti);
  tabella_stampa(nostre.tabella);
  if (loro) {
    std::printf("\nThe previous build, the same steps\n\n");
    tabella_stampa(loro->tabella);
  }
  std::printf(
      "\nGrowth: time per record at each size; k is the exponent of n^k from the size before "
      "(1 linear, 2 quadratic)\n");
  crescita_stampa("sync_push", nostre.push);
  crescita_stampa("sync_anteprima_pull", nostre.anteprima);
  crescita_stampa("sync_applica_pull", nostre.applica);
  std::printf("\nA long-lived project\n");
  storia_stampa("sync_applica_pull of one record, by the clone's audit rows (target: within 1.50x the first)",
                "audit rows", nostre.uno, 1.5);
  storia_stampa("storia_entita of one hazard, by the audit rows of its table", "audit rows", nostre.storia, 0);
  storia_stampa("versione_salva, by the changes saved", "changes", nostre.salva, 0);
  std::printf("\nThe one-record push (load now: %s)\n", carico_leggi().c_str());
  spinte_stampa(nostre, loro);
  if (loro) {
    std::printf("\nAgainst the previous build\n");
    confronto_stampa("sync_applica_pull", nostre.applica, loro->applica, 1.0);
    confronto_stampa("sync_applica_pull of one record, by the clone's audit rows", nostre.uno, loro->uno, 1.0);
    confronto_stampa("storia_entita, by the audit rows of its table", nostre.storia, loro->storia, 1.0);
    confronto_stampa("versione_salva, by the changes saved", nostre.salva, loro->salva, 1.1);
  }
  VLM_PROVA(costi_misura_stampa(
      ambienti, o.prova ? std::vector<std::int64_t>{10, 30} : std::vector<std::int64_t>{1'000, 3'000, 10'000},
      o.prova ? 20 : 10'000, o.prova ? std::vector<std::int64_t>{0, 200} : std::vector<std::int64_t>{0, 100'000},
      vuole));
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
                 "usage: vlm-bench-sync [--prova] [--cartella FOLDER] [--vlm-cmd PROGRAM] [--prima PROGRAM] "
                 "[--dimensioni N[,N…]] [--chiavi N] [--corse N] [--solo "
                 "push,pull,chiavi,uno,storia,salva,codici,arretrato,versioni,spinta]\n");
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
    } else if (a == "--prima" && con_valore) {
      o.prima = fs::absolute(argv[++i]);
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
        if (area != "push" && area != "pull" && area != "chiavi" && area != "uno" && area != "storia" &&
            area != "salva" && area != "codici" && area != "arretrato" && area != "versioni" && area != "spinta") {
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
