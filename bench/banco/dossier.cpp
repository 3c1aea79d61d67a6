// The project dossier print.
#include "aree.h"

#include "../cairo_grezzo.h"
#include "db/attore.h"
#include "pdf/registrazione.h"
#include "report/catalogo.h"
#include "report/composizione.h"

namespace vlm::banco {

namespace {

// The id of every row of a table, in id order.
Risultato<std::vector<std::int64_t>> id_tabella(sqlite3* db, const std::string& tabella) {
  return interi(db, "SELECT id FROM \"" + tabella + "\" ORDER BY id");
}

// One report_componi request, whose answer must carry the PDF bytes.
Esito componi(ProcessoComandi& p, const std::string& riga, Risposta& r) {
  const auto inizio = Orologio::now();
  VLM_PROVA(p.chiedi(riga, r.testo));
  r.ms = ms_da(inizio);
  if (!r.testo.starts_with("{\"byte\":")) return errore_banco("bench.command_failed", r.testo.substr(0, 800));
  return successo();
}

std::string richiesta_componi(const Json& selezione) {
  Json args = Json::object();
  args["selezione"] = selezione;
  Json richiesta = Json::object();
  richiesta["cmd"] = "report_componi";
  richiesta["args"] = std::move(args);
  return json_scrivi(richiesta) + "\n";
}

// The bytes of a base64 text of the standard alphabet with padding, as vlm-cmd writes
// a byte answer.
Risultato<std::string> base64_decodifica(std::string_view testo) {
  auto valore = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  while (!testo.empty() && testo.back() == '=') testo.remove_suffix(1);
  std::string out;
  out.reserve(testo.size() / 4 * 3 + 2);
  std::uint32_t accumulo = 0;
  int bit = 0;
  for (const char c : testo) {
    const int v = valore(c);
    if (v < 0) return errore_banco("bench.base64", "not a base64 character in a byte answer");
    accumulo = (accumulo << 6) | static_cast<std::uint32_t>(v);
    bit += 6;
    if (bit >= 8) {
      bit -= 8;
      out += static_cast<char>((accumulo >> bit) & 0xFF);
    }
  }
  return out;
}

// The page objects of a PDF written by cairo ("/Type /Page", not the "/Type /Pages" tree).
std::size_t pagine_pdf(std::string_view pdf) {
  constexpr std::string_view PAGINA = "/Type /Page";
  std::size_t n = 0;
  for (std::size_t i = pdf.find(PAGINA); i != std::string_view::npos; i = pdf.find(PAGINA, i + PAGINA.size())) {
    const std::size_t dopo = i + PAGINA.size();
    if (dopo >= pdf.size() || pdf[dopo] != 's') ++n;
  }
  return n;
}

// The signed-in user as vlm-cmd gives it back at sign-in.
Risultato<Attore> attore_accedi(const Ambiente& amb, ProcessoComandi& p) {
  VLM_ASSEGNA(Risposta r, comando(p, "accedi", Json{{"uid", "admin"}, {"password", amb.password}}));
  VLM_ASSEGNA(Json v, valore_json(r));
  if (!v.is_object() || !v.value("id", Json()).is_number_integer())
    return errore_banco("bench.unexpected_answer", r.testo.substr(0, 800));
  Attore a;
  a.id = v["id"].get<std::int64_t>();
  a.uid = v.value("uid", "");
  a.nome = v.value("nome", "");
  a.globalUid = v.value("globalUid", "");
  for (const auto& ruolo : v.value("ruoli", Json::array()))
    if (ruolo.is_string()) a.ruoli.push_back(ruolo.get<std::string>());
  return a;
}

// The pages of a print as vlm-cmd lays them out: the document composed in this process
// by the program's own composer, from the same file and as the same user, and recorded
// by its renderer (every text with its face, size, colour and place).
Risultato<Registrazione> stampa_registra(const fs::path& file, const Attore& attore, const Json& selezione) {
  VLM_ASSEGNA(const Selezione scelta, selezione_leggi(selezione));
  VLM_ASSEGNA(const Connessione c, Connessione::apri(file.string(), SQLITE_OPEN_READONLY));
  VLM_ASSEGNA(const DocumentoPdf documento, report_documento_componi(c, attore, scelta));
  RisultatoRegistrazione r = documento_pdf_registra(documento);
  if (r.errore) return errore_banco("bench.render", r.errore->testo);
  return std::move(r.registrazione);
}

struct ChiudiFreeType {
  void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};

}  // namespace

// A project the size of a real one: hazards, cause and effect matrices with their points,
// SIFs with their devices and a current verification, a HAZOP study, and rows in every
// lifecycle register. One row of each kind is created through vlm-cmd; the others are
// copies of it written directly.
Risultato<Progetto> progetto_dossier_costruisci(const Ambiente& amb) {
  const DimensioniDossier& d = amb.dim.dossier;
  Progetto p;
  p.nome = fmt::format("{} SIFs dossier", d.sif);
  p.file = amb.cartella / "dossier.velmaro";
  avanzamento(
      fmt::format("building the dossier project: {} hazards, {} matrices, {} SIFs, {} HAZOP entries, {} rows "
                  "in each register",
                  d.pericoli, d.matrici, d.sif, d.voci_hazop, d.righe));
  VLM_PROVA(progetto_avvia(amb, p, "Benchmark dossier"));
  ProcessoComandi& s = *p.sessione;
  auto crea = [&](std::string_view tabella, Json dati) { return entita_crea(s, tabella, std::move(dati)); };
  VLM_ASSEGNA(const std::int64_t pericolo, crea("hazard", dati_pericolo('D', 0)));
  VLM_ASSEGNA(const std::int64_t matrice, crea("ce_matrix", Json{{"matrix_id", "CE-0000"},
                                                                 {"hazard_id", pericolo},
                                                                 {"sil_target", 2},
                                                                 {"cause_description", "High pressure in V-101"}}));
  VLM_ASSEGNA(const std::int64_t punto,
              crea("ce_io",
                   Json{{"matrix_id", matrice}, {"io_type", "input"}, {"tag_number", "PT-0000"}, {"trip_value", 2.5}}));
  VLM_ASSEGNA(const std::int64_t dispositivo, crea("device", dati_dispositivo()));
  VLM_ASSEGNA(
      const std::int64_t sif,
      crea("sif",
           Json{{"sif_id", "SIF001"}, {"title", "High pressure trip"}, {"sil_target", 2}, {"ce_matrix_id", matrice}}));
  VLM_ASSEGNA(const std::int64_t legame,
              crea("sif_device",
                   Json{{"sif_id", sif}, {"device_id", dispositivo}, {"subsystem", "input"}, {"quantity", 1}}));
  VLM_ASSEGNA(const std::int64_t studio, crea("hazop_study", Json{{"study_id", "HS-01"}, {"title", "Unit 100"}}));
  VLM_ASSEGNA(const std::int64_t nodo,
              crea("hazop_node", Json{{"study_id", studio}, {"node_number", "1"}, {"name", "Feed line"}}));
  VLM_ASSEGNA(const std::int64_t voce, crea("hazop_entry", Json{{"node_id", nodo},
                                                                {"parameter", "flow"},
                                                                {"guide_word", "more"},
                                                                {"deviation", "More flow"},
                                                                {"consequences", "Overpressure of V-101"},
                                                                {"risk_level", "high"}}));
  VLM_ASSEGNA(const std::int64_t zona, crea("cyber_zone", Json{{"code", "Z0000"},
                                                               {"name", "SIS network"},
                                                               {"kind", "zone"},
                                                               {"includes_sis", 1},
                                                               {"security_level_target", 2}}));
  // The registers: each model row with the columns its copies change.
  struct Registro {
    const char* tabella;
    Json dati;
    std::vector<std::string> sostituite;
    std::function<std::vector<Json>(std::int64_t)> valori;
    std::int64_t modello = 0;
  };
  std::vector<std::int64_t> sif_id;  // filled before the copies
  auto sif_di = [&](std::int64_t i) { return sif_id.empty() ? sif : sif_id[i % sif_id.size()]; };
  auto unico = [](const char* prefisso) {
    return [prefisso](std::int64_t i) {
      return std::vector<Json>{global_uid_nuovo(), fmt::format("{}-{:04d}", prefisso, i + 1)};
    };
  };
  auto per_sif = [&](std::int64_t i) { return std::vector<Json>{global_uid_nuovo(), sif_di(i + 1)}; };
  std::vector<Registro> registri;
  registri.push_back(
      {"proof_test",
       Json{{"sif_id", sif}, {"test_date", "2024-01-10"}, {"next_test_date", "2025-01-10"}, {"test_result", 1}},
       {"global_uid", "sif_id"},
       per_sif});
  registri.push_back(
      {"document",
       Json{{"document_number", "DOC-0000"}, {"title", "Operating procedure"}, {"document_type", "procedure"}},
       {"global_uid", "document_number"},
       unico("DOC")});
  registri.push_back({"fs_assessment",
                      Json{{"stage", 1}, {"title", "Assessment"}, {"findings", "Gaps in the SRS"}},
                      {"global_uid", "stage"},
                      [](std::int64_t i) {
                        return std::vector<Json>{global_uid_nuovo(), 1 + i % 5};
                      }});
  registri.push_back(
      {"competence_record",
       Json{{"person_name", "Anna Bianchi"}, {"lifecycle_role", "Verifier"}, {"next_review_date", "2030-01-01"}},
       {"global_uid"},
       [](std::int64_t) { return std::vector<Json>{global_uid_nuovo()}; }});
  registri.push_back({"modification_request",
                      Json{{"title", "Raise the trip setpoint"}, {"description", "New setpoint after the study"}},
                      {"global_uid", "request_number"},
                      unico("MOC")});
  registri.push_back(
      {"sif_demand",
       Json{{"sif_id", sif}, {"event_date", "2024-03-01"}, {"event_type", "spurious_trip"}, {"outcome", "success"}},
       {"global_uid", "sif_id"},
       per_sif});
  registri.push_back(
      {"sif_bypass", Json{{"sif_id", sif}, {"start_date", "2024-04-01"}}, {"global_uid", "sif_id"}, per_sif});
  registri.push_back({"sif_failure",
                      Json{{"sif_id", sif},
                           {"device_id", dispositivo},
                           {"detected_date", "2024-05-01"},
                           {"failure_mode", "dangerous_undetected"},
                           {"detected_by", "proof_test"}},
                      {"global_uid", "sif_id"},
                      per_sif});
  registri.push_back({"cyber_risk",
                      Json{{"zone_id", zona}, {"threat", "Malware"}, {"likelihood", 3}, {"severity", 4}},
                      {"global_uid", "risk_number"},
                      unico("CR")});
  registri.push_back({"application_program",
                      Json{{"code", "PLC-0000"}, {"name", "ESD logic"}, {"version", "1.0"}},
                      {"global_uid", "code"},
                      unico("PLC")});
  registri.push_back({"fs_audit",
                      Json{{"title", "FSM audit"}, {"planned_date", "2024-06-01"}},
                      {"global_uid", "audit_number"},
                      unico("AUD")});
  for (auto& r : registri) {
    VLM_ASSEGNA(r.modello, crea(r.tabella, r.dati));
  }

  VLM_ASSEGNA(p.db, db_apri(p.file));
  sqlite3* db = p.db.get();
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  auto copia = [&]() -> Esito {
    VLM_PROVA(righe_copia(db, "hazard", pericolo, d.pericoli - 1, {"global_uid", "hazard_id"}, [](std::int64_t i) {
      return std::vector<Json>{global_uid_nuovo(), codice_pericolo('D', i + 1)};
    }));
    VLM_ASSEGNA(auto pericoli, id_tabella(db, "hazard"));
    VLM_PROVA(righe_copia(db, "ce_matrix", matrice, d.matrici - 1, {"global_uid", "matrix_id", "hazard_id"},
                          [&](std::int64_t i) {
                            return std::vector<Json>{global_uid_nuovo(), fmt::format("CE-{:04d}", i + 1),
                                                     pericoli[(i + 1) % pericoli.size()]};
                          }));
    VLM_ASSEGNA(auto matrici, id_tabella(db, "ce_matrix"));
    VLM_PROVA(righe_copia(db, "ce_io", punto, d.matrici * d.punti - 1,
                          {"global_uid", "matrix_id", "io_type", "tag_number"}, [&](std::int64_t i) {
                            const std::int64_t n = i + 1;
                            return std::vector<Json>{global_uid_nuovo(), matrici[n / d.punti],
                                                     n % 2 ? "output" : "input", fmt::format("XV-{:04d}", n % 97)};
                          }));
    VLM_PROVA(righe_copia(db, "device", dispositivo, d.dispositivi - 1, {"global_uid", "model"}, [](std::int64_t i) {
      return std::vector<Json>{global_uid_nuovo(), fmt::format("PT-{:05d}", i + 1)};
    }));
    VLM_ASSEGNA(auto dispositivi, id_tabella(db, "device"));
    VLM_PROVA(righe_copia(db, "sif", sif, d.sif - 1, {"global_uid", "sif_id", "ce_matrix_id"}, [&](std::int64_t i) {
      // A matrix drives one SIF at most: the first SIFs have one each, the others none.
      const auto m = static_cast<std::size_t>(i + 1);
      return std::vector<Json>{global_uid_nuovo(), fmt::format("SIF{:03d}", i + 2),
                               m < matrici.size() ? Json(matrici[m]) : Json(nullptr)};
    }));
    VLM_ASSEGNA(sif_id, id_tabella(db, "sif"));
    static const char* const SOTTOSISTEMI[] = {"input", "logic", "output"};
    VLM_PROVA(righe_copia(db, "sif_device", legame, d.sif * d.dispositivi - 1,
                          {"global_uid", "sif_id", "device_id", "subsystem"}, [&](std::int64_t i) {
                            const std::int64_t n = i + 1;
                            return std::vector<Json>{global_uid_nuovo(), sif_id[n / d.dispositivi],
                                                     dispositivi[n % dispositivi.size()], SOTTOSISTEMI[n % 3]};
                          }));
    // The verification work writes verifications; the model is written here as it would.
    const std::string adesso = adesso_testo();
    VLM_PROVA(esegui(db, fmt::format("INSERT INTO sil_verification (global_uid, sif_id, is_current, revision_number, "
                                     "pfd_calculated, sil_achieved, verification_date, sil_by_probability, "
                                     "sil_architecture, probability_metric_value, created_at, updated_at) VALUES "
                                     "('{}', {}, 1, 1, 0.0012, 2, '2024-02-01', 2, 2, 0.0012, '{}', '{}')",
                                     global_uid_nuovo(), sif, adesso, adesso)));
    const std::int64_t verifica = sqlite3_last_insert_rowid(db);
    VLM_PROVA(righe_copia(db, "sil_verification", verifica, d.sif - 1, {"global_uid", "sif_id"}, per_sif));
    VLM_PROVA(righe_copia(db, "hazop_entry", voce, d.voci_hazop - 1, {"global_uid", "deviation"}, [](std::int64_t i) {
      return std::vector<Json>{global_uid_nuovo(), fmt::format("More flow, case {}", i + 1)};
    }));
    VLM_PROVA(righe_copia(db, "cyber_zone", zona, d.righe - 1, {"global_uid", "code"}, unico("Z")));
    for (auto& r : registri) VLM_PROVA(righe_copia(db, r.tabella, r.modello, d.righe - 1, r.sostituite, r.valori));
    return successo();
  };
  Esito copiate = copia();
  if (!copiate.ok()) {
    (void)esegui(db, "ROLLBACK");
    return std::move(copiate).errore();
  }
  VLM_PROVA(esegui(db, "COMMIT"));
  return p;
}

// The "project" print of every section this program can build, composed through
// vlm-cmd, beside raw cairo drawing the texts of the same pages at the same places, and
// beside reading every row of the tables it prints, written as JSON.
Esito misura_dossier(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella,
                     std::vector<std::string>& note) {
  avanzamento("measuring the project dossier print on " + p.nome);
  VLM_ASSEGNA(Risposta stampe, comando(*p.sessione, "report_stampe_standard", Json{{"lingua", "en"}}));
  VLM_ASSEGNA(Json elenco, valore_json(stampe));
  Json selezione;
  for (const auto& s : elenco)
    if (s.value("id", "") == "project") selezione = s["selezione"];
  if (!selezione.is_object()) return errore_banco("bench.unexpected_answer", "no project print");
  // A section whose builder this program lacks fails alone; it is left out and named.
  Json tenute = Json::array();
  Risposta r;
  std::vector<std::string> mancanti;
  std::vector<std::pair<double, std::string>> da_sole;  // each section alone, one run
  for (const auto& sezione : selezione["sezioni"]) {
    Json sola = selezione;
    sola["sezioni"] = Json::array({sezione});
    if (componi(*p.sessione, richiesta_componi(sola), r).ok()) {
      tenute.push_back(sezione);
      da_sole.emplace_back(r.ms, sezione.value("id", "?"));
    } else {
      mancanti.push_back(sezione.value("id", "?"));
    }
  }
  std::sort(da_sole.rbegin(), da_sole.rend());
  const std::size_t tutte = selezione["sezioni"].size();
  selezione["sezioni"] = tenute;
  const std::string riga = richiesta_componi(selezione);

  sqlite3* db = p.db.get();
  std::vector<std::pair<Istruzione, std::vector<int>>> letture;
  for (const char* t : {"project",
                        "hazard",
                        "hazard_category",
                        "risk_matrix",
                        "ce_matrix",
                        "ce_io",
                        "sif",
                        "sif_device",
                        "device",
                        "sil_verification",
                        "proof_test",
                        "hazop_study",
                        "hazop_node",
                        "hazop_entry",
                        "lopa_scenario",
                        "document",
                        "fs_assessment",
                        "competence_record",
                        "modification_request",
                        "sif_demand",
                        "sif_bypass",
                        "sif_failure",
                        "cyber_zone",
                        "cyber_risk",
                        "application_program",
                        "application_program_sif",
                        "fs_audit",
                        "user_profile"}) {
    VLM_ASSEGNA(Istruzione s, prepara(db, std::string("SELECT * FROM \"") + t + "\""));
    std::vector<int> ordine = ordine_colonne(s.get());
    letture.emplace_back(std::move(s), std::move(ordine));
  }

  // The pages once, unmeasured; they must be as many as the PDF of vlm-cmd has.
  VLM_ASSEGNA(const Attore attore, attore_accedi(amb, *p.sessione));
  VLM_ASSEGNA(const Registrazione pagine, stampa_registra(p.file, attore, selezione));
  VLM_PROVA(componi(*p.sessione, riga, r));
  {
    VLM_ASSEGNA(const std::string pdf, base64_decodifica(std::string_view(r.testo).substr(9, r.testo.size() - 11)));
    if (pagine_pdf(pdf) != pagine.pagine.size())
      return errore_banco("bench.dossier_pages", fmt::format("vlm-cmd printed {} pages, the recording holds {}",
                                                             pagine_pdf(pdf), pagine.pagine.size()));
  }
  std::size_t testi = 0;
  for (const auto& pagina : pagine.pagine)
    for (const auto& op : pagina) testi += op.tipo == Operazione::Tipo::Testo;
  FT_Library ft = nullptr;
  if (FT_Init_FreeType(&ft) != 0) return errore_banco("bench.freetype", "FreeType could not start");
  const std::unique_ptr<std::remove_pointer_t<FT_Library>, ChiudiFreeType> ft_chiudi(ft);

  std::string out;
  std::size_t byte = 0;
  std::size_t byte_grezzo = 0;
  std::vector<double> tempi_letture;
  auto per_comando = [&](int) -> Risultato<double> {
    VLM_PROVA(componi(*p.sessione, riga, r));
    byte = r.testo.size();
    return r.ms;
  };
  // Both floors in each floor run, timed apart: raw cairo (the figure returned) and the
  // reads of every table as JSON (kept for the second row; the warm-up run is dropped).
  auto per_base = [&](int i) -> Risultato<double> {
    auto inizio = Orologio::now();
    byte_grezzo = cairo_grezzo(pagine, ft);
    const double grezzo = ms_da(inizio);
    inizio = Orologio::now();
    out.clear();
    for (auto& [s, ordine] : letture) VLM_PROVA(righe_scrivi(s.get(), ordine, out));
    if (i >= 1) tempi_letture.push_back(ms_da(inizio));
    return grezzo;
  };
  VLM_ASSEGNA(Mediane m, alterna(amb.dim.corse_pesanti, 1, per_comando, per_base));
  const Mediane letto{m.comando, mediana(tempi_letture), m.corse};
  // The same print in Italian, once, unmeasured: it must compose too.
  Json italiana = selezione;
  italiana["opzioni"]["lingua"] = "it";
  VLM_PROVA(componi(*p.sessione, richiesta_componi(italiana), r));
  const std::string nome = fmt::format("{}/{} sections", tenute.size(), tutte);
  tabella.push_back(riga_rapporto("report_componi", nome, m, "raw cairo, same texts, same pages", 3));
  RigaTabella riga_tabella = riga_rapporto("report_componi", nome, letto, "raw select-all of its tables + JSON", 1e9);
  riga_tabella.obiettivo = "< 3000 ms";
  riga_tabella.superato = m.comando < 3000;
  tabella.push_back(std::move(riga_tabella));
  note.push_back(fmt::format("report_componi of the project print on {}: {:.0f} ms, an answer of {:.1f} MiB", p.nome,
                             m.comando, static_cast<double>(byte) / (1 << 20)));
  note.push_back(fmt::format("its raw cairo floor: {} pages of {:.0f} x {:.0f} mm, {} text runs, a PDF of {:.1f} MiB",
                             pagine.pagine.size(), pagine.larghezza, pagine.altezza, testi,
                             static_cast<double>(byte_grezzo) / (1 << 20)));
  std::string lente;
  for (std::size_t i = 0; i < da_sole.size() && i < 4; ++i)
    lente += fmt::format("{}{} {:.0f} ms", i ? ", " : "", da_sole[i].second, da_sole[i].first);
  note.push_back("the slowest sections composed alone (with cover and contents, one run): " + lente);
  if (!mancanti.empty()) {
    std::string elenco_mancanti;
    for (const auto& id : mancanti) elenco_mancanti += (elenco_mancanti.empty() ? "" : ", ") + id;
    note.push_back("sections without a builder in this program, left out of the dossier print: " + elenco_mancanti);
  }
  return successo();
}

}  // namespace vlm::banco
