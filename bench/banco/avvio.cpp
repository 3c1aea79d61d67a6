// The start of the program and the first open of a project.
#include "aree.h"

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

  // A large file that the program itself last left clean (the runs before closed it), opened
  // and signed in to by a fresh vlm-cmd that has answered `versione`, beside a bare open of
  // the file and one query in this process. Each command run leaves the file as it found
  // it, or as its own sign-in wrote it, so the next needs no whole-file check either.
  avanzamento("measuring the open + sign-in of " + grande.nome + " as the program left it");
  Json apri_grande = Json::object();
  apri_grande["percorso"] = grande.file.string();
  std::vector<double> tempi_apertura, tempi_accesso;
  auto per_apertura_nota = [&](int) -> Risultato<double> {
    VLM_ASSEGNA(auto proc, ProcessoComandi::avvia(amb.vlm_cmd));
    VLM_PROVA(comando(*proc, "versione", Json::object()));
    VLM_ASSEGNA(Risposta aperto, comando(*proc, "progetto_apri", apri_grande));
    Json credenziali = Json::object();
    credenziali["uid"] = "admin";
    credenziali["password"] = amb.password;
    VLM_ASSEGNA(Risposta entrato, comando(*proc, "accedi", std::move(credenziali)));
    VLM_PROVA(proc->chiudi());
    tempi_apertura.push_back(aperto.ms);
    tempi_accesso.push_back(entrato.ms);
    return aperto.ms + entrato.ms;
  };
  auto per_apertura_nuda = [&](int) -> Risultato<double> {
    const auto inizio = Orologio::now();
    VLM_ASSEGNA(Db db, db_apri(grande.file));
    VLM_ASSEGNA(std::int64_t n, intero(db.get(), "SELECT COUNT(*) FROM project"));
    (void)n;
    db.reset();
    return ms_da(inizio);
  };
  VLM_ASSEGNA(Mediane nota, alterna(amb.dim.corse_pesanti, 1, per_apertura_nota, per_apertura_nuda));
  note.push_back(
      fmt::format("progetto_apri + accedi of {} as the program left it: progetto_apri {:.1f} ms, accedi "
                  "(its password hash included) {:.1f} ms, medians",
                  grande.nome, mediana(tempi_apertura), mediana(tempi_accesso)));
  tabella.push_back(riga_rapporto("progetto_apri + accedi", grande.nome, nota,
                                  "bare sqlite3 open + one query; file left clean by the program", 3));
  return successo();
}

}  // namespace vlm::banco
