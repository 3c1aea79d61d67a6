/*
 * Builds the Markdown tables that show a project's registers, from users and hazards to SIFs, SRS
 * requirements and documents. blocco_registro picks the builder; the builder sets its titles and
 * its sentence for an empty register, reads the rows and turns them into text cells, and
 * tabella_markdown lays them out. Values read by righe_valori_leggi travel as Json and are
 * addressed by position, so a SELECT, its column count, the titles and the cells have to change
 * together. No state is kept between calls.
 */
#include "documenti/tabelle_blocco.h"

#include "core/testo.h"
#include "db/utenti_elenco.h"
#include "db/valori.h"
#include "documenti/segnaposti.h"
#include "documenti/srs_etichette.h"
#include "documenti/srs_testi.h"
#include "sif/stato_sif.h"
#include "sif/verifica.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <functional>

namespace vlm {

namespace {

// ---- Bilingual labels --------------------------------------------------------------------

constexpr RigaBilingue RUOLI[] = {
    {"amministratore", "Administrator", "Amministratore"},
    {"project_manager", "Project manager", "Project manager"},
    {"safety_engineer", "Safety engineer", "Safety engineer"},
    {"team_member", "Team member", "Membro del team"},
};

// The Italian labels agree in gender with what they describe, here "pericolo", so the similar
// codes of STATI_MODIFICA need a table of their own with "Approvata" and "Respinta".
constexpr RigaBilingue STATI_PERICOLO[] = {
    {"draft", "Draft", "Bozza"},
    {"review", "In review", "In revisione"},
    {"approved", "Approved", "Approvato"},
    {"rejected", "Rejected", "Respinto"},
};

constexpr RigaBilingue MODI_DOMANDA[] = {
    {"low", "Low demand", "Bassa domanda"},
    {"high", "High demand", "Alta domanda"},
};

constexpr RigaBilingue STATI_SIF[] = {
    {"design", "Design", "Progettazione"},
    {"verification", "Verification", "Verifica"},
    {"validation", "Validation", "Validazione"},
    {"operational", "Operational", "In esercizio"},
    {"decommissioned", "Decommissioned", "Dismessa"},
};

// Serves SRS and documents alike through stato_documento_etichetta. A code absent from this table
// is printed as stored.
constexpr RigaBilingue STATI_DOCUMENTO[] = {
    {"draft", "Draft", "Bozza"},
    {"review", "In review", "In revisione"},
    {"approved", "Approved", "Approvato"},
    {"active", "Active", "Attivo"},
    {"archived", "Archived", "Archiviato"},
    {"obsolete", "Obsolete", "Obsoleto"},
    {"implemented", "Implemented", "Implementata"},
};

constexpr RigaBilingue TIPI_DOCUMENTO[] = {
    {"procedure", "Procedure", "Procedura"},
    {"fsmp", "FSMP", "FSMP"},
    {"io_list", "I/O list", "Lista I/O"},
    {"certificate", "Certificate", "Certificato"},
    {"manual", "Manual", "Manuale"},
    {"drawing", "Drawing", "Disegno"},
    {"p_id", "P&ID", "P&ID"},
    {"photo", "Photo", "Foto"},
    {"specification", "Specification", "Specifica"},
    {"datasheet", "Datasheet", "Scheda tecnica"},
    {"calculation", "Calculation", "Calcolo"},
    {"report", "Report", "Rapporto"},
    {"standard", "Standard", "Norma"},
    {"other", "Other", "Altro"},
};

constexpr RigaBilingue STATI_MODIFICA[] = {
    {"requested", "Requested", "Richiesta"}, {"analysis", "Impact analysis", "Analisi d'impatto"},
    {"approved", "Approved", "Approvata"},   {"implemented", "Implemented", "Attuata"},
    {"verified", "Verified", "Verificata"},  {"rejected", "Rejected", "Respinta"},
};

// Independence, status and outcome of a functional safety assessment share one table.
constexpr RigaBilingue VALUTAZIONI[] = {
    {"independent_person", "Independent person", "Persona indipendente"},
    {"independent_department", "Independent department", "Reparto indipendente"},
    {"independent_organization", "Independent organisation", "Organizzazione indipendente"},
    {"planned", "Planned", "Pianificata"},
    {"in_progress", "In progress", "In corso"},
    {"completed", "Completed", "Completata"},
    {"passed", "Passed", "Superata"},
    {"passed_with_actions", "Passed with actions", "Superata con azioni"},
    {"failed", "Failed", "Non superata"},
};

// ---- Cell texts ------------------------------------------------------------------------

// The shortest text that reads back as the same real.
std::string reale_testo(double x) {
  // The shortest form of a double needs at most 24 characters, as in "-1.7976931348623157e+308",
  // so the buffer suffices and the error code needs no test. std::to_chars writes no closing zero,
  // so r.ptr marks the end.
  char b[32];
  const auto r = std::to_chars(b, b + sizeof b, x);
  return std::string(b, r.ptr);
}

// The text of a value: null empty, an integer its digits, a text itself, a real its
// shortest form.
std::string valore_testo(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  if (v.is_number_float()) return reale_testo(v.get<double>());
  // Booleans, arrays and objects end here too and print as empty, like null.
  return {};
}

// A stored real in the texts' layout; a value that is not finite has no text.
std::string numero_testo_finito(double x, bool italiano) {
  return std::isfinite(x) ? numero_testo_lingua(x, italiano) : std::string();
}

std::string data_cella(const Json& v, bool italiano) { return data_formatta(valore_testo(v), italiano); }

// ---- Blocks ----------------------------------------------------------------------------

struct Colonne {
  // Views, not copies: the titles have to outlive the struct, which the string literals passed by
  // the builders do. Their number is also the number of cells a row must have.
  std::vector<std::string_view> titoli;
  std::string_view vuota;
};

Colonne intestazioni(bool italiano, std::initializer_list<std::pair<std::string_view, std::string_view>> titoli,
                     std::string_view vuota_en, std::string_view vuota_it) {
  Colonne c;
  for (const auto& [en, it] : titoli) c.titoli.push_back(italiano ? it : en);
  c.vuota = italiano ? vuota_it : vuota_en;
  return c;
}

using Riga = std::vector<Json>;
using Celle = std::vector<std::string>;

// One query, one row of cells per row read.
Risultato<std::string> blocco_query(const Connessione& c, std::string_view sql, int n, const Colonne& col,
                                    const std::function<Celle(const Riga&)>& celle) {
  // n has to equal the number of columns the SELECT names, or righe_valori_leggi returns an error.
  // celle may index up to n - 1 and has to return one text per title in col, or tabella_markdown
  // calls invariante_violata.
  VLM_ASSEGNA(std::vector<Riga> righe, righe_valori_leggi(c, sql, n));
  std::vector<Celle> tabella;
  tabella.reserve(righe.size());
  for (const auto& r : righe) tabella.push_back(celle(r));
  return tabella_markdown(col.titoli, tabella, col.vuota);
}

// Users come from utenti_ruoli_leggi with their roles as a list, so this builder fills the table
// itself instead of using blocco_query.
Risultato<std::string> blocco_utenti(const Connessione& c, bool it) {
  const Colonne col = intestazioni(it,
                                   {{"Name", "Nome"},
                                    {"User ID", "Utente"},
                                    {"Job title", "Mansione"},
                                    {"Application roles", "Ruoli nell'applicazione"}},
                                   "No active users.", "Nessun utente attivo.");
  VLM_ASSEGNA(std::vector<RigaUtente> utenti, utenti_ruoli_leggi(c));
  std::vector<Celle> righe;
  for (const auto& u : utenti) {
    // Skipped before a row is made, so a project with inactive users alone prints the "No active
    // users." sentence.
    if (!u.active) continue;
    std::string ruoli;
    for (const auto& r : u.ruoli) {
      if (!ruoli.empty()) ruoli += ", ";
      ruoli += etichetta_bilingue(RUOLI, r, it);
    }
    righe.push_back({u.display_name, u.user_uid, u.job_title, std::move(ruoli)});
  }
  return tabella_markdown(col.titoli, righe, col.vuota);
}

Risultato<std::string> blocco_pericoli(const Connessione& c, bool it) {
  const Colonne col = intestazioni(it,
                                   {{"Code", "Codice"},
                                    {"Hazard", "Pericolo"},
                                    {"Severity", "Gravità"},
                                    {"Likelihood", "Probabilità"},
                                    {"Risk", "Rischio"},
                                    {"SIL target", "SIL richiesto"},
                                    {"Status", "Stato"}},
                                   "No hazards recorded in the project.", "Nessun pericolo registrato nel progetto.");
  // The second sort key, id, gives hazards that share a code a fixed order. The 7 matches the
  // columns named, and r[0] to r[6] follow their order. risk_level and status are codes and go
  // through label tables; the rest is printed as stored.
  return blocco_query(c,
                      "SELECT hazard_id, title, severity, likelihood, risk_level, sil_target, status FROM hazard ORDER "
                      "BY hazard_id, id",
                      7, col, [it](const Riga& r) -> Celle {
                        return {valore_testo(r[0]),
                                valore_testo(r[1]),
                                valore_testo(r[2]),
                                valore_testo(r[3]),
                                etichetta_bilingue(LIVELLI_RISCHIO, valore_testo(r[4]), it),
                                valore_testo(r[5]),
                                etichetta_bilingue(STATI_PERICOLO, valore_testo(r[6]), it)};
                      });
}

// Does not use blocco_query, because each row needs a lookup by sif::stato_sif that can fail, and
// the callback of blocco_query has no way to return an error.
Risultato<std::string> blocco_sif(const Connessione& c, bool it) {
  const Colonne col = intestazioni(it,
                                   {{"SIF", "SIF"},
                                    {"Title", "Titolo"},
                                    {"SIL target", "SIL richiesto"},
                                    {"Mode of operation", "Modo operativo"},
                                    {"SIL achieved", "SIL ottenuto"},
                                    {"Status", "Stato"}},
                                   "No SIF defined in the project.", "Nessuna SIF definita nel progetto.");
  // Each SIF's standing beside its stored SIL, as every print states it: changed since
  // its current verification, incomplete; a revision calculated with a subsystem without
  // devices claims no SIL, and its stored 0 reads "Incomplete".
  VLM_ASSEGNA(
      std::vector<Riga> righe,
      righe_valori_leggi(c,
                         "SELECT s.sif_id, s.title, s.sil_target, s.demand_mode, s.sil_achieved, s.status, s.id "
                         "FROM sif s ORDER BY s.sif_id, s.id",
                         7));
  std::vector<Celle> tabella;
  tabella.reserve(righe.size());
  for (const Riga& r : righe) {
    // r[6] is the row's id, read for this lookup and not printed; a value that is not an integer
    // is looked up as 0. The call uses the same connection, after righe_valori_leggi has collected
    // every row.
    VLM_ASSEGNA(const sif::StatoSif stato,
                sif::stato_sif(c, r[6].is_number_integer() ? r[6].get<std::int64_t>() : std::int64_t{0}));
    // When incompletaVerificata holds something, the stored SIL is replaced by empty text before
    // stato_sif_con_segno adds the standing, so a stored 0 does not appear as an achieved SIL.
    std::string raggiunto =
        sif::stato_sif_con_segno(stato.incompletaVerificata.vuota() ? valore_testo(r[4]) : std::string(), stato, it);
    tabella.push_back({valore_testo(r[0]), valore_testo(r[1]), valore_testo(r[2]),
                       etichetta_bilingue(MODI_DOMANDA, valore_testo(r[3]), it), std::move(raggiunto),
                       etichetta_bilingue(STATI_SIF, valore_testo(r[5]), it)});
  }
  return tabella_markdown(col.titoli, tabella, col.vuota);
}

constexpr std::string_view SRS_NESSUNA_EN = "No SRS created for the SIF yet.";
constexpr std::string_view SRS_NESSUNA_IT = "Nessuna SRS ancora creata per le SIF.";

Risultato<std::string> blocco_registro_srs(const Connessione& c, bool it) {
  const Colonne col = intestazioni(it,
                                   {{"SIF", "SIF"},
                                    {"SRS number", "Numero SRS"},
                                    {"Revision", "Revisione"},
                                    {"Status", "Stato"},
                                    {"Required SIL", "SIL richiesto"},
                                    {"Target PFDavg / PFH", "PFDavg / PFH obiettivo"}},
                                   SRS_NESSUNA_EN, SRS_NESSUNA_IT);
  // The inner join leaves a SIF without an SRS out of the register. Several SRS of one SIF follow
  // each other in order of id.
  return blocco_query(c,
                      "SELECT f.sif_id, s.document_number, s.revision, s.status, s.sil_requirement, s.pfd_target\n"
                      "FROM srs s JOIN sif f ON f.id = s.sif_id ORDER BY f.sif_id, s.id",
                      6, col, [it](const Riga& r) -> Celle {
                        // The type is tested first because get<double> throws on null; a null
                        // target becomes an empty cell, printed as "—". A target of 0.0005 reads
                        // "5.00E-4", or "5,00E-4" in Italian.
                        const std::string obiettivo =
                            r[5].is_number() ? numero_testo_finito(r[5].get<double>(), it) : std::string();
                        return {valore_testo(r[0]), valore_testo(r[1]),
                                valore_testo(r[2]), std::string(stato_documento_etichetta(valore_testo(r[3]), it)),
                                valore_testo(r[4]), obiettivo};
                      });
}

Risultato<std::string> blocco_fsa(const Connessione& c, bool it) {
  const Colonne col = intestazioni(it,
                                   {{"Stage", "Fase"},
                                    {"Title", "Titolo"},
                                    {"Planned", "Prevista"},
                                    {"Performed", "Eseguita"},
                                    {"Lead assessor", "Responsabile"},
                                    {"Independence", "Indipendenza"},
                                    {"Status", "Stato"},
                                    {"Outcome", "Esito"}},
                                   "No functional safety assessment planned yet.",
                                   "Nessuna valutazione della sicurezza funzionale ancora pianificata.");
  // The codes of independence, status and outcome do not overlap, which lets the three columns
  // share VALUTAZIONI. SQLite sorts null first, so within a stage an assessment without a planned
  // date comes before the dated ones.
  return blocco_query(
      c,
      "SELECT stage, title, planned_date, assessment_date, lead_assessor, independence, status, outcome\n"
      "FROM fs_assessment ORDER BY stage, planned_date, id",
      8, col, [it](const Riga& r) -> Celle {
        return {valore_testo(r[0]),
                valore_testo(r[1]),
                data_cella(r[2], it),
                data_cella(r[3], it),
                valore_testo(r[4]),
                etichetta_bilingue(VALUTAZIONI, valore_testo(r[5]), it),
                etichetta_bilingue(VALUTAZIONI, valore_testo(r[6]), it),
                etichetta_bilingue(VALUTAZIONI, valore_testo(r[7]), it)};
      });
}

Risultato<std::string> blocco_competenze(const Connessione& c, bool it) {
  const Colonne col = intestazioni(it,
                                   {{"Person", "Persona"},
                                    {"Lifecycle role", "Ruolo nel ciclo di vita"},
                                    {"Qualifications", "Qualifiche"},
                                    {"Training", "Formazione"},
                                    {"Assessed on", "Valutata il"},
                                    {"Next review", "Prossimo riesame"}},
                                   "No competence records yet.", "Nessuna registrazione di competenza.");
  // NOCASE makes names that differ in ASCII case alone sort as equal, and id then orders them.
  // Without it, names starting with a capital would sort before those starting with a small
  // letter.
  return blocco_query(
      c,
      "SELECT person_name, lifecycle_role, qualifications, training, assessment_date, next_review_date\n"
      "FROM competence_record ORDER BY person_name COLLATE NOCASE, id",
      6, col, [it](const Riga& r) -> Celle {
        return {valore_testo(r[0]), valore_testo(r[1]),   valore_testo(r[2]),
                valore_testo(r[3]), data_cella(r[4], it), data_cella(r[5], it)};
      });
}

Risultato<std::string> blocco_modifiche(const Connessione& c, bool it) {
  const Colonne col = intestazioni(it,
                                   {{"Number", "Numero"},
                                    {"Title", "Titolo"},
                                    {"SIF", "SIF"},
                                    {"Status", "Stato"},
                                    {"Requested", "Richiesta"},
                                    {"Approved", "Approvata"}},
                                   "No modification requests recorded.", "Nessuna richiesta di modifica registrata.");
  // The left join keeps a request tied to no SIF; f.sif_id is then null and its cell prints "—".
  // An inner join would drop the request from the register.
  return blocco_query(c,
                      "SELECT m.request_number, m.title, f.sif_id, m.status, m.request_date, m.approval_date\n"
                      "FROM modification_request m LEFT JOIN sif f ON f.id = m.sif_id ORDER BY m.request_number, m.id",
                      6, col, [it](const Riga& r) -> Celle {
                        return {valore_testo(r[0]),   valore_testo(r[1]),
                                valore_testo(r[2]),   etichetta_bilingue(STATI_MODIFICA, valore_testo(r[3]), it),
                                data_cella(r[4], it), data_cella(r[5], it)};
                      });
}

Risultato<std::string> blocco_documenti(const Connessione& c, bool it) {
  const Colonne col =
      intestazioni(it,
                   {{"Number", "Numero"},
                    {"Title", "Titolo"},
                    {"Type", "Tipo"},
                    {"Revision date", "Data revisione"},
                    {"Status", "Stato"}},
                   "No documents in the project register.", "Nessun documento nel registro di progetto.");
  return blocco_query(
      c,
      "SELECT document_number, title, document_type, revision_date, status FROM document ORDER BY document_number, id",
      5, col, [it](const Riga& r) -> Celle {
        // For an unlisted status, stato_documento_etichetta returns a view of the temporary made
        // by valore_testo. The std::string built around the call copies it while that temporary
        // still lives; a view kept past this statement would dangle.
        return {valore_testo(r[0]), valore_testo(r[1]), etichetta_bilingue(TIPI_DOCUMENTO, valore_testo(r[2]), it),
                data_cella(r[3], it), std::string(stato_documento_etichetta(valore_testo(r[4]), it))};
      });
}

// The value text of one requirement column; empty leaves the row out.
std::string requisito_testo(std::string_view colonna, const Json& v, bool it) {
  // The integer 1 reads "Yes" or "Sì" and any other number "No", the same word in both languages.
  // A null is not a number, so it falls through to empty text and the row is left out instead of
  // claiming "No".
  if (colonna == "energize_to_trip" && v.is_number()) {
    return v.is_number_integer() && v.get<std::int64_t>() == 1 ? std::string(it ? "Sì" : "Yes") : std::string("No");
  }
  // Reals follow the language, so 0.01 reads "0,01" in Italian, while integers and texts go out as
  // stored.
  if (v.is_number_float()) return numero_testo_finito(v.get<double>(), it);
  return valore_testo(v);
}

// Each SRS gets its own heading and two-column table. The SELECT takes its columns from
// CAMPI_REQUISITI_SRS and the loop below walks the same list, so a value and its label stay
// paired. The codes go into the SQL as written and have to be columns of srs.
Risultato<std::string> blocco_requisiti(const Connessione& c, bool it) {
  std::string sql = "SELECT f.sif_id, f.title, s.document_number, s.revision, ";
  for (std::size_t i = 0; i < std::size(CAMPI_REQUISITI_SRS); ++i) {
    if (i) sql += ", ";
    sql += "s.";
    sql += CAMPI_REQUISITI_SRS[i].codice;
  }
  sql += " FROM srs s JOIN sif f ON f.id = s.sif_id ORDER BY f.sif_id, s.id";
  // The four columns of the fixed part of the SELECT come first, so requirement i is at r[4 + i]
  // and the first one at r[4]. A column added to that part has to raise this number.
  constexpr int PRIME = 4;
  VLM_ASSEGNA(std::vector<Riga> righe,
              righe_valori_leggi(c, sql, PRIME + static_cast<int>(std::size(CAMPI_REQUISITI_SRS))));
  const Colonne col = intestazioni(it, {{"Requirement", "Requisito"}, {"Value", "Valore"}}, "No requirements entered.",
                                   "Nessun requisito inserito.");
  // Without any SRS the sentence says that none exists; col.vuota, used below, says that an
  // existing SRS has no requirement filled in.
  if (righe.empty()) return tabella_markdown(col.titoli, {}, it ? SRS_NESSUNA_IT : SRS_NESSUNA_EN);

  std::string out;
  for (const auto& r : righe) {
    out += "\n### ";
    out += cella_pulisci(valore_testo(r[0]));
    out += " — ";
    out += cella_pulisci(valore_testo(r[1]));
    out += "\n\nSRS ";
    out += cella_pulisci(valore_testo(r[2]));
    out += it ? ", revisione " : ", revision ";
    out += cella_pulisci(valore_testo(r[3]));
    out += '\n';
    std::vector<Celle> requisiti;
    for (std::size_t i = 0; i < std::size(CAMPI_REQUISITI_SRS); ++i) {
      const RigaBilingue& e = CAMPI_REQUISITI_SRS[i];
      std::string valore = requisito_testo(e.codice, r[PRIME + i], it);
      // Blank requirements are left out rather than printed as "—". If all are blank, the table
      // gets no rows and shows col.vuota under the heading.
      if (testo_vuoto(valore)) continue;
      requisiti.push_back({std::string(it ? e.italiano : e.inglese), std::move(valore)});
    }
    out += tabella_markdown(col.titoli, requisiti, col.vuota);
  }
  return out;
}

}  // namespace

std::string_view stato_documento_etichetta(std::string_view stato, bool italiano) {
  for (const auto& e : STATI_DOCUMENTO)
    if (e.codice == stato) return italiano ? e.italiano : e.inglese;
  // A listed code gives a view of constant text, but here the caller's own view comes back and is
  // valid only as long as the caller's text.
  return stato;
}

std::string tabella_markdown(std::span<const std::string_view> titoli,
                             const std::vector<std::vector<std::string>>& righe, std::string_view vuota) {
  // The opening newline leaves a blank line before the table when the text so far ends with a
  // newline, as it does in blocco_requisiti.
  std::string out = "\n";
  if (righe.empty()) {
    out += '*';
    out += vuota;
    out += "*\n";
    return out;
  }
  out += "| ";
  for (std::size_t i = 0; i < titoli.size(); ++i) {
    if (i) out += " | ";
    out += titoli[i];
  }
  out += " |\n|";
  for (std::size_t i = 0; i < titoli.size(); ++i) out += " --- |";
  out += '\n';
  for (const auto& riga : righe) {
    // A row of another length would put cells under the wrong titles or leave titles without one,
    // so it is treated as an error of the program, not of the data.
    if (riga.size() != titoli.size()) invariante_violata("riga di tabella Markdown con un numero di celle diverso");
    out += "| ";
    for (std::size_t i = 0; i < riga.size(); ++i) {
      if (i) out += " | ";
      // The dash is chosen after cleaning, so a cell that cella_pulisci empties gets it too.
      const std::string cella = cella_pulisci(riga[i]);
      out += cella.empty() ? std::string_view("—") : std::string_view(cella);
    }
    out += " |\n";
  }
  return out;
}

Risultato<std::vector<std::vector<Json>>> righe_valori_leggi(const Connessione& c, std::string_view sql, int colonne) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, sql));
  // The count is checked before any row is read, so a mismatch shows up with an empty register
  // too, and the builders can index a row up to colonne - 1 without a test of their own.
  if (s.colonne() != colonne) return errore_accesso("query with an unexpected number of columns: " + std::string(sql));
  std::vector<std::vector<Json>> righe;
  VLM_PROVA(s.per_riga([&] {
    std::vector<Json> r;
    r.reserve(static_cast<std::size_t>(colonne));
    for (int i = 0; i < colonne; ++i) r.push_back(valore_in_json(s.valore(i)));
    righe.push_back(std::move(r));
  }));
  return righe;
}

Risultato<std::string> blocco_registro(const Connessione& c, BloccoRegistro blocco, bool italiano) {
  // With no default label, a compiler that warns about unhandled enumerators can point out a
  // BloccoRegistro value added without a builder.
  switch (blocco) {
    case BloccoRegistro::utenti_ruoli: return blocco_utenti(c, italiano);
    case BloccoRegistro::pericoli: return blocco_pericoli(c, italiano);
    case BloccoRegistro::sif: return blocco_sif(c, italiano);
    case BloccoRegistro::registro_srs: return blocco_registro_srs(c, italiano);
    case BloccoRegistro::requisiti_sif: return blocco_requisiti(c, italiano);
    case BloccoRegistro::valutazioni_fsa: return blocco_fsa(c, italiano);
    case BloccoRegistro::competenze: return blocco_competenze(c, italiano);
    case BloccoRegistro::modifiche: return blocco_modifiche(c, italiano);
    case BloccoRegistro::documenti: return blocco_documenti(c, italiano);
  }
  // Reached when the value matches none of the cases, such as an integer cast to BloccoRegistro.
  invariante_violata("blocco di registro sconosciuto");
}

}  // namespace vlm
