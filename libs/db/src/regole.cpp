#include "db/regole.h"

namespace vlm {

Esito entita_valida(const Connessione&, std::string_view, const Json*, Json&) { return successo(); }

}  // namespace vlm
