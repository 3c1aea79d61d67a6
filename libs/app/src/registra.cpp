/*
 * Fills the command table once per process, however many callers ask for it. Service registration
 * runs first and the command modules follow in a fixed order; a caller arriving during the first
 * run waits until it has finished.
 */
#include "app/comandi.h"
#include "app/dispatcher.h"
#include "documenti/servizi.h"
#include "sif/dispositivi.h"

#include <mutex>

namespace vlm {

void comandi_registra_tutti() {
  // Registering a name twice stops the program, so a repeated call must not reach the list again.
  static std::once_flag una_volta;
  std::call_once(una_volta, [] {
    // Services that lower layers call back into, then the command table.
    documenti_servizi_registra();
    sif_servizi_registra();
    comandi_progetto_registra();
    comandi_utenti_registra();
    comandi_entita_registra();
    comandi_versioni_registra();
    comandi_calcolo_registra();
    comandi_analisi_registra();
    comandi_sif_registra();
    comandi_flusso_sif_registra();
    comandi_srs_registra();
    comandi_docmd_registra();
    comandi_registri_registra();
    comandi_libreria_registra();
    comandi_sync_registra();
    comandi_documenti_registra();
    comandi_report_registra();
    comandi_excel_registra();
    comandi_importa_registra();
    comandi_esempio_registra();
  });
}

}  // namespace vlm
