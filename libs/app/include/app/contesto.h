#pragma once
// The project context of a command: a connection of its own to the open project file
// (opened with all the checks and repairs of opening) and a copy of the signed-in user.
#include "app/stato.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"

namespace vlm {

struct ContestoProgetto {
  Connessione conn;
  Attore attore;
};

// "project.none_open" when no project is open (tested first), "auth.not_logged_in"
// when nobody is signed in, or the error of opening the file.
Risultato<ContestoProgetto> progetto_contesto(StatoApp& stato);

}  // namespace vlm
