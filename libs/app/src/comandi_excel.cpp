// Commands: the Excel workbooks of the registers.
#include "app/comandi.h"

namespace vlm {

void comandi_excel_registra() {}

}  // namespace vlm
