#include "app/comandi.h"
#include "app/dispatcher.h"

namespace vlm {

void comandi_report_registra() {}

}  // namespace vlm
