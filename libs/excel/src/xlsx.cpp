/*
 * Loads libxlsxwriter on first use and fills one table of function pointers shared by the whole
 * process. The first caller opens the library and resolves the symbols while concurrent callers
 * wait in call_once; later calls return the same table. The outcome stays in errore, so a failed
 * load is not tried again.
 */
#include "xlsx.h"

#include "core/dinamico.h"

#include <mutex>
#include <type_traits>

namespace vlm {

const FunzioniXlsx& libxlsxwriter() {
  static FunzioniXlsx f;
  static std::once_flag una_volta;
  std::call_once(una_volta, [] {
    // The soname of the headers the program is built with: their prototypes are the ones called.
    void* h = libreria_dinamica_apri("libxlsxwriter.so." LXW_SOVERSION, &f.errore);
    if (!h) return;
    // The pointer type comes from the field, so only the name string must be kept equal to it by
    // hand. After the first failed lookup errore is no longer empty: the remaining lookups are
    // skipped, their pointers stay null and the first message survives.
    auto cerca = [&](auto& funzione, const char* nome) {
      if (f.errore.empty())
        funzione = libreria_dinamica_simbolo<std::remove_reference_t<decltype(funzione)>>(h, nome, &f.errore);
    };
    cerca(f.format_set_align, "format_set_align");
    cerca(f.format_set_bg_color, "format_set_bg_color");
    cerca(f.format_set_bold, "format_set_bold");
    cerca(f.format_set_border, "format_set_border");
    cerca(f.format_set_border_color, "format_set_border_color");
    cerca(f.format_set_font_color, "format_set_font_color");
    cerca(f.format_set_font_name, "format_set_font_name");
    cerca(f.format_set_font_size, "format_set_font_size");
    cerca(f.format_set_pattern, "format_set_pattern");
    cerca(f.format_set_text_wrap, "format_set_text_wrap");
    cerca(f.lxw_strerror, "lxw_strerror");
    cerca(f.lxw_workbook_free, "lxw_workbook_free");
    cerca(f.workbook_add_format, "workbook_add_format");
    cerca(f.workbook_add_worksheet, "workbook_add_worksheet");
    cerca(f.workbook_close, "workbook_close");
    cerca(f.workbook_new_opt, "workbook_new_opt");
    cerca(f.workbook_validate_sheet_name, "workbook_validate_sheet_name");
    cerca(f.worksheet_autofilter, "worksheet_autofilter");
    cerca(f.worksheet_freeze_panes, "worksheet_freeze_panes");
    cerca(f.worksheet_merge_range, "worksheet_merge_range");
    cerca(f.worksheet_set_column, "worksheet_set_column");
    cerca(f.worksheet_set_row, "worksheet_set_row");
    cerca(f.worksheet_write_blank, "worksheet_write_blank");
    cerca(f.worksheet_write_number, "worksheet_write_number");
    cerca(f.worksheet_write_string, "worksheet_write_string");
  });
  // The library is left open, since the pointers lead into it.
  return f;
}

}  // namespace vlm
