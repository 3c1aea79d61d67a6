// The start of the program and the first open of a project.
#include "aree.h"

#include <argon2.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace vlm::banco {

// The start of a vlm-cmd process answering `versione` beside the sqlite3 shell's start
// answering its version; then the first open of the small project in a fresh vlm-cmd
// that has answered `versione` (so its start is not counted twice) beside a fresh sqlite3
// shell's PRAGMA quick_check of the same file. The same open beside quick_check on a
// fresh connection in this process, whose SQLite is long loaded and warm, is a note:
// the two sides are not alike, so it carries no target.
Esito misura_avvio(const Ambiente& amb, const Progetto& p, const Progetto& grande, std::vector<RigaTabella>& tabella,
                   std::vector<std::string>& note) {
  avanzamento("measuring the start of vlm-cmd and the first open of " + p.nome);
  const int corse = std::max(1, amb.dim.corse / 3);
  auto per_comando = [&](int) -> Risultato<double> {
    return programma_cronometra({amb.vlm_cmd.string()}, "{\"cmd\":\"versione\",\"args\":{}}\n");
  };
  auto per_shell = [&](int) -> Risultato<double> {
    return programma_cronometra({"sqlite3", ":memory:", "SELECT sqlite_version()"});
  };
  VLM_ASSEGNA(Mediane avvio, alterna(corse, 1, per_comando, per_shell));
  tabella.push_back(riga_rapporto("  start + versione", "", avvio, "sqlite3 shell start + version", 2));

  auto per_apertura = [&](int) -> Risultato<double> {
    VLM_ASSEGNA(auto proc, ProcessoComandi::avvia(amb.vlm_cmd));
    // The process start is the row above: the open is timed once the process answers.
    VLM_PROVA(comando(*proc, "versione", Json::object()));
    Json apri = Json::object();
    apri["percorso"] = p.file.string();
    VLM_ASSEGNA(Risposta r, comando(*proc, "progetto_apri", std::move(apri)));
    VLM_PROVA(proc->chiudi());
    return r.ms;
  };
  auto per_controllo = [&](int) -> Risultato<double> {
    const auto inizio = Orologio::now();
    VLM_ASSEGNA(Db db, db_apri(p.file));
    VLM_ASSEGNA(std::int64_t n, intero(db.get(), "SELECT COUNT(*) FROM pragma_quick_check"));
    (void)n;
    return ms_da(inizio);
  };
  VLM_ASSEGNA(Mediane apertura, alterna(corse, 1, per_apertura, per_controllo));
  note.push_back(
      fmt::format("the first progetto_apri of {} in a fresh vlm-cmd: {:.1f} ms; an open + PRAGMA "
                  "quick_check of the same file in this process, where SQLite is warm: {:.1f} ms",
                  p.nome, apertura.comando, apertura.base));

  // Both cold: a fresh vlm-cmd answering `versione` and then opening the project, beside a
  // fresh sqlite3 shell running PRAGMA quick_check on the same file, each less its own
  // start measured above. Before each command run the file's times are set anew, as a
  // write by another program would: the program then checks the file whole, as it does
  // every file it has not itself left clean.
  Json apri = Json::object();
  apri["cmd"] = "progetto_apri";
  apri["args"] = Json::object();
  apri["args"]["percorso"] = p.file.string();
  const std::string ingresso = "{\"cmd\":\"versione\",\"args\":{}}\n" + json_scrivi(apri) + "\n";
  auto per_comando_freddo = [&](int) -> Risultato<double> {
    if (::utimensat(AT_FDCWD, p.file.c_str(), nullptr, 0) != 0)
      return errore_banco("bench.io", "the times of " + p.file.string() + " cannot be set");
    return programma_cronometra({amb.vlm_cmd.string()}, ingresso);
  };
  auto per_shell_freddo = [&](int) -> Risultato<double> {
    return programma_cronometra({"sqlite3", p.file.string(), "PRAGMA quick_check"});
  };
  VLM_ASSEGNA(Mediane fredda, alterna(corse, 1, per_comando_freddo, per_shell_freddo));
  fredda.comando = std::max(0.0, fredda.comando - avvio.comando);
  fredda.base = std::max(0.0, fredda.base - avvio.base);
  tabella.push_back(
      riga_rapporto("  cold progetto_apri", p.nome, fredda, "sqlite3 shell quick_check, starts off", 1.5));

  return misura_apertura_accesso(amb, grande.file, grande.nome, false, tabella, note);
}

namespace {

// The administrator's stored password hash, the one the sign-in verifies.
Risultato<std::string> hash_amministratore(const fs::path& file) {
  VLM_ASSEGNA(Db db, db_apri(file));
  VLM_ASSEGNA(Istruzione s, prepara(db.get(), "SELECT password_hash FROM user_profile WHERE user_uid = 'admin'"));
  if (sqlite3_step(s.get()) != SQLITE_ROW || sqlite3_column_type(s.get(), 0) != SQLITE_TEXT)
    return errore_banco("bench.no_admin_hash", file.string());
  return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
}

}  // namespace

Esito misura_apertura_accesso(const Ambiente& amb, const fs::path& file, const std::string& nome, bool fredda,
                              std::vector<RigaTabella>& tabella, std::vector<std::string>& note) {
  avanzamento(fmt::format("measuring the open + sign-in of {} {}", nome,
                          fredda ? "changed by another program (checked whole)" : "as the program left it"));
  VLM_ASSEGNA(const std::string hash, hash_amministratore(file));
  Json apri = Json::object();
  apri["percorso"] = file.string();
  Json credenziali = Json::object();
  credenziali["uid"] = "admin";
  credenziali["password"] = amb.password;
  std::vector<double> tempi_apertura, tempi_accesso, tempi_con_hash;
  std::vector<double> letti_mib;
  auto per_comando = [&](int) -> Risultato<double> {
    // Another program's write moves the file's times: the program then checks it whole.
    if (fredda && ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0) != 0)
      return errore_banco("bench.io", "the times of " + file.string() + " cannot be set");
    VLM_ASSEGNA(auto proc, ProcessoComandi::avvia(amb.vlm_cmd));
    VLM_PROVA(comando(*proc, "versione", Json::object()));
    VLM_ASSEGNA(const std::int64_t letti_prima, proc->byte_letti());
    VLM_ASSEGNA(Risposta aperto, comando(*proc, "progetto_apri", apri));
    VLM_ASSEGNA(Risposta entrato, comando(*proc, "accedi", credenziali));
    VLM_ASSEGNA(const std::int64_t letti_dopo, proc->byte_letti());
    VLM_PROVA(proc->chiudi());
    tempi_apertura.push_back(aperto.ms);
    tempi_accesso.push_back(entrato.ms);
    letti_mib.push_back(static_cast<double>(letti_dopo - letti_prima) / (1024.0 * 1024.0));
    return aperto.ms + entrato.ms;
  };
  // The floors: a bare open of the file and one query; the same with the verification of
  // the stored password hash that the sign-in must make (and, on a file the program has
  // not left clean, the whole-file check it must make too).
  auto nuda = [&](bool con_hash) -> Risultato<double> {
    const auto inizio = Orologio::now();
    VLM_ASSEGNA(Db db, db_apri(file));
    if (fredda && con_hash) {
      VLM_ASSEGNA(Istruzione s, prepara(db.get(), "PRAGMA quick_check(1)"));
      if (sqlite3_step(s.get()) != SQLITE_ROW ||
          std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0))) != "ok")
        return errore_banco("bench.damaged", file.string());
    }
    VLM_ASSEGNA(std::int64_t n, intero(db.get(), "SELECT COUNT(*) FROM project"));
    (void)n;
    if (con_hash && argon2_verify(hash.c_str(), amb.password.data(), amb.password.size(), Argon2_id) != ARGON2_OK)
      return errore_banco("bench.hash", "the stored hash does not verify the password");
    db.reset();
    return ms_da(inizio);
  };
  auto per_floors = [&](int giro) -> Risultato<double> {
    // Both floors at each turn, in alternating order; the bare one is the pair's figure.
    double t_nuda = 0;
    double t_hash = 0;
    if (giro % 2 == 0) {
      VLM_ASSEGNA(t_nuda, nuda(false));
      VLM_ASSEGNA(t_hash, nuda(true));
    } else {
      VLM_ASSEGNA(t_hash, nuda(true));
      VLM_ASSEGNA(t_nuda, nuda(false));
    }
    tempi_con_hash.push_back(t_hash);
    return t_nuda;
  };
  const int riscaldamento = 1;
  VLM_ASSEGNA(Mediane m, alterna(amb.dim.corse_pesanti, riscaldamento, per_comando, per_floors));
  // The warm-up run's figures are left out, as alterna leaves out its own.
  auto misurati = [&](std::vector<double> v) {
    v.erase(v.begin(), v.begin() + std::min<std::ptrdiff_t>(std::ssize(v), riscaldamento));
    return v;
  };
  const double con_hash = mediana(misurati(tempi_con_hash));
  const double letti = mediana(misurati(letti_mib));
  std::error_code ec;
  const double file_mib = static_cast<double>(fs::file_size(file, ec)) / (1024.0 * 1024.0);
  note.push_back(fmt::format(
      "progetto_apri + accedi of {} {}: progetto_apri {:.1f} ms, accedi (its password hash included) {:.1f} ms; "
      "read by vlm-cmd meanwhile {:.1f} MiB of a {:.1f} MiB file (rchar), medians",
      nome, fredda ? "changed by another program" : "as the program left it", mediana(misurati(tempi_apertura)),
      mediana(misurati(tempi_accesso)), letti, file_mib));
  const std::string riga = fredda ? "  cold apri + accedi" : "progetto_apri + accedi";
  if (fredda) {
    Mediane intero_lavoro{m.comando, con_hash, m.corse};
    tabella.push_back(riga_rapporto(riga, nome, intero_lavoro, "open, quick_check, 1 query, argon2_verify", 1.5));
    return successo();
  }
  RigaTabella prima = riga_rapporto(riga, nome, m, "bare sqlite3 open + one query", 3);
  // The password hash's settings are fixed: when its verification alone takes the floor
  // past the target, no program that signs in can meet it.
  if (!prima.superato && m.base > 0 && con_hash / m.base > 3)
    prima.perche = fmt::format(
        "not reachable: the bare floor with the fixed Argon2id verification "
        "(m=19456 KiB, t=2) alone is {:.2f}x it (next row)",
        con_hash / m.base);
  tabella.push_back(std::move(prima));
  Mediane lavoro{m.comando, con_hash, m.corse};
  tabella.push_back(riga_rapporto("  vs open + hash", nome, lavoro, "bare open, 1 query, argon2_verify", 1.5));
  return successo();
}

namespace {

constexpr int VERSIONI_CRESCIUTO = 6;

// The grown project in the cache folder, built once: `grande` hazards, each changed and
// saved in six versions after the first, so that the audit log holds seven entries of
// every hazard, as a long-lived project's does. Built in a folder of its own and moved
// into place when whole: a run stopped halfway leaves no file that looks finished.
Risultato<fs::path> progetto_cresciuto(const Ambiente& amb, const fs::path& cache) {
  const fs::path file = cache / fmt::format("grown-{}-hazards-{}-versions.velmaro", amb.dim.grande, VERSIONI_CRESCIUTO);
  std::error_code ec;
  if (fs::is_regular_file(file, ec)) return file;
  const fs::path lavoro = cache / "building";
  fs::remove_all(lavoro, ec);
  fs::create_directories(lavoro, ec);
  if (ec) return errore_da_io(ec);
  {
    Ambiente qui = amb;
    qui.cartella = lavoro;
    VLM_ASSEGNA(Progetto p, progetto_costruisci(qui, "grown", amb.dim.grande, 0));
    VLM_ASSEGNA(std::vector<std::int64_t> id, interi(p.db.get(), "SELECT id FROM hazard ORDER BY id"));
    for (int giro = 1; giro <= VERSIONI_CRESCIUTO; ++giro) {
      avanzamento(fmt::format("growing {}: version {} of {} changes every hazard", p.nome, giro, VERSIONI_CRESCIUTO));
      VLM_PROVA(modifiche_prepara(p.db.get(), id, giro));
      VLM_PROVA(versione_salva(*p.sessione, fmt::format("Review round {}", giro)));
    }
    VLM_PROVA(p.sessione->chiudi());
  }
  fs::rename(lavoro / "grown.velmaro", file, ec);
  if (ec) return errore_da_io(ec);
  fs::remove_all(lavoro, ec);
  return file;
}

}  // namespace

Esito misura_cresciuto(const Ambiente& amb, const fs::path& cache, std::vector<RigaTabella>& tabella,
                       std::vector<std::string>& note) {
  VLM_ASSEGNA(const fs::path file, progetto_cresciuto(amb, cache));
  const std::string nome = fmt::format("{}h grown x{}", amb.dim.grande, VERSIONI_CRESCIUTO);
  VLM_PROVA(misura_apertura_accesso(amb, file, nome, false, tabella, note));
  return misura_apertura_accesso(amb, file, nome, true, tabella, note);
}

}  // namespace vlm::banco
