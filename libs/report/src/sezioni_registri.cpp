/*
 * Builds the register sections of the report: verifications, proof tests, documents, assessments,
 * competence, changes, audits, operation, cybersecurity and application programs. Builders load
 * rows, turn user and record ids into text through maps, and fill tables whose cell texts and
 * colours run in parallel by position. Long texts that do not fit a column follow the table as
 * headed details. Overdue checks compare ISO date texts with today's date, and the statistics and
 * findings come from the registri and sif modules rather than being worked out here.
 */
#include "report/sezioni_registri.h"
#include "core/json.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/entita.h"
#include "pdf/testi_pagina.h"
#include "registri/comuni.h"
#include "registri/esercizio.h"
#include "registri/riepilogo.h"
#include "report/sezioni.h"
#include "report/testi.h"
#include "sif/stato_sif.h"
#include "sif/verifica.h"

#include <algorithm>
#include <map>
#include <optional>

namespace vlm {

namespace {

// Plain cell; the named colours below are shared by the tables so that one colour keeps one
// meaning across registers.
constexpr ColoreCella NESSUNO{};
constexpr ColoreCella VERDE{true, 212, 237, 218};
constexpr ColoreCella AMBRA{true, 255, 243, 205};
constexpr ColoreCella ARANCIO{true, 255, 229, 180};
constexpr ColoreCella ROSSO{true, 248, 215, 218};
// Grey marks a neutral or not yet started state, as opposed to NESSUNO, which sets no state at
// all.
constexpr ColoreCella GRIGIO{true, 242, 244, 247};

// The map's text for an integer column, "" when the value is no integer or has no entry.
std::string da_mappa(const MappaId& m, const Json& riga, std::string_view colonna) {
  // Returns a copy, so the result can go straight into a row without depending on the map's
  // lifetime.
  const auto id = json_intero(riga, colonna);
  if (!id) return "";
  const auto it = m.find(*id);
  return it == m.end() ? "" : it->second;
}

// The first ten characters of a text (fewer when a character would be cut).
std::string dieci(std::string t) {
  if (t.size() <= 10) return t;
  // t[10] is the first byte to be dropped. While it is a UTF-8 continuation byte, the cut moves
  // back to the start of that character: nine ASCII letters followed by a two-byte letter are cut
  // to 9 bytes, not 10.
  std::size_t n = 10;
  while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) --n;
  t.resize(n);
  return t;
}

// A date for which colore_scadenza has no colour leaves the cell plain.
ColoreCella colore_data(std::string_view data) { return colore_scadenza(data).value_or(NESSUNO); }

std::string traduci(const ContestoReport& ctx, std::string_view chiave) { return testo_traduci(ctx.italiano, chiave); }

// Takes bare column names of a single table and keeps their order, so the cells of a row must be
// pushed in that same order.
std::vector<std::string> etichette_campi(const ContestoReport& ctx, std::string_view tabella,
                                         const std::vector<std::string_view>& colonne) {
  std::vector<std::string> out;
  out.reserve(colonne.size());
  for (auto c : colonne) out.push_back(etichetta_campo(ctx.italiano, tabella, c));
  return out;
}

BloccoNota nota(const ContestoReport& ctx, std::string_view chiave) { return BloccoNota{traduci(ctx, chiave)}; }

// Wraps finished blocks into the one-section result that these builders return.
std::vector<SezionePdf> una_sezione(const ContestoReport& ctx, std::string_view chiave_titolo,
                                    std::vector<BloccoPdf> blocchi) {
  SezionePdf s;
  s.titolo = traduci(ctx, chiave_titolo);
  s.blocchi = std::move(blocchi);
  std::vector<SezionePdf> out;
  out.push_back(std::move(s));
  return out;
}

// The heading and the long texts of a row, when at least one of the texts is not blank.
void dettagli_aggiungi(std::vector<BloccoPdf>& blocchi, std::string titolo, std::vector<BloccoPdf> testi) {
  // The caller builds the heading beforehand, and it is dropped here when no text follows, so no
  // empty heading gets printed.
  if (testi.empty()) return;
  blocchi.push_back(BloccoTitolo{std::move(titolo), 3});
  for (auto& b : testi) blocchi.push_back(std::move(b));
}

std::string unisci(const std::vector<std::string>& voci, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < voci.size(); ++i) {
    // Puts the separator before each item but the first: "1", "3" and "5" with ", " give "1, 3,
    // 5", and an empty list gives an empty text.
    if (i) out += sep;
    out += voci[i];
  }
  return out;
}

std::string sil_o_trattino(const Json* v) { return sil_testo(v); }

// The rest of an assessment's title after the title's own naming of its stage, before
// its first dash ("FSA stage 1 — Design" and "FSA fase 1 — Design" give "Design"; a title
// that is only "FSA stage 1" gives the empty text); nothing when the title does not begin
// by naming the stage.
std::optional<std::string> titolo_oltre_fase(const ContestoReport& ctx, const std::string& titolo,
                                             const std::string& fase) {
  static const std::string trattino = " \xE2\x80\x94 ";
  const std::string rifilato = testo_rifilato(titolo);
  // When there is no dash this is npos, and the substr below then takes the whole title as its
  // head.
  const std::size_t fine = rifilato.find(trattino);
  // The head is folded before it is compared, and the label below is folded too, so both sides
  // have the same form.
  const std::string testa = testo_piegato(testo_rifilato(rifilato.substr(0, fine)));
  // The leading space makes the number match as a whole word: " 1" does not match the end of "fsa
  // stage 11".
  const std::string numero = " " + testo_rifilato(fase);
  const std::string etichetta = testo_piegato(etichetta_campo(ctx.italiano, "fs_assessment", "stage") + numero);
  // A blank stage leaves just the space, hence the size test. The head must be longer than the
  // number and end with it, and must also contain "fsa" or equal the translated stage label. So
  // "Design review 1 — Plant" is not taken as naming its stage.
  if (numero.size() < 2 || testa.size() <= numero.size() ||
      testa.compare(testa.size() - numero.size(), numero.size(), numero) != 0 ||
      (testa.find("fsa") == std::string::npos && testa != etichetta))
    return std::nullopt;
  // An empty text and no value mean different things here: the first says the title names the
  // stage and nothing more, the second that it does not name it.
  return fine == std::string::npos ? std::string() : testo_rifilato(rifilato.substr(fine + trattino.size()));
}

}  // namespace

// ---------------------------------------------------------------- verifications and proof tests

Risultato<std::vector<SezionePdf>> sezione_verifications_overview(const ContestoReport& ctx, const Json&) {
  // Prints one row per SIF, including those without a verification, and joins to it the current
  // verification and the state computed by the sif module.
  VLM_ASSEGNA(auto sif, entita_elenca(ctx.connessione, "sif", nullptr));
  VLM_ASSEGNA(auto verifiche, elenco_filtrato(ctx.connessione, "sil_verification", {{"is_current", 1}}));
  // The rows come by revision, highest first: the first current row of a SIF is the one
  // kept, the same revision the SIF report shows.
  std::unordered_map<std::int64_t, const Json*> correnti;
  // try_emplace ignores later rows for the same SIF. The map keeps pointers into verifiche, so
  // that vector must stay unchanged while the map is in use.
  for (const auto& v : verifiche)
    if (const auto id = json_intero(v, "sif_id")) correnti.try_emplace(*id, &v);
  if (sif.empty()) return una_sezione(ctx, "section.verifications.overview", {nota(ctx, "label.no_items")});
  BloccoTabella t;
  t.intestazioni = {etichetta_campo(ctx.italiano, "sif", "sif_id"),
                    etichetta_campo(ctx.italiano, "sif", "title"),
                    etichetta_campo(ctx.italiano, "sif", "demand_mode"),
                    etichetta_campo(ctx.italiano, "sif", "sil_target"),
                    etichetta_campo(ctx.italiano, "sil_verification", "sil_by_probability"),
                    etichetta_campo(ctx.italiano, "sil_verification", "sil_architecture"),
                    etichetta_campo(ctx.italiano, "sif", "sil_achieved"),
                    etichetta_campo(ctx.italiano, "sil_verification", "probability_metric_value"),
                    traduci(ctx, "label.current_revision"),
                    traduci(ctx, "label.approved")};
  // Ten weights, matching the ten headings, cells and colours of a row.
  t.pesi = {10, 17, 9, 7, 9, 9, 12, 11, 7, 8};
  for (const auto& s : sif) {
    // Stays null for a SIF without a current verification; its verification columns then keep the
    // defaults set below.
    const Json* v = nullptr;
    if (const auto id = json_intero(s, "id")) {
      const auto it = correnti.find(*id);
      if (it != correnti.end()) v = it->second;
    }
    // The numbers are kept beside the printed texts because the colours are decided by comparing
    // them.
    const auto bersaglio = json_intero(s, "sil_target");
    const auto ottenuto = json_intero(s, "sil_achieved");
    std::string architettura = "—";
    std::string probabilita = "—";
    std::string metrica = "—";
    std::string revisione = "—";
    // Approval starts empty instead of with a dash, so a SIF without a verification shows nothing
    // in that column.
    std::string approvata;
    // Comes from the SIF row and not from the verification, so it can be present even when v is
    // null.
    std::string raggiunto = sil_o_trattino(json_membro(s, "sil_achieved"));
    ColoreCella colore_approvata = NESSUNO;
    ColoreCella colore_revisione = NESSUNO;
    // The SIF's standing against its current data, as every print states it: a calculation
    // that fails leaves the row as its revision has it.
    VLM_ASSEGNA(const sif::StatoSif stato, sif::stato_sif(ctx.connessione, json_intero(s, "id").value_or(0)));
    // A revision whose calculation had a subsystem without devices claims no SIL: its
    // stored 0 is no SIL achieved, and the SIF reads "Incomplete" as in its own report.
    const bool incompleta_verificata = !stato.incompletaVerificata.vuota();
    // The stored SIL is replaced by an empty text for an incomplete calculation, so that
    // stato_sif_con_segno does not receive a level to print.
    raggiunto =
        sif::stato_sif_con_segno(incompleta_verificata ? std::string() : std::move(raggiunto), stato, ctx.italiano);
    // A wider question than incompleta_verificata: it asks the state whether the SIF has no SIL at
    // all, and it decides the colour of the result.
    const bool incompleta = stato.senza_sil();
    if (v) {
      // A missing value leaves the dash in place, whereas a stored 0 prints "SIL 0" here, unlike
      // in the architecture column.
      if (const auto p = json_intero(*v, "sil_by_probability")) probabilita = "SIL " + std::to_string(*p);
      if (const auto a = json_intero(*v, "sil_architecture"))
        // (a raw literal: the key is no error key)
        architettura = *a == 0 ? traduci(ctx, R"(validation.sil_not_allowed)") : "SIL " + std::to_string(*a);
      // The metric is printed in scientific form with two decimals; a value that is no number
      // leaves the dash.
      const Json* m = json_membro(*v, "probability_metric_value");
      if (m && m->is_number()) metrica = numero_scientifico(m->get<double>(), 2, ctx.virgola_decimale);
      // Nor are its SILs by probability and architecture, or its metric, those of the SIF.
      if (incompleta_verificata) {
        // Has to come after the assignments above, because it overwrites the figures they took
        // from the row.
        probabilita = architettura = sif::stato_sif_incompleta(ctx.italiano);
        metrica = "—";
      }
      // The revision is shown for incomplete calculations too, so the reader can see which one is
      // meant.
      revisione = valore_testo(*v, "revision_number");
      // Amber tells that the SIF's data have changed since this revision.
      if (stato.modificata) colore_revisione = AMBRA;
      approvata = cella_testo(ctx, "sil_verification", *v, "approved");
      // 1 gives green and another integer red; without an integer the cell stays plain.
      if (const auto a = json_intero(*v, "approved")) colore_approvata = *a == 1 ? VERDE : ROSSO;
    }
    t.righe.push_back({valore_testo(s, "sif_id"), valore_testo(s, "title"), cella_testo(ctx, "sif", s, "demand_mode"),
                       sil_o_trattino(json_membro(s, "sil_target")), probabilita, architettura, raggiunto, metrica,
                       revisione, approvata});
    // An incomplete SIF is red before the levels are looked at, so a stored level cannot turn it
    // green. Otherwise target 2 with 3 achieved is green, target 2 with 1 achieved is red, and a
    // missing number leaves the cell plain.
    ColoreCella esito = NESSUNO;
    if (incompleta)
      esito = ROSSO;
    else if (bersaglio && ottenuto)
      esito = *ottenuto >= *bersaglio ? VERDE : ROSSO;
    t.sfondi.push_back({NESSUNO, NESSUNO, NESSUNO, bersaglio ? colore_sil(*bersaglio) : NESSUNO, NESSUNO, NESSUNO,
                        esito, NESSUNO, colore_revisione, colore_approvata});
  }
  return una_sezione(ctx, "section.verifications.overview", {std::move(t)});
}

// Lists the proof tests with the SIF and the tester as text, and marks overdue next dates and
// results.
Risultato<std::vector<SezionePdf>> sezione_proof_tests_register(const ContestoReport& ctx, const Json&) {
  VLM_ASSEGNA(MappaId sif, etichette_per_id(ctx.connessione, "sif", {"sif_id", "title"}));
  VLM_ASSEGNA(MappaId utenti, nomi_utenti(ctx.connessione));
  VLM_ASSEGNA(auto prove, entita_elenca(ctx.connessione, "proof_test", nullptr));
  if (prove.empty()) return una_sezione(ctx, "section.proof_tests.register", {nota(ctx, "label.no_items")});
  // Read once, so that all rows are judged against the same day.
  const std::string oggi = data_oggi();
  BloccoTabella t;
  t.intestazioni = etichette_campi(ctx, "proof_test",
                                   {"sif_id", "test_date", "next_test_date", "test_result", "sensor_trigger_test_ok",
                                    "final_element_trigger_test_ok", "loop_sicurezza_test_ok", "performed_by"});
  t.pesi = {22, 11, 11, 8, 9, 9, 9, 13};
  for (const auto& p : prove) {
    const std::string prossima = valore_testo(p, "next_test_date");
    // Compares the first ten characters as text, which is right for ISO dates because their text
    // order is their time order. A shorter value does not count as overdue, a time after the date
    // is ignored, and a test due today is not overdue yet.
    const bool scaduta = prossima.size() >= 10 && prossima.compare(0, 10, oggi) < 0;
    // The comparison is false for a missing result too, so such a row gets the red cell.
    const bool superata = json_intero(p, "test_result") == 1;
    t.righe.push_back(
        {da_mappa(sif, p, "sif_id"), cella_testo(ctx, "proof_test", p, "test_date"),
         cella_testo(ctx, "proof_test", p, "next_test_date"), cella_testo(ctx, "proof_test", p, "test_result"),
         cella_testo(ctx, "proof_test", p, "sensor_trigger_test_ok"),
         cella_testo(ctx, "proof_test", p, "final_element_trigger_test_ok"),
         cella_testo(ctx, "proof_test", p, "loop_sicurezza_test_ok"), da_mappa(utenti, p, "performed_by")});
    // The third cell shows whether the next test is overdue, the fourth the result; the three
    // partial checks stay uncoloured.
    t.sfondi.push_back(
        {NESSUNO, NESSUNO, scaduta ? ROSSO : NESSUNO, superata ? VERDE : ROSSO, NESSUNO, NESSUNO, NESSUNO, NESSUNO});
  }
  return una_sezione(ctx, "section.proof_tests.register", {std::move(t)});
}

// ---------------------------------------------------------------- documents

Risultato<std::vector<SezionePdf>> sezione_documents_register(const ContestoReport& ctx, const Json&) {
  VLM_ASSEGNA(auto documenti, entita_elenca(ctx.connessione, "document", nullptr));
  if (documenti.empty()) return una_sezione(ctx, "section.documents.register", {nota(ctx, "label.no_items")});
  // The one list gives both the headings and the cells, which keeps them aligned; a new column
  // also needs a weight in t.pesi.
  const std::vector<std::string_view> colonne{"document_number", "title",          "document_type",
                                              "status",          "effective_date", "next_review_date",
                                              "file_name"};
  BloccoTabella t;
  t.intestazioni = etichette_campi(ctx, "document", colonne);
  t.pesi = {16, 26, 12, 10, 11, 11, 14};
  for (const auto& d : documenti) {
    std::vector<std::string> riga;
    for (auto c : colonne) riga.push_back(cella_testo(ctx, "document", d, c));
    t.righe.push_back(std::move(riga));
  }
  return una_sezione(ctx, "section.documents.register", {std::move(t)});
}

// ---------------------------------------------------------------- assessments, competence, changes

std::vector<std::string> fasi_mancanti(const std::vector<Json>& valutazioni) {
  // Indexed by the stage number itself, so slot 0 is unused. Stage numbers outside 1 to 5 are
  // filtered out before they index the array.
  bool presenti[6] = {};
  for (const auto& v : valutazioni)
    if (const auto s = json_intero(v, "stage"); s && *s >= 1 && *s <= 5) presenti[*s] = true;
  std::vector<std::string> out;
  // Returns the gaps in rising order as texts ready for joining: assessments of stages 1 and 3
  // give "2", "4" and "5".
  for (int s = 1; s <= 5; ++s)
    if (!presenti[s]) out.push_back(std::to_string(s));
  return out;
}

Risultato<std::vector<SezionePdf>> sezione_registers_fsa(const ContestoReport& ctx, const Json&) {
  // Block order is the note on missing stages, the table, the long texts per assessment, and last
  // the independence warnings.
  VLM_ASSEGNA(auto valutazioni, entita_elenca(ctx.connessione, "fs_assessment", nullptr));
  std::vector<BloccoPdf> blocchi;
  // Judged by the existence of a row for the stage, whatever its status, so a planned assessment
  // already fills its stage.
  const auto mancanti = fasi_mancanti(valutazioni);
  if (mancanti.empty())
    blocchi.push_back(nota(ctx, "label.fsa.all_stages"));
  else
    blocchi.push_back(
        BloccoNota{testo_compila(traduci(ctx, "label.fsa.missing_stages"), {{"stages", unisci(mancanti, ", ")}})});

  // ISO text, compared directly with the planned dates below.
  const std::string oggi = data_oggi();
  const std::vector<std::string_view> colonne{"stage",         "title",        "planned_date", "assessment_date",
                                              "lead_assessor", "independence", "status",       "outcome"};
  BloccoTabella t;
  t.intestazioni = etichette_campi(ctx, "fs_assessment", colonne);
  t.pesi = {6, 22, 10, 10, 14, 14, 10, 12};
  for (const auto& v : valutazioni) {
    std::vector<std::string> riga;
    for (auto c : colonne) riga.push_back(cella_testo(ctx, "fs_assessment", v, c));
    t.righe.push_back(std::move(riga));
    // The raw code is needed for the comparisons; the cell in the row shows its translation.
    const std::string stato = valore_testo(v, "status");
    ColoreCella colore_stato = GRIGIO;
    if (stato == "in_progress") {
      colore_stato = AMBRA;
    } else if (stato == "completed") {
      colore_stato = VERDE;
    } else {
      // Reached by a planned assessment and by other codes as well: grey, turning red once the
      // planned date has passed. An empty date must be excluded, since an empty text sorts before
      // every date and would count as past.
      const std::string prevista = data_colonna(v, "planned_date");
      if (!prevista.empty() && prevista < oggi) colore_stato = ROSSO;
    }
    const std::string esito = valore_testo(v, "outcome");
    // An outcome outside these three, or none yet, leaves the cell plain.
    const ColoreCella colore_esito = esito == "passed"                ? VERDE
                                     : esito == "passed_with_actions" ? AMBRA
                                     : esito == "failed"              ? ROSSO
                                                                      : NESSUNO;
    t.sfondi.push_back({NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, colore_stato, colore_esito});
  }
  blocchi.push_back(std::move(t));

  // A second pass over the rows, so that the details print after the whole table.
  for (const auto& v : valutazioni) {
    // Scope alone is not enough for a detail entry; it is printed when findings or recommendations
    // are there too.
    if (testo_vuoto(valore_testo(v, "findings")) && testo_vuoto(valore_testo(v, "recommendations"))) continue;
    // A title that already names its stage ("FSA stage 1 — …") is not prefixed with the
    // stage a second time.
    const std::string titolo = valore_testo(v, "title");
    // Whether the stage is named is all that counts here, so an empty rest also means that the
    // title can stand alone.
    const bool gia_nel_titolo = titolo_oltre_fase(ctx, titolo, valore_testo(v, "stage")).has_value();
    dettagli_aggiungi(blocchi,
                      gia_nel_titolo ? titolo
                                     : etichetta_campo(ctx.italiano, "fs_assessment", "stage") + " " +
                                           valore_testo(v, "stage") + " — " + titolo,
                      campi_testo_blocchi(ctx, "fs_assessment", v, {"scope", "findings", "recommendations"}));
  }

  VLM_ASSEGNA(auto avvisi, registri::fsa_indipendenza_elenca(ctx.connessione));
  // The translated template is fetched once and filled for each warning.
  const std::string modello = traduci(ctx, "label.fsa.independence");
  for (const auto& a : avvisi) {
    // One entry per involvement: the record's code with the translated name of the role in
    // brackets, later joined with commas.
    std::vector<std::string> voci;
    for (const auto& c : a.coinvolgimenti)
      voci.push_back(c.codice + " (" + etichetta_campo(ctx.italiano, c.entita, c.ruolo) + ")");
    // The note names the stage itself: a title that names it too gives only its rest.
    const auto resto = titolo_oltre_fase(ctx, a.titolo, std::to_string(a.stage));
    // When the title holds nothing beyond the stage, its rest is empty and the full title is used,
    // so the placeholder is not left blank.
    blocchi.push_back(BloccoNota{testo_compila(modello, {{"stage", std::to_string(a.stage)},
                                                         {"title", resto && !resto->empty() ? *resto : a.titolo},
                                                         {"user", a.utente},
                                                         {"items", unisci(voci, ", ")}})});
  }
  return una_sezione(ctx, "section.registers.fsa", std::move(blocchi));
}

Risultato<std::vector<SezionePdf>> sezione_registers_competence(const ContestoReport& ctx, const Json&) {
  // One row per competence record. The person is stored as text, but the assessor is a user id,
  // which is why just that cell goes through the user map.
  VLM_ASSEGNA(auto schede, entita_elenca(ctx.connessione, "competence_record", nullptr));
  // The empty case returns before the user names are loaded, as nothing would use them.
  if (schede.empty()) return una_sezione(ctx, "section.registers.competence", {nota(ctx, "label.no_items")});
  VLM_ASSEGNA(MappaId utenti, nomi_utenti(ctx.connessione));
  BloccoTabella t;
  t.intestazioni = etichette_campi(ctx, "competence_record",
                                   {"person_name", "lifecycle_role", "qualifications", "training", "experience",
                                    "assessed_by", "assessment_date", "next_review_date"});
  t.pesi = {14, 13, 16, 16, 14, 10, 9, 9};
  for (const auto& s : schede) {
    t.righe.push_back({cella_testo(ctx, "competence_record", s, "person_name"),
                       cella_testo(ctx, "competence_record", s, "lifecycle_role"),
                       cella_testo(ctx, "competence_record", s, "qualifications"),
                       cella_testo(ctx, "competence_record", s, "training"),
                       cella_testo(ctx, "competence_record", s, "experience"), da_mappa(utenti, s, "assessed_by"),
                       cella_testo(ctx, "competence_record", s, "assessment_date"),
                       cella_testo(ctx, "competence_record", s, "next_review_date")});
    // Just the next review date has a colour, derived by colore_data from how the date stands.
    t.sfondi.push_back({NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO,
                        colore_data(data_colonna(s, "next_review_date"))});
  }
  return una_sezione(ctx, "section.registers.competence", {std::move(t)});
}

Risultato<std::vector<SezionePdf>> sezione_registers_moc(const ContestoReport& ctx, const Json&) {
  // Prints the requests as a table and, after it, their long texts under a heading per request.
  VLM_ASSEGNA(auto richieste, entita_elenca(ctx.connessione, "modification_request", nullptr));
  if (richieste.empty()) return una_sezione(ctx, "section.registers.moc", {nota(ctx, "label.no_items")});
  VLM_ASSEGNA(MappaId utenti, nomi_utenti(ctx.connessione));
  VLM_ASSEGNA(MappaId sif, etichette_per_id(ctx.connessione, "sif", {"sif_id"}));
  BloccoTabella t;
  t.intestazioni =
      etichette_campi(ctx, "modification_request",
                      {"request_number", "title", "sif_id", "status", "requested_by", "request_date", "approved_by",
                       "approval_date", "implementation_date", "lifecycle_phase_to_repeat"});
  t.pesi = {9, 18, 8, 9, 10, 9, 10, 9, 9, 9};
  // Filled in the same loop as the table but kept apart, because the table has to be complete
  // before it goes into the section.
  std::vector<BloccoPdf> dettagli;
  for (const auto& r : richieste) {
    // Refers to the current row by reference and is used within this iteration alone.
    const auto cella = [&](std::string_view c) { return cella_testo(ctx, "modification_request", r, c); };
    t.righe.push_back({cella("request_number"), cella("title"), da_mappa(sif, r, "sif_id"), cella("status"),
                       da_mappa(utenti, r, "requested_by"), cella("request_date"), da_mappa(utenti, r, "approved_by"),
                       cella("approval_date"), cella("implementation_date"), cella("lifecycle_phase_to_repeat")});
    const std::string stato = valore_testo(r, "status");
    // Follows the request's path from grey through amber and orange to green. Approved and
    // implemented share orange, since both still await verification; rejected is red.
    const ColoreCella colore = stato == "requested"                            ? GRIGIO
                               : stato == "analysis"                           ? AMBRA
                               : stato == "approved" || stato == "implemented" ? ARANCIO
                               : stato == "verified"                           ? VERDE
                               : stato == "rejected"                           ? ROSSO
                                                                               : NESSUNO;
    t.sfondi.push_back({NESSUNO, NESSUNO, NESSUNO, colore, NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO});
    // Adds nothing for a request whose five long texts are blank.
    dettagli_aggiungi(dettagli, valore_testo(r, "request_number") + " — " + valore_testo(r, "title"),
                      campi_testo_blocchi(ctx, "modification_request", r,
                                          {"description", "reason", "impact_analysis", "affected_items",
                                           "verification_notes"}));
  }
  // The table goes in first, then the collected details.
  std::vector<BloccoPdf> blocchi;
  blocchi.push_back(std::move(t));
  for (auto& b : dettagli) blocchi.push_back(std::move(b));
  return una_sezione(ctx, "section.registers.moc", std::move(blocchi));
}

// ---------------------------------------------------------------- audits

Risultato<std::vector<SezionePdf>> sezione_registers_audits(const ContestoReport& ctx, const Json&) {
  // Order of blocks: general note, table, overdue reminders, long texts per audit.
  VLM_ASSEGNA(auto audit, entita_elenca(ctx.connessione, "fs_audit", nullptr));
  std::vector<BloccoPdf> blocchi;
  // Placed before the empty test, so the note also appears in a report without audits.
  blocchi.push_back(nota(ctx, "label.audit.note"));
  if (audit.empty()) {
    blocchi.push_back(nota(ctx, "label.no_items"));
    return una_sezione(ctx, "section.registers.audits", std::move(blocchi));
  }
  VLM_ASSEGNA(MappaId utenti, nomi_utenti(ctx.connessione));
  BloccoTabella t;
  t.intestazioni = etichette_campi(ctx, "fs_audit",
                                   {"audit_number", "title", "planned_date", "audit_date", "auditor", "auditees",
                                    "status", "outcome", "follow_up_date", "closed_date"});
  t.pesi = {8, 18, 9, 9, 12, 12, 8, 9, 8, 8};
  for (const auto& a : audit) {
    const auto cella = [&](std::string_view c) { return cella_testo(ctx, "fs_audit", a, c); };
    std::string revisore = valore_testo(a, "auditor");
    // The auditor typed in as text wins; the linked user is the fallback, and the cell stays empty
    // when that link does not resolve either.
    if (testo_vuoto(revisore)) revisore = da_mappa(utenti, a, "auditor_user_id");
    t.righe.push_back({cella("audit_number"), cella("title"), cella("planned_date"), cella("audit_date"), revisore,
                       cella("auditees"), cella("status"), cella("outcome"), cella("follow_up_date"),
                       cella("closed_date")});
    const std::string stato = valore_testo(a, "status");
    const std::string esito = valore_testo(a, "outcome");
    // Completed is orange and not green, because a completed audit is still open to follow-up
    // until it is closed. Planned and unknown codes are grey.
    const ColoreCella colore_stato = stato == "closed"        ? VERDE
                                     : stato == "completed"   ? ARANCIO
                                     : stato == "in_progress" ? AMBRA
                                                              : GRIGIO;
    const ColoreCella colore_esito = esito == "compliant"        ? VERDE
                                     : esito == "minor_findings" ? AMBRA
                                     : esito == "major_findings" ? ROSSO
                                                                 : NESSUNO;
    // The planned date matters while the audit is still to be done; once it is completed or
    // closed, a past date is no longer a warning.
    const bool aperto = stato == "planned" || stato == "in_progress";
    // The follow-up date is judged just for completed audits, so a closed one shows neither date
    // in colour. dieci cuts off a time part before the date is judged.
    t.sfondi.push_back({NESSUNO, NESSUNO, aperto ? colore_data(dieci(valore_testo(a, "planned_date"))) : NESSUNO,
                        NESSUNO, NESSUNO, NESSUNO, colore_stato, colore_esito,
                        stato == "completed" ? colore_data(dieci(valore_testo(a, "follow_up_date"))) : NESSUNO,
                        NESSUNO});
  }
  blocchi.push_back(std::move(t));
  // The overdue audits are worked out by the registri module; this section just words them.
  VLM_ASSEGNA(auto scaduti, registri::riepilogo_audit_calcola(ctx.connessione));
  // The reason becomes part of the translation key, so each value of motivo needs a matching
  // "label.audit." entry.
  for (const auto& s : scaduti)
    blocchi.push_back(BloccoNota{testo_compila(
        traduci(ctx, "label.audit." + s.motivo),
        {{"number", s.numero}, {"title", s.titolo}, {"date", data_formatta_report(ctx.italiano, s.data)}})});
  for (const auto& a : audit)
    dettagli_aggiungi(blocchi, valore_testo(a, "audit_number") + " — " + valore_testo(a, "title"),
                      campi_testo_blocchi(ctx, "fs_audit", a, {"scope", "findings", "corrective_actions"}));
  return una_sezione(ctx, "section.registers.audits", std::move(blocchi));
}

// ---------------------------------------------------------------- operation and maintenance

namespace {

std::string decimali_o_trattino(const std::optional<double>& x, unsigned n, bool virgola) {
  // A computed 0 prints as a number; the dash is kept for a value that could not be determined.
  return x ? numero_formatta_pdf(*x, n, virgola) : "—";
}

// Makes one row per SIF, with measured rates next to the rates assumed in the SRS.
BloccoTabella tabella_statistiche(const ContestoReport& ctx, const std::vector<registri::StatisticheEsercizio>& stat) {
  BloccoTabella t;
  for (std::string_view k :
       {"field.sif.sif_id", "label.ops.period", "label.ops.years", "label.ops.real_demands", "label.ops.failed_demands",
        "label.ops.spurious", "label.ops.demand_rate", "label.ops.demand_rate_srs", "label.ops.spurious_rate",
        "label.ops.spurious_rate_srs", "label.ops.bypass_active"})
    t.intestazioni.push_back(traduci(ctx, k));
  // Eleven weights for the eleven headings above.
  t.pesi = {10, 17, 7, 8, 8, 8, 9, 9, 9, 9, 8};
  const bool v = ctx.virgola_decimale;
  for (const auto& s : stat) {
    // Without a start date the period opens with a dash; its end is a plain value and is printed
    // in every row.
    const std::string dal = s.dal ? data_formatta_report(ctx.italiano, registri::data_iso(*s.dal)) : "—";
    // The last cell joins two counts, active and overdue bypasses, so "2 / 1" means two active and
    // one overdue.
    t.righe.push_back({s.codice, dal + " → " + data_formatta_report(ctx.italiano, registri::data_iso(s.al)),
                       decimali_o_trattino(s.anni, 3, v), std::to_string(s.domandeReali),
                       std::to_string(s.domandeFallite), std::to_string(s.interventiSpuri),
                       decimali_o_trattino(s.frequenzaDomanda, 3, v), decimali_o_trattino(s.domandaSrs, 3, v),
                       decimali_o_trattino(s.frequenzaSpuria, 3, v), decimali_o_trattino(s.spurioSrs, 3, v),
                       std::to_string(s.bypassAttivi) + " / " + std::to_string(s.bypassScaduti)});
    ColoreCella domanda = NESSUNO;
    // Leaving the low demand range is red on its own, even when no SRS rate exists to compare
    // with. The second test needs both rates; without them the cell stays plain rather than green.
    if (s.oltreBassaDomanda)
      domanda = ROSSO;
    else if (s.frequenzaDomanda && s.domandaSrs)
      domanda = s.domandaSuperata ? ROSSO : VERDE;
    ColoreCella spurio = NESSUNO;
    // No verdict is given unless both the measured and the assumed rate are known.
    if (s.frequenzaSpuria && s.spurioSrs) spurio = s.spurioSuperato ? ROSSO : VERDE;
    // Overdue outranks active, so one overdue bypass makes the cell red however many are active.
    const ColoreCella bypass = s.bypassScaduti > 0 ? ROSSO : s.bypassAttivi > 0 ? AMBRA : NESSUNO;
    // The fifth cell is red from the first failed demand on; the SRS rate columns stay plain
    // because the verdict is shown on the measured rate.
    t.sfondi.push_back({NESSUNO, NESSUNO, NESSUNO, NESSUNO, s.domandeFallite > 0 ? ROSSO : NESSUNO, NESSUNO, domanda,
                        NESSUNO, spurio, NESSUNO, bypass});
  }
  return t;
}

// Flattens the per-SIF failure groups into one table, repeating the SIF code on each row.
BloccoTabella tabella_guasti_dispositivi(const ContestoReport& ctx,
                                         const std::vector<registri::StatisticheEsercizio>& stat) {
  BloccoTabella t;
  // The four short headings are the failure classes, not translated: dangerous detected, dangerous
  // undetected, safe detected and safe undetected, in the order of the counts below.
  t.intestazioni = {traduci(ctx, "field.sif.sif_id"),
                    traduci(ctx, "label.device"),
                    traduci(ctx, "field.sif_failure.tag_number"),
                    traduci(ctx, "label.quantity"),
                    "DD",
                    "DU",
                    "SD",
                    "SU",
                    traduci(ctx, "label.ops.open"),
                    traduci(ctx, "label.ops.lambda_du_design"),
                    traduci(ctx, "label.ops.lambda_du_observed")};
  t.pesi = {10, 16, 12, 6, 5, 5, 5, 5, 6, 10, 10};
  const bool v = ctx.virgola_decimale;
  // A SIF without failure groups adds no row; the caller checks that at least one SIF has some.
  for (const auto& s : stat) {
    for (const auto& g : s.guasti) {
      t.righe.push_back({s.codice, g.dispositivo, g.tag, std::to_string(g.quantita),
                         std::to_string(g.dangerousDetected), std::to_string(g.dangerousUndetected),
                         std::to_string(g.safeDetected), std::to_string(g.safeUndetected), std::to_string(g.aperti),
                         decimali_o_trattino(g.lambdaDuProgetto, 1, v),
                         decimali_o_trattino(g.lambdaDuOsservato, 1, v)});
      ColoreCella osservato = NESSUNO;
      // Compares observed with design rate when both are known; otherwise the observed cell stays
      // plain.
      if (g.lambdaDuProgetto && g.lambdaDuOsservato) osservato = g.lambdaDuSuperato ? ROSSO : VERDE;
      // One dangerous undetected failure is enough for red in the sixth cell, and one open failure
      // for amber in the ninth.
      t.sfondi.push_back({NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, g.dangerousUndetected >= 1 ? ROSSO : NESSUNO,
                          NESSUNO, NESSUNO, g.aperti >= 1 ? AMBRA : NESSUNO, NESSUNO, osservato});
    }
  }
  return t;
}

}  // namespace

// Prints demands, bypasses, failures and statistics in that order, each part under its own heading
// and with a note where it has no rows. An optional "sif" parameter narrows the four parts alike.
Risultato<std::vector<SezionePdf>> sezione_operations_register(const ContestoReport& ctx, const Json& params) {
  std::optional<std::int64_t> scelta;
  // A missing parameter or one that is no integer leaves scelta empty, and the section then covers
  // the SIFs without restriction.
  if (const Json* p = json_membro(params, "sif")) scelta = intero_json(*p);
  Filtro filtro;
  // The one condition is shared by the three row queries below; without a choice the list stays
  // empty.
  if (scelta) filtro.push_back({"sif_id", Json(*scelta)});

  VLM_ASSEGNA(MappaId sif, etichette_per_id(ctx.connessione, "sif", {"sif_id"}));
  VLM_ASSEGNA(MappaId utenti, nomi_utenti(ctx.connessione));
  const std::string oggi = data_oggi();
  std::vector<BloccoPdf> blocchi;
  blocchi.push_back(BloccoTitolo{traduci(ctx, "label.ops.demands"), 2});
  VLM_ASSEGNA(auto domande, elenco_filtrato(ctx.connessione, "sif_demand", filtro));
  VLM_ASSEGNA(auto bypass, elenco_filtrato(ctx.connessione, "sif_bypass", filtro));
  VLM_ASSEGNA(auto guasti, elenco_filtrato(ctx.connessione, "sif_failure", filtro));
  // Devices are shown by manufacturer and model, since the failure rows hold just their id.
  VLM_ASSEGNA(MappaId dispositivi, etichette_per_id(ctx.connessione, "device", {"manufacturer", "model"}));
  registri::FiltroEsercizio filtro_stat;
  // The statistics take the same choice through their own filter type, so they cover the same SIFs
  // as the lists above them.
  filtro_stat.sifId = scelta;
  VLM_ASSEGNA(auto statistiche, registri::esercizio_statistiche_calcola(ctx.connessione, filtro_stat));

  if (domande.empty()) {
    blocchi.push_back(nota(ctx, "label.no_items"));
  } else {
    BloccoTabella t;
    t.intestazioni = etichette_campi(ctx, "sif_demand",
                                     {"sif_id", "event_date", "event_type", "outcome", "description", "root_cause",
                                      "corrective_actions", "reported_by"});
    t.pesi = {9, 9, 11, 9, 20, 15, 17, 10};
    for (const auto& d : domande) {
      const auto cella = [&](std::string_view c) { return cella_testo(ctx, "sif_demand", d, c); };
      t.righe.push_back({da_mappa(sif, d, "sif_id"), cella("event_date"), cella("event_type"), cella("outcome"),
                         cella("description"), cella("root_cause"), cella("corrective_actions"),
                         da_mappa(utenti, d, "reported_by")});
      // Raw codes for the colours; the translated texts are already in the row.
      const std::string tipo = valore_testo(d, "event_type");
      const std::string esito = valore_testo(d, "outcome");
      // The third cell tells spurious trips (amber) from real demands (orange), and the fourth
      // grades the outcome; other codes leave them plain.
      t.sfondi.push_back({NESSUNO, NESSUNO,
                          tipo == "spurious_trip" ? AMBRA
                          : tipo == "real_demand" ? ARANCIO
                                                  : NESSUNO,
                          esito == "success"   ? VERDE
                          : esito == "partial" ? AMBRA
                          : esito == "failure" ? ROSSO
                                               : NESSUNO,
                          NESSUNO, NESSUNO, NESSUNO, NESSUNO});
    }
    blocchi.push_back(std::move(t));
  }

  blocchi.push_back(BloccoTitolo{traduci(ctx, "label.ops.bypasses"), 2});
  if (bypass.empty()) {
    blocchi.push_back(nota(ctx, "label.no_items"));
  } else {
    BloccoTabella t;
    t.intestazioni = etichette_campi(ctx, "sif_bypass",
                                     {"sif_id", "bypassed_items", "reason", "compensating_measures", "start_date",
                                      "planned_end_date", "end_date", "authorized_by", "status"});
    t.pesi = {9, 14, 14, 16, 9, 9, 9, 11, 9};
    for (const auto& b : bypass) {
      const auto cella = [&](std::string_view c) { return cella_testo(ctx, "sif_bypass", b, c); };
      t.righe.push_back({da_mappa(sif, b, "sif_id"), cella("bypassed_items"), cella("reason"),
                         cella("compensating_measures"), cella("start_date"), cella("planned_end_date"),
                         cella("end_date"), da_mappa(utenti, b, "authorized_by"), cella("status")});
      // Both dates are compared as ISO text, with each other and with today.
      const std::string prevista = data_colonna(b, "planned_end_date");
      const std::string fine = data_colonna(b, "end_date");
      // Nine plain cells, then set by index: 5 is the planned end, 6 the actual end, 8 the status.
      // Reordering the columns means changing these numbers.
      std::vector<ColoreCella> colori(9, NESSUNO);
      // An active bypass is judged by today's date: the planned end turns red once it lies in the
      // past.
      if (valore_testo(b, "status") == "active") {
        colori[8] = AMBRA;
        if (!prevista.empty() && prevista < oggi) colori[5] = ROSSO;
      } else {
        // A bypass that is no longer active is judged by how it ended: the actual end is red if
        // later than planned. An empty end date sorts first and so is not late.
        colori[8] = VERDE;
        if (!prevista.empty() && fine > prevista) colori[6] = ROSSO;
      }
      t.sfondi.push_back(std::move(colori));
    }
    blocchi.push_back(std::move(t));
  }

  blocchi.push_back(BloccoTitolo{traduci(ctx, "label.ops.failures"), 2});
  if (guasti.empty()) {
    blocchi.push_back(nota(ctx, "label.no_items"));
  } else {
    BloccoTabella t;
    t.intestazioni = etichette_campi(ctx, "sif_failure",
                                     {"sif_id", "tag_number", "device_id", "detected_date", "failure_mode",
                                      "detected_by", "description", "corrective_actions", "closed_date"});
    t.pesi = {9, 10, 13, 9, 12, 9, 17, 13, 8};
    for (const auto& g : guasti) {
      const auto cella = [&](std::string_view c) { return cella_testo(ctx, "sif_failure", g, c); };
      t.righe.push_back({da_mappa(sif, g, "sif_id"), cella("tag_number"), da_mappa(dispositivi, g, "device_id"),
                         cella("detected_date"), cella("failure_mode"), cella("detected_by"), cella("description"),
                         cella("corrective_actions"), cella("closed_date")});
      // Undetected dangerous failures are red and detected ones orange; the remaining modes,
      // unknown ones included, are grey.
      const std::string modo = valore_testo(g, "failure_mode");
      // An empty closing date marks the failure as still open, so the last cell turns amber
      // although it has no text.
      t.sfondi.push_back({NESSUNO, NESSUNO, NESSUNO, NESSUNO,
                          modo == "dangerous_undetected" ? ROSSO
                          : modo == "dangerous_detected" ? ARANCIO
                                                         : GRIGIO,
                          NESSUNO, NESSUNO, NESSUNO, valore_testo(g, "closed_date").empty() ? AMBRA : NESSUNO});
    }
    blocchi.push_back(std::move(t));
  }

  blocchi.push_back(BloccoTitolo{traduci(ctx, "label.ops.statistics"), 2});
  if (statistiche.empty()) {
    blocchi.push_back(nota(ctx, "label.no_items"));
  } else {
    // The table comes first; warnings for SIFs beyond the low demand range follow it, one note per
    // SIF.
    blocchi.push_back(tabella_statistiche(ctx, statistiche));
    const std::string oltre = traduci(ctx, "label.ops.low_demand_exceeded");
    // Gathered in the same loop, so that the device heading and table appear only if some SIF has
    // failures to list.
    bool con_guasti = false;
    for (const auto& s : statistiche) {
      if (s.oltreBassaDomanda) blocchi.push_back(BloccoNota{testo_compila(oltre, {{"sif", s.codice}})});
      con_guasti = con_guasti || !s.guasti.empty();
    }
    if (con_guasti) {
      blocchi.push_back(BloccoTitolo{traduci(ctx, "label.ops.device_failures"), 3});
      blocchi.push_back(tabella_guasti_dispositivi(ctx, statistiche));
    }
    // Printed whenever there are statistics, after the figures it refers to.
    blocchi.push_back(nota(ctx, "label.ops.note_estimate"));
  }
  return una_sezione(ctx, "section.operations", std::move(blocchi));
}

// ---------------------------------------------------------------- cybersecurity

Risultato<std::vector<SezionePdf>> sezione_registers_cybersecurity(const ContestoReport& ctx, const Json&) {
  // Prints the counts, the zones, the risks and finally a list of findings. Zones and risks come
  // straight from their tables, while the counts and the findings come from the summary computed
  // by the registri module.
  VLM_ASSEGNA(auto zone, entita_elenca(ctx.connessione, "cyber_zone", nullptr));
  VLM_ASSEGNA(auto rischi, entita_elenca(ctx.connessione, "cyber_risk", nullptr));
  VLM_ASSEGNA(auto riepilogo, registri::riepilogo_cyber_calcola(ctx.connessione));
  std::vector<BloccoPdf> blocchi;
  // The four counts are taken from the summary and not from the lists loaded above, so this line
  // agrees with the findings at the end.
  blocchi.push_back(BloccoNota{
      testo_compila(traduci(ctx, "label.cyber.counts"), {{"zones", std::to_string(riepilogo.zone)},
                                                         {"conduits", std::to_string(riepilogo.condotti)},
                                                         {"risks", std::to_string(riepilogo.rischi)},
                                                         {"open", std::to_string(riepilogo.rischiAperti)}})});
  blocchi.push_back(BloccoTitolo{traduci(ctx, "label.cyber.zones"), 2});
  if (zone.empty()) {
    blocchi.push_back(nota(ctx, "label.no_items"));
  } else {
    // Drives both headings and cells. The colour index used below depends on this order:
    // security_level_achieved is number 5, counted from 0.
    const std::vector<std::string_view> colonne{
        "code",   "name",        "kind",       "includes_sis", "security_level_target", "security_level_achieved",
        "assets", "connections", "description"};
    BloccoTabella t;
    t.intestazioni = etichette_campi(ctx, "cyber_zone", colonne);
    t.pesi = {7, 13, 8, 7, 7, 7, 17, 17, 17};
    for (const auto& z : zone) {
      std::vector<std::string> riga;
      for (auto c : colonne) riga.push_back(cella_testo(ctx, "cyber_zone", z, c));
      t.righe.push_back(std::move(riga));
      std::vector<ColoreCella> colori(9, NESSUNO);
      // The achieved level is judged just for zones that include the SIS; the other zones stay
      // uncoloured.
      if (json_intero(z, "includes_sis") == 1) {
        const auto raggiunto = json_intero(z, "security_level_achieved");
        const auto bersaglio = json_intero(z, "security_level_target");
        // Both levels must be known for green. Target 2 with 2 achieved is green, while a missing
        // level on either side gives red.
        colori[5] = raggiunto && bersaglio && *raggiunto >= *bersaglio ? VERDE : ROSSO;
      }
      t.sfondi.push_back(std::move(colori));
    }
    blocchi.push_back(std::move(t));
  }

  blocchi.push_back(BloccoTitolo{traduci(ctx, "label.cyber.risks"), 2});
  if (rischi.empty()) {
    blocchi.push_back(nota(ctx, "label.no_items"));
  } else {
    // Loaded in this branch because just the risk table refers to zones by id.
    VLM_ASSEGNA(MappaId codici_zona, etichette_per_id(ctx.connessione, "cyber_zone", {"code"}));
    BloccoTabella t;
    t.intestazioni =
        etichette_campi(ctx, "cyber_risk",
                        {"risk_number", "zone_id", "threat", "threat_source", "vulnerability", "likelihood", "severity",
                         "risk_level", "countermeasures", "residual_risk_level", "owner", "status", "review_date"});
    t.pesi = {6, 6, 13, 8, 11, 4, 4, 7, 13, 8, 7, 6, 7};
    // Held back until the table is complete, as both are filled by the same loop.
    std::vector<BloccoPdf> dettagli;
    for (const auto& r : rischi) {
      const auto cella = [&](std::string_view c) { return cella_testo(ctx, "cyber_risk", r, c); };
      // Gives the bare number for the narrow likelihood and severity columns, and an empty cell
      // without an integer.
      const auto intero_testo = [&](std::string_view c) {
        const auto n = json_intero(r, c);
        return n ? std::to_string(*n) : std::string();
      };
      const std::string livello = valore_testo(r, "risk_level");
      const std::string residuo = valore_testo(r, "residual_risk_level");
      const auto p_res = json_intero(r, "residual_likelihood");
      const auto s_res = json_intero(r, "residual_severity");
      std::string cella_residuo;
      // A residual level is shown when both of its factors are known, and they are printed with
      // it: a likelihood of 2 and a severity of 4 add " (2×4)" to the level's name.
      if (p_res && s_res)
        cella_residuo = etichetta_enum(ctx.italiano, "hazard", "risk_level", residuo) + " (" + std::to_string(*p_res) +
                        "×" + std::to_string(*s_res) + ")";
      const std::string stato = valore_testo(r, "status");
      // Risk levels use the labels of the hazard table, so a level reads the same here as in the
      // hazard sections.
      t.righe.push_back({cella("risk_number"), da_mappa(codici_zona, r, "zone_id"), cella("threat"),
                         cella("threat_source"), cella("vulnerability"), intero_testo("likelihood"),
                         intero_testo("severity"), etichetta_enum(ctx.italiano, "hazard", "risk_level", livello),
                         cella("countermeasures"), cella_residuo, cella("owner"), cella("status"),
                         cella("review_date")});
      // Amber asks for action. Mitigated and closed share green, and an accepted risk is grey
      // because it remains but is no longer being worked on.
      const ColoreCella colore_stato = stato == "open"                             ? AMBRA
                                       : stato == "mitigated" || stato == "closed" ? VERDE
                                       : stato == "accepted"                       ? GRIGIO
                                                                                   : NESSUNO;
      // A closed risk no longer needs a review, so its review date is not judged. The two level
      // columns are coloured from the raw codes, not from the printed labels.
      t.sfondi.push_back({NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO,
                          colore_livello_rischio(livello), NESSUNO, colore_livello_rischio(residuo), NESSUNO,
                          colore_stato,
                          stato == "closed" ? NESSUNO : colore_data(dieci(valore_testo(r, "review_date")))});
      dettagli_aggiungi(dettagli, valore_testo(r, "risk_number") + " — " + valore_testo(r, "threat"),
                        campi_testo_blocchi(ctx, "cyber_risk", r, {"consequence", "affected_sifs"}));
    }
    blocchi.push_back(std::move(t));
    for (auto& b : dettagli) blocchi.push_back(std::move(b));
  }

  blocchi.push_back(BloccoTitolo{traduci(ctx, "label.cyber.summary"), 2});
  // Collects the findings of the five summary lists as sentences; the order of the loops below is
  // the order in which they print.
  std::vector<std::string> righe;
  // Fills in the number and threat that the risk messages share and adds the extra placeholders of
  // one message. It appends to righe, so calling it is what prints the finding.
  const auto rischio = [&](std::string_view chiave, const registri::RischioCyber& r, Segnaposti altri = {}) {
    Segnaposti s{{"number", r.numero}, {"threat", r.minaccia}};
    for (auto& a : altri) s.push_back(std::move(a));
    righe.push_back(testo_compila(traduci(ctx, chiave), s));
  };
  // A zone that was not assessed has no achieved level and is worded as such instead of showing a
  // number.
  for (const auto& z : riepilogo.zoneSl)
    righe.push_back(testo_compila(traduci(ctx, "label.cyber.zone_sl"),
                                  {{"code", z.codice},
                                   {"name", z.nome},
                                   {"achieved", z.slRaggiunto ? std::to_string(*z.slRaggiunto)
                                                              : traduci(ctx, "label.cyber.not_assessed")},
                                   {"target", std::to_string(z.slTarget)}}));
  // Without a residual level the original one is named, since nothing has lowered it.
  for (const auto& r : riepilogo.residuoAlto)
    rischio("label.cyber.residual_high", r,
            {{"level", etichetta_enum(ctx.italiano, "hazard", "risk_level",
                                      r.livelloResiduo.empty() ? r.livello : r.livelloResiduo)}});
  for (const auto& r : riepilogo.senzaContromisure) rischio("label.cyber.no_countermeasures", r);
  for (const auto& r : riepilogo.senzaRiesame) rischio("label.cyber.no_review", r);
  for (const auto& r : riepilogo.riesameScaduto)
    rischio("label.cyber.review_overdue", r,
            {{"date", r.reviewDate ? data_formatta_report(ctx.italiano, *r.reviewDate) : ""}});
  // With no findings the section says so in words, so that an empty list is not mistaken for a
  // summary left out.
  if (righe.empty()) {
    blocchi.push_back(nota(ctx, "label.cyber.no_findings"));
  } else {
    std::string elenco;
    // Builds one Markdown list, with a line break before each item but the first: two findings
    // give "- first", a line break, "- second".
    for (const auto& r : righe) elenco += (elenco.empty() ? "- " : "\n- ") + r;
    blocchi.push_back(BloccoMarkdown{std::move(elenco)});
  }
  blocchi.push_back(nota(ctx, "label.cyber.note"));
  return una_sezione(ctx, "section.registers.cyber", std::move(blocchi));
}

// ---------------------------------------------------------------- application programs

Risultato<std::vector<SezionePdf>> sezione_registers_application_programs(const ContestoReport& ctx, const Json&) {
  const std::string titolo = traduci(ctx, "section.registers.application_programs");
  // Programs are printed as a table and then in detail; the SIFs without a program follow in any
  // case, even when no program is stored.
  VLM_ASSEGNA(auto programmi, entita_elenca(ctx.connessione, "application_program", nullptr));
  VLM_ASSEGNA(auto senza, registri::sif_senza_programma_elenca(ctx.connessione));
  std::vector<BloccoPdf> blocchi;
  if (programmi.empty()) {
    blocchi.push_back(nota(ctx, "label.no_items"));
  } else {
    VLM_ASSEGNA(MappaId utenti, nomi_utenti(ctx.connessione));
    VLM_ASSEGNA(MappaId sif, etichette_per_id(ctx.connessione, "sif", {"sif_id"}));
    VLM_ASSEGNA(MappaId richieste, etichette_per_id(ctx.connessione, "modification_request", {"request_number"}));
    // Loaded without a condition because the links of all programs are needed.
    VLM_ASSEGNA(auto legami, elenco_filtrato(ctx.connessione, "application_program_sif", {}));
    // The SIF codes of each program, gathered in one pass over the links.
    std::unordered_map<std::int64_t, std::vector<std::string>> collegate;
    for (const auto& l : legami) {
      const auto programma = json_intero(l, "application_program_id");
      const auto s = json_intero(l, "sif_id");
      // A link lacking either id cannot be placed; one whose SIF has no entry in the map is
      // dropped just below.
      if (!programma || !s) continue;
      const auto it = sif.find(*s);
      if (it != sif.end()) collegate[*programma].push_back(it->second);
    }
    // Here "sif" is not a column of the row but the joined codes of the linked SIFs. The colour
    // indexes below rely on this order, with status at 5 and test_result at 8, counted from 0.
    const std::vector<std::string_view> colonne{"code",          "name",
                                                "version",       "logic_solver",
                                                "language_type", "status",
                                                "verified_by",   "verification_date",
                                                "test_result",   "test_date",
                                                "released_by",   "release_date",
                                                "sif",           "modification_request_id"};
    BloccoTabella t;
    t.intestazioni = intestazioni_colonne(ctx, colonne);
    t.pesi = {7, 11, 5, 8, 6, 7, 8, 7, 7, 7, 8, 7, 7, 5};
    for (const auto& p : programmi) {
      const auto cella = [&](std::string_view c) { return cella_testo(ctx, "application_program", p, c); };
      // A copy of the collected codes, empty for a program without links, so the sort does not
      // touch the map.
      std::vector<std::string> codici;
      if (const auto id = json_intero(p, "id")) {
        const auto it = collegate.find(*id);
        if (it != collegate.end()) codici = it->second;
      }
      // Gives a stable print order independent of the order of the links. The order is that of
      // text, so a code ending in 10 comes before one ending in 2.
      std::sort(codici.begin(), codici.end());
      // The cells must follow colonne one by one: the user ids and the change request are resolved
      // through maps, the rest is formatted from the row.
      t.righe.push_back({cella("code"), cella("name"), cella("version"), cella("logic_solver"), cella("language_type"),
                         cella("status"), da_mappa(utenti, p, "verified_by"), cella("verification_date"),
                         cella("test_result"), cella("test_date"), da_mappa(utenti, p, "released_by"),
                         cella("release_date"), unisci(codici, ", "),
                         da_mappa(richieste, p, "modification_request_id")});
      const std::string stato = valore_testo(p, "status");
      const std::string prova = valore_testo(p, "test_result");
      // Fourteen plain cells, one per column, of which two are then set by index.
      std::vector<ColoreCella> colori(14, NESSUNO);
      // Development, verified, tested and released run from grey through amber and orange to
      // green, so green stands for a released program alone.
      colori[5] = stato == "development" ? GRIGIO
                  : stato == "verified"  ? AMBRA
                  : stato == "tested"    ? ARANCIO
                  : stato == "released"  ? VERDE
                                         : NESSUNO;
      // A test passed with remarks is amber; a program without a result keeps a plain cell.
      colori[8] = prova == "passed"                ? VERDE
                  : prova == "passed_with_remarks" ? AMBRA
                  : prova == "failed"              ? ROSSO
                                                   : NESSUNO;
      t.sfondi.push_back(std::move(colori));
    }
    blocchi.push_back(std::move(t));
    // A second loop, so that the details follow the whole table. The heading is added without a
    // check for texts, because the short fields are printed for each program.
    for (const auto& p : programmi) {
      blocchi.push_back(BloccoTitolo{
          valore_testo(p, "code") + " " + valore_testo(p, "version") + " — " + valore_testo(p, "name"), 3});
      blocchi.push_back(blocco_campi(ctx, "application_program", p,
                                     {"programming_tool", "checksum", "coding_standard", "requirements_reference",
                                      "design_reference"}));
      for (auto& b :
           campi_testo_blocchi(ctx, "application_program", p, {"description", "verification_notes", "test_notes"}))
        blocchi.push_back(std::move(b));
    }
  }
  // Relies on the separate query made at the start, not on the links gathered for the table, so it
  // also holds when that branch was skipped.
  if (senza.empty()) {
    blocchi.push_back(nota(ctx, "label.ap.all_linked"));
  } else {
    // One note per SIF, naming its translated status.
    const std::string modello = traduci(ctx, "label.ap.sif_without_program");
    for (const auto& s : senza)
      blocchi.push_back(BloccoNota{testo_compila(
          modello, {{"sif", s.codice}, {"status", etichetta_enum(ctx.italiano, "sif", "status", s.stato)}})});
  }
  blocchi.push_back(nota(ctx, "label.ap.note"));
  SezionePdf s;
  s.titolo = titolo;
  s.blocchi = std::move(blocchi);
  std::vector<SezionePdf> out;
  out.push_back(std::move(s));
  return out;
}

}  // namespace vlm
