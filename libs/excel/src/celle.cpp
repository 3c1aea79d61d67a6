/*
 * Builds Excel workbooks in a temporary file through libxlsxwriter and hands back their bytes.
 * CartellaExcel owns the writer's workbook, the formats and the sheet names in use: crea opens it,
 * sheets are added and filled, and serializza closes it once, reads the file and removes it. The
 * table and card writers put their text through cella_scrivi, which checks the position and makes
 * the text valid for the workbook's XML. Errors of the writer become an Esito at each step, so the
 * first failure ends the export. The last functions turn database rows into labels and cell texts
 * for those sheets.
 */
#include "excel/celle.h"

#include "xlsx.h"

#include "core/file.h"
#include "core/tempo.h"
#include "core/testo.h"
#include "report/sezioni.h"
#include "report/testi.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>

namespace vlm {

namespace {

// The writer's limits: rows and columns of a sheet.
constexpr std::size_t RIGHE_MASSIME = 1'048'576;
// Both limits are counts while positions start at 0, so the last valid row is 1,048,575 and the
// last valid column 16,383.
constexpr std::size_t COLONNE_MASSIME = 16'384;

constexpr std::string_view SOSTITUTO = "\xEF\xBF\xBD";  // U+FFFD

bool esadecimale_ascii(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "_xHHHH_" at position i: the escape form of the workbook's strings.
bool fuga_a(std::string_view s, std::size_t i) {
  // The form is seven characters long, as in "_x0041_". The length is tested first, so that the
  // reads up to i + 6 stay inside the text.
  if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return false;
  for (std::size_t k = i + 2; k < i + 6; ++k)
    if (!esadecimale_ascii(s[k])) return false;
  return true;
}

// Length of the UTF-8 sequence that begins with this byte (the text is valid UTF-8).
std::size_t lunghezza_utf8(unsigned char b) {
  // Right only for the first byte of a sequence. A continuation byte such as 0x80 would be counted
  // as 2, so callers must step by whole characters from the start of valid text.
  if (b < 0x80) return 1;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  return 4;
}

Esito foglio_controlla(std::size_t riga, std::size_t colonna) {
  // Positions come as size_t and are narrowed to 32 and 16 bits for the writer, so this test has
  // to come before the cast: column 65,536 would otherwise become column 0.
  if (riga >= RIGHE_MASSIME || colonna >= COLONNE_MASSIME) return errore_excel(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
  return successo();
}

// Merges cells da to a of one row, both included. Only a is checked, so da must not be greater
// than a.
Esito unisci(lxw_worksheet* foglio, std::size_t riga, std::size_t da, std::size_t a, std::string_view testo,
             lxw_format* formato) {
  VLM_PROVA(foglio_controlla(riga, a));
  return intervallo_unisci(foglio, static_cast<std::uint32_t>(riga), static_cast<std::uint16_t>(da),
                           static_cast<std::uint32_t>(riga), static_cast<std::uint16_t>(a), testo, formato);
}

Esito riga_testi(lxw_worksheet* foglio, std::size_t riga, const std::vector<std::string>& testi, lxw_format* formato) {
  // An empty list has no last column, and size() - 1 would wrap around to a huge number; column 0
  // stands in, and the row is still checked.
  VLM_PROVA(foglio_controlla(riga, testi.empty() ? 0 : testi.size() - 1));
  for (std::size_t j = 0; j < testi.size(); ++j)
    VLM_PROVA(cella_scrivi(foglio, static_cast<std::uint32_t>(riga), static_cast<std::uint16_t>(j), testi[j], formato));
  return successo();
}

// The common start of the cell formats: font, size and thin border. The format belongs to the
// workbook and is freed with it, so nobody else may free it.
lxw_format* formato_base(lxw_workbook* wb) {
  const FunzioniXlsx& x = libxlsxwriter();
  lxw_format* f = x.workbook_add_format(wb);
  x.format_set_font_name(f, "Calibri");
  x.format_set_font_size(f, 11);
  x.format_set_border(f, LXW_BORDER_THIN);
  x.format_set_border_color(f, 0xB0BEC5);
  return f;
}

}  // namespace

// A writer that could not be loaded comes first: its own message is reported, and lxw_strerror is
// not called, since the library's functions are not there.
Errore errore_excel(int errore_scrittore) {
  const FunzioniXlsx& x = libxlsxwriter();
  if (!x.errore.empty()) return errore_con_testo(Errore("excel.failed"), "detail", x.errore);
  const char* testo = x.lxw_strerror(static_cast<lxw_error>(errore_scrittore));
  return errore_con_testo(Errore("excel.failed"), "detail", testo ? testo : "");
}

Esito esito_excel(int errore_scrittore) {
  if (errore_scrittore == LXW_NO_ERROR) return successo();
  return errore_excel(errore_scrittore);
}

std::string testo_per_cella(std::string_view testo) {
  // Most texts are plain: nothing to change.
  bool pulito = true;
  // Looks for the first byte that needs a closer look: a control character other than tab and line
  // ends, an escape form, or anything beyond ASCII, whose validity has to be tested.
  for (std::size_t i = 0; i < testo.size() && pulito; ++i) {
    const auto b = static_cast<unsigned char>(testo[i]);
    if (b >= 0x80 || (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || (b == '_' && fuga_a(testo, i)))
      pulito = false;
  }
  if (pulito) return std::string(testo);

  // From here the text is valid UTF-8, which lets the loop trust each first byte for the length
  // and read the following bytes without testing the end.
  const std::string valido = utf8_valido(testo) ? std::string(testo) : utf8_ripara(testo);
  std::string out;
  out.reserve(valido.size() + 8);
  for (std::size_t i = 0; i < valido.size();) {
    const auto b = static_cast<unsigned char>(valido[i]);
    const std::size_t n = lunghezza_utf8(b);
    if (n == 1) {
      if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
        out += SOSTITUTO;
      } else {
        // Excel would read a literal "_x0041_" as the letter A. Escaping its underscore gives
        // "_x005F_x0041_", which is read back as the text that was typed.
        if (b == '_' && fuga_a(valido, i)) out += "_x005F";
        out += static_cast<char>(b);
      }
    } else if (n == 3 && b == 0xEF && static_cast<unsigned char>(valido[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(valido[i + 2]) == 0xBE ||
                static_cast<unsigned char>(valido[i + 2]) == 0xBF)) {
      out += SOSTITUTO;  // U+FFFE and U+FFFF are not XML characters
    } else {
      out.append(valido, i, n);
    }
    i += n;
  }
  return out;
}

// Turns a wished name into one that Excel accepts and that is not yet in presi, and records it
// there. The steps are cleaning, cutting to 31 units, replacing refused characters and numbering
// repeats.
std::string nome_foglio_pulisci(std::unordered_set<std::string>& presi, std::string_view voluto) {
  const std::string testo = testo_per_cella(voluto);
  // The start of the name, whole characters only (the text is valid UTF-8). Excel counts
  // a name's length in UTF-16 units: a character beyond the BMP takes two.
  auto inizio = [](std::string_view s, std::size_t unita) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < s.size();) {
      const std::size_t l = lunghezza_utf8(static_cast<unsigned char>(s[i]));
      const std::size_t u = l == 4 ? 2 : 1;
      // A character that does not fit whole is dropped: after 30 letters, an emoji of two units
      // would reach 32, so the name ends at 30.
      if (n + u > unita) break;
      n += u;
      i += l;
    }
    return std::string(s.substr(0, i));
  };
  std::string base;
  // Going byte by byte is enough here: the refused characters are all ASCII, and no byte of a
  // longer UTF-8 sequence can equal one of them. Each is replaced by a single character, so the
  // length does not grow.
  for (char c : inizio(testo, 31)) {
    switch (c) {
      case '[':
      case ']':
      case ':':
      case '*':
      case '?':
      case '/':
      case '\\': base += '_'; break;
      default: base += c;
    }
  }
  // front() and back() need at least one character, so a blank name is replaced before the
  // apostrophes are looked at.
  if (testo_vuoto(base)) {
    base = "Sheet";
  } else {
    // The writer refuses a name that begins or ends with an apostrophe.
    if (base.front() == '\'') base.front() = '_';
    if (base.back() == '\'') base.back() = '_';
  }
  // Excel treats sheet names that differ only in case as equal, so presi holds folded names while
  // the returned name keeps its case.
  std::string candidato = base;
  std::string piegato = testo_piegato(candidato);
  for (int n = 2; presi.count(piegato); ++n) {
    const std::string suffisso = "(" + std::to_string(n) + ")";
    // The suffix counts within the 31 units: a second "SIF-1" becomes "SIF-1(2)", while a base of
    // 31 letters is cut to 28 before "(2)". Cutting base and not the last candidate keeps suffixes
    // from piling up.
    candidato = inizio(base, 31 - suffisso.size()) + suffisso;
    piegato = testo_piegato(candidato);
  }
  presi.insert(std::move(piegato));
  return candidato;
}

std::vector<double> larghezze_colonne(const std::vector<std::string_view>& colonne) {
  std::vector<double> out;
  out.reserve(colonne.size());
  for (std::string_view c : colonne) {
    // The size is tested before the subtraction, which would wrap around for a name shorter than
    // the ending.
    const bool breve = (c.size() >= 4 && c.substr(c.size() - 4) == "date") ||
                       (c.size() >= 6 && c.substr(c.size() - 6) == "_level") || c == "kind" || c == "status" ||
                       c == "outcome" || c == "severity" || c == "likelihood";
    out.push_back(breve ? 13 : 26);
  }
  return out;
}

// ---------------------------------------------------------------- the workbook

Risultato<CartellaExcel> CartellaExcel::crea(const std::filesystem::path& cartella_temporanea) {
  // The writer is loaded with the first workbook; without it nothing is created or written.
  const FunzioniXlsx& x = libxlsxwriter();
  if (!x.errore.empty()) return errore_con_testo(Errore("excel.failed"), "detail", x.errore);
  // Eight random bytes give the sixteen hexadecimal digits that excel_file_abbandonati_rimuovi
  // expects; change the name's form in both places, or leftovers are no longer found.
  unsigned char r[8];
  byte_casuali(r, sizeof r);
  CartellaExcel c;
  const std::filesystem::path file = cartella_temporanea / ("excel-" + esadecimale(r, sizeof r) + ".xlsx");
  // file_ is set only after this succeeds. If the file cannot be created, the destructor finds an
  // empty path and removes nothing.
  VLM_ASSEGNA(c.in_corso_, FileInCorso::crea(file));
  c.file_ = file;
  // The writer keeps its own temporary files beside the workbook's, in the private folder.
  c.cartella_ = std::make_unique<std::string>(cartella_temporanea.string());
  lxw_workbook_options opzioni{};
  // The writer is given a bare pointer to the folder's text. The string lives on the heap behind a
  // unique_ptr, so the pointer stays good when the CartellaExcel is moved; a short string held
  // directly would move its characters along.
  opzioni.tmpdir = c.cartella_->data();
  c.wb_ = x.workbook_new_opt(c.file_.c_str(), &opzioni);
  // On this return wb_ is null, so the destructor frees no workbook but still removes the file.
  if (!c.wb_) return errore_excel(LXW_ERROR_MEMORY_MALLOC_FAILED);
  // The formats are made once and shared by all sheets of the workbook, and they are valid only as
  // long as it is open.
  FormatiCella& f = c.formati_;
  f.intestazione = formato_base(c.wb_);
  x.format_set_bold(f.intestazione);
  x.format_set_font_color(f.intestazione, 0xFFFFFF);
  x.format_set_bg_color(f.intestazione, 0x1A3A5C);
  x.format_set_pattern(f.intestazione, LXW_PATTERN_SOLID);
  // Each call sets one direction, so centring both ways takes two calls.
  x.format_set_align(f.intestazione, LXW_ALIGN_CENTER);
  x.format_set_align(f.intestazione, LXW_ALIGN_VERTICAL_CENTER);
  x.format_set_text_wrap(f.intestazione);
  f.sezione = formato_base(c.wb_);
  x.format_set_font_color(f.sezione, 0xFFFFFF);
  x.format_set_bg_color(f.sezione, 0x2E5F8A);
  x.format_set_pattern(f.sezione, LXW_PATTERN_SOLID);
  x.format_set_align(f.sezione, LXW_ALIGN_CENTER);
  x.format_set_text_wrap(f.sezione);
  f.valore = formato_base(c.wb_);
  x.format_set_align(f.valore, LXW_ALIGN_VERTICAL_CENTER);
  x.format_set_text_wrap(f.valore);
  f.etichetta = formato_base(c.wb_);
  x.format_set_bold(f.etichetta);
  x.format_set_bg_color(f.etichetta, 0xF5F7FA);
  x.format_set_pattern(f.etichetta, LXW_PATTERN_SOLID);
  x.format_set_align(f.etichetta, LXW_ALIGN_RIGHT);
  f.evidenza = formato_base(c.wb_);
  x.format_set_bold(f.evidenza);
  x.format_set_font_color(f.evidenza, 0x7D4E00);
  x.format_set_bg_color(f.evidenza, 0xFFF3CD);
  x.format_set_pattern(f.evidenza, LXW_PATTERN_SOLID);
  x.format_set_align(f.evidenza, LXW_ALIGN_CENTER);
  f.avviso = formato_base(c.wb_);
  x.format_set_font_color(f.avviso, 0x7D4E00);
  x.format_set_bg_color(f.avviso, 0xFFF3CD);
  x.format_set_pattern(f.avviso, LXW_PATTERN_SOLID);
  x.format_set_align(f.avviso, LXW_ALIGN_VERTICAL_CENTER);
  x.format_set_text_wrap(f.avviso);
  return c;
}

// The workbook has one owner at a time. The formats are plain pointers into it and are copied
// along with it.
CartellaExcel::CartellaExcel(CartellaExcel&& o) noexcept
    : wb_(o.wb_),
      formati_(o.formati_),
      file_(std::move(o.file_)),
      in_corso_(std::move(o.in_corso_)),
      cartella_(std::move(o.cartella_)),
      nomi_(std::move(o.nomi_)) {
  // Both must be reset by hand: a copied pointer would be freed twice, and a moved-from path is
  // not guaranteed to be empty, so the old object could delete the file of the new one.
  o.wb_ = nullptr;
  o.file_.clear();
}

// Cleans up a workbook that was never serialized; after serializza both tests fail and nothing is
// left to do. The error code form of remove keeps the destructor from throwing.
CartellaExcel::~CartellaExcel() {
  if (wb_) libxlsxwriter().lxw_workbook_free(wb_);
  if (!file_.empty()) {
    std::error_code ec;
    std::filesystem::remove(file_, ec);
  }
}

Risultato<lxw_worksheet*> CartellaExcel::foglio_aggiungi(std::string_view voluto) {
  return foglio_aggiungi_esatto(nome_foglio_pulisci(nomi_, voluto));
}

// Uses the name as given, without cleaning or numbering: a name that Excel refuses or that is
// already there is an error. foglio_aggiungi comes through here with a name it has made fit.
Risultato<lxw_worksheet*> CartellaExcel::foglio_aggiungi_esatto(std::string_view nome) {
  const FunzioniXlsx& x = libxlsxwriter();
  const std::string n(nome);
  // Recorded here as well, so that a later foglio_aggiungi avoids a name that was given exactly.
  // For a name from nome_foglio_pulisci the second insert changes nothing.
  nomi_.insert(testo_piegato(n));
  // Validating first gives the precise reason for a refusal, while workbook_add_worksheet only
  // returns null.
  VLM_PROVA(esito_excel(x.workbook_validate_sheet_name(wb_, n.c_str())));
  lxw_worksheet* foglio = x.workbook_add_worksheet(wb_, n.c_str());
  if (!foglio) return errore_excel(LXW_ERROR_MEMORY_MALLOC_FAILED);
  return foglio;
}

void excel_file_abbandonati_rimuovi(const std::filesystem::path& cartella_temporanea) {
  file_abbandonati_rimuovi(cartella_temporanea, [](std::string_view nome) {
    // "excel-" + sixteen hexadecimal digits + ".xlsx", as CartellaExcel::crea names them.
    constexpr std::string_view inizio = "excel-", fine = ".xlsx";
    // The exact length, 27 characters, is tested before the substr calls, so none of them can
    // start beyond the end of the name. The prefix, ending and digits must all match before a file
    // counts as an export's.
    if (nome.size() == inizio.size() + 16 + fine.size() && nome.substr(0, inizio.size()) == inizio &&
        nome.substr(nome.size() - fine.size()) == fine) {
      for (char ch : nome.substr(inizio.size(), 16))
        if (!esadecimale_ascii(ch)) return false;
      return true;
    }
    // The writer's own work files, "tmp." + ten letters or digits: it removes each one's
    // name as soon as it has opened it, so a name still there is a killed export's.
    constexpr std::string_view lavoro = "tmp.";
    if (nome.size() != lavoro.size() + 10 || nome.substr(0, lavoro.size()) != lavoro) return false;
    for (char ch : nome.substr(lavoro.size()))
      if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))) return false;
    return true;
  });
}

namespace {
// Null by default, and then serializza closes the workbook as usual. When set, the function's
// result takes the place of the writer's, so a failing close can be produced at will.
std::atomic<GuastoSerializzazione> guasto_serializzazione{nullptr};
}  // namespace

void excel_guasto_serializzazione_imposta(GuastoSerializzazione f) { guasto_serializzazione.store(f); }

Risultato<std::string> CartellaExcel::serializza() {
  const FunzioniXlsx& x = libxlsxwriter();
  lxw_workbook* wb = wb_;
  // The workbook is given up before anything else, because both branches below free it; if wb_
  // were still set, the destructor would free it again. This also means that serializza can be
  // called only once.
  wb_ = nullptr;
  lxw_error e = LXW_NO_ERROR;
  if (auto guasto = guasto_serializzazione.load()) e = static_cast<lxw_error>(guasto());
  if (e != LXW_NO_ERROR) {
    // With a forced failure workbook_close is not reached, so the workbook has to be freed here.
    x.lxw_workbook_free(wb);
  } else {
    e = x.workbook_close(wb);  // frees the workbook in any case
  }
  // The bytes are read before the file is removed, and only after a close without errors. The
  // removal follows in every case, and its own failure does not change the result.
  auto byte = e == LXW_NO_ERROR ? file_leggi(file_) : Risultato<std::string>(errore_excel(e));
  std::error_code ec;
  std::filesystem::remove(file_, ec);
  file_.clear();
  return byte;
}

// ---------------------------------------------------------------- cells and sheets

Esito cella_scrivi(lxw_worksheet* foglio, std::uint32_t riga, std::uint16_t colonna, std::string_view testo,
                   lxw_format* formato) {
  const FunzioniXlsx& x = libxlsxwriter();
  VLM_PROVA(foglio_controlla(riga, colonna));
  // The cleaned copy must live until the write below, which takes a bare pointer. A text beyond
  // Excel's 32,767 characters is refused by the writer and comes back as an error; it is not cut.
  const std::string t = testo_per_cella(testo);
  // Always a string cell: a text that begins with "=" stays a text, never a formula.
  return esito_excel(x.worksheet_write_string(foglio, riga, colonna, t.c_str(), formato));
}

Esito intervallo_unisci(lxw_worksheet* foglio, std::uint32_t riga, std::uint16_t colonna, std::uint32_t ultima_riga,
                        std::uint16_t ultima_colonna, std::string_view testo, lxw_format* formato) {
  const FunzioniXlsx& x = libxlsxwriter();
  // Only the far corner is checked, so the first cell must not lie beyond it.
  VLM_PROVA(foglio_controlla(ultima_riga, ultima_colonna));
  // The writer refuses to merge a single cell, so a range of one cell is written as an ordinary
  // cell.
  if (riga == ultima_riga && colonna == ultima_colonna) return cella_scrivi(foglio, riga, colonna, testo, formato);
  // The writer fills the range with formatted blanks but drops a failed write of its
  // first cell without a word: the range is merged empty and the text written on its own,
  // so that a text the format cannot hold fails the export like any other cell.
  VLM_PROVA(esito_excel(x.worksheet_merge_range(foglio, riga, colonna, ultima_riga, ultima_colonna, "", formato)));
  return cella_scrivi(foglio, riga, colonna, testo, formato);
}

Esito tabella_foglio_scrivi(CartellaExcel& cartella, std::string_view nome,
                            const std::vector<std::string>& intestazioni,
                            const std::vector<std::vector<std::string>>& righe, const std::vector<double>& larghezze) {
  const FunzioniXlsx& x = libxlsxwriter();
  VLM_ASSEGNA(lxw_worksheet * foglio, cartella.foglio_aggiungi(nome));
  const FormatiCella& f = cartella.formati();
  VLM_PROVA(riga_testi(foglio, 0, intestazioni, f.intestazione));
  for (std::size_t i = 0; i < intestazioni.size(); ++i) {
    // Columns without a given width get 20, so a short list of widths is allowed.
    const double l = i < larghezze.size() ? larghezze[i] : 20;
    VLM_PROVA(
        esito_excel(x.worksheet_set_column(foglio, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i), l, nullptr)));
  }
  VLM_PROVA(esito_excel(x.worksheet_set_row(foglio, 0, 40, nullptr)));
  // Row 0 holds the headings, so data row k goes to sheet row k + 1.
  for (std::size_t k = 0; k < righe.size(); ++k) VLM_PROVA(riga_testi(foglio, k + 1, righe[k], f.valore));
  x.worksheet_freeze_panes(foglio, 1, 0);
  const std::size_t ultima_colonna = intestazioni.empty() ? 0 : intestazioni.size() - 1;
  // The filter covers the headings and all data: with 3 rows it runs from row 0 to row 3. The
  // check comes before the casts and also covers a table without rows or headings.
  VLM_PROVA(foglio_controlla(righe.size(), ultima_colonna));
  return esito_excel(x.worksheet_autofilter(foglio, 0, 0, static_cast<lxw_row_t>(righe.size()),
                                            static_cast<lxw_col_t>(ultima_colonna)));
}

Esito scheda_foglio_scrivi(CartellaExcel& cartella, std::string_view nome, std::string_view titolo,
                           const std::vector<CampoScheda>& campi, const std::vector<SezioneScheda>& sezioni) {
  const FunzioniXlsx& x = libxlsxwriter();
  VLM_ASSEGNA(lxw_worksheet * foglio, cartella.foglio_aggiungi(nome));
  const FormatiCella& f = cartella.formati();
  VLM_PROVA(esito_excel(x.worksheet_set_column(foglio, 0, 0, 32, nullptr)));
  VLM_PROVA(esito_excel(x.worksheet_set_column(foglio, 1, 7, 18, nullptr)));
  VLM_PROVA(unisci(foglio, 0, 0, 7, titolo, f.intestazione));
  VLM_PROVA(esito_excel(x.worksheet_set_row(foglio, 0, 32, nullptr)));
  // Row 1 stays empty between the title and the first field.
  std::size_t riga = 2;
  for (const auto& campo : campi) {
    // A field without a value takes no row, and since riga does not advance it leaves no gap.
    // Callers rely on this and pass empty fields freely.
    if (campo.valore.empty()) continue;
    // Column 7 is the last of the merged value cells. The check has to precede the cast of riga in
    // the next call.
    VLM_PROVA(foglio_controlla(riga, 7));
    VLM_PROVA(cella_scrivi(foglio, static_cast<std::uint32_t>(riga), 0, campo.etichetta, f.etichetta));
    VLM_PROVA(unisci(foglio, riga, 1, 7, campo.valore, campo.avviso ? f.avviso : f.valore));
    // A merged cell does not grow with its wrapped text: a warning's row is given room,
    // about one line of 15 points per 100 characters of the seven merged columns, and one
    // more line.
    if (campo.avviso) {
      // Counts characters, not bytes: the continuation bytes of UTF-8, whose top bits are 10, are
      // passed over, so accented letters do not make the row taller.
      const auto caratteri = static_cast<double>(std::count_if(campo.valore.begin(), campo.valore.end(), [](char ch) {
        return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
      }));
      // For 450 characters: 4.5 rounds up to 5 lines, one more makes 6, and the row is 90 points
      // high. For 200 characters the sum is 45, so the minimum of 48 applies.
      const double altezza = std::max(48.0, 15.0 * (std::ceil(caratteri / 100.0) + 1));
      VLM_PROVA(esito_excel(x.worksheet_set_row(foglio, static_cast<lxw_row_t>(riga), altezza, nullptr)));
    }
    ++riga;
  }
  for (const auto& sezione : sezioni) {
    // Leaves one empty row before each section.
    ++riga;
    // A section of one column has its title in one cell: the writer refuses to merge a
    // single cell.
    const std::size_t colonne = sezione.intestazioni.empty() ? 1 : sezione.intestazioni.size();
    // The title spans as many columns as there are headings: three headings merge columns 0 to 2.
    // With no headings, 1 is used so that colonne - 1 does not wrap around.
    VLM_PROVA(unisci(foglio, riga++, 0, colonne - 1, sezione.titolo, f.sezione));
    VLM_PROVA(riga_testi(foglio, riga++, sezione.intestazioni, f.intestazione));
    for (const auto& r : sezione.righe) VLM_PROVA(riga_testi(foglio, riga++, r, f.valore));
  }
  return successo();
}

// ---------------------------------------------------------------- texts of rows

std::vector<CampoScheda> coppie_campo_valore(const ContestoReport& ctx, std::string_view tabella, const Json& riga,
                                             const std::vector<std::string_view>& colonne) {
  // One entry per column, in the same order and with empty values kept, so that a caller can match
  // fields and columns by index, as foglio_sif_scrivi does.
  std::vector<CampoScheda> out;
  out.reserve(colonne.size());
  for (std::string_view c : colonne)
    out.push_back({etichetta_campo(ctx.italiano, tabella, c), cella_testo(ctx, tabella, riga, c)});
  return out;
}

std::vector<std::string> etichette_campi(const ContestoReport& ctx, std::string_view tabella,
                                         const std::vector<std::string_view>& colonne) {
  std::vector<std::string> out;
  out.reserve(colonne.size());
  for (std::string_view c : colonne) out.push_back(etichetta_campo(ctx.italiano, tabella, c));
  return out;
}

// Collects the points of one kind into a section whose headings and cells follow the same list of
// columns. Any tipo other than "input" gets the title of the outputs.
SezioneScheda sezione_io_ce(const ContestoReport& ctx, const std::vector<Json>& punti, std::string_view tipo,
                            const std::vector<std::string_view>& colonne) {
  SezioneScheda s;
  s.titolo = testo_traduci(ctx.italiano, tipo == "input" ? "label.inputs" : "label.outputs");
  s.intestazioni = etichette_campi(ctx, "ce_io", colonne);
  // The position in punti is kept here between calls of io_ce_per_tipo; the loop ends when that
  // function has no further row to give.
  std::size_t i = 0;
  while (auto celle = io_ce_per_tipo(ctx, punti, i, tipo, colonne)) s.righe.push_back(std::move(*celle));
  return s;
}

// Shows the text behind an id. A row that is no object, a missing column, a value that is no
// integer and an id unknown to the map all give an empty text, so the raw id is never shown.
std::string testo_da_mappa(const MappaId& mappa, const Json& riga, std::string_view colonna) {
  if (!riga.is_object()) return "";
  const auto it = riga.find(std::string(colonna));
  if (it == riga.end()) return "";
  const auto id = intero_json(*it);
  if (!id) return "";
  const auto trovato = mappa.find(*id);
  return trovato == mappa.end() ? "" : trovato->second;
}

// The category and the two people are stored as ids and read from the caller's maps, which spares
// a query for each cell; the other columns take their usual text.
std::string cella_pericolo(const MappaId& categorie, const MappaId& utenti, const ContestoReport& ctx, const Json& riga,
                           std::string_view colonna) {
  if (colonna == "category_id") return testo_da_mappa(categorie, riga, colonna);
  if (colonna == "reviewed_by" || colonna == "approved_by") return testo_da_mappa(utenti, riga, colonna);
  return cella_testo(ctx, "hazard", riga, colonna);
}

}  // namespace vlm
