// Reads on the device project, and the SIF calculation preview.
#include "aree.h"

#include "calc/valuta.h"
#include "sif/ingresso.h"
#include "sif/valutazione_json.h"

namespace vlm::banco {

// A hazard read on the device project beside the same read on the small project,
// alternately.
Esito misura_dispositivi(const Ambiente& amb, Progetto& piccolo, Progetto& dispositivi,
                         std::vector<RigaTabella>& tabella) {
  avanzamento("measuring a read on " + dispositivi.nome + " against " + piccolo.nome);
  const Json args_d = args_riga(dispositivi);
  const Json args_p = args_riga(piccolo);
  Risposta r;
  auto su_dispositivi = [&](int) -> Risultato<double> {
    VLM_PROVA(comando(*dispositivi.sessione, "entita_leggi", args_d, r));
    return r.ms;
  };
  auto su_piccolo = [&](int) -> Risultato<double> {
    VLM_PROVA(comando(*piccolo.sessione, "entita_leggi", args_p, r));
    return r.ms;
  };
  // Two reads of some 50 microseconds each, compared to within a fifth: ten times the
  // usual runs, so that the machine's noise does not decide the row.
  VLM_ASSEGNA(Mediane m, alterna(amb.dim.corse * 10, amb.dim.riscaldamento, su_dispositivi, su_piccolo));
  tabella.push_back(riga_rapporto("entita_leggi", dispositivi.nome, m, "entita_leggi on " + piccolo.nome, 1.2));
  return successo();
}

// A SIF of three subsystems with ten devices each, on the device project: the
// calculation preview through vlm-cmd beside the floor of the same work done directly,
// which reads the SIF row, its assignments and its thirty device rows with prepared
// statements, runs the engine on the calculation input and writes the evaluation as JSON.
Esito misura_anteprima_sif(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella) {
  constexpr int PER_SOTTOSISTEMA = 10;
  avanzamento(fmt::format("measuring the preview of a SIF with 3 x {} devices on {}", PER_SOTTOSISTEMA, p.nome));
  ProcessoComandi& s = *p.sessione;
  Json dati_sif = Json::object();
  dati_sif["sif_id"] = "SIF100";
  dati_sif["title"] = "High pressure trip of separator V-201";
  dati_sif["sil_target"] = 2;
  dati_sif["demand_mode"] = "low";
  dati_sif["input_voting"] = "2oo3";
  dati_sif["logic_voting"] = "1oo2";
  dati_sif["output_voting"] = "1oo2";
  VLM_ASSEGNA(std::int64_t sif_id, entita_crea(s, "sif", std::move(dati_sif)));
  // Inputs are copies of the project's transmitter; the logic solvers and final elements
  // are created here, through the rules.
  VLM_ASSEGNA(std::vector<std::int64_t> ingressi,
              interi(p.db.get(), fmt::format("SELECT id FROM device WHERE device_type = 'input' ORDER BY id LIMIT {}",
                                             PER_SOTTOSISTEMA)));
  if (ingressi.size() != PER_SOTTOSISTEMA) return errore_banco("bench.devices", "too few input devices");
  for (const char* sottosistema : {"input", "logic", "output"}) {
    for (int i = 0; i < PER_SOTTOSISTEMA; ++i) {
      std::int64_t dispositivo = ingressi[static_cast<std::size_t>(i)];
      if (std::string_view(sottosistema) != "input") {
        Json d = dati_dispositivo();
        d["device_type"] = sottosistema;
        d["model"] = fmt::format("{}-{:02d}", std::string_view(sottosistema) == "logic" ? "LS" : "XV", i);
        VLM_ASSEGNA(dispositivo, entita_crea(s, "device", std::move(d)));
      }
      Json a = Json::object();
      a["sif_id"] = sif_id;
      a["device_id"] = dispositivo;
      a["subsystem"] = sottosistema;
      a["quantity"] = 1 + i % 2;
      a["tag_numbers"] = fmt::format("{}-{:03d}", sottosistema, i);
      VLM_PROVA(entita_crea(s, "sif_device", std::move(a)));
    }
  }

  // The engine's input, read once through the library: the floor times the engine run
  // and the raw reads, not the mapping of rows to the input.
  VLM_ASSEGNA(Connessione conn, Connessione::apri(p.file.string(), SQLITE_OPEN_READONLY));
  VLM_ASSEGNA(IngressoSif ingresso, sif::sif_ingresso_leggi(conn, sif_id));
  sqlite3* db = p.db.get();
  VLM_ASSEGNA(Istruzione leggi_sif, prepara(db, "SELECT * FROM sif WHERE id = ?1"));
  VLM_ASSEGNA(Istruzione leggi_assegnazioni, prepara(db,
                                                     "SELECT device_id, quantity, tag_numbers FROM sif_device "
                                                     "WHERE sif_id = ?1 AND subsystem = ?2 ORDER BY sort_order, id"));
  VLM_ASSEGNA(Istruzione leggi_dispositivo, prepara(db, "SELECT * FROM device WHERE id = ?1"));
  const std::vector<int> ordine_sif = ordine_colonne(leggi_sif.get());
  const std::vector<int> ordine_dispositivo = ordine_colonne(leggi_dispositivo.get());

  Json args = Json::object();
  args["sifId"] = sif_id;
  Risposta r;
  std::string out;
  auto per_comando = [&](int) -> Risultato<double> {
    VLM_PROVA(comando(s, "sif_anteprima_calcolo", args, r));
    return r.ms;
  };
  auto per_base = [&](int) -> Risultato<double> {
    const auto inizio = Orologio::now();
    out.clear();
    sqlite3_bind_int64(leggi_sif.get(), 1, sif_id);
    if (sqlite3_step(leggi_sif.get()) == SQLITE_ROW) riga_scrivi(leggi_sif.get(), ordine_sif, out);
    sqlite3_reset(leggi_sif.get());
    std::int64_t letti = 0;
    for (const char* sottosistema : {"input", "logic", "output"}) {
      sqlite3_bind_int64(leggi_assegnazioni.get(), 1, sif_id);
      sqlite3_bind_text(leggi_assegnazioni.get(), 2, sottosistema, -1, SQLITE_STATIC);
      while (sqlite3_step(leggi_assegnazioni.get()) == SQLITE_ROW) {
        sqlite3_bind_int64(leggi_dispositivo.get(), 1, sqlite3_column_int64(leggi_assegnazioni.get(), 0));
        if (sqlite3_step(leggi_dispositivo.get()) == SQLITE_ROW) {
          riga_scrivi(leggi_dispositivo.get(), ordine_dispositivo, out);
          ++letti;
        }
        sqlite3_reset(leggi_dispositivo.get());
      }
      sqlite3_reset(leggi_assegnazioni.get());
    }
    if (letti != 3 * PER_SOTTOSISTEMA) return errore_banco("bench.devices", "the floor read another number of devices");
    auto v = sif_valuta(ingresso);
    if (!v.ok()) return errore_banco("bench.engine", "the engine refused the SIF of the preview");
    out += json_scrivi(sif::valutazione_oggetto(*v));
    return ms_da(inizio);
  };
  VLM_ASSEGNA(Mediane m, alterna(amb.dim.corse, amb.dim.riscaldamento, per_comando, per_base));
  VLM_ASSEGNA(Json anteprima, valore_json(r));
  if (!anteprima.is_object() || !anteprima.contains("valutazione"))
    return errore_banco("bench.unexpected_answer", r.testo.substr(0, 800));
  tabella.push_back(riga_rapporto("sif_anteprima", "3 x 10 devices", m, "raw reads + engine + JSON", 3));
  return successo();
}

}  // namespace vlm::banco
