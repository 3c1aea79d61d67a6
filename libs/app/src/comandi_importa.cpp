// Commands: import of the sibling web product's export archives.
#include "app/comandi.h"

namespace vlm {

void comandi_importa_registra() {}

}  // namespace vlm
