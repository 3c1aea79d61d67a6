#include "app/comandi_base.h"
#include "app/dispatcher.h"

#include <mutex>

namespace vlm {

void comandi_registra_tutti() {
  static std::once_flag una_volta;
  std::call_once(una_volta, [] { comandi_base_registra(); });
}

}  // namespace vlm
