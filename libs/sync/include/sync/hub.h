#pragma once
// The hub folder: its file names, the state file, the lock that serialises writers on
// different workstations, atomic writes, moves that never replace, attachment files and
// the opening of the hub database.
#include "core/risultato.h"
#include "db/connessione.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vlm::sync {

inline constexpr std::string_view HUB_DB = "hub.velmaro";
inline constexpr std::string_view HUB_STATO = "hub_state.json";
inline constexpr std::string_view HUB_BLOCCO = "hub.lock";
inline constexpr std::string_view HUB_IN_ARRIVO = "incoming";
inline constexpr std::string_view HUB_APPLICATI = "applied";
inline constexpr std::string_view HUB_BLOBS = "blobs";

struct StatoHub {
  std::int64_t revision = 0;
  std::string updated_at;
};

// "io.error" {detail: path, ": ", the system's text}.
Errore errore_io_percorso(const std::filesystem::path& percorso, int numero_errore);
// The same from an "io.error" of the core layer (its detail gets the path in front).
Errore errore_io_percorso(const std::filesystem::path& percorso, const Errore& e);

// Every file of the hub is read through this: a regular file only (a pipe or a device
// put in the hub's place is refused at once, never waited on), of at most `massimo`
// bytes; failures as "io.error" naming the path ("file.too_large" {max} beyond the bound).
Risultato<std::string> file_hub_leggi(const std::filesystem::path& percorso, std::uint64_t massimo);
// Bounds of the files read from a hub: the state file, the lock file, a package file.
// Attachment files have the upload bound of the blob store.
inline constexpr std::uint64_t HUB_STATO_BYTE_MASSIMI = 1 << 20;
inline constexpr std::uint64_t HUB_BLOCCO_BYTE_MASSIMI = 1 << 12;
inline constexpr std::uint64_t HUB_PACCHETTO_BYTE_MASSIMI = std::uint64_t{1} << 30;

// Atomic write through the project's flushed path (core/file.h): a private temporary
// sibling beside the target, flushed, renamed over it, folder flushed; the
// file is readable and writable by the owner and the hub folder's group only.
Esito file_scrivi_atomico_hub(const std::filesystem::path& percorso, std::string_view contenuto);
// Creates the folder with its parents; an existing folder is no error.
Esito cartella_crea(const std::filesystem::path& percorso);
// Moves a file to a name that must be free (file_colloca_senza_sostituire): false
// (nothing moved) when the target exists. Never replaces, also when two workstations move
// at the same time. Failures as "io.error" naming the path.
Risultato<bool> file_sposta_senza_sostituire(const std::filesystem::path& da, const std::filesystem::path& a);

// The name of a consolidated package in "applied": revision zero-padded to 10 digits.
std::string nome_applicato(std::int64_t revisione, std::string_view package_uid);
std::string revisione_dieci_cifre(std::int64_t revisione);

Risultato<StatoHub> stato_hub_leggi(const std::string& cartella);
Esito stato_hub_scrivi(const std::string& cartella, std::int64_t revisione);
// The indented text of the state file (four lines, no final line feed).
std::string stato_hub_testo(const StatoHub& s);

// Timings of the lock: 50 tries, 100 ms apart, stale after 120 s. Tests shorten them
// with VLM_PROVA_HUB="stale=<ms>,pausa=<ms>,sospendi=<ms>" (sospendi: a holder stops
// refreshing its lock and sleeps that long just before its hub commit).
struct TempiBlocco {
  int tentativi = 50;
  std::int64_t pausa_ms = 100;
  std::int64_t stale_ms = 120000;
  std::int64_t sospendi_ms = 0;
};
TempiBlocco tempi_blocco();

struct StatoBlocco;
// The held hub lock. The file holds the time, a line feed, the holder's token and a line
// feed; while held, a thread refreshes its modification time, so a live holder never
// looks stale. Release deletes the file only while it still holds this token.
class BloccoHub {
 public:
  BloccoHub(std::filesystem::path percorso, std::string token, TempiBlocco tempi);
  BloccoHub(BloccoHub&&) noexcept;
  BloccoHub& operator=(BloccoHub&&) noexcept;
  ~BloccoHub();
  const std::filesystem::path& percorso() const;
  // "sync.hub_busy" when the lock file no longer holds this holder's token.
  Esito verifica() const;
  // Releases now (also done by the destructor).
  void rilascia();
  // Test hook: stops refreshing and sleeps `sospendi_ms`.
  void sospensione_prova();

 private:
  std::unique_ptr<StatoBlocco> s_;
};

Risultato<BloccoHub> hub_blocca(const std::string& cartella);

// True when `h` is 64 lower-case hexadecimal digits: only then is it used as a file name.
bool hash_valido(std::string_view h);
bool blob_hub_esiste(const std::string& cartella, std::string_view sha256);
Esito blob_hub_scrivi(const std::string& cartella, std::string_view sha256, std::string_view contenuto);
Risultato<std::optional<std::string>> blob_hub_leggi(const std::string& cartella, std::string_view sha256);

// Opens "hub.velmaro" to write into it: the checks and migrations of a project file, with
// SQLite's defensive settings, and none of the repairs of opening (no initial
// administrator, no completed data).
Risultato<Connessione> hub_db_apri(const std::string& cartella);
// Rolls back the journal that a holder killed inside its hub transaction left beside
// "hub.velmaro", which a read-only connection cannot do; nothing when there is none.
Esito giornale_caldo_risolvi(const std::string& cartella);
// Opens "hub.velmaro" read-only (after `giornale_caldo_risolvi`): the checks of a project
// file, no migrations or repairs.
Risultato<Connessione> hub_db_apri_lettura(const std::string& cartella);
// The hub database's revision: the largest hub_revision of its sync_package rows (none
// when it has no row).
Risultato<std::optional<std::int64_t>> revisione_db_leggi(const Connessione& hub);

// A damaged hub database is the team's file, not the user's project: the "project.damaged"
// {detail} of opening or reading "hub.velmaro" becomes "sync.hub_damaged" {path: that
// file, detail}; any other error is returned as it is.
Errore errore_hub_danneggiato(Errore e, const std::string& cartella);

}  // namespace vlm::sync
