#include "app/comandi.h"
#include "app/dispatcher.h"

namespace vlm {

void comandi_sync_registra() {}

}  // namespace vlm
