#pragma once
// libxlsxwriter, opened when the first workbook is created instead of at the program's
// start: a program that never writes a workbook does not load it and the zip library
// behind it. Each function keeps the header's prototype.
#include <xlsxwriter.h>

#include <string>

namespace vlm {

struct FunzioniXlsx {
  decltype(&::format_set_align) format_set_align = nullptr;
  decltype(&::format_set_bg_color) format_set_bg_color = nullptr;
  decltype(&::format_set_bold) format_set_bold = nullptr;
  decltype(&::format_set_border) format_set_border = nullptr;
  decltype(&::format_set_border_color) format_set_border_color = nullptr;
  decltype(&::format_set_font_color) format_set_font_color = nullptr;
  decltype(&::format_set_font_name) format_set_font_name = nullptr;
  decltype(&::format_set_font_size) format_set_font_size = nullptr;
  decltype(&::format_set_pattern) format_set_pattern = nullptr;
  decltype(&::format_set_text_wrap) format_set_text_wrap = nullptr;
  decltype(&::lxw_strerror) lxw_strerror = nullptr;
  decltype(&::lxw_workbook_free) lxw_workbook_free = nullptr;
  decltype(&::workbook_add_format) workbook_add_format = nullptr;
  decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
  decltype(&::workbook_close) workbook_close = nullptr;
  decltype(&::workbook_new_opt) workbook_new_opt = nullptr;
  decltype(&::workbook_validate_sheet_name) workbook_validate_sheet_name = nullptr;
  decltype(&::worksheet_autofilter) worksheet_autofilter = nullptr;
  decltype(&::worksheet_freeze_panes) worksheet_freeze_panes = nullptr;
  decltype(&::worksheet_merge_range) worksheet_merge_range = nullptr;
  decltype(&::worksheet_set_column) worksheet_set_column = nullptr;
  decltype(&::worksheet_set_row) worksheet_set_row = nullptr;
  decltype(&::worksheet_write_blank) worksheet_write_blank = nullptr;
  decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
  decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
  std::string errore;  // not empty: libxlsxwriter could not be loaded, and no pointer is to be called
};

// The functions, looked up once for the life of the process. Only a workbook that was
// created calls them: its creation fails with `errore` when the library is missing.
const FunzioniXlsx& libxlsxwriter();

}  // namespace vlm
