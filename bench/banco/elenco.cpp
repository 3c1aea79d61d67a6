// The whole hazard table listed, with the peak memory of the listing process.
#include "aree.h"

namespace vlm::banco {

namespace {

constexpr double LIMITE_MEMORIA_MIB = 64.0;

// The number of rows in a list answer: each row has one member "global_uid".
std::int64_t righe_contate(const std::string& risposta) {
  std::int64_t n = 0;
  for (auto pos = risposta.find("\"global_uid\":"); pos != std::string::npos;
       pos = risposta.find("\"global_uid\":", pos + 1))
    ++n;
  return n;
}

}  // namespace

// The whole hazard table listed, each run in a fresh vlm-cmd process whose peak memory
// is reset after the sign-in, so that the peak belongs to the list.
Esito misura_elenco(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella,
                    std::vector<std::string>& note) {
  sqlite3* db = p.db.get();
  avanzamento("measuring the list of " + p.nome);
  VLM_ASSEGNA(std::int64_t righe, intero(db, "SELECT COUNT(*) FROM hazard"));
  VLM_ASSEGNA(Istruzione s, prepara(db, "SELECT * FROM \"hazard\" ORDER BY hazard_id, id"));
  const std::vector<int> ordine = ordine_colonne(s.get());
  std::int64_t picco_kib = 0;
  bool azzerato = true;
  // Both texts keep their memory from run to run.
  Risposta r;
  std::string out;
  Json args = Json::object();
  args["tabella"] = "hazard";
  auto per_comando = [&](int) -> Risultato<double> {
    VLM_ASSEGNA(auto proc, ProcessoComandi::avvia(amb.vlm_cmd));
    Json apri = Json::object();
    apri["percorso"] = p.file.string();
    VLM_PROVA(comando(*proc, "progetto_apri", std::move(apri)));
    VLM_PROVA(accedi(amb, *proc));
    azzerato = proc->picco_azzera() && azzerato;
    VLM_PROVA(comando(*proc, "entita_elenco", args, r));
    VLM_ASSEGNA(std::int64_t kib, proc->picco_kib());
    VLM_PROVA(proc->chiudi());
    picco_kib = std::max(picco_kib, kib);
    if (const std::int64_t n = righe_contate(r.testo); n != righe)
      return errore_banco("bench.unexpected_answer", fmt::format("entita_elenco gave {} rows of {}", n, righe));
    return r.ms;
  };
  auto per_base = [&](int) -> Risultato<double> {
    const auto inizio = Orologio::now();
    out.clear();
    VLM_PROVA(righe_scrivi(s.get(), ordine, out));
    return ms_da(inizio);
  };
  // A second floor: the sqlite3 shell writing the same SELECT as JSON, its own process
  // start included (a cost the command's figure does not carry).
  const std::vector<std::string> shell{"sqlite3", "-readonly", "-json", p.file.string(),
                                       "SELECT * FROM \"hazard\" ORDER BY hazard_id, id"};
  auto per_shell = [&](int) -> Risultato<double> { return programma_cronometra(shell); };
  VLM_ASSEGNA(Mediane m, alterna(amb.dim.corse_pesanti, 0, per_comando, per_base));
  tabella.push_back(riga_rapporto("entita_elenco", p.nome, m, "raw select-all + JSON", 3));
  VLM_ASSEGNA(const Mediane guscio, alterna(amb.dim.corse_pesanti, 0, per_comando, per_shell));
  tabella.push_back(riga_rapporto("entita_elenco", p.nome, guscio, "sqlite3 shell start + -json, same SELECT", 3));
  const double mib = static_cast<double>(picco_kib) / 1024.0;
  tabella.push_back(RigaTabella{"  peak memory", p.nome, m.corse, fmt::format("{:.1f} MiB", mib), "",
                                "highest VmHWM of vlm-cmd", "", fmt::format("< {:g} MiB", LIMITE_MEMORIA_MIB),
                                mib < LIMITE_MEMORIA_MIB, carico_leggi()});
  if (!azzerato) note.push_back("the peak memory could not be reset after the sign-in and includes it");
  if (valore_testo(r) != out)
    note.push_back("the raw select-all wrote a different JSON text than entita_elenco answered");
  return successo();
}

}  // namespace vlm::banco
