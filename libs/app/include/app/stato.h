#pragma once
// The one application state of the process.
#include "core/risultato.h"

#include <memory>
#include <string>

namespace vlm {

struct StatoApp;

// Determines the configuration and data folders ($VLM_CONFIG_DIR, else the XDG folders
// of the application identifier), reads the preferences and builds the state.
std::unique_ptr<StatoApp> app_prepara();

}  // namespace vlm
