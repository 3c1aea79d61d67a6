/*
 * Decides what a page may ask of the shell. A name with a colon is routed to the shell, which
 * checks it here against the window's label before acting; an address also has its scheme checked
 * before it goes to the system's handler.
 */
#include "shell/permessi.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace vlm {

namespace {

// An operation absent from this list is refused even to "main", so a new one must be added here
// too.
constexpr std::array<std::string_view, 14> OPERAZIONI = {
    OP_DIALOGO_APRI,       OP_DIALOGO_SALVA,   OP_DIALOGO_MESSAGGIO,   OP_DIALOGO_CONFERMA,
    OP_APRI_URL,           OP_RIVELA,          OP_FINESTRA_CREA,       OP_FINESTRA_TITOLO,
    OP_FINESTRA_ELENCO,    OP_FINESTRA_EMETTI, OP_FINESTRA_RIPRISTINA, OP_FINESTRA_FUOCO,
    OP_FINESTRA_MODIFICHE, OP_RISPOSTA_PARTE,
};

bool dialogo(std::string_view op) {
  return op == OP_DIALOGO_APRI || op == OP_DIALOGO_SALVA || op == OP_DIALOGO_MESSAGGIO || op == OP_DIALOGO_CONFERMA;
}

}  // namespace

bool operazione_shell(std::string_view nome) { return nome.find(':') != std::string_view::npos; }

bool permesso_concesso(std::string_view etichetta, std::string_view operazione) {
  if (std::find(OPERAZIONI.begin(), OPERAZIONI.end(), operazione) == OPERAZIONI.end()) return false;
  // Long answers reach any window in parts, so asking for a part is open to every label.
  if (etichetta == "main" || operazione == OP_RISPOSTA_PARTE) return true;
  if (etichetta == "guida-iec" || etichetta == "manuale") return !dialogo(operazione);
  return false;
}

bool url_apribile(std::string_view url) {
  auto due_punti = url.find(':');
  if (due_punti == std::string_view::npos) return false;
  std::string schema(url.substr(0, due_punti));
  std::transform(schema.begin(), schema.end(), schema.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string_view resto = url.substr(due_punti + 1);
  if (schema == "mailto" || schema == "tel") return true;
  if (schema == "http" || schema == "https") return resto.size() > 2 && resto.substr(0, 2) == "//";
  return false;
}

}  // namespace vlm
