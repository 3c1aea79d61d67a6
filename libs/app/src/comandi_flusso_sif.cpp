#include "app/comandi.h"
#include "app/dispatcher.h"

namespace vlm {

void comandi_flusso_sif_registra() {}

}  // namespace vlm
