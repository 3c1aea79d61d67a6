// The desktop program: one window whose page is the embedded interface, talking to
// the back end through named commands.
#include "app/dispatcher.h"
#include "app/stato.h"
#include "shell/contesto.h"
#include "shell/shell.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace vlm {

// The window icon table, generated at build time from icona/.
TabellaRisorse icone_applicazione();

namespace {

constexpr std::size_t STACK_CONTESTO = 8 * 1024 * 1024;

// When the window "main" is destroyed the application ends with code 0; every other
// window (the help windows) closes with it.
void finestra_evento_gestisci(std::string_view etichetta, EventoFinestra evento) {
  if (etichetta != "main") return;
  if (evento != EventoFinestra::Distrutta) return;
  shell_esci(0);
}

void* contesto_thread_main(void* uscita) {
  *static_cast<ContestoApp*>(uscita) = contesto_app_inoltra(risorse_interfaccia(), icone_applicazione());
  return nullptr;
}

// Builds the context on its own thread with an 8 MiB stack and waits for it.
ContestoApp contesto_costruisci() {
  ContestoApp contesto;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int err = pthread_attr_setstacksize(&attr, STACK_CONTESTO);
  pthread_t thread;
  if (err == 0) err = pthread_create(&thread, &attr, contesto_thread_main, &contesto);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(err));
    std::abort();
  }
  pthread_setname_np(thread, "vlm-contesto");
  pthread_join(thread, nullptr);
  return contesto;
}

int app_avvia(bool automazione) {
  std::unique_ptr<StatoApp> stato;
  ConfigShell config;
  // The opener first, then the dialogs.
  config.servizio_opener = true;
  config.servizio_dialoghi = true;
  comandi_registra_tutti();
  config.gestore = [&stato](const Richiesta& richiesta) {
    RispostaComando risposta = comando_smista(*stato, richiesta);
    return risposta_testo(risposta);
  };
  config.preparazione = [&stato] { stato = app_prepara(); };
  config.regola_eventi = finestra_evento_gestisci;
  config.automazione = automazione;

  ContestoApp contesto = contesto_costruisci();
  std::string errore;
  auto codice = shell_esegui(std::move(config), std::move(contesto), errore);
  if (!codice) {
    std::fprintf(stderr, "error while running Velmaro: %s\n", errore.c_str());
    return 101;
  }
  return *codice;
}

}  // namespace
}  // namespace vlm

int main(int argc, char** argv) {
  // The only argument read: "--automation", given by WebKitWebDriver to the program it drives.
  bool automazione = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") automazione = true;
  }
  return vlm::app_avvia(automazione);
}
