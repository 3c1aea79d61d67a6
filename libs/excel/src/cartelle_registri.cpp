// The workbooks of the lifecycle registers: documents, proof tests, audits, operation
// and maintenance, application programs.
#include "cartelle.h"
#include "core/json.h"
#include "core/testo.h"
#include "db/entita.h"
#include "pdf/testi_pagina.h"
#include "registri/esercizio.h"
#include "report/testi.h"

#include <fmt/format.h>

#include <unordered_map>
#include <unordered_set>

namespace vlm {

namespace {

// The rule keeps a reference to ctx and a view of the table name, so both must outlive it. The
// callers pass a string literal and use the rule within the same statement.
RegolaCella regola_valore(const ContestoReport& ctx, std::string_view tabella) {
  return [&ctx, tabella](const Json& r, std::string_view col) { return cella_testo(ctx, tabella, r, col); };
}

// Gives the date as year, month and day padded with zeros, so 5 March 2024 becomes "2024-03-05".
// The statistics hold calendar dates, and this text is what data_formatta_report receives for
// them.
std::string data_testo(const std::chrono::year_month_day& d) {
  return fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                     static_cast<unsigned>(d.day()));
}

// No value gives an empty cell, which keeps an unknown rate apart from a rate of zero. The last
// argument chooses the decimal comma; callers pass the Italian flag.
std::string decimali(const std::optional<double>& x, unsigned n, bool virgola) {
  return x ? numero_formatta_pdf(*x, n, virgola) : "";
}

}  // namespace

// The parameters are ignored and the whole register is exported. The ten widths pair with the ten
// columns by position.
Esito cartella_documenti_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json&) {
  VLM_ASSEGNA(auto documenti, entita_elenca(ctx.connessione, "document", nullptr));
  const std::vector<std::string_view> colonne{"document_number", "title",         "document_type",
                                              "status",          "is_controlled", "confidentiality_level",
                                              "effective_date",  "expiry_date",   "next_review_date",
                                              "file_name"};
  return tabella_foglio_scrivi(cartella, "Documents", etichette_campi(ctx, "document", colonne),
                               righe_testi(documenti, colonne, regola_valore(ctx, "document")),
                               {22, 40, 16, 12, 10, 14, 12, 12, 12, 30});
}

// Exports all the proof tests on one sheet, ignoring the parameters. The eleven widths follow the
// order of the columns.
Esito cartella_prove_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json&) {
  const Connessione& c = ctx.connessione;
  // The label joins the code and the title of the SIF, which is why its column is the widest
  // together with the long texts.
  VLM_ASSEGNA(MappaId sif, etichette_per_id(c, "sif", {"sif_id", "title"}));
  VLM_ASSEGNA(MappaId utenti, nomi_utenti(c));
  VLM_ASSEGNA(auto prove, entita_elenca(c, "proof_test", nullptr));
  const std::vector<std::string_view> colonne{"sif_id",
                                              "test_date",
                                              "next_test_date",
                                              "test_result",
                                              "sensor_trigger_test_ok",
                                              "final_element_trigger_test_ok",
                                              "loop_sicurezza_test_ok",
                                              "performed_by",
                                              "failures_found",
                                              "corrective_actions",
                                              "test_notes"};
  // The SIF and the tester are stored as ids and are looked up in the maps read above; the other
  // columns are written from their own value.
  auto regola = [&](const Json& r, std::string_view col) -> std::string {
    if (col == "sif_id") return testo_da_mappa(sif, r, col);
    if (col == "performed_by") return testo_da_mappa(utenti, r, col);
    return cella_testo(ctx, "proof_test", r, col);
  };
  return tabella_foglio_scrivi(cartella, "Proof Tests", etichette_campi(ctx, "proof_test", colonne),
                               righe_testi(prove, colonne, regola), {30, 12, 12, 10, 12, 12, 12, 18, 30, 30, 30});
}

Esito cartella_audit_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json&) {
  const Connessione& c = ctx.connessione;
  VLM_ASSEGNA(MappaId utenti, nomi_utenti(c));
  VLM_ASSEGNA(auto audit, entita_elenca(c, "fs_audit", nullptr));
  const std::vector<std::string_view> colonne{"audit_number",   "title",      "scope",           "planned_date",
                                              "audit_date",     "auditor",    "auditor_user_id", "auditees",
                                              "status",         "outcome",    "findings",        "corrective_actions",
                                              "follow_up_date", "closed_date"};
  auto regola = [&](const Json& r, std::string_view col) -> std::string {
    // Only auditor_user_id holds the id of a user. The auditor column beside it is a field of its
    // own and goes through cella_testo like the rest.
    if (col == "auditor_user_id") return testo_da_mappa(utenti, r, col);
    return cella_testo(ctx, "fs_audit", r, col);
  };
  return tabella_foglio_scrivi(cartella, testo_traduci(ctx.italiano, "section.registers.audits"),
                               etichette_campi(ctx, "fs_audit", colonne), righe_testi(audit, colonne, regola),
                               larghezze_colonne(colonne));
}

// Appends five sheets in a fixed order: demands, bypasses, failures, the statistics per SIF and
// the failures per device. An optional SIF in the parameters narrows all five.
Esito cartella_esercizio_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json& params) {
  const Connessione& c = ctx.connessione;
  const bool it = ctx.italiano;
  std::optional<std::int64_t> sif_scelta;
  // When the member is absent or not an integer, the choice stays empty and the export covers all
  // the SIFs.
  if (const Json* v = json_membro(params, "sif")) sif_scelta = intero_json(*v);
  Filtro filtro;
  // One filter serves the three registers because each of their tables has a sif_id column. Left
  // empty, it puts no condition on the rows.
  if (sif_scelta) filtro.emplace_back("sif_id", *sif_scelta);

  // Only the code is used here, unlike the proof tests, where the title is added.
  VLM_ASSEGNA(MappaId codici, etichette_per_id(c, "sif", {"sif_id"}));
  VLM_ASSEGNA(MappaId dispositivi, etichette_per_id(c, "device", {"manufacturer", "model"}));
  VLM_ASSEGNA(MappaId utenti, nomi_utenti(c));

  // Describes one register sheet: the text key of its name, the table it reads and the columns it
  // shows, in order.
  struct Registro {
    const char* chiave;
    const char* tabella;
    std::vector<std::string_view> colonne;
  };
  const Registro registri[] = {
      {"label.ops.demands",
       "sif_demand",
       {"sif_id", "event_date", "event_type", "outcome", "description", "root_cause", "corrective_actions",
        "reported_by"}},
      {"label.ops.bypasses",
       "sif_bypass",
       {"sif_id", "status", "bypassed_items", "reason", "compensating_measures", "start_date", "planned_end_date",
        "end_date", "authorized_by"}},
      {"label.ops.failures",
       "sif_failure",
       {"sif_id", "tag_number", "device_id", "detected_date", "failure_mode", "detected_by", "description",
        "root_cause", "corrective_actions", "closed_date"}},
  };
  // The sheet writer is called for a register without rows too, so the sequence of sheets does not
  // depend on the data.
  for (const Registro& reg : registri) {
    VLM_ASSEGNA(auto righe, elenco_filtrato(c, reg.tabella, filtro));
    const std::string_view tabella = reg.tabella;
    // One rule covers the three tables: a column that a table lacks is not in its list, so its
    // branch is not reached. The id columns become a SIF code, a device or a user name.
    auto regola = [&](const Json& r, std::string_view col) -> std::string {
      if (col == "sif_id") return testo_da_mappa(codici, r, col);
      if (col == "device_id") return testo_da_mappa(dispositivi, r, col);
      if (col == "reported_by" || col == "authorized_by") return testo_da_mappa(utenti, r, col);
      return cella_testo(ctx, tabella, r, col);
    };
    VLM_PROVA(tabella_foglio_scrivi(cartella, testo_traduci(it, reg.chiave), etichette_campi(ctx, tabella, reg.colonne),
                                    righe_testi(righe, reg.colonne, regola), larghezze_colonne(reg.colonne)));
  }

  registri::FiltroEsercizio filtro_esercizio;
  // The statistics get the same choice as the registers, so that the figures and the rows listed
  // before them cover the same SIFs.
  filtro_esercizio.sifId = sif_scelta;
  VLM_ASSEGNA(auto statistiche, registri::esercizio_statistiche_calcola(c, filtro_esercizio));

  // The statistics are computed values and not table rows, so their yes and no are put into words
  // here and not by cella_testo.
  const std::string si = testo_traduci(it, "label.yes");
  const std::string no = testo_traduci(it, "label.no");
  // These 15 headings, the values pushed in the loop and the widths passed to the writer match by
  // position alone. A new column has to go to the same place in all three.
  std::vector<std::string> intestazioni{
      etichetta_campo(it, "sif", "sif_id"),
      etichetta_campo(it, "sif", "title"),
      etichetta_campo(it, "sif", "demand_mode"),
      testo_traduci(it, "label.ops.period"),
      testo_traduci(it, "label.ops.years"),
      testo_traduci(it, "label.ops.real_demands"),
      testo_traduci(it, "label.ops.failed_demands"),
      testo_traduci(it, "label.ops.spurious"),
      testo_traduci(it, "label.ops.demand_rate"),
      testo_traduci(it, "label.ops.demand_rate_srs"),
      testo_traduci(it, "label.ops.demand_rate") + " > SRS",
      testo_traduci(it, "label.ops.spurious_rate"),
      testo_traduci(it, "label.ops.spurious_rate_srs"),
      testo_traduci(it, "label.ops.spurious_rate") + " > SRS",
      testo_traduci(it, "label.ops.bypass_active"),
  };
  // One pass over the statistics fills the rows of both sheets; the device failures are kept aside
  // until the statistics sheet has been written.
  std::vector<std::vector<std::string>> righe;
  std::vector<std::vector<std::string>> guasti;
  for (const auto& s : statistiche) {
    // Without a start date the period begins with an empty text and shows only the arrow and the
    // end date.
    const std::string dal = s.dal ? data_formatta_report(it, data_testo(*s.dal)) : "";
    // The conditional binds more loosely than ||, so the demand column says yes when either flag
    // is set. The last cell joins two counts: 2 active and 1 expired bypasses give "2 / 1".
    righe.push_back({s.codice, s.titolo, etichetta_enum(it, "sif", "demand_mode", s.demandMode),
                     dal + " → " + data_formatta_report(it, data_testo(s.al)), decimali(s.anni, 3, it),
                     std::to_string(s.domandeReali), std::to_string(s.domandeFallite),
                     std::to_string(s.interventiSpuri), decimali(s.frequenzaDomanda, 3, it),
                     decimali(s.domandaSrs, 3, it), s.domandaSuperata || s.oltreBassaDomanda ? si : no,
                     decimali(s.frequenzaSpuria, 3, it), decimali(s.spurioSrs, 3, it), s.spurioSuperato ? si : no,
                     std::to_string(s.bypassAttivi) + " / " + std::to_string(s.bypassScaduti)});
    // Adds one row per device entry and repeats the SIF code on each, so that a row can be read
    // alone. A SIF without entries adds nothing to this sheet.
    for (const auto& g : s.guasti)
      guasti.push_back({s.codice, g.dispositivo, g.tag, std::to_string(g.quantita), std::to_string(g.dangerousDetected),
                        std::to_string(g.dangerousUndetected), std::to_string(g.safeDetected),
                        std::to_string(g.safeUndetected), std::to_string(g.aperti), decimali(g.lambdaDuProgetto, 1, it),
                        decimali(g.lambdaDuOsservato, 1, it)});
  }
  VLM_PROVA(tabella_foglio_scrivi(cartella, testo_traduci(it, "label.ops.statistics_sheet"), intestazioni, righe,
                                  {12, 30, 12, 24, 8, 10, 10, 10, 12, 12, 10, 12, 12, 10, 12}));
  // Eleven headings in the order of the values pushed above. DD, DU, SD and SU are the dangerous
  // and safe failures, detected and undetected, and stay the same in both languages.
  std::vector<std::string> intestazioni_guasti{etichetta_campo(it, "sif", "sif_id"),
                                               testo_traduci(it, "label.device"),
                                               etichetta_campo(it, "sif_failure", "tag_number"),
                                               testo_traduci(it, "label.quantity"),
                                               "DD",
                                               "DU",
                                               "SD",
                                               "SU",
                                               testo_traduci(it, "label.ops.open"),
                                               testo_traduci(it, "label.ops.lambda_du_design"),
                                               testo_traduci(it, "label.ops.lambda_du_observed")};
  return tabella_foglio_scrivi(cartella, testo_traduci(it, "label.ops.device_failures"), intestazioni_guasti, guasti,
                               {12, 26, 16, 8, 6, 6, 6, 6, 8, 14, 14});
}

// Appends the list of programs, then one sheet per program with its linked SIFs. The parameters
// are ignored.
Esito foglio_programmi_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json&) {
  const Connessione& c = ctx.connessione;
  const bool it = ctx.italiano;
  VLM_ASSEGNA(MappaId utenti, nomi_utenti(c));
  VLM_ASSEGNA(MappaId richieste, etichette_per_id(c, "modification_request", {"request_number", "title"}));
  // The SIF rows are kept whole because sif_collegate hands out pointers into this vector. It must
  // not be changed or moved while those are in use.
  VLM_ASSEGNA(auto sif, entita_elenca(c, "sif", nullptr));
  VLM_ASSEGNA(auto collegamenti, entita_elenca(c, "application_program_sif", nullptr));
  VLM_ASSEGNA(auto programmi, entita_elenca(c, "application_program", nullptr));

  // The SIFs linked to each program, in the order of the SIF list, each once.
  std::unordered_map<std::int64_t, std::unordered_set<std::int64_t>> legami;
  for (const Json& l : collegamenti) {
    const Json* p = json_membro(l, "application_program_id");
    const Json* s = json_membro(l, "sif_id");
    const auto pid = p ? intero_json(*p) : std::nullopt;
    const auto sid = s ? intero_json(*s) : std::nullopt;
    // A link counts only when both ids are integers. The set absorbs repeated links, so a SIF
    // linked twice to a program is listed once.
    if (pid && sid) legami[*pid].insert(*sid);
  }
  // Walks the SIF list and keeps the linked ones, since the set has no useful order. With SIF ids
  // 3, 5, 7 in the list and links 7, 3, 7 the result is 3, 7. A link to an id that is not in the
  // list yields nothing.
  auto sif_collegate = [&](const Json& programma) {
    std::vector<const Json*> out;
    const auto id = id_intero(programma);
    // The end iterator stands for both a program without an id and a program without links, so one
    // test covers the two.
    const auto trovati = id ? legami.find(*id) : legami.end();
    if (trovati == legami.end()) return out;
    for (const Json& s : sif)
      if (const auto sid = id_intero(s); sid && trovati->second.count(*sid)) out.push_back(&s);
    return out;
  };
  // Used for the list and for the single sheets, so that a field has the same text in both.
  auto cella_programma = [&](const Json& r, std::string_view col) -> std::string {
    // This column is not read from the program's row: it is made from the links, as codes joined
    // by commas. A program without links gets an empty cell.
    if (col == "sif") {
      std::string t;
      for (const Json* s : sif_collegate(r)) {
        if (!t.empty()) t += ", ";
        t += valore_testo(*s, "sif_id");
      }
      return t;
    }
    // The request is stored as an id and is shown through the map built from its number and title.
    if (col == "modification_request_id") return testo_da_mappa(richieste, r, col);
    if (col == "verified_by" || col == "released_by") return testo_da_mappa(utenti, r, col);
    return cella_testo(ctx, "application_program", r, col);
  };

  // The list includes the made-up "sif" column, and its headings come from intestazioni_colonne,
  // which takes no table name, and not from etichette_campi. The rule above must handle each name
  // that is not a plain field.
  const std::vector<std::string_view> colonne{
      "code",        "name",         "version",     "logic_solver",           "language_type", "programming_tool",
      "checksum",    "status",       "verified_by", "verification_date",      "test_result",   "test_date",
      "released_by", "release_date", "sif",         "modification_request_id"};
  VLM_PROVA(tabella_foglio_scrivi(cartella, testo_traduci(it, "section.registers.application_programs"),
                                  intestazioni_colonne(ctx, colonne), righe_testi(programmi, colonne, cella_programma),
                                  larghezze_colonne(colonne)));

  // Leaves out "sif", because the linked SIFs have a section of their own on this sheet, and adds
  // the description, the references and the notes that the list does not carry.
  const std::vector<std::string_view> campi_scheda{"code",
                                                   "name",
                                                   "version",
                                                   "logic_solver",
                                                   "language_type",
                                                   "programming_tool",
                                                   "checksum",
                                                   "description",
                                                   "requirements_reference",
                                                   "design_reference",
                                                   "coding_standard",
                                                   "verification_notes",
                                                   "verification_date",
                                                   "verified_by",
                                                   "test_notes",
                                                   "test_date",
                                                   "test_result",
                                                   "status",
                                                   "released_by",
                                                   "release_date",
                                                   "modification_request_id"};
  const std::vector<std::string_view> colonne_sif{"sif_id", "title", "sil_target", "status"};
  const std::string titolo_sif = testo_traduci(it, "label.ap.linked_sifs");
  // The headings and the section title are made once, before the loop, and copied for each
  // program.
  const std::vector<std::string> intestazioni_sif = etichette_campi(ctx, "sif", colonne_sif);
  for (const Json& p : programmi) {
    std::vector<CampoScheda> campi;
    campi.reserve(campi_scheda.size());
    for (std::string_view col : campi_scheda)
      campi.push_back({etichetta_campo(it, "application_program", col), cella_programma(p, col)});
    // The section starts without rows and keeps its headings when no SIF is linked.
    SezioneScheda s{titolo_sif, intestazioni_sif, {}};
    for (const Json* sr : sif_collegate(p)) {
      std::vector<std::string> riga;
      // The cells follow colonne_sif, the same list that gave the headings, so the two stay
      // aligned. The table name is "sif" here because the row is a SIF and not a program.
      for (std::string_view col : colonne_sif) riga.push_back(cella_testo(ctx, "sif", *sr, col));
      s.righe.push_back(std::move(riga));
    }
    // The version is part of the sheet name, so two versions of one program have different names.
    // Trimming removes the space left over when the code or the version is empty.
    const std::string nome = testo_rifilato(valore_testo(p, "code") + " " + valore_testo(p, "version"));
    VLM_PROVA(scheda_foglio_scrivi(cartella, nome, nome + " — " + valore_testo(p, "name"), campi, {std::move(s)}));
  }
  return successo();
}

}  // namespace vlm
