#include "app/comandi.h"
#include "app/dispatcher.h"

namespace vlm {

void comandi_registri_registra() {}

}  // namespace vlm
