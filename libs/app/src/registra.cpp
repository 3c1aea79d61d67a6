#include "app/comandi_base.h"
#include "app/dispatcher.h"
#include "documenti/servizi.h"

#include <mutex>

namespace vlm {

void comandi_registra_tutti() {
  static std::once_flag una_volta;
  std::call_once(una_volta, [] {
    // Services that lower layers call back into, then the command table.
    documenti_servizi_registra();
    comandi_base_registra();
  });
}

}  // namespace vlm
