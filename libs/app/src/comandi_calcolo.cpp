#include "app/comandi.h"
#include "app/dispatcher.h"
#include "app/stato.h"
#include "calc/verifica.h"

namespace vlm {

void comandi_calcolo_registra() {
  // Runs the engine's reference cases; needs no project and no sign-in, and reads no
  // arguments.
  comando_registra("validazione_strumento", {},
                   [](StatoApp&, Argomenti&) -> Risultato<Json> { return validazione_strumento_esegui(VERSIONE_APP); });
}

}  // namespace vlm
