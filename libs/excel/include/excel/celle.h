#pragma once
// The building blocks every workbook shares: the five cell formats, the writer's errors
// as values, the text rule of a cell, the sheet-name rule, the table sheet and the record
// sheet, the column widths from column names and the small functions that turn project
// rows into the texts of these layouts.
#include "core/file.h"
#include "core/json.h"
#include "core/risultato.h"
#include "report/valori.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

typedef struct lxw_workbook lxw_workbook;
typedef struct lxw_worksheet lxw_worksheet;
typedef struct lxw_format lxw_format;

namespace vlm {

// The five formats of one workbook, created once and shared by all its sheets.
struct FormatiCella {
  lxw_format* intestazione = nullptr;  // header rows, record titles
  lxw_format* sezione = nullptr;       // section titles of record sheets
  lxw_format* valore = nullptr;        // body cells, record values
  lxw_format* etichetta = nullptr;     // record labels
  lxw_format* evidenza = nullptr;      // highlighted cells (the C&E marks)
  lxw_format* avviso = nullptr;        // warnings beside a figure, in the warning colour
};

// One line of a record sheet.
struct CampoScheda {
  std::string etichetta;
  std::string valore;
  bool avviso = false;  // a warning: the value in the warning colour, on a row of three lines
};

// One section of a record sheet: a title, a header row and rows of texts.
struct SezioneScheda {
  std::string titolo;
  std::vector<std::string> intestazioni;
  std::vector<std::vector<std::string>> righe;
};

// "excel.failed" {detail: the writer's own description of the error}.
Errore errore_excel(int errore_scrittore);
Esito esito_excel(int errore_scrittore);

// The text as a workbook can hold it: invalid UTF-8 becomes U+FFFD, so do the characters
// XML cannot carry (control characters other than tab, line feed and carriage return,
// U+FFFE, U+FFFF), and a literal "_xHHHH_" is escaped so that it reads back as written.
std::string testo_per_cella(std::string_view testo);

// The sheet-name rule: the first 31 characters (UTF-16 units, as Excel counts them) with [ ] : * ? / \ turned into "_",
// a leading or trailing apostrophe turned into "_", "Sheet" for an empty or blank name; a name already taken (compared
// without regard to case, by Unicode case folding) gets
// "(2)", "(3)" … after the base shortened to fit 31 characters. `presi` holds the folded
// names taken; the name chosen is added to it.
std::string nome_foglio_pulisci(std::unordered_set<std::string>& presi, std::string_view voluto);

// The widths of columns from their names: 13 for dates, levels, kind, status, outcome,
// severity and likelihood; 26 for every other name.
std::vector<double> larghezze_colonne(const std::vector<std::string_view>& colonne);

// One workbook being built, in a file of the private temporary folder that the writer
// produces when the workbook is serialised. Sheets are appended in call order.
class CartellaExcel {
 public:
  // A new empty workbook whose file (and the writer's own temporary files) will be in
  // `cartella_temporanea`; the five formats are created.
  static Risultato<CartellaExcel> crea(const std::filesystem::path& cartella_temporanea);
  CartellaExcel(CartellaExcel&&) noexcept;
  CartellaExcel& operator=(CartellaExcel&&) = delete;
  ~CartellaExcel();

  const FormatiCella& formati() const { return formati_; }
  lxw_workbook* scrittore() { return wb_; }

  // Appends a worksheet named by the sheet-name rule.
  Risultato<lxw_worksheet*> foglio_aggiungi(std::string_view voluto);
  // Appends a worksheet with exactly this name (a fixed name of the program).
  Risultato<lxw_worksheet*> foglio_aggiungi_esatto(std::string_view nome);

  // Writes the whole workbook and returns its bytes; its file is removed in any case.
  // The workbook cannot be used afterwards.
  Risultato<std::string> serializza();

 private:
  CartellaExcel() = default;
  lxw_workbook* wb_ = nullptr;
  FormatiCella formati_;
  std::filesystem::path file_;
  // Created and locked before the writer fills it: the start-up of another run tells it
  // from the file of an export that was killed.
  std::optional<FileInCorso> in_corso_;
  std::unique_ptr<std::string> cartella_;  // the writer's folder for its own temporary files
  std::unordered_set<std::string> nomi_;
};

// Removes from the private temporary folder the workbook files of exports that were
// killed while they built them (they hold project data); those of running exports are
// locked and stay. Called at start-up.
void excel_file_abbandonati_rimuovi(const std::filesystem::path& cartella_temporanea);

// Test hook: asked when a workbook is serialised; a writer error number other than 0
// makes the serialisation fail with that error. Null turns it off.
using GuastoSerializzazione = int (*)();
void excel_guasto_serializzazione_imposta(GuastoSerializzazione f);

// One text cell; an empty text still carries the format.
Esito cella_scrivi(lxw_worksheet* foglio, std::uint32_t riga, std::uint16_t colonna, std::string_view testo,
                   lxw_format* formato);

// One text over a merged range, written in its first cell with the checks of
// `cella_scrivi`; a range of one cell is that cell alone (the writer merges no single cell).
Esito intervallo_unisci(lxw_worksheet* foglio, std::uint32_t riga, std::uint16_t colonna, std::uint32_t ultima_riga,
                        std::uint16_t ultima_colonna, std::string_view testo, lxw_format* formato);

// A table sheet: header row (40 points, frozen, filtered with the rows), the given widths
// (20 for columns beyond the list), one row of texts per row.
Esito tabella_foglio_scrivi(CartellaExcel& cartella, std::string_view nome,
                            const std::vector<std::string>& intestazioni,
                            const std::vector<std::vector<std::string>>& righe, const std::vector<double>& larghezze);

// A record sheet: the title merged over A1:H1 (32 points), the fields with a value from the
// third row on (label in A, value merged over B:H), then each section after an empty row.
Esito scheda_foglio_scrivi(CartellaExcel& cartella, std::string_view nome, std::string_view titolo,
                           const std::vector<CampoScheda>& campi, const std::vector<SezioneScheda>& sezioni);

// The label (field.<table>.<column>) and cell text of each column, in order.
std::vector<CampoScheda> coppie_campo_valore(const ContestoReport& ctx, std::string_view tabella, const Json& riga,
                                             const std::vector<std::string_view>& colonne);
// The field labels of the columns of a table.
std::vector<std::string> etichette_campi(const ContestoReport& ctx, std::string_view tabella,
                                         const std::vector<std::string_view>& colonne);

// The inputs ("input") or outputs (any other kind) of a matrix: the ce_io rows whose
// io_type is exactly the kind, as the texts of the columns.
SezioneScheda sezione_io_ce(const ContestoReport& ctx, const std::vector<Json>& punti, std::string_view tipo,
                            const std::vector<std::string_view>& colonne);

// A hazard's cell: the category's label for category_id, the user's name for reviewed_by
// and approved_by, the cell text for the other columns.
std::string cella_pericolo(const MappaId& categorie, const MappaId& utenti, const ContestoReport& ctx, const Json& riga,
                           std::string_view colonna);

// The text of the integer value of a column in an id map; empty when the value is
// missing, not an integer or not in the map.
std::string testo_da_mappa(const MappaId& mappa, const Json& riga, std::string_view colonna);

}  // namespace vlm
