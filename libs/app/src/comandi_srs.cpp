#include "app/comandi.h"
#include "app/dispatcher.h"

namespace vlm {

void comandi_srs_registra() {}

}  // namespace vlm
