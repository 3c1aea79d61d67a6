// The project dossier print.
#include "aree.h"

#include "db/attore.h"
#include "pdf/registrazione.h"
#include "report/catalogo.h"
#include "report/composizione.h"

namespace vlm::banco {

namespace {

// The id of every row of a table, in id order.
Risultato<std::vector<std::int64_t>> id_tabella(sqlite3* db, const std::string& tabella) {
  // The name is joined in as a quoted identifier because SQLite cannot bind a table name as a
  // parameter. Ascending order matters to the dossier builder: it indexes the result by position,
  // and the model row, created before its copies, is expected to come before them.
  return interi(db, "SELECT id FROM \"" + tabella + "\" ORDER BY id");
}

// One report_componi request, whose answer must carry the PDF bytes.
Esito componi(ProcessoComandi& p, const std::string& riga, Risposta& r) {
  // The clock covers sending the request and receiving the whole answer. The prefix check comes
  // after it, so it does not count towards r.ms.
  const auto inizio = Orologio::now();
  VLM_PROVA(p.chiedi(riga, r.testo));
  r.ms = ms_da(inizio);
  // Only the start of the answer is compared, which is enough to tell a byte answer from another
  // one. At most 800 characters of an unexpected answer go into the error, since an answer can run
  // to megabytes.
  if (!r.testo.starts_with("{\"byte\":")) return errore_banco("bench.command_failed", r.testo.substr(0, 800));
  return successo();
}

// Builds the report_componi request as one line of JSON ended by a newline, the form that componi
// hands to the process. Callers make the line before the timed call, so that writing the JSON is
// not measured as part of the print.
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
  // Gives the six-bit value of a character, 0 to 63, or -1 for one outside the alphabet. Trailing
  // padding is removed before the loop, so an equals sign met there is one in the middle of the
  // text and counts as an error.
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
  // Enough for an unpadded tail: 7 characters give 7 / 4 * 3 + 2 = 5 bytes, which is exactly what
  // their 42 bits hold.
  out.reserve(testo.size() / 4 * 3 + 2);
  // The accumulator is never masked: old bits drop off its top and the 0xFF below picks the byte
  // wanted. The counter bit says how many low bits are not written yet. For "TWE", 19 and 22 make
  // 1238 with 12 bits; shifted right by 4 that is 77, 'M', and 4 bits stay. Adding 4 for 'E' gives
  // 79236 with 10 bits; shifted right by 2 its low byte is 97, 'a'.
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
  // A last group of two or three characters leaves four or two bits over. They are the filler of
  // the encoding, not data, and are dropped.
  return out;
}

// The page objects of a PDF written by cairo ("/Type /Page", not the "/Type /Pages" tree).
std::size_t pagine_pdf(std::string_view pdf) {
  constexpr std::string_view PAGINA = "/Type /Page";
  std::size_t n = 0;
  for (std::size_t i = pdf.find(PAGINA); i != std::string_view::npos; i = pdf.find(PAGINA, i + PAGINA.size())) {
    // The character after the match decides: an 's' means the page tree, which is not counted. The
    // bounds test comes first so that a match at the very end of the text is counted without
    // reading past it.
    const std::size_t dopo = i + PAGINA.size();
    if (dopo >= pdf.size() || pdf[dopo] != 's') ++n;
  }
  return n;
}

// The signed-in user as vlm-cmd gives it back at sign-in.
Risultato<Attore> attore_accedi(const Ambiente& amb, ProcessoComandi& p) {
  VLM_ASSEGNA(Risposta r, comando(p, "accedi", Json{{"uid", "admin"}, {"password", amb.password}}));
  VLM_ASSEGNA(Json v, valore_json(r));
  // The object test must come first, because value() throws on any other kind of JSON. A missing
  // id becomes null here, which is not an integer, so it ends in the same error as an id of the
  // wrong type.
  if (!v.is_object() || !v.value("id", Json()).is_number_integer())
    return errore_banco("bench.unexpected_answer", r.testo.substr(0, 800));
  // This user is handed to the in-process composer, so the recorded print is composed as the user
  // who signed in to vlm-cmd. Absent text fields become empty, and roles that are not strings are
  // skipped.
  Attore a;
  a.id = v["id"].get<std::int64_t>();
  a.uid = v.value("uid", "");
  a.nome = v.value("nome", "");
  a.globalUid = v.value("globalUid", "");
  for (const auto& ruolo : v.value("ruoli", Json::array()))
    if (ruolo.is_string()) a.ruoli.push_back(ruolo.get<std::string>());
  return a;
}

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
  // The session has to be running before any model row is created, since crea sends its rows
  // through it.
  VLM_PROVA(progetto_avvia(amb, p, "Benchmark dossier"));
  ProcessoComandi& s = *p.sessione;
  auto crea = [&](std::string_view tabella, Json dati) { return entita_crea(s, tabella, std::move(dati)); };
  // Parents come before the rows that refer to them: the ids returned here go into the matrix,
  // point, SIF, assignment and study rows below, and later name the rows to copy.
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
    // The register's table, used both to create the model row and to copy it.
    const char* tabella;
    Json dati;
    // The columns whose values differ in a copy. Their order is the order in which valori returns
    // its values, so the two must be changed together.
    std::vector<std::string> sostituite;
    // Gives the replacement values for one copy, numbered from 0. It runs during the copying,
    // after the model rows exist, and may therefore use ids that are not known when the register
    // is listed.
    std::function<std::vector<Json>(std::int64_t)> valori;
    // The id of the row created through vlm-cmd, 0 until then; righe_copia takes it as the row to
    // copy.
    std::int64_t modello = 0;
  };
  std::vector<std::int64_t> sif_id;  // filled before the copies
  // Spreads rows over the SIFs by position, starting again from the first when the index passes
  // the last: with 100 SIFs, index 100 gives the first one. It reads sif_id by reference, so it
  // sees the ids loaded later; while the list is empty it falls back on the model SIF.
  auto sif_di = [&](std::int64_t i) { return sif_id.empty() ? sif : sif_id[i % sif_id.size()]; };
  // Makes a value function for registers numbered by a code. Copy 0 gets number 1, as in DOC-0001,
  // which keeps clear of a model row numbered DOC-0000. The returned function keeps just the
  // pointer to the prefix, so the prefix must outlive it, as a string literal does.
  auto unico = [](const char* prefisso) {
    return [prefisso](std::int64_t i) {
      return std::vector<Json>{global_uid_nuovo(), fmt::format("{}-{:04d}", prefisso, i + 1)};
    };
  };
  // Copy 0 takes the SIF at position 1 because the model row already belongs to the first. With
  // one row per SIF in total, each SIF thus gets exactly one.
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
                        // Stages run from 1 to 5 and start again: copy 4 has stage 5, copy 5 has
                        // stage 1.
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
  // The reference is needed: the id stored in modello is read again when the registers are copied.
  // The data are passed by copy, so the register keeps its own.
  for (auto& r : registri) {
    VLM_ASSEGNA(r.modello, crea(r.tabella, r.dati));
  }

  // The direct connection starts writing once the last model row is in. From BEGIN IMMEDIATE on it
  // holds SQLite's write lock, so a write by vlm-cmd to the same file could not go through until
  // the commit.
  VLM_ASSEGNA(p.db, db_apri(p.file));
  sqlite3* db = p.db.get();
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  // The copying sits in a lambda so that a failure at any step returns to one place, where the
  // transaction is rolled back. The steps are ordered by need: the ids of a table are read back
  // after its copies are written and before another table refers to them.
  auto copia = [&]() -> Esito {
    // The counts include the model row, hence one copy fewer than the size asked for. The same
    // holds for the other tables copied below.
    VLM_PROVA(righe_copia(db, "hazard", pericolo, d.pericoli - 1, {"global_uid", "hazard_id"}, [](std::int64_t i) {
      return std::vector<Json>{global_uid_nuovo(), codice_pericolo('D', i + 1)};
    }));
    VLM_ASSEGNA(auto pericoli, id_tabella(db, "hazard"));
    // Copy i takes the hazard at position i + 1, since the model matrix already has the model
    // hazard, and wraps round when there are more matrices than hazards.
    VLM_PROVA(righe_copia(db, "ce_matrix", matrice, d.matrici - 1, {"global_uid", "matrix_id", "hazard_id"},
                          [&](std::int64_t i) {
                            return std::vector<Json>{global_uid_nuovo(), fmt::format("CE-{:04d}", i + 1),
                                                     pericoli[(i + 1) % pericoli.size()]};
                          }));
    VLM_ASSEGNA(auto matrici, id_tabella(db, "ce_matrix"));
    // Points are numbered through all the matrices, with the model as number 0, and dividing by
    // the points per matrix gives the owner. With 20 points each, numbers 1 to 19 join the model
    // in the first matrix and number 20 opens the second. Odd numbers are outputs and even ones
    // inputs; tags repeat after 97.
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
      // The model is SIF001, so copy 0 becomes SIF002. It takes the second matrix, because the
      // model SIF has the first; once the matrices run out the column is null.
      return std::vector<Json>{global_uid_nuovo(), fmt::format("SIF{:03d}", i + 2),
                               m < matrici.size() ? Json(matrici[m]) : Json(nullptr)};
    }));
    // From here on sif_di spreads rows over the real SIFs. This must stay ahead of the
    // verification and register copies, which would otherwise all land on the model SIF.
    VLM_ASSEGNA(sif_id, id_tabella(db, "sif"));
    static const char* const SOTTOSISTEMI[] = {"input", "logic", "output"};
    // The same size serves as the number of devices and as the assignments per SIF, so a SIF goes
    // once through the device list. With 10 devices, number 10 is the second SIF's first
    // assignment: device position 0 and, as 10 % 3 is 1, subsystem logic.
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
    // Read at once, because the next insert on this connection would replace it. The row is the
    // model for the verifications of the other SIFs.
    const std::int64_t verifica = sqlite3_last_insert_rowid(db);
    // One copy for each SIF after the first leaves every SIF with a single verification marked as
    // current.
    VLM_PROVA(righe_copia(db, "sil_verification", verifica, d.sif - 1, {"global_uid", "sif_id"}, per_sif));
    VLM_PROVA(righe_copia(db, "hazop_entry", voce, d.voci_hazop - 1, {"global_uid", "deviation"}, [](std::int64_t i) {
      return std::vector<Json>{global_uid_nuovo(), fmt::format("More flow, case {}", i + 1)};
    }));
    VLM_PROVA(righe_copia(db, "cyber_zone", zona, d.righe - 1, {"global_uid", "code"}, unico("Z")));
    // The registers come last because several of them need the list of SIF ids. Each is brought to
    // the same number of rows, its model included.
    for (auto& r : registri) VLM_PROVA(righe_copia(db, r.tabella, r.modello, d.righe - 1, r.sostituite, r.valori));
    return successo();
  };
  // Either the whole set of copies is committed or none of it. The outcome of the rollback is
  // ignored so that the caller gets the error that stopped the copying.
  Esito copiate = copia();
  if (!copiate.ok()) {
    (void)esegui(db, "ROLLBACK");
    return std::move(copiate).errore();
  }
  VLM_PROVA(esegui(db, "COMMIT"));
  // The project goes back with both its vlm-cmd session and its direct connection open; the
  // measurements use the two side by side.
  return p;
}

namespace {

// The print composed in this process by the program's own composer, from the same file
// and as the same user, on a read-only connection whose statements are traced: each
// statement as it starts a run, with its bound values written in. Recorded by the
// program's renderer (every operation of every page).
Risultato<StampaProgetto> stampa_registra(const fs::path& file, const Attore& attore, Json selezione) {
  // The selection is kept in the result as JSON, so that the requests later sent to vlm-cmd ask
  // for the same print as the one recorded here. It is parsed from that kept copy, since the
  // parameter has been moved from.
  StampaProgetto stampa;
  stampa.selezione = std::move(selezione);
  VLM_ASSEGNA(const Selezione scelta, selezione_leggi(stampa.selezione));
  VLM_ASSEGNA(const Connessione c, Connessione::apri(file.string(), SQLITE_OPEN_READONLY));
  // It captures nothing, so it can be passed as a C function pointer; the list of statements
  // arrives through the context argument instead. SQLite gives the prepared statement and its SQL
  // text as the last two arguments.
  auto traccia = [](unsigned, void* chiusura, void* istruzione, void* sql) -> int {
    if (std::string_view(static_cast<const char*>(sql)).starts_with("--")) return 0;  // a trigger's statement
    // The expanded text is allocated by SQLite and must be released with sqlite3_free, which
    // accepts null. It is null when memory or the length limit runs out, hence the test before it
    // is copied into the list.
    char* espansa = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(istruzione));
    if (espansa) static_cast<std::vector<std::string>*>(chiusura)->emplace_back(espansa);
    sqlite3_free(espansa);
    return 0;
  };
  // SQLite keeps the address of the list, so stampa must stay in place until tracing is switched
  // off.
  sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, traccia, &stampa.letture);
  auto documento = report_documento_componi(c, attore, scelta);
  // Switched off before the result is checked, so that it also happens when composing failed.
  // Rendering comes afterwards and adds nothing to the list.
  sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
  VLM_PROVA(documento);
  RisultatoRegistrazione r = documento_pdf_registra(*documento);
  if (r.errore) return errore_banco("bench.render", r.errore->testo);
  stampa.pagine = std::move(r.registrazione);
  return stampa;
}

}  // namespace

// Repeats the recorded print without the program's layers: it runs the recorded statements on a
// new connection, then lets cairo draw the recorded pages into pdf. The figure returned covers
// opening, preparing, reading and drawing. When ms_letture is given, it receives the part that
// passed before drawing began.
Risultato<double> stampa_grezza(const fs::path& file, const StampaProgetto& stampa, CairoGrezzo& cairo,
                                std::string& pdf, double* ms_letture) {
  const auto inizio = Orologio::now();
  {
    sqlite3* h = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // Takes ownership before the result code is examined, because a failed open usually still
    // yields a handle that has to be closed. The error text is also read from that handle.
    const Db db(h);
    if (rc != SQLITE_OK) return errore_sqlite(h, "open " + file.string());
    std::uint64_t letti = 0;  // what the reads gave, so that none of them is left undone
    for (const std::string& sql : stampa.letture) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(h, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK)
        return errore_sqlite(h, sql);
      // Owns the statement, so it is finalized at the end of the turn, also on an early return,
      // and before the connection it belongs to.
      const Istruzione istruzione(s);
      // SQLite reports success with a null statement for text that holds only blanks or comments;
      // there is nothing to run then.
      if (!s) continue;
      const int colonne = sqlite3_column_count(s);
      int passo;
      while ((passo = sqlite3_step(s)) == SQLITE_ROW) {
        for (int i = 0; i < colonne; ++i) {
          // Values are fetched in the type they are stored in, which avoids a conversion that
          // would add to the time. For text and blobs the pointer is requested before the length,
          // the order SQLite advises. Nulls add nothing to the sum.
          switch (sqlite3_column_type(s, i)) {
            case SQLITE_INTEGER: letti += static_cast<std::uint64_t>(sqlite3_column_int64(s, i)); break;
            case SQLITE_FLOAT: letti += sqlite3_column_double(s, i) != 0.0; break;
            case SQLITE_TEXT:
              letti += reinterpret_cast<const unsigned char*>(sqlite3_column_text(s, i))[0];
              letti += static_cast<std::uint64_t>(sqlite3_column_bytes(s, i));
              break;
            case SQLITE_BLOB:
              (void)sqlite3_column_blob(s, i);
              letti += static_cast<std::uint64_t>(sqlite3_column_bytes(s, i));
              break;
            default: break;
          }
        }
      }
      // The loop ends on anything that is not a row, so a read cut short by an error is told apart
      // here from one that reached its end.
      if (passo != SQLITE_DONE) return errore_sqlite(h, sql);
    }
    // The sum is there to be used, not to be exact. Zero means that no row gave a value other than
    // null or zero, and such a run would be no fair floor for the print.
    if (letti == 0) return errore_banco("bench.no_rows", "the print's reads gave nothing");
  }
  if (ms_letture) *ms_letture = ms_da(inizio);
  cairo.disegna(stampa.pagine, &pdf);
  return ms_da(inizio);
}

// Writes the bytes under a temporary name, flushes them, then renames the file over the
// destination, so a reader finds either the old content or the complete new one. This gives the
// raw side of the report_salva comparison a durable write to pay for.
Esito file_grezzo_scrivi(const fs::path& destinazione, std::string_view byte) {
  // The temporary file is in the destination's own directory because a rename cannot cross file
  // systems.
  const fs::path temporaneo = destinazione.parent_path() / ("." + destinazione.filename().string() + ".grezzo");
  // With O_EXCL a file already at this name makes the call fail instead of being overwritten, so
  // two writers for one destination cannot mix their bytes.
  const int fd = ::open(temporaneo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return errore_da_io_errno(errno);
  std::size_t scritti = 0;
  int errore = 0;
  // A write may take fewer bytes than asked: if 60 of 100 go in, the next turn asks for the other
  // 40. An interrupted call is repeated; another error ends the loop. Empty content skips it.
  while (errore == 0 && scritti < byte.size()) {
    const ssize_t n = ::write(fd, byte.data() + scritti, byte.size() - scritti);
    if (n < 0 && errno != EINTR) errore = errno;
    if (n > 0) scritti += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so that the final name does not come to stand for data still
  // missing from the disk. From here to the rename the first error is kept, and a step that could
  // hide it is not allowed to replace it.
  if (errore == 0 && ::fsync(fd) != 0) errore = errno;
  if (::close(fd) != 0 && errore == 0) errore = errno;
  if (errore == 0 && ::rename(temporaneo.c_str(), destinazione.c_str()) != 0) errore = errno;
  if (errore != 0) {
    ::unlink(temporaneo.c_str());
    return errore_da_io_errno(errore);
  }
  // The rename is a change to the directory, which needs its own flush to survive a power loss.
  // The new file is already in place by now, so an error from here on does not mean that the old
  // one is still there.
  const int cartella = ::open(destinazione.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (cartella < 0) return errore_da_io_errno(errno);
  const int scaricata = ::fsync(cartella);
  ::close(cartella);
  if (scaricata != 0) return errore_da_io_errno(errno);
  return successo();
}

// Settles what both print measurements use: it finds the standard project print, tries its
// sections one at a time, drops those that fail and records the print of the rest. The tries also
// give the times of the single sections.
Risultato<StampaProgetto> stampa_progetto_prepara(const Ambiente& amb, Progetto& p) {
  VLM_ASSEGNA(Risposta stampe, comando(*p.sessione, "report_stampe_standard", Json{{"lingua", "en"}}));
  VLM_ASSEGNA(Json elenco, valore_json(stampe));
  Json selezione;
  // The selection stays null when no print has this id, and the object test below turns that into
  // an error.
  for (const auto& s : elenco)
    if (s.value("id", "") == "project") selezione = s["selezione"];
  if (!selezione.is_object()) return errore_banco("bench.unexpected_answer", "no project print");
  // A section whose builder this program lacks fails alone; it is left out and named.
  Json tenute = Json::array();
  Risposta r;
  std::vector<std::string> mancanti;
  std::vector<std::pair<double, std::string>> da_sole;
  for (const auto& sezione : selezione["sezioni"]) {
    // The rest of the selection is kept, so options such as the language are the same as in the
    // full print.
    Json sola = selezione;
    sola["sezioni"] = Json::array({sezione});
    if (componi(*p.sessione, richiesta_componi(sola), r).ok()) {
      tenute.push_back(sezione);
      da_sole.emplace_back(r.ms, sezione.value("id", "?"));
    } else {
      mancanti.push_back(sezione.value("id", "?"));
    }
  }
  // Sorting through reverse iterators puts the longest time first; stampa_note relies on this when
  // it takes the first four.
  std::sort(da_sole.rbegin(), da_sole.rend());
  // Counted before the list is replaced by the kept sections, so the label can read, for example,
  // 12/14 sections.
  const std::size_t tutte = selezione["sezioni"].size();
  selezione["sezioni"] = tenute;
  VLM_ASSEGNA(const Attore attore, attore_accedi(amb, *p.sessione));
  // Recording returns a fresh object, so the label, the missing sections and the times can be
  // filled in only after it.
  VLM_ASSEGNA(StampaProgetto stampa, stampa_registra(p.file, attore, std::move(selezione)));
  stampa.sezioni = fmt::format("{}/{} sections", tenute.size(), tutte);
  stampa.mancanti = std::move(mancanti);
  stampa.da_sole = std::move(da_sole);
  for (const auto& pagina : stampa.pagine.pagine)
    for (const auto& op : pagina) stampa.testi += op.tipo == Operazione::Tipo::Testo;
  return stampa;
}

// Compares report_componi with two floors and adds a table row for each. Before timing, it checks
// that vlm-cmd and the recording agree on the number of pages, since the raw floor draws the
// recorded ones.
Esito misura_dossier(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella,
                     std::vector<std::string>& note) {
  avanzamento("measuring the project dossier print on " + p.nome);
  VLM_ASSEGNA(const StampaProgetto stampa, stampa_progetto_prepara(amb, p));
  const std::string riga = richiesta_componi(stampa.selezione);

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
    // Prepared once, outside the timed part: the second floor measures stepping through the tables
    // and writing JSON, not parsing SQL.
    VLM_ASSEGNA(Istruzione s, prepara(db, std::string("SELECT * FROM \"") + t + "\""));
    std::vector<int> ordine = ordine_colonne(s.get());
    letture.emplace_back(std::move(s), std::move(ordine));
  }

  // The pages once, unmeasured; they must be as many as the PDF of vlm-cmd has.
  Risposta r;
  VLM_PROVA(componi(*p.sessione, riga, r));
  {
    // The text starts after {"byte":" which is 9 characters, and stops before the closing "} which
    // is 2, hence 11 fewer than the whole. An answer of 15 characters thus holds 4 of base64.
    VLM_ASSEGNA(const std::string pdf, base64_decodifica(std::string_view(r.testo).substr(9, r.testo.size() - 11)));
    if (pagine_pdf(pdf) != stampa.pagine.pagine.size())
      return errore_banco("bench.dossier_pages", fmt::format("vlm-cmd printed {} pages, the recording holds {}",
                                                             pagine_pdf(pdf), stampa.pagine.pagine.size()));
  }
  CairoGrezzo cairo;
  std::string out;
  std::string pdf_grezzo;
  std::size_t byte = 0;
  std::vector<double> tempi_letture;
  auto per_comando = [&](int) -> Risultato<double> {
    VLM_PROVA(componi(*p.sessione, riga, r));
    // This is the length of the answer as text, with its base64, and so about a third more than
    // the PDF itself.
    byte = r.testo.size();
    return r.ms;
  };
  // Both floors in each floor run, timed apart: the print's own reads with raw cairo
  // drawing its pages (the figure returned), and the reads of every table as JSON (kept
  // for the second row; the warm-up run is dropped).
  auto per_base = [&](int i) -> Risultato<double> {
    VLM_ASSEGNA(const double grezzo, stampa_grezza(p.file, stampa, cairo, pdf_grezzo));
    const auto inizio = Orologio::now();
    out.clear();
    for (auto& [s, ordine] : letture) VLM_PROVA(righe_scrivi(s.get(), ordine, out));
    // Run 0 is the warm-up, matching the 1 passed to alterna below; the two have to change
    // together.
    if (i >= 1) tempi_letture.push_back(ms_da(inizio));
    return grezzo;
  };
  VLM_ASSEGNA(Mediane m, alterna(amb.dim.corse_pesanti, 1, per_comando, per_base));
  // The second row sets the same vlm-cmd median against the other floor, so no further runs are
  // needed.
  const Mediane letto{m.comando, mediana(tempi_letture), m.corse};
  // The same print in Italian, once, unmeasured: it must compose too.
  Json italiana = stampa.selezione;
  // Changed in a copy, because the recorded selection is constant and was used for the measured
  // request.
  italiana["opzioni"]["lingua"] = "it";
  VLM_PROVA(componi(*p.sessione, richiesta_componi(italiana), r));
  tabella.push_back(riga_rapporto("report_componi", stampa.sezioni, m, "its reads + raw cairo, same pages", 3));
  // The limit of 1e9 keeps the ratio from deciding this row. The goal and the outcome are then
  // replaced by a fixed bound of 3000 ms on the vlm-cmd median.
  RigaTabella riga_tabella =
      riga_rapporto("report_componi", stampa.sezioni, letto, "raw select-all of its tables + JSON", 1e9);
  riga_tabella.obiettivo = "< 3000 ms";
  riga_tabella.superato = m.comando < 3000;
  tabella.push_back(std::move(riga_tabella));
  note.push_back(fmt::format("report_componi of the project print on {}: {:.0f} ms, an answer of {:.1f} MiB", p.nome,
                             m.comando, static_cast<double>(byte) / (1 << 20)));
  stampa_note(stampa, pdf_grezzo.size(), note);
  return successo();
}

// Adds the notes shared by both print measurements: the size of the raw floor, the slowest
// sections and, if there are any, the sections left out.
void stampa_note(const StampaProgetto& stampa, std::size_t byte_grezzo, std::vector<std::string>& note) {
  note.push_back(fmt::format(
      "the print's raw floor: its {} statements run again on a fresh read-only connection, every row stepped and every "
      "column read; {} pages of {:.0f} x {:.0f} mm drawn by raw cairo ({} text runs), a PDF of {:.1f} MiB",
      stampa.letture.size(), stampa.pagine.pagine.size(), stampa.pagine.larghezza, stampa.pagine.altezza, stampa.testi,
      static_cast<double>(byte_grezzo) / (1 << 20)));
  std::string lente;
  // Takes four sections at most, or as many as there are; the list arrives sorted with the slowest
  // first.
  for (std::size_t i = 0; i < stampa.da_sole.size() && i < 4; ++i)
    lente += fmt::format("{}{} {:.0f} ms", i ? ", " : "", stampa.da_sole[i].second, stampa.da_sole[i].first);
  note.push_back("the slowest sections composed alone (with cover and contents, one run): " + lente);
  if (!stampa.mancanti.empty()) {
    std::string elenco_mancanti;
    for (const auto& id : stampa.mancanti) elenco_mancanti += (elenco_mancanti.empty() ? "" : ", ") + id;
    note.push_back("sections without a builder in this program, left out of the dossier print: " + elenco_mancanti);
  }
}

// Measures the print saved to a file, beside the same reads and drawing followed by a raw file
// write. It prepares its own recording, so it does not depend on misura_dossier having run.
Esito misura_stampa_salva(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella,
                          std::vector<std::string>& note) {
  avanzamento("measuring report_salva of the project print on " + p.nome);
  VLM_ASSEGNA(const StampaProgetto stampa, stampa_progetto_prepara(amb, p));
  // The two sides write to different files, so neither replaces the other's output and the size
  // noted at the end is that of vlm-cmd's file.
  const fs::path destinazione = amb.cartella / "dossier-vlm-cmd.pdf";
  const fs::path destinazione_grezza = amb.cartella / "dossier-grezzo.pdf";
  Json args = Json::object();
  args["selezione"] = stampa.selezione;
  args["percorso"] = destinazione.string();
  Risposta r;
  // Once, unmeasured: the file written must hold as many pages as the recording.
  VLM_PROVA(comando(*p.sessione, "report_salva", args, r));
  {
    // The file is read back from the disk, so the check covers what was really written and not
    // just the answer to the command.
    VLM_ASSEGNA(const std::string pdf, file_leggi(destinazione));
    if (pagine_pdf(pdf) != stampa.pagine.pagine.size())
      return errore_banco("bench.dossier_pages", fmt::format("report_salva wrote {} pages, the recording holds {}",
                                                             pagine_pdf(pdf), stampa.pagine.pagine.size()));
  }
  CairoGrezzo cairo;
  std::string pdf;
  std::vector<double> tempi_letture;
  auto per_comando = [&](int) -> Risultato<double> {
    VLM_PROVA(comando(*p.sessione, "report_salva", args, r));
    return r.ms;
  };
  auto per_base = [&](int i) -> Risultato<double> {
    double letture = 0;
    // One clock covers reading, drawing and writing, as report_salva does all three. The share of
    // the reads comes out separately through letture, for the note below.
    const auto t = cronometra_lavoro([&]() -> Esito {
      VLM_PROVA(stampa_grezza(p.file, stampa, cairo, pdf, &letture));
      return file_grezzo_scrivi(destinazione_grezza, pdf);
    });
    if (i >= 1) tempi_letture.push_back(letture);
    return t;
  };
  VLM_ASSEGNA(const Mediane m, alterna(amb.dim.corse_pesanti, 1, per_comando, per_base));
  tabella.push_back(
      riga_rapporto("report_salva", stampa.sezioni, m, "its reads + raw cairo, same pages + file write", 3));
  // With an error code, file_size reports a failure through it instead of throwing, so a note
  // cannot end the benchmark with an exception.
  std::error_code ec;
  note.push_back(fmt::format(
      "report_salva of the project print on {}: a file of {:.1f} MiB; of its floor's {:.0f} ms, "
      "the reads took {:.0f} ms",
      p.nome, static_cast<double>(fs::file_size(destinazione, ec)) / (1 << 20), m.base, mediana(tempi_letture)));
  stampa_note(stampa, pdf.size(), note);
  return successo();
}

}  // namespace vlm::banco
