#pragma once
// The desktop shell on GTK 3 and WebKitGTK: windows with labels, each showing the
// application's embedded interface through its own scheme, the command bridge, the
// dialog and opener services, and the event loop.
#include "shell/contesto.h"
#include "shell/ponte.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vlm {

enum class EventoFinestra {
  Distrutta,  // the window has been destroyed
};

// Called for every event of every window, on the main thread, with the window's label.
using RegolaEventi = std::function<void(std::string_view etichetta, EventoFinestra evento)>;

struct ConfigShell {
  // The opener service: links to "http(s)", "mailto" and "tel" addresses go to the
  // system's default handler; "open a URL" and "reveal a file" for the pages.
  bool servizio_opener = false;
  // The dialog service: open and save dialogs, message and confirmation boxes; the
  // page's alert and confirm become native boxes.
  bool servizio_dialoghi = false;
  // Every application command from a page; run on one worker thread, one at a time.
  GestoreComandi gestore;
  // Run once while the application is built, before any command is served.
  std::function<void()> preparazione;
  RegolaEventi regola_eventi;
  // Driven by WebKitWebDriver: the web views accept an automation session.
  bool automazione = false;
};

// Builds the application with the context, creates the main window and runs the
// event loop on the calling thread. Returns the exit code when the loop ends; when
// the application cannot be built, returns nothing and sets `errore`.
std::optional<int> shell_esegui(ConfigShell config, ContestoApp contesto, std::string& errore);

// Ends the event loop with this exit code, closing every window.
void shell_esci(int codice);

}  // namespace vlm
