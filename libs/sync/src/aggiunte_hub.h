#pragma once
// What a consolidation trusts of the hub another workstation has written since this
// workstation last left it clean: the others change the hub only by appending packages, so
// what they added is read instead of the whole file.
#include "db/controllo_integrita.h"

namespace vlm::sync {

// The marks of the hub's state (how far its packages, audit commits and attachments reach)
// and the reading of what was added after them.
const ControlloAggiunte& controllo_aggiunte_hub();

}  // namespace vlm::sync
