// Commands: the example project.
#include "app/comandi.h"

namespace vlm {

void comandi_esempio_registra() {}

}  // namespace vlm
