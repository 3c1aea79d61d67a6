#include "app/comandi.h"
#include "app/dispatcher.h"

namespace vlm {

void comandi_docmd_registra() {}

}  // namespace vlm
