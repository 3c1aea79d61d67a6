#pragma once
// The measurements of vlm-bench, one file per area (the names `--solo` takes).
#include "../cairo_grezzo.h"
#include "comune.h"
#include "pdf/registrazione.h"

namespace vlm::banco {

// operazioni.cpp
// Read by id, history, create and update on one hazard project.
Esito misura_operazioni(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella,
                        std::vector<std::string>& note);

// elenco.cpp
// The whole hazard table listed, each run in a fresh vlm-cmd process whose peak memory
// is reset after the sign-in, so that the peak belongs to the list.
Esito misura_elenco(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella,
                    std::vector<std::string>& note);

// salvataggio.cpp
// Saving a version of as many pending changes as the middle project has hazards, beside
// one transaction writing the same audit rows.
// The medians go to `misurate` too.
Esito misura_salvataggio(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella,
                         Mediane* misurate = nullptr);

// dispositivi.cpp
// A hazard read on the device project beside the same read on the small project,
// alternately.
Esito misura_dispositivi(const Ambiente& amb, Progetto& piccolo, Progetto& dispositivi,
                         std::vector<RigaTabella>& tabella);
// A SIF of three subsystems with ten devices each, on the device project: the
// calculation preview through vlm-cmd beside the floor of the same work done directly,
// which reads the SIF row, its assignments and its thirty device rows with prepared
// statements, runs the engine on the calculation input and writes the evaluation as JSON.
Esito misura_anteprima_sif(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella);

// promozione.cpp
// HAZOP promotion on a project of many hazards: the next code comes from one reading of
// the stored codes, so the command stays a small multiple of the raw work: the same
// reading, the insert of the hazard and the link on the entry, in one transaction.
Esito misura_promozione(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella);

// espansione.cpp
// docmd_espandi of a large text on the small project, beside the raw text floor.
Esito misura_espansione(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella,
                        std::vector<std::string>& note);

// esercizio.cpp
// A project of `sif_esercizio` SIFs, each with one device, and `eventi` demand-register
// events spread over them and over five years, with a failure for every tenth event and a
// bypass for every fiftieth. One row of each kind is created through vlm-cmd, the others
// are copies written directly.
Risultato<Progetto> progetto_esercizio_costruisci(const Ambiente& amb);
// The statistics of every SIF over five years through vlm-cmd, beside the raw SQLite
// aggregates of the same counts: demands by type and outcome, failures by device and mode,
// bypasses overlapping the period, written as JSON.
Esito misura_esercizio(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella,
                       std::vector<std::string>& note);

// dossier.cpp
// A project the size of a real one: hazards, cause and effect matrices with their points,
// SIFs with their devices and a current verification, a HAZOP study, and rows in every
// lifecycle register. One row of each kind is created through vlm-cmd; the others are
// copies of it written directly.
Risultato<Progetto> progetto_dossier_costruisci(const Ambiente& amb);
// The "project" print of every section this program can build: the selection, what the
// composition reads and the pages it lays out.
struct StampaProgetto {
  Json selezione;                     // the standard print without the sections this program cannot build
  std::string sezioni;                // "kept/all sections", as printed in the table
  std::vector<std::string> mancanti;  // the sections left out
  std::vector<std::pair<double, std::string>> da_sole;  // each section composed alone, slowest first
  std::vector<std::string> letture;  // every statement the composition ran, with its values written in
  Registrazione pagine;              // every operation of every page, as the renderer drew them
  std::size_t testi = 0;             // the text runs of the pages
};
// The print of the dossier project `p`, its sections tried one by one through vlm-cmd, then
// composed in this process by the program's own composer as the same user, its statements
// traced, and recorded by the program's renderer.
Risultato<StampaProgetto> stampa_progetto_prepara(const Ambiente& amb, Progetto& p);
// The raw floor of composing the print: a fresh read-only connection to `file` running
// the print's statements, every row stepped and every column read, then raw cairo
// drawing the same pages into `pdf`. The time in ms; that of the reads alone in `ms_letture`
// when given.
Risultato<double> stampa_grezza(const fs::path& file, const StampaProgetto& stampa, CairoGrezzo& cairo,
                                std::string& pdf, double* ms_letture = nullptr);
// The raw floor of writing a file safely: a new sibling written, flushed, renamed over the
// destination, the folder flushed.
Esito file_grezzo_scrivi(const fs::path& destinazione, std::string_view byte);
// The notes on the print: its floor's size, the slowest sections, those left out.
void stampa_note(const StampaProgetto& stampa, std::size_t byte_grezzo, std::vector<std::string>& note);
// The print composed through vlm-cmd (report_componi, its bytes answered) beside its reads
// with raw cairo drawing the same pages, and beside reading every row of the tables it
// prints, written as JSON.
Esito misura_dossier(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella,
                     std::vector<std::string>& note);
// The whole command the user runs to print: report_salva through vlm-cmd (composition
// with its reads, layout, rendering, the file written) beside the same reads, raw cairo
// drawing the same pages and the file written safely with plain system calls.
Esito misura_stampa_salva(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella,
                          std::vector<std::string>& note);

// quorvan.cpp
// The preview and the import of a generated export through vlm-cmd, beside plain SQLite
// inserts of the same rows (with the codes already decided) into a copy of an empty
// project file, in one transaction.
Esito misura_quorvan(const Ambiente& amb, std::vector<RigaTabella>& tabella);

// libreria.cpp
// The library's exchange archive of `quanti` devices, with 50 documents or none: export,
// preview against the same library, and import into an empty library through vlm-cmd, each
// beside the raw floor of the same work; the export also beside the zip program packing the
// archive's own entries at its default compression.
Esito misura_zip_libreria(const Ambiente& amb, std::int64_t quanti, bool con_documenti,
                          std::vector<RigaTabella>& tabella);

// sync.cpp
// A push of `quante` changed rows, from a project of as many hazards published to a hub,
// beside the floor of the same work done directly: the audit rows of the version read,
// written as one JSON package that is flushed to the disk, and applied to the hub database
// attached to the project's connection, in one transaction that updates each row by its
// global identifier and records its audit row. The medians go to `misurate` too.
// `storia`: the project holds that many audit rows (its own, saved and pushed with the
// publish) before the measured pushes. `dopo_altri`: before each measured push another
// workstation (a vlm-cmd of its own, with a configuration folder of its own) pushes a change
// of another hazard, and this one pulls it.
struct StoriaPush {
  std::int64_t storia = 0;
  bool dopo_altri = false;
};
Esito misura_push(const Ambiente& amb, std::vector<RigaTabella>& tabella, std::int64_t quante,
                  Mediane* misurate = nullptr, StoriaPush prima = {});

// pull.cpp
// A pull of `quante` changed hazards into a clone of the hub: the preview and the apply
// through vlm-cmd, each beside the floor of the same work done directly on the clone's
// file. With `pulled`, the project has that many hazards, and the clone has pulled a change
// of each of them first, so that the measured pull sits on as many pulled audit rows. The
// medians and the clone's audit rows go to `misurate` too.
struct MedianePull {
  Mediane anteprima;
  Mediane applica;
  std::int64_t righe_storia = 0;
};
Esito misura_pull(const Ambiente& amb, std::vector<RigaTabella>& tabella, std::int64_t quante,
                  MedianePull* misurate = nullptr, std::int64_t pulled = 0);

// storia.cpp
// The history of one hazard (storia_entita) on a project whose hazard table has `righe`
// audit rows, beside the raw select of that hazard's entries written as JSON. The medians go
// to `misurate` too.
Esito misura_storia(const Ambiente& amb, std::vector<RigaTabella>& tabella, std::int64_t righe,
                    Mediane* misurate = nullptr);

// chiavi.cpp
// A pull of `quante` records that this workstation made too with the same unique key (each
// becomes one record under the incoming identity) beside a pull of as many new records:
// two clones with as many unpushed records of their own, the one with the same keys, the
// other with keys of its own, pulling the same package. The preview runs on both in turn;
// each apply runs on a fresh copy of its clone.
Esito misura_chiavi(const Ambiente& amb, std::vector<RigaTabella>& tabella, std::int64_t quante);

// costi_pull.cpp
// A pull of `quante` new cause and effect matrices into a clone that holds as many, one in a
// hundred with a code the clone holds already: the preview through vlm-cmd beside its floor
// (the package checked; the register's codes read once, each row looked up by global uid and
// its code among those, labels, JSON). The medians go to `misurate` too.
Esito misura_anteprima_codici(const Ambiente& amb, std::vector<RigaTabella>& tabella, std::int64_t quante,
                              Mediane* misurate = nullptr);
// A one-record pull on a clone with `commit` unpushed commits, beside the save that wrote
// them; each beside its floor, each run on a fresh clone.
struct MedianeArretrato {
  Mediane salva;
  Mediane pull;
};
Esito misura_arretrato(const Ambiente& amb, std::vector<RigaTabella>& tabella, std::int64_t commit,
                       MedianeArretrato* misurate = nullptr);
// versioni_elenco on a project whose newest `mostrate` versions hold two commits each, after
// `storici` older commits, beside reading those versions and writing them as JSON. The
// medians and the audit rows of the project go to `misurate` and `righe`.
Esito misura_versioni(const Ambiente& amb, std::vector<RigaTabella>& tabella, std::int64_t storici,
                      std::int64_t mostrate, Mediane* misurate = nullptr, std::int64_t* righe = nullptr);

// avvio.cpp
// The start of a vlm-cmd process answering `versione` beside the sqlite3 shell's start
// answering its version; then the first open of the small project in a fresh vlm-cmd
// that has answered `versione` (so its start is not counted twice) beside a fresh sqlite3
// shell's PRAGMA quick_check of the same file. The same open beside quick_check on a
// fresh connection in this process, whose SQLite is long loaded and warm, is a note:
// the two sides are not alike, so it carries no target.
// Last, a large file that the program itself last left clean, opened and signed in to by a
// fresh vlm-cmd (misura_apertura_accesso below).
Esito misura_avvio(const Ambiente& amb, const Progetto& p, const Progetto& grande, std::vector<RigaTabella>& tabella,
                   std::vector<std::string>& note);
// progetto_apri + accedi of `file` in a fresh vlm-cmd that has answered `versione`, with the
// bytes it reads meanwhile. Warm (`fredda` false: the file as the program itself last left
// it), beside a bare open of the file and one query, and beside the same with the
// verification of the stored password hash that the sign-in makes. Cold (the file's times
// set anew before each run, as another program's write sets them, so the program checks it
// whole), beside the open, PRAGMA quick_check, the query and the hash verification.
Esito misura_apertura_accesso(const Ambiente& amb, const fs::path& file, const std::string& nome, bool fredda,
                              std::vector<RigaTabella>& tabella, std::vector<std::string>& note);
// The same, warm and cold, on a project of `grande` hazards grown by six saved versions
// that each change every hazard, built once and kept in the folder `cache` between runs.
Esito misura_cresciuto(const Ambiente& amb, const fs::path& cache, std::vector<RigaTabella>& tabella,
                       std::vector<std::string>& note);

// excel.cpp

Esito misura_excel(const Ambiente& amb, Progetto& pericoli, std::vector<RigaTabella>& tabella,
                   std::vector<std::string>& note);

}  // namespace vlm::banco
