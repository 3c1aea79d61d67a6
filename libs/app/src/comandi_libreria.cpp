#include "app/comandi.h"
#include "app/dispatcher.h"

namespace vlm {

void comandi_libreria_registra() {}

}  // namespace vlm
