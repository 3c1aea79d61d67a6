#pragma once
// Project files for tests: a file with the whole schema and nothing else, and the data
// of a project created the way the program creates one.
#include "db/connessione.h"
#include "db/progetto.h"
#include "prova/cartella.h"

#include <filesystem>
#include <string>

namespace vlm::prove {

// A new file at the path, foreign keys on, with every migration applied; aborts on a
// failure (nothing can be tested without it).
Connessione file_progetto_migrato(const std::filesystem::path& percorso);
// The same as "p.velmaro" in the folder.
Connessione file_progetto_migrato(const CartellaTemporanea& dir);

// The data of a test project: name " Impianto ", code " P-01 ", client "Cliente" and
// the given language (the blanks show that creation trims them).
NuovoProgetto nuovo_progetto(std::string lingua = "en");

}  // namespace vlm::prove
