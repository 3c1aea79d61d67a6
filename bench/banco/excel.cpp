// Excel workbooks: the export of a register through vlm-cmd (a fresh process per run, so
// that its peak memory is the export's) beside libxlsxwriter writing the same cells,
// formats, merges, widths and sheets from a raw SELECT in this process.
#include "aree.h"

#include <xlsxwriter.h>

namespace vlm::banco {

namespace {

// Only the first document goes through the program's own entita_crea; the other documenti - 1 are
// then written straight to the project's database as copies of it, in one transaction. The
// returned project keeps both its session and the database connection p.db, which the raw side
// reads from.
Risultato<Progetto> progetto_documenti_costruisci(const Ambiente& amb, const std::string& nome_file,
                                                  std::int64_t documenti) {
  Progetto p;
  p.nome = fmt::format("{} documents", documenti);
  p.file = amb.cartella / (nome_file + ".velmaro");
  avanzamento("building the project with " + p.nome);
  VLM_PROVA(progetto_avvia(amb, p, "Benchmark " + p.nome));
  // The values set here are shared by the copies, except the title and the document number, which
  // are replaced per row along with the uid.
  Json d = Json::object();
  d["document_number"] = "DOC-000000";
  d["title"] = "Operating procedure for the separation train, start-up and shutdown";
  d["document_type"] = "procedure";
  d["revision_date"] = "2024-03-01";
  d["effective_date"] = "2024-03-15";
  d["expiry_date"] = "2027-03-15";
  d["next_review_date"] = "2026-03-15";
  d["file_name"] = "procedure.pdf";
  VLM_ASSEGNA(std::int64_t modello, entita_crea(*p.sessione, "document", std::move(d)));
  VLM_ASSEGNA(p.db, db_apri(p.file));
  sqlite3* db = p.db.get();
  // Taking the write lock up front makes a lock conflict show here, before a row is copied, and
  // not midway. One transaction also spares a commit per row.
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  Esito copiate = righe_copia(db, "document", modello, documenti - 1, {"global_uid", "document_number", "title"},
                              [](std::int64_t i) {
                                // The + 1 keeps the copies clear of the model's own number
                                // DOC-000000: i = 41 gives DOC-000042 and "Procedure 42 of the
                                // separation train".
                                return std::vector<Json>{global_uid_nuovo(), fmt::format("DOC-{:06d}", i + 1),
                                                         fmt::format("Procedure {} of the separation train", i + 1)};
                              });
  // The transaction is ended before the error goes up. The result of the ROLLBACK is dropped so
  // that the caller sees why the copy failed.
  if (!copiate.ok()) {
    (void)esegui(db, "ROLLBACK");
    return std::move(copiate).errore();
  }
  VLM_PROVA(esegui(db, "COMMIT"));
  return p;
}

// The raw writer's work: one workbook with the five formats of the program.
struct CartellaGrezza {
  // The workbook owns the formats, so these are plain pointers with nothing to free one by one.
  // None of them may be used after cartella_grezza_chiudi.
  lxw_workbook* wb = nullptr;
  lxw_format* intestazione = nullptr;
  lxw_format* valore = nullptr;
  lxw_format* etichetta = nullptr;
};

// Each workbook opened here must be passed to cartella_grezza_chiudi exactly once, on error paths
// too, because the struct has no destructor that would release it.
CartellaGrezza cartella_grezza_apri(const fs::path& file) {
  CartellaGrezza c;
  c.wb = workbook_new(file.c_str());
  auto formato = [&](bool grassetto, lxw_color_t fondo) {
    lxw_format* f = workbook_add_format(c.wb);
    format_set_font_name(f, "Calibri");
    format_set_border(f, LXW_BORDER_THIN);
    format_set_border_color(f, 0xB0BEC5);
    if (grassetto) format_set_bold(f);
    // A fondo of 0 means no fill, as for the plain value cells, so black cannot be asked for as a
    // background here.
    if (fondo) format_set_bg_color(f, fondo);
    format_set_text_wrap(f);
    return f;
  };
  c.intestazione = formato(true, 0x1A3A5C);
  // The result is dropped because no cell of the raw sheets uses this format; it is made so that
  // the raw side sets up as many formats as the program. The same goes for the last one below.
  formato(false, 0x2E5F8A);
  c.valore = formato(false, 0);
  c.etichetta = formato(true, 0xF5F7FA);
  formato(true, 0xFFF3CD);
  return c;
}

// workbook_close is the step that assembles and writes the xlsx file, so it belongs inside the
// timed work. It frees the workbook even when it returns an error, so it must not be called again
// after a failure.
Esito cartella_grezza_chiudi(CartellaGrezza& c) {
  const lxw_error e = workbook_close(c.wb);
  if (e != LXW_NO_ERROR) return errore_banco("bench.xlsx", lxw_strerror(e));
  return successo();
}

// SQLite gives a null pointer for an SQL NULL, which must not reach std::string, so NULL becomes
// an empty text. The text is copied because SQLite's pointer is good only until the next step or
// reset. Numbers arrive in their text form.
std::string testo_colonna(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// A table sheet as the program lays it out, from the rows of a statement.
Esito foglio_tabella_grezzo(CartellaGrezza& c, const char* nome, sqlite3_stmt* s,
                            const std::vector<double>& larghezze) {
  lxw_worksheet* f = workbook_add_worksheet(c.wb, nome);
  // The statement decides the columns and their headings. larghezze is indexed without a check, so
  // it needs at least one width per selected column; the hazard list passes 15 for 15.
  const int colonne = sqlite3_column_count(s);
  for (int j = 0; j < colonne; ++j) {
    worksheet_write_string(f, 0, static_cast<lxw_col_t>(j), sqlite3_column_name(s, j), c.intestazione);
    worksheet_set_column(f, static_cast<lxw_col_t>(j), static_cast<lxw_col_t>(j),
                         larghezze[static_cast<std::size_t>(j)], nullptr);
  }
  worksheet_set_row(f, 0, 40, nullptr);
  // Row 0 is the header, and the increment comes before the writing, so the first record lands in
  // row 1. After the loop riga is the last row written, or 0 for an empty table, and closes the
  // autofilter range.
  lxw_row_t riga = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    ++riga;
    for (int j = 0; j < colonne; ++j)
      worksheet_write_string(f, riga, static_cast<lxw_col_t>(j), testo_colonna(s, j).c_str(), c.valore);
  }
  // The loop ends alike on the last row and on a failed step; sqlite3_reset returns the error of
  // that step and so tells them apart. It also rewinds the statement for the next run.
  if (sqlite3_reset(s) != SQLITE_OK) return errore_banco("bench.sqlite", sqlite3_sql(s));
  worksheet_freeze_panes(f, 1, 0);
  worksheet_autofilter(f, 0, 0, riga, static_cast<lxw_col_t>(colonne - 1));
  return successo();
}

Risultato<std::int64_t> dimensione_file(const fs::path& file) {
  std::error_code ec;
  const auto n = fs::file_size(file, ec);
  if (ec) return errore_da_io(ec);
  return static_cast<std::int64_t>(n);
}

struct MisuraExcel {
  Mediane m;
  // The highest peak of the command's runs, not a median like the times in m.
  double picco_mib = 0;
  std::int64_t byte = 0;
};

// The export through vlm-cmd, a new process per run, beside the raw writer.
Risultato<MisuraExcel> excel_misura(const Ambiente& amb, Progetto& p, const char* tipo,
                                    const std::function<Esito(const fs::path&)>& grezzo, bool& azzerato) {
  // The name joins project and kind, for example "documents_500-documents.xlsx", and the raw side
  // writes to a name of its own, so neither side overwrites the other's workbook.
  const fs::path uscita = amb.cartella / fmt::format("{}-{}.xlsx", p.file.stem().string(), tipo);
  const fs::path uscita_grezza = amb.cartella / fmt::format("{}-{}-raw.xlsx", p.file.stem().string(), tipo);
  MisuraExcel out;
  std::int64_t picco_kib = 0;
  Json args = Json::object();
  args["tipo"] = tipo;
  args["lingua"] = "en";
  args["percorso"] = uscita.string();
  auto per_comando = [&](int) -> Risultato<double> {
    VLM_ASSEGNA(auto proc, ProcessoComandi::avvia(amb.vlm_cmd));
    Json apri = Json::object();
    apri["percorso"] = p.file.string();
    VLM_PROVA(comando(*proc, "progetto_apri", std::move(apri)));
    VLM_PROVA(accedi(amb, *proc));
    // The reset has to sit between the sign-in and the export, or the peak would include the
    // sign-in. It is the left operand so that it is still tried after an earlier failure; one
    // failed reset leaves azzerato false for good.
    azzerato = proc->picco_azzera() && azzerato;
    Risposta r;
    VLM_PROVA(comando(*proc, "excel_esporta", args, r));
    if (r.testo != R"({"ok":null})") return errore_banco("bench.unexpected_answer", r.testo.substr(0, 800));
    // The peak is read after the export has answered and before the process is closed.
    VLM_ASSEGNA(std::int64_t kib, proc->picco_kib());
    VLM_PROVA(proc->chiudi());
    picco_kib = std::max(picco_kib, kib);
    // Only the time of excel_esporta is returned; starting the process, opening the project and
    // signing in stay out of the figure.
    return r.ms;
  };
  auto per_base = [&](int) -> Risultato<double> {
    const auto inizio = Orologio::now();
    VLM_PROVA(grezzo(uscita_grezza));
    return ms_da(inizio);
  };
  VLM_ASSEGNA(out.m, alterna(amb.dim.corse_pesanti, 0, per_comando, per_base));
  out.picco_mib = static_cast<double>(picco_kib) / 1024.0;
  // Each run writes to the same path, so this is the size of the last workbook exported by the
  // command.
  VLM_ASSEGNA(out.byte, dimensione_file(uscita));
  return out;
}

}  // namespace

Esito misura_excel(const Ambiente& amb, Progetto& pericoli, std::vector<RigaTabella>& tabella,
                   std::vector<std::string>& note) {
  // One flag for all the excel_misura calls below: a single failed reset in any of them adds the
  // note at the end.
  bool azzerato = true;
  std::vector<std::pair<std::int64_t, double>> documenti_ms;
  for (const std::int64_t n : {amb.dim.documenti / 10, amb.dim.documenti}) {
    VLM_ASSEGNA(Progetto p, progetto_documenti_costruisci(amb, fmt::format("documents_{}", n), n));
    avanzamento("measuring the Excel export of " + p.nome);
    // Whole rows, as the export reads them, each made a JSON object; then the ten cells.
    VLM_ASSEGNA(Istruzione s, prepara(p.db.get(), "SELECT * FROM document ORDER BY id"));
    const std::vector<std::string> colonne{"document_number", "title",         "document_type",
                                           "status",          "is_controlled", "confidentiality_level",
                                           "effective_date",  "expiry_date",   "next_review_date",
                                           "file_name"};
    // Widths in the order of colonne, matched by index; a column added to one list needs an entry
    // in the other.
    const std::vector<double> larghezze{22, 40, 16, 12, 10, 14, 12, 12, 12, 30};
    auto grezzo = [&](const fs::path& file) -> Esito {
      CartellaGrezza c = cartella_grezza_apri(file);
      lxw_worksheet* f = workbook_add_worksheet(c.wb, "Documents");
      for (std::size_t j = 0; j < colonne.size(); ++j) {
        const auto col = static_cast<lxw_col_t>(j);
        worksheet_write_string(f, 0, col, colonne[j].c_str(), c.intestazione);
        worksheet_set_column(f, col, col, larghezze[j], nullptr);
      }
      worksheet_set_row(f, 0, 40, nullptr);
      lxw_row_t riga = 0;
      while (sqlite3_step(s.get()) == SQLITE_ROW) {
        Json r = Json::object();
        for (int i = 0; i < sqlite3_column_count(s.get()); ++i)
          r[sqlite3_column_name(s.get(), i)] = valore_colonna(s.get(), i);
        ++riga;
        for (std::size_t j = 0; j < colonne.size(); ++j) {
          const Json& v = r[colonne[j]];
          // A string is taken as it is, since json_scrivi would put it in quotes; null gives an
          // empty cell, and a number such as 1 becomes the text "1".
          const std::string t = v.is_string() ? v.get<std::string>() : v.is_null() ? "" : json_scrivi(v);
          worksheet_write_string(f, riga, static_cast<lxw_col_t>(j), t.c_str(), c.valore);
        }
      }
      // A read error is kept, not returned at once, because the workbook must still be closed. It
      // is then reported ahead of any error from closing.
      Esito e =
          sqlite3_reset(s.get()) == SQLITE_OK ? successo() : Esito(errore_banco("bench.sqlite", sqlite3_sql(s.get())));
      worksheet_freeze_panes(f, 1, 0);
      worksheet_autofilter(f, 0, 0, riga, static_cast<lxw_col_t>(colonne.size() - 1));
      Esito chiusa = cartella_grezza_chiudi(c);
      VLM_PROVA(std::move(e));
      return chiusa;
    };
    VLM_ASSEGNA(MisuraExcel x, excel_misura(amb, p, "documents", grezzo, azzerato));
    documenti_ms.emplace_back(n, x.m.comando);
    tabella.push_back(riga_rapporto("excel_esporta", p.nome, x.m, "whole rows + JSON + libxlsxwriter", 3));
    if (n == amb.dim.documenti) {
      tabella.push_back(RigaTabella{"  workbook time", p.nome, x.m.corse, ms_testo(x.m.comando), "",
                                    "documents workbook", "", "< 5000 ms", x.m.comando < 5000, carico_leggi()});
      tabella.push_back(RigaTabella{"  workbook memory", p.nome, x.m.corse, fmt::format("{:.1f} MiB", x.picco_mib), "",
                                    fmt::format("VmHWM, {:.1f} MiB file", static_cast<double>(x.byte) / 1048576.0), "",
                                    "< 200 MiB", x.picco_mib < 200, carico_leggi()});
    }
    VLM_PROVA(p.sessione->chiudi());
  }
  // Compares the growth in time with the growth in rows: 1000 rows in 200 ms and 10000 rows in
  // 2100 ms give 10x the rows for 10.50x the time. The test for a time above zero guards the
  // division.
  if (documenti_ms.size() == 2 && documenti_ms[0].second > 0) {
    const double crescita = documenti_ms[1].second / documenti_ms[0].second;
    const double righe = static_cast<double>(documenti_ms[1].first) / static_cast<double>(documenti_ms[0].first);
    note.push_back(fmt::format("excel_esporta documents: {}x the rows took {:.2f}x the time (linear: about {:g}x)",
                               righe, crescita, righe));
  }

  avanzamento("measuring the Excel export of " + pericoli.nome);
  VLM_ASSEGNA(std::int64_t quanti, intero(pericoli.db.get(), "SELECT COUNT(*) FROM hazard"));
  VLM_ASSEGNA(Istruzione elenco,
              prepara(pericoli.db.get(),
                      "SELECT hazard_id, title, category_id, location, severity, likelihood, risk_level, sil_target, "
                      "status, reviewed_by, approved_by, approval_date, existing_safeguards, administrative_controls, "
                      "ppe_requirements FROM hazard ORDER BY id"));
  // The 15 columns of the list plus three longer descriptive fields, so a record sheet shows up to
  // 18 fields.
  VLM_ASSEGNA(Istruzione schede,
              prepara(pericoli.db.get(),
                      "SELECT hazard_id, title, category_id, location, severity, likelihood, risk_level, sil_target, "
                      "status, reviewed_by, approved_by, approval_date, existing_safeguards, administrative_controls, "
                      "ppe_requirements, description, operating_conditions, environmental_conditions FROM hazard "
                      "ORDER BY id"));
  // Both statements are prepared once, outside the timed work, and captured by reference. Each run
  // must therefore leave them reset, or the next would not start from the first hazard.
  auto grezzo = [&](const fs::path& file) -> Esito {
    CartellaGrezza c = cartella_grezza_apri(file);
    Esito e = foglio_tabella_grezzo(c, "Hazard List", elenco.get(),
                                    {12, 35, 18, 18, 16, 16, 12, 8, 12, 18, 18, 12, 30, 30, 25});
    // One record sheet per hazard: title merged over A1:H1, a merged value per field, the
    // section of related matrices with its header.
    sqlite3_stmt* s = schede.get();
    std::int64_t n = 0;
    // When the list sheet has failed, e.ok() stops the loop before the first step, and control
    // goes straight to closing the workbook.
    while (e.ok() && sqlite3_step(s) == SQLITE_ROW) {
      // Excel allows at most 31 characters in a sheet name and no two equal names. The running
      // number tells apart hazards with the same id: "H-12" read as the third row gives "H-12 3".
      const std::string nome = fmt::format("{} {}", testo_colonna(s, 0), ++n).substr(0, 31);
      lxw_worksheet* f = workbook_add_worksheet(c.wb, nome.c_str());
      worksheet_set_column(f, 0, 0, 32, nullptr);
      worksheet_set_column(f, 1, 7, 18, nullptr);
      const std::string titolo = testo_colonna(s, 0) + " — " + testo_colonna(s, 1);
      worksheet_merge_range(f, 0, 0, 0, 7, titolo.c_str(), c.intestazione);
      worksheet_set_row(f, 0, 32, nullptr);
      lxw_row_t riga = 2;
      for (int j = 0; j < sqlite3_column_count(s); ++j) {
        const std::string v = testo_colonna(s, j);
        // An empty field takes no row, because riga advances only after a field is written.
        if (v.empty()) continue;
        worksheet_write_string(f, riga, 0, sqlite3_column_name(s, j), c.etichetta);
        worksheet_merge_range(f, riga, 1, riga, 7, v.c_str(), c.valore);
        ++riga;
      }
      // Leaves a blank row before the section. With 12 filled fields in zero-based rows 2 to 13,
      // riga is 14 here, the section title goes to row 15 and its six header cells to row 16.
      ++riga;
      worksheet_merge_range(f, riga, 0, riga, 5, "Related C&E matrices", c.intestazione);
      ++riga;
      for (lxw_col_t j = 0; j < 6; ++j) worksheet_write_string(f, riga, j, "Header", c.intestazione);
    }
    // The reset stands first in the condition so that it runs even after an earlier error, while
    // that earlier error is the one kept.
    if (sqlite3_reset(s) != SQLITE_OK && e.ok()) e = errore_banco("bench.sqlite", sqlite3_sql(s));
    Esito chiusa = cartella_grezza_chiudi(c);
    VLM_PROVA(std::move(e));
    return chiusa;
  };
  VLM_ASSEGNA(MisuraExcel x, excel_misura(amb, pericoli, "hazards", grezzo, azzerato));
  const std::string nome = fmt::format("{} hazards", quanti);
  tabella.push_back(riga_rapporto("excel_esporta", nome, x.m, "raw libxlsxwriter, same sheets", 3));
  // The sheet count is one record sheet per hazard plus the list, hence quanti + 1.
  tabella.push_back(RigaTabella{"  workbook time", nome, x.m.corse, ms_testo(x.m.comando), "",
                                fmt::format("{} sheets", quanti + 1), "", "< 60000 ms", x.m.comando < 60000,
                                carico_leggi()});
  tabella.push_back(RigaTabella{"  workbook memory", nome, x.m.corse, fmt::format("{:.1f} MiB", x.picco_mib), "",
                                fmt::format("VmHWM, {:.1f} MiB file", static_cast<double>(x.byte) / 1048576.0), "",
                                "< 1024 MiB", x.picco_mib < 1024, carico_leggi()});
  if (!azzerato) note.push_back("the peak memory of the exports could not be reset after the sign-in and includes it");
  return successo();
}

}  // namespace vlm::banco
