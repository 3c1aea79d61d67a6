/*
 * Checks a row before it is written and completes it where a rule derives a value. Control enters
 * through entita_valida, which tests the file name and then hands the row to the one function
 * registered for its table. The remaining functions are the shared checks those rules call:
 * required columns, dates and their order, minimum values, progressive codes and edits to locked
 * rows. Rules change the row in place and stop at the first error. The only state kept between
 * calls is a mutex-guarded cache of compiled patterns.
 */
#include "db/regole.h"

#include "core/regex.h"
#include "core/testo.h"
#include "db/blob.h"
#include "regole_interne.h"

#include <fmt/format.h>

#include <map>
#include <memory>
#include <mutex>

namespace vlm {

namespace regole {

// The first missing column ends the check, so the order of the list decides which one the user is
// told about when several are empty.
Esito obbligatori(const Json& riga, std::initializer_list<std::string_view> colonne) {
  for (auto col : colonne) VLM_PROVA(campo_obbligatorio_verifica(riga, col));
  return successo();
}

std::optional<std::int64_t> id_riga(const Json& riga) { return dati_campo_intero(riga, "id"); }

namespace {

Esito setting(Contesto& x) { return obbligatori(x.riga, {"config_type", "key"}); }

struct VoceRegole {
  std::string_view tabella;
  Regola regola;
};

// The tables with rules; every other table of the registry passes unchanged.
constexpr VoceRegole REGOLE[] = {
    {"setting", setting},
    {"hazard", hazard},
    {"hazop_study", hazop_study},
    {"hazop_node", hazop_node},
    {"hazop_entry", hazop_entry},
    {"lopa_scenario", lopa_scenario},
    {"lopa_layer", lopa_layer},
    {"cyber_zone", cyber_zone},
    {"cyber_risk", cyber_risk},
    {"ce_matrix", ce_matrix},
    {"ce_io", ce_io},
    {"device", device},
    {"device_component", device_component},
    {"sif", sif},
    {"sif_device", sif_device},
    {"sil_verification", sil_verification},
    {"proof_test", proof_test},
    {"srs", srs},
    {"document", document},
    {"document_sif", document_sif},
    {"document_hazard", document_hazard},
    {"document_fsmp", document_fsmp},
    {"document_io_list", document_io_list},
    {"document_drawing", document_drawing},
    {"document_manual", document_manual},
    {"document_procedure", document_procedure},
    {"document_certificate", document_certificate},
    {"modification_request", modification_request},
    {"sif_demand", sif_demand},
    {"sif_bypass", sif_bypass},
    {"sif_failure", sif_failure},
    {"fs_assessment", fs_assessment},
    {"competence_record", competence_record},
    {"fs_audit", fs_audit},
    {"application_program", application_program},
    {"application_program_sif", application_program_sif},
};

// The pattern "^<prefix>-([0-9]+)$" of a progressive code, compiled once per prefix
// (ASCII digits only, as in every code).
const Regex& modello_progressivo(std::string_view prefisso) {
  // Guards the map below, which all threads share. The reference handed out stays valid after the
  // lock is released, because entries are never removed and each Regex sits in its own heap
  // allocation.
  static std::mutex guardia;
  // The transparent comparator std::less<> lets find take a string_view, so a lookup that hits
  // builds no temporary string.
  static std::map<std::string, std::unique_ptr<Regex>, std::less<>> modelli;
  std::lock_guard lock(guardia);
  auto it = modelli.find(prefisso);
  if (it != modelli.end()) return *it->second;
  std::string modello = "^";
  for (char ch : prefisso) {
    // Characters with a meaning in a pattern are escaped so that the prefix matches literally:
    // "A.B" becomes "A\.B", which does not match a code starting with "AxB".
    if (std::string_view("#$&()*+-.?[\\]^{|}~").find(ch) != std::string_view::npos) modello.push_back('\\');
    modello.push_back(ch);
  }
  // The anchor \z accepts only the very end of the text, while $ may also match before a final
  // newline. "CR-12" gives the group "12"; "CR-12a" does not match.
  modello += R"(-([0-9]+)\z)";
  auto [pos, _] = modelli.emplace(std::string(prefisso), std::make_unique<Regex>(modello));
  return *pos->second;
}

}  // namespace
}  // namespace regole

// At most one rule runs per call. On failure the row may already be partly changed, for instance
// with a trimmed code written back, so it should not be used as if it were untouched.
Esito entita_valida(const Connessione& c, std::string_view tabella, const Json* memorizzata, Json& riga) {
  // A file name is later written to disk under that name: one that holds a control
  // character is refused whatever the table, unless it is the stored one unchanged.
  if (auto it = riga.find("file_name"); it != riga.end() && it->is_string()) {
    // Stays null on insert, or when the stored row has no such column; the name is then always
    // checked.
    const Json* prima = nullptr;
    if (memorizzata && memorizzata->is_object())
      if (auto m = memorizzata->find("file_name"); m != memorizzata->end()) prima = &*m;
    // Comparing with the stored value lets an older row be saved again after an edit to another
    // column, even if its name would be refused today.
    if (!prima || *prima != *it) VLM_PROVA(nome_file_verifica(it->get_ref<const std::string&>()));
  }
  for (const auto& voce : regole::REGOLE) {
    if (voce.tabella != tabella) continue;
    // The context refers to the caller's own row, so whatever the rule fills in or normalises is
    // what the caller goes on to write.
    regole::Contesto x{c, memorizzata, riga};
    return voce.regola(x);
  }
  return successo();
}

// Has three outcomes: an empty optional for a blank field, the date for a readable one, and an
// error naming the column for the rest. Callers that need the date to be present must check that
// separately.
Risultato<std::optional<std::chrono::year_month_day>> campo_data_verifica(const Json& riga, std::string_view colonna) {
  std::string t = json_testo_rifilato(riga, colonna);
  if (t.empty()) return std::optional<std::chrono::year_month_day>{};
  auto d = data_testo_leggi(t);
  if (!d) return errore_con_testo(Errore("validation.date"), "field", colonna);
  return std::optional<std::chrono::year_month_day>{*d};
}

// Both fields are read before they are compared, so an unreadable date is reported even if the
// other is blank. Equal dates pass, and so does a pair with one side blank.
Esito date_ordine_verifica(const Json& riga, std::string_view prima, std::string_view dopo) {
  VLM_ASSEGNA(auto a, campo_data_verifica(riga, prima));
  VLM_ASSEGNA(auto b, campo_data_verifica(riga, dopo));
  if (a && b && std::chrono::sys_days(*b) < std::chrono::sys_days(*a))
    return errore_con_testo(errore_con_testo(Errore("validation.date_order"), "field", dopo), "after", prima);
  return successo();
}

// The limit itself is allowed. With a minimum of 1, a new row holding 0 is refused, but an update
// of a row that already stores 0 passes as long as that value is not touched.
Esito minimo_verifica(const Json* memorizzata, const Json& riga, std::string_view tabella, std::string_view colonna,
                      std::int64_t minimo) {
  const auto valore = json_campo_numero(riga, colonna);
  if (!valore || !(*valore < static_cast<double>(minimo))) return successo();
  if (memorizzata && memorizzata->is_object()) {
    const auto it = riga.find(std::string(colonna));
    const auto prima = memorizzata->find(std::string(colonna));
    if (prima != memorizzata->end() && valori_equivalenti(*prima, *it)) return successo();
  }
  Errore e("validation.minimum");
  e.imposta("entity", std::string(tabella)).imposta("field", std::string(colonna)).imposta("min", minimo);
  return e;
}

// Fills a blank code with the one following the highest in use, or keeps the code given, and in
// both cases checks that no other row has it.
Esito codice_progressivo_assegna(const Connessione& c, Json& riga, std::string_view tabella, std::string_view colonna,
                                 std::string_view prefisso, const Json* memorizzata) {
  // Table and column names cannot be bound as parameters, so they are checked and quoted before
  // they enter the SQL text below.
  VLM_ASSEGNA(std::string tab, identificatore_quotato(tabella));
  VLM_ASSEGNA(std::string col, identificatore_quotato(colonna));
  if (json_testo_rifilato(riga, colonna).empty()) {
    const Regex& modello = regole::modello_progressivo(prefisso);
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, fmt::format("SELECT {} FROM {}", col, tab)));
    std::optional<std::uint64_t> massimo;
    VLM_PROVA(s.per_riga([&]() -> Esito {
      auto t = s.testo_opzionale(0);
      if (!t) return successo();
      // The maximum is taken over numbers, not texts: among "CR-9" and "CR-10" a text comparison
      // would pick "CR-9" and lead to a code already in use. Codes of another shape are passed
      // over.
      if (auto n = gruppo_numero_leggi(modello, *t); n && (!massimo || *n > *massimo)) massimo = n;
      return successo();
    }));
    VLM_ASSEGNA(std::string nuovo, numero_successivo_formatta(prefisso, massimo, colonna));
    riga[std::string(colonna)] = nuovo;
  }
  std::string codice = json_testo_rifilato(riga, colonna);
  // The trimmed code goes back into the row before the comparisons, so the value checked is
  // exactly the value written.
  riga[std::string(colonna)] = codice;
  if (codice_invariato(memorizzata, riga, {colonna})) return successo();
  auto id = regole::id_riga(riga);
  // On insert the id is null, and "id IS NOT NULL" holds for every saved row. With "<>" the
  // comparison would yield NULL and the count would always be 0. On update the same condition
  // leaves out the row itself.
  VLM_ASSEGNA(std::int64_t n,
              intero_seleziona(c, fmt::format("SELECT COUNT(*) FROM {} WHERE {} = ?1 AND id IS NOT ?2", tab, col),
                               {ValoreSql::di_testo(codice), id ? ValoreSql::di_intero(*id) : ValoreSql::nullo()}));
  if (n > 0)
    return errore_con_testo(errore_con_testo(Errore("validation.duplicate_code"), "field", colonna), "value", codice);
  return successo();
}

// Tells whether a write touches more than the permitted columns of a locked row. Only columns
// present in riga count, so leaving one out is no change. With only "status" permitted, a row that
// differs in status and updated_at gives false; one that also has a new title gives true.
bool modifiche_fuori_elenco(const Json& memorizzata, const Json& riga,
                            std::initializer_list<std::string_view> ammesse) {
  static constexpr std::string_view SISTEMA[] = {"id",         "global_uid", "created_at",
                                                 "updated_at", "created_by", "updated_by"};
  if (!riga.is_object()) return false;
  for (auto it = riga.begin(); it != riga.end(); ++it) {
    const std::string& nome = it.key();
    bool saltata = false;
    for (auto s : SISTEMA) saltata = saltata || s == nome;
    for (auto a : ammesse) saltata = saltata || a == nome;
    if (saltata) continue;
    if (!memorizzata.is_object()) return true;
    auto m = memorizzata.find(nome);
    // A column the stored row does not have counts as changed, since there is no old value to show
    // that it is the same.
    if (m == memorizzata.end() || !json_uguali(*m, it.value())) return true;
  }
  return false;
}

}  // namespace vlm
