#pragma once
// The command modules, one per area; each registers its commands in the dispatcher's
// table (comandi_registra_tutti calls them all once at start-up).
#include <filesystem>

namespace vlm {

void comandi_progetto_registra();    // version, preferences, session, project lifecycle
void comandi_utenti_registra();      // sign-in, sign-out, users
void comandi_entita_registra();      // generic entity commands
void comandi_versioni_registra();    // saved versions and history
void comandi_calcolo_registra();     // the calculation engine's reference cases
void comandi_sif_registra();         // SIF evaluation and SIL verification revisions
void comandi_analisi_registra();     // hazard analysis: HAZOP promotion, C&E matrix copy, LOPA evaluation
void comandi_flusso_sif_registra();  // verification review, validation status, SIF codes and copies
void comandi_srs_registra();         // the SRS of a SIF: prefill, record, revisions
void comandi_docmd_registra();       // the project's safety documents (FSMP, overall SRS)
void comandi_registri_registra();    // lifecycle registers: changes, programs, bypasses, failures, statistics
void comandi_libreria_registra();    // the device library file and project devices taken from it
void comandi_sync_registra();        // hub synchronisation: publish, connect, clone, push, pull
void comandi_documenti_registra();   // controlled documents: numbering, subtypes, links, workflow, files
void comandi_report_registra();      // PDF reports: section catalogue, standard prints, composing, logo
void comandi_excel_registra();       // Excel workbooks of the registers
void comandi_importa_registra();     // import of the sibling web product's export archives
void comandi_esempio_registra();     // the example project

struct StatoApp;
// A new project or another project file becomes the open one, nobody signed in.
void sessione_imposta(StatoApp& s, const std::filesystem::path& p);

// The path with the project file extension "velmaro" forced on its file name.
std::filesystem::path estensione_forza(const std::filesystem::path& p);

}  // namespace vlm
