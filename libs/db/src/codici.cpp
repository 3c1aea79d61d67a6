/*
 * Reads, checks and generates the codes and numbers that rows carry, and provides the small
 * look-ups and date helpers that go with them. A uniqueness check is normally a count in the
 * database, but a CodiciInMemoriaInVigore object can put an in-memory set in force for one thread
 * and one connection, and new rows are then checked against that set first. Table and column names
 * received as arguments pass through identificatore_quotato before they enter SQL, while values
 * are bound. Most look-ups go through riga_una, which keeps "no row" apart from a row whose column
 * is null. The generated numbers are not reserved: they are taken only once the caller stores
 * them.
 */
#include "db/codici.h"
#include "db/memoria_inserimenti.h"

#include "calc/rischio.h"
#include "core/tempo.h"
#include "core/testo.h"
#include "db/identificatori.h"
#include "db/valori.h"
#include "regole_interne.h"

#include <fmt/format.h>

#include <array>
#include <limits>

namespace vlm {

namespace {

// A table or column name of the program: put into SQL only when it is a plain
// lower-case identifier, and always quoted.
bool identificatore_valido(std::string_view nome) {
  if (nome.empty() || nome.size() > 64) return false;
  for (std::size_t i = 0; i < nome.size(); ++i) {
    char ch = nome[i];
    // A digit is accepted only after the first character: "zone1" passes, while "1zone" and "Zone"
    // do not.
    bool ok = (ch >= 'a' && ch <= 'z') || ch == '_' || (i > 0 && ch >= '0' && ch <= '9');
    if (!ok) return false;
  }
  return true;
}

// An absent id becomes SQL NULL, and the queries below depend on how it compares: "id = NULL"
// matches no row, while "id IS NOT NULL" excludes none. The same helper therefore serves look-ups
// by an optional id and counts that leave out the row being changed.
ValoreSql valore_id(std::optional<std::int64_t> id) { return id ? ValoreSql::di_intero(*id) : ValoreSql::nullo(); }

// Decimal digits 0-9 only, within the unsigned 64-bit range.
std::optional<std::uint64_t> cifre_u64(std::string_view t) {
  // Empty text is no number, rather than zero.
  if (t.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char ch : t) {
    if (ch < '0' || ch > '9') return std::nullopt;
    std::uint64_t cifra = static_cast<std::uint64_t>(ch - '0');
    // Tested before the multiplication, since unsigned arithmetic would wrap silently. The largest
    // value is 18446744073709551615: with n at 1844674407370955161 a last digit 5 still fits,
    // whereas for 6 the limit drops to 1844674407370955160 and the text is refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - cifra) / 10) return std::nullopt;
    n = n * 10 + cifra;
  }
  return n;
}

// The single row of a look-up, or nothing.
template <class F>
auto riga_una(const Connessione& c, std::string_view sql, const std::vector<ValoreSql>& valori, F leggi)
    -> Risultato<std::optional<decltype(leggi(std::declval<const Istruzione&>()))>> {
  using T = decltype(leggi(std::declval<const Istruzione&>()));
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, sql));
  VLM_PROVA(s.lega_tutti(valori));
  VLM_ASSEGNA(bool riga, s.passo());
  // T may itself be optional: no row gives an empty outer value, and a null column gives a filled
  // outer value with an empty one inside. sif_intervallo_prova_legge depends on this difference.
  if (!riga) return std::optional<T>{};
  return std::optional<T>{leggi(s)};
}

constexpr std::string_view ALFABETO = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

}  // namespace

Risultato<std::string> identificatore_quotato(std::string_view nome) {
  // Refused before quoting, so a name with capitals, spaces or quotes never becomes part of a
  // statement.
  if (!identificatore_valido(nome)) return errore_accesso(fmt::format("identifier not allowed: {}", nome));
  return identificatore_sql(nome);
}

// ---- Patterns ---------------------------------------------------------------------------
// Anchored at the very end of the text (\z): "$" would also accept a final line break.
// Digits are [0-9], never \d: the engine reads \d as any Unicode decimal digit, and a
// code written with full-width or Arabic-Indic digits (HZ００１) would stand beside
// HZ001 as another code that looks the same.

const Regex& RE_CODICE_HAZARD() {
  // "HZ001" and "HZ001-A1" match; "HZ1" and "HZ001-" do not.
  static const Regex r(R"(^HZ[0-9]{3}(?:-[A-Z0-9]{1,3})?\z)");
  return r;
}
const Regex& RE_CODICE_SIF() {
  // The two leading parts come together or not at all: "SIF001" and "AB-12-SIF001" match,
  // "AB-SIF001" does not.
  static const Regex r(R"(^(?:[A-Z0-9]{1,10}-[A-Z0-9]{1,10}-)?SIF[0-9]{3}\z)");
  return r;
}
const Regex& RE_VOTAZIONE() {
  // Accepts spaces round the numbers, as in " 2 oo 3 ". The pattern says nothing about their size
  // or order; votazione_verifica checks that from the two groups.
  static const Regex r(R"(^\s*([0-9]+)\s*oo\s*([0-9]+)\s*\z)");
  return r;
}
const Regex& RE_NUMERO_MOC() {
  // Any count of digits is accepted, because numbers past 999 are written with four or more.
  static const Regex r(R"(^MOC-([0-9]+)\z)");
  return r;
}

// ---- Numbers inside codes -----------------------------------------------------------------

std::optional<std::uint64_t> gruppo_numero_leggi(const Regex& modello, std::string_view testo) {
  auto g = modello.cattura(testo_rifila(testo));
  // Element 0 is the whole match and element 1 the first group, so modello needs a group round its
  // digits. A text that does not match and a number beyond 64 bits both come back as nothing.
  if (!g || g->size() < 2) return std::nullopt;
  return cifre_u64((*g)[1]);
}

std::optional<std::uint64_t> numero_moc_leggi(std::string_view testo) {
  return gruppo_numero_leggi(RE_NUMERO_MOC(), testo);
}

// Without a maximum the numbering starts at 1. The width of three is a minimum, not a limit: with
// the prefix "MOC", 41 gives "MOC-042" and 999 gives "MOC-1000".
Risultato<std::string> numero_successivo_formatta(std::string_view prefisso, std::optional<std::uint64_t> massimo,
                                                  std::string_view campo) {
  std::uint64_t n = 1;
  if (massimo) {
    // A stored number at the top of the range has no successor: refused rather than
    // wrapping round to a number that may already be in use.
    if (*massimo == std::numeric_limits<std::uint64_t>::max())
      return errore_con_testo(Errore("validation.number_overflow"), "field", campo);
    n = *massimo + 1;
  }
  return fmt::format("{}-{:03}", prefisso, n);
}

Risultato<std::string> numero_moc_prossimo(const Connessione& c) {
  // Every number is read and compared as an integer, because as text "MOC-1000" would sort before
  // "MOC-999". Null and differently written numbers are skipped. Gaps are not filled: 1, 2 and 5
  // lead to "MOC-006".
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT request_number FROM modification_request"));
  std::optional<std::uint64_t> massimo;
  VLM_PROVA(s.per_riga([&]() -> Esito {
    auto t = s.testo_opzionale(0);
    if (!t) return successo();
    if (auto n = numero_moc_leggi(*t); n && (!massimo || *n > *massimo)) massimo = n;
    return successo();
  }));
  return numero_successivo_formatta("MOC", massimo, "request_number");
}

// ---- Uniqueness -----------------------------------------------------------------------------

namespace {

// The codes in force on this thread, and the connection they belong to.
thread_local sqlite3* codici_in_vigore_handle = nullptr;
// Not owned: the set must outlive the CodiciInMemoriaInVigore object that put it in force.
thread_local CodiciInMemoria* codici_in_vigore = nullptr;

Errore errore_codice_doppio(std::string_view colonna, const std::string& codice) {
  return errore_con_testo(errore_con_testo(Errore("validation.duplicate_code"), "field", colonna), "value", codice);
}

}  // namespace

// Keeps the pair that was in force before, so that these objects can be nested; the innermost one
// applies.
CodiciInMemoriaInVigore::CodiciInMemoriaInVigore(const Connessione& c, CodiciInMemoria& codici)
    : precedente_handle_(codici_in_vigore_handle), precedenti_(codici_in_vigore) {
  codici_in_vigore_handle = c.handle();
  codici_in_vigore = &codici;
}

// Nested objects must end in the reverse order of their creation and on the thread that created
// them, because the variables restored here belong to the thread.
CodiciInMemoriaInVigore::~CodiciInMemoriaInVigore() {
  codici_in_vigore_handle = precedente_handle_;
  codici_in_vigore = precedenti_;
}

// Tells whether all the listed columns hold the same value in the stored row and in the new one.
// Without a stored row, or when either side is not an object, the answer is false, so a doubtful
// case counts as changed.
bool codice_invariato(const Json* memorizzata, const Json& riga, std::initializer_list<std::string_view> colonne) {
  if (!memorizzata || !memorizzata->is_object() || !riga.is_object()) return false;
  for (auto colonna : colonne) {
    const auto prima = memorizzata->find(std::string(colonna));
    const auto dopo = riga.find(std::string(colonna));
    const bool ha_prima = prima != memorizzata->end();
    const bool ha_dopo = dopo != riga.end();
    // A column missing on one side only is a difference, even if the other side holds null.
    // Missing on both sides is no difference.
    if (ha_prima != ha_dopo) return false;
    if (!ha_prima) continue;
    if (prima->is_string() && dopo->is_string()) {
      // Surrounding spaces do not count: "HZ001 " and "HZ001" are the same code.
      if (json_testo_rifilato(*memorizzata, colonna) != json_testo_rifilato(riga, colonna)) return false;
    } else if (!json_uguali(*prima, *dopo)) {
      // A scope given as a number one side and as its text the other is the same scope.
      const auto a = dati_campo_intero(*memorizzata, colonna);
      // The test on a is needed: two different values that both fail to read as integers would
      // give two empty results, which compare equal.
      if (!a || a != dati_campo_intero(riga, colonna)) return false;
    }
  }
  return true;
}

// Each entry gives a table, its code column, and the column and table of the scope within which
// the code must be unique. Empty strings mean the whole table. Only hazop_node has a scope, so two
// studies may each have a node with the same number.
const std::vector<CodiceRegistro>& codici_registri() {
  static const std::vector<CodiceRegistro> codici{
      {"hazard", "hazard_id", "", ""},
      {"hazop_study", "study_id", "", ""},
      {"hazop_node", "node_number", "study_id", "hazop_study"},
      {"lopa_scenario", "scenario_id", "", ""},
      {"cyber_zone", "code", "", ""},
      {"cyber_risk", "risk_number", "", ""},
      {"ce_matrix", "matrix_id", "", ""},
      {"sif", "sif_id", "", ""},
      {"srs", "document_number", "", ""},
      {"document", "document_number", "", ""},
      {"modification_request", "request_number", "", ""},
      {"fs_audit", "audit_number", "", ""},
  };
  return codici;
}

// Compares the trimmed code, so surrounding spaces in riga do not hide a duplicate. A row without
// an id counts as new; one with an id is being changed and must not collide with itself.
Esito codice_univoco_verifica(const Connessione& c, std::string_view tabella, std::string_view colonna,
                              const Json& riga, std::optional<std::string_view> ambito) {
  std::string codice = json_testo_rifilato(riga, colonna);
  auto id = dati_campo_intero(riga, "id");
  // A new row of a run that keeps its codes in memory: its set answers (a row being
  // changed, or one whose scope is empty, is counted in the file).
  if (!id && codici_in_vigore && codici_in_vigore_handle == c.handle()) {
    // Without a scope the value 0 just fills the argument. With a scope that has no integer value
    // in riga, the set is not asked and the count below decides.
    const auto valore_ambito = ambito ? dati_campo_intero(riga, *ambito) : std::optional<std::int64_t>(0);
    if (valore_ambito) {
      VLM_ASSEGNA(std::optional<bool> presente,
                  codici_in_vigore->presente(tabella, colonna, ambito, *valore_ambito, codice));
      // The answer has three states: an empty one means the set cannot tell for this table and
      // column, and the check goes on to the database.
      if (presente) {
        if (*presente) return errore_codice_doppio(colonna, codice);
        return successo();
      }
    }
  }
  VLM_ASSEGNA(std::string t, identificatore_quotato(tabella));
  VLM_ASSEGNA(std::string col, identificatore_quotato(colonna));
  // For a new row ?2 is NULL and every row is counted; for the row with id 7, row 7 is left out.
  std::string sql = fmt::format("SELECT COUNT(*) FROM {} WHERE {} = ?1 AND rowid IS NOT ?2", t, col);
  std::vector<ValoreSql> valori{ValoreSql::di_testo(codice), valore_id(id)};
  if (ambito) {
    VLM_ASSEGNA(std::string a, identificatore_quotato(*ambito));
    // IS rather than "=", so that rows with a null scope are compared with one another; "=" would
    // match none of them and let a duplicate through.
    sql += fmt::format(" AND {} IS ?3", a);
    valori.push_back(valore_id(dati_campo_intero(riga, *ambito)));
  }
  VLM_ASSEGNA(std::int64_t n, intero_seleziona(c, sql, valori));
  if (n > 0) return errore_codice_doppio(colonna, codice);
  return successo();
}

// ---- Document numbers ------------------------------------------------------------------------

std::string_view documento_prefisso(std::string_view tipo) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> PREFISSI{{
      {"procedure", "PROCE"},
      {"fsmp", "FSMP"},
      {"io_list", "IOLST"},
      {"certificate", "CERT"},
      {"manual", "MANSF"},
      {"drawing", "DRAWG"},
      {"p_id", "PID"},
      {"photo", "PHOTO"},
      {"specification", "SPECS"},
      {"datasheet", "DATAS"},
      {"calculation", "CALC"},
      {"report", "REPRT"},
      {"standard", "STAND"},
      {"other", "OTHER"},
  }};
  for (const auto& [t, p] : PREFISSI)
    if (t == tipo) return p;
  // An unlisted type is not an error: it shares the prefix of "other".
  return "OTHER";
}

std::string codice_casuale() {
  // The bytes of a random UUID version 4, each of the first fifteen mapped onto the
  // alphabet.
  std::array<std::uint8_t, 16> b{};
  byte_casuali(b.data(), b.size());
  // These two lines set the version and variant bits, so positions 6 and 8 vary less than the
  // others. Byte 6 lies between 64 and 79, which modulo 36 gives 28 to 35 and 0 to 7: the seventh
  // character is one of 2-9 or A-H.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  std::string out;
  out.reserve(15);
  // The remainder keeps the index inside the alphabet: byte 37 gives index 1, the letter B. The
  // sixteenth byte is not used.
  for (std::size_t i = 0; i < 15; ++i) out.push_back(ALFABETO[b[i] % ALFABETO.size()]);
  return out;
}

Risultato<std::string> documento_numero_genera(const Connessione& c, std::string_view tipo) {
  std::string_view prefisso = documento_prefisso(tipo);
  // Draws again until the number is not found in the table; a failing query also ends the loop,
  // through its error. For the type "p_id" the result is "PID-" followed by fifteen characters.
  for (;;) {
    std::string numero = fmt::format("{}-{}", prefisso, codice_casuale());
    VLM_ASSEGNA(std::int64_t n, intero_seleziona(c, "SELECT COUNT(*) FROM document WHERE document_number = ?1",
                                                 {ValoreSql::di_testo(numero)}));
    if (n == 0) return numero;
  }
}

// ---- Voting texts and labels ------------------------------------------------------------------

Errore errore_votazione(std::string_view campo, std::string_view valore) {
  return errore_con_testo(errore_con_testo(Errore("validation.voting"), "field", campo), "value", valore);
}

// Can change riga: an empty voting text is replaced with "1oo1" and stays so for the caller. A
// text that is already there is checked but not rewritten, so "2 oo 3" keeps its spaces.
Esito votazione_verifica(Json& riga, std::string_view campo) {
  if (json_testo_rifilato(riga, campo).empty()) riga[std::string(campo)] = "1oo1";
  std::string v = json_testo_rifilato(riga, campo);
  auto g = RE_VOTAZIONE().cattura(v);
  if (!g || g->size() < 3) return errore_votazione(campo, v);
  auto m = cifre_u64((*g)[1]);
  auto n = cifre_u64((*g)[2]);
  constexpr std::uint64_t MAX32 = std::numeric_limits<std::uint32_t>::max();
  // cifre_u64 accepts up to 64 bits, so the narrower 32-bit limit has to be applied here.
  if (!m || !n || *m > MAX32 || *n > MAX32) return errore_votazione(campo, v);
  // The first number runs from 1 to the second: "2oo3" passes, "0oo1" and "3oo2" fail. This also
  // rules out zero as the second number.
  if (*m < 1 || *m > *n) return errore_votazione(campo, v);
  return successo();
}

std::string deviazione_etichetta(std::string_view guide_word, std::string_view parametro) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> GUIDA{{
      {"no", "No / Not"},
      {"more", "More"},
      {"less", "Less"},
      {"as_well_as", "As Well As"},
      {"part_of", "Part Of"},
      {"reverse", "Reverse"},
      {"other_than", "Other Than"},
      {"early", "Early"},
      {"late", "Late"},
  }};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> PARAMETRI{{
      {"flow", "Flow"},
      {"pressure", "Pressure"},
      {"temperature", "Temperature"},
      {"level", "Level"},
      {"composition", "Composition"},
      {"reaction", "Reaction"},
      {"other", "Other"},
  }};
  // A code without an entry is returned as it stands, so an unknown word still shows in the label.
  // "more" with "flow" gives "More Flow".
  auto cerca = [](const auto& tabella, std::string_view codice) {
    for (const auto& [k, v] : tabella)
      if (k == codice) return v;
    return codice;
  };
  return fmt::format("{} {}", cerca(GUIDA, guide_word), cerca(PARAMETRI, parametro));
}

// ---- Dates --------------------------------------------------------------------------------------

std::optional<std::chrono::year_month_day> data_testo_leggi(std::string_view testo) {
  // Only the first ten characters are read, so a date followed by a time is accepted and the rest
  // ignored. The length test also has to come first, because the positions below are read without
  // further checks.
  if (testo.size() < 10) return std::nullopt;
  auto cifre = [&](std::size_t da, std::size_t quante) -> std::optional<int> {
    int n = 0;
    for (std::size_t i = da; i < da + quante; ++i) {
      char ch = testo[i];
      // Signs and spaces are refused, so each part must fill its whole width with digits.
      if (ch < '0' || ch > '9') return std::nullopt;
      n = n * 10 + (ch - '0');
    }
    return n;
  };
  if (testo[4] != '-' || testo[7] != '-') return std::nullopt;
  auto a = cifre(0, 4), m = cifre(5, 2), g = cifre(8, 2);
  if (!a || !m || !g) return std::nullopt;
  std::chrono::year_month_day d{std::chrono::year{*a}, std::chrono::month{static_cast<unsigned>(*m)},
                                std::chrono::day{static_cast<unsigned>(*g)}};
  // Drops dates that are well written but not in the calendar, such as 2023-02-29.
  if (!d.ok()) return std::nullopt;
  return d;
}

// Writes the form that data_testo_leggi reads. The zero padding keeps the text order equal to the
// date order for years 0 to 9999.
std::string data_formatta(std::chrono::year_month_day d) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                     static_cast<unsigned>(d.day()));
}

std::optional<std::chrono::year_month_day> data_aggiungi_mesi(std::chrono::year_month_day d, std::int64_t mesi) {
  using namespace std::chrono;
  constexpr std::int64_t MESI_MASSIMI = 10000 * 12;
  // Bounded before the addition below, so that an extreme count of months cannot overflow the sum.
  if (mesi > MESI_MASSIMI || mesi < -MESI_MASSIMI) return std::nullopt;
  // Months are counted from January of year 0, so that carrying into the year is plain division.
  // For 2024-01-31 plus 1 the total is 24289: year 2024, remainder 1, hence February.
  std::int64_t totale = static_cast<std::int64_t>(static_cast<int>(d.year())) * 12 +
                        static_cast<std::int64_t>(static_cast<unsigned>(d.month())) - 1 + mesi;
  // Keeps the result within years 0 to 9999. Refusing negative totals also matters for the
  // division, which would otherwise give a negative remainder and no valid month.
  if (totale < 0 || totale > 9999 * 12 + 11) return std::nullopt;
  year a{static_cast<int>(totale / 12)};
  month m{static_cast<unsigned>(totale % 12 + 1)};
  day ultimo = year_month_day_last{a, month_day_last{m}}.day();
  // A day the new month lacks becomes its last day: 2024-01-31 plus one month is 2024-02-29. Going
  // back one month then gives 2024-01-29, so the operation cannot always be undone.
  day g = d.day() > ultimo ? ultimo : d.day();
  return year_month_day{a, m, g};
}

// ---- Look-ups --------------------------------------------------------------------------------------

Risultato<std::optional<CellaRischioProgetto>> rischio_cella_legge(const Connessione& c, std::int64_t severity,
                                                                   std::int64_t likelihood) {
  // Reads the stored matrix only: a missing cell comes back as nothing, without the default that
  // rischio_livello_cerca falls back on.
  return riga_una(c, "SELECT risk_level, sil_target FROM risk_matrix WHERE severity = ?1 AND likelihood = ?2",
                  {ValoreSql::di_intero(severity), ValoreSql::di_intero(likelihood)}, [](const Istruzione& s) {
                    return CellaRischioProgetto{s.testo(0), s.intero(1)};
                  });
}

Risultato<std::string> rischio_livello_cerca(const Connessione& c, std::int64_t severity, std::int64_t likelihood) {
  VLM_ASSEGNA(auto livello, riga_una(c, "SELECT risk_level FROM risk_matrix WHERE severity = ?1 AND likelihood = ?2",
                                     {ValoreSql::di_intero(severity), ValoreSql::di_intero(likelihood)},
                                     [](const Istruzione& s) { return s.testo(0); }));
  // A stored cell wins over the default matrix. An empty string is returned when neither has one,
  // so callers must not take it for a level.
  if (livello) return *livello;
  // The default matrix takes the full integers: a value outside 1..5 has no cell.
  auto cella = matrice_rischio_cella(severity, likelihood);
  if (!cella) return std::string();
  return std::string(livello_rischio_testo(cella->risk_level));
}

Risultato<std::optional<std::int64_t>> pericolo_sil_legge(const Connessione& c, std::optional<std::int64_t> id) {
  // A hazard with a null target reads as 0, while an absent id or an unknown hazard gives nothing.
  return riga_una(c, "SELECT sil_target FROM hazard WHERE id = ?1", {valore_id(id)},
                  [](const Istruzione& s) { return s.intero_opzionale(0).value_or(0); });
}

Risultato<std::optional<double>> frequenza_obiettivo_legge(const Connessione& c, std::optional<std::int64_t> severity) {
  return riga_una(c, "SELECT target_frequency FROM lopa_target_frequency WHERE severity = ?1", {valore_id(severity)},
                  [](const Istruzione& s) { return s.reale(0); });
}

Risultato<IntervalloProvaSif> sif_intervallo_prova_legge(const Connessione& c, std::optional<std::int64_t> id) {
  VLM_ASSEGNA(auto r, riga_una(c, "SELECT proof_test_interval FROM sif WHERE id = ?1", {valore_id(id)},
                               [](const Istruzione& s) { return s.intero_opzionale(0); }));
  // The first field tells whether the row was found. A found row with a null interval gives true
  // with an empty interval, which differs from a missing row.
  if (!r) return IntervalloProvaSif{};
  return IntervalloProvaSif{true, *r};
}

Risultato<std::optional<std::string>> dispositivo_tipo_legge(const Connessione& c, std::optional<std::int64_t> id) {
  // A device with a null type gives an empty string; nothing at all means that the device was not
  // found.
  return riga_una(c, "SELECT device_type FROM device WHERE id = ?1", {valore_id(id)},
                  [](const Istruzione& s) { return s.testo_opzionale(0).value_or(""); });
}

Risultato<std::optional<bool>> composito_legge(const Connessione& c, std::string_view tabella,
                                               std::optional<std::int64_t> id) {
  // The table name is an argument here and cannot be bound as a value, so it is checked and quoted
  // first.
  VLM_ASSEGNA(std::string t, identificatore_quotato(tabella));
  // A null flag counts as not composite; a missing row stays distinct as an empty result.
  return riga_una(c, fmt::format("SELECT is_composite FROM {} WHERE id = ?1", t), {valore_id(id)},
                  [](const Istruzione& s) { return s.intero_opzionale(0).value_or(0) != 0; });
}

Risultato<std::optional<std::string>> programma_stato_legge(const Connessione& c, std::optional<std::int64_t> id) {
  // As with the device type, a null status reads as an empty string and a missing program as
  // nothing.
  return riga_una(c, "SELECT status FROM application_program WHERE id = ?1", {valore_id(id)},
                  [](const Istruzione& s) { return s.testo_opzionale(0).value_or(""); });
}

Risultato<std::int64_t> programma_sif_collegamenti_conta(const Connessione& c, std::optional<std::int64_t> programma,
                                                         std::optional<std::int64_t> sif,
                                                         std::optional<std::int64_t> id) {
  // Counts the links between this program and this sif other than the link id, so 0 means the pair
  // is free. If either side is absent, its "=" compares with NULL and the count is 0.
  return intero_seleziona(c,
                          "SELECT COUNT(*) FROM application_program_sif WHERE application_program_id = ?1 AND "
                          "sif_id = ?2 AND id IS NOT ?3",
                          {valore_id(programma), valore_id(sif), valore_id(id)});
}

Risultato<std::int64_t> programma_versione_conta(const Connessione& c, std::string_view codice,
                                                 std::string_view versione, std::optional<std::int64_t> id) {
  // Code and version must both match, so one code may have several versions. The texts are
  // compared as given: any trimming has to be done before the call.
  return intero_seleziona(
      c, "SELECT COUNT(*) FROM application_program WHERE code = ?1 AND version = ?2 AND id IS NOT ?3",
      {ValoreSql::di_testo(std::string(codice)), ValoreSql::di_testo(std::string(versione)), valore_id(id)});
}

Risultato<std::int64_t> zona_codice_conta(const Connessione& c, std::string_view codice,
                                          std::optional<std::int64_t> id) {
  // The code is not trimmed here, unlike in codice_univoco_verifica. Without an id all zones are
  // counted; with one, the zone being changed is left out.
  return intero_seleziona(c, "SELECT COUNT(*) FROM cyber_zone WHERE code = ?1 AND id IS NOT ?2",
                          {ValoreSql::di_testo(std::string(codice)), valore_id(id)});
}

Errore errore_dispositivo_mancante() { return errore_con_testo(Errore("db.not_found"), "entity", "device"); }
Errore errore_data_prova() { return errore_con_testo(Errore("validation.date"), "field", "test_date"); }

// Exactly three digits: "007" gives 7, while "7", "1000" and "+12" give nothing. The fixed length
// also keeps the sum far from the limits of int.
std::optional<int> tre_cifre(std::string_view s) {
  if (s.size() != 3) return std::nullopt;
  int n = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    n = n * 10 + (ch - '0');
  }
  return n;
}

std::string tre_cifre_scrivi(int n) {
  std::string s = std::to_string(n);
  // Pads 7 to "007". A number above 999 is written in full, and tre_cifre would not read it back.
  // n must not be negative, since the zeros go in front of the whole text, sign included.
  if (s.size() < 3) s.insert(0, 3 - s.size(), '0');
  return s;
}

Errore numerazione_esaurita(std::string ultimo) {
  return errore_con_stringa(Errore("validation.code_numbering_exhausted"), "last", std::move(ultimo));
}

}  // namespace vlm
