// The history of one record on a project whose table has a long history.
#include "aree.h"

namespace vlm::banco {

// A project of `righe` hazards, each changed and saved once, so that the hazard table has
// as many audit rows (besides the measured hazard's few). The history of the measured hazard
// through vlm-cmd, beside the raw select of its entries by table and local id, written as
// JSON objects: the floor reads only the record's own rows.
Esito misura_storia(const Ambiente& amb, std::vector<RigaTabella>& tabella, std::int64_t righe, Mediane* misurate) {
  VLM_ASSEGNA(Progetto p, progetto_costruisci(amb, fmt::format("storia_{}", righe), righe, 0));
  sqlite3* db = p.db.get();
  VLM_ASSEGNA(std::vector<std::int64_t> id, interi(db, "SELECT id FROM hazard ORDER BY id"));
  VLM_PROVA(modifiche_prepara(db, id, 1));
  VLM_PROVA(versione_salva(*p.sessione, "Every hazard changed"));
  VLM_ASSEGNA(std::int64_t del_registro, intero(db, "SELECT COUNT(*) FROM audit_log WHERE entity = 'hazard'"));
  avanzamento(fmt::format("measuring the history of one hazard among {} audit rows of its table", del_registro));
  VLM_ASSEGNA(Istruzione s,
              prepara(db,
                      "SELECT id, ts, user, version_uid, entity, entity_id, entity_global_uid, action, before_json, "
                      "after_json FROM audit_log WHERE entity = ?1 AND entity_id = ?2 ORDER BY id DESC"));
  const std::vector<int> ordine = ordine_colonne(s.get());
  const Json args = args_riga(p);
  std::string out;
  Risposta r;
  auto per_comando = [&](int) -> Risultato<double> {
    VLM_PROVA(comando(*p.sessione, "storia_entita", args, r));
    return r.ms;
  };
  auto per_base = [&](int) -> Risultato<double> {
    const auto inizio = Orologio::now();
    out.clear();
    sqlite3_bind_text(s.get(), 1, "hazard", -1, SQLITE_STATIC);
    sqlite3_bind_int64(s.get(), 2, p.bersaglio);
    VLM_PROVA(righe_scrivi(s.get(), ordine, out));
    return ms_da(inizio);
  };
  VLM_ASSEGNA(Mediane m, alterna(amb.dim.corse, amb.dim.riscaldamento, per_comando, per_base));
  if (out == "[]") return errore_banco("bench.no_history", "the measured hazard of " + p.nome + " has no history");
  if (misurate) *misurate = m;
  tabella.push_back(riga_rapporto("storia_entita", fmt::format("{} audit rows of hazard", del_registro), m,
                                  "raw select of its entries + JSON", 10));
  s.reset();
  p.db.reset();
  return p.sessione->chiudi();
}

}  // namespace vlm::banco
