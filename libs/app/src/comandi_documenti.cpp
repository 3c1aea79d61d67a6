#include "app/comandi.h"
#include "app/dispatcher.h"

namespace vlm {

void comandi_documenti_registra() {}

}  // namespace vlm
