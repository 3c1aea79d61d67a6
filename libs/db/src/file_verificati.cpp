#include "db/file_verificati.h"

#include "core/file.h"
#include "db/controllo_integrita.h"
#include "progetto_controlli.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vlm {

namespace {

// The most files recorded: the oldest records go first. Each line is under 120 bytes,
// so the file stays far below the size read back.
constexpr std::size_t RECORD_MASSIMI = 256;
constexpr std::uint64_t REGISTRO_BYTE_MASSIMI = 64 * 1024;

std::mutex& blocco() {
  static std::mutex m;
  return m;
}

std::filesystem::path& registro() {
  static std::filesystem::path p;
  return p;
}

std::int64_t ns_di(const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

template <typename T>
bool campo_leggi(std::string_view& riga, T& valore) {
  while (!riga.empty() && riga.front() == ' ') riga.remove_prefix(1);
  const auto [fine, ec] = std::from_chars(riga.data(), riga.data() + riga.size(), valore);
  if (ec != std::errc()) return false;
  riga.remove_prefix(static_cast<std::size_t>(fine - riga.data()));
  return true;
}

std::optional<IdentitaFileDb> riga_leggi(std::string_view riga) {
  IdentitaFileDb id;
  if (!campo_leggi(riga, id.dispositivo) || !campo_leggi(riga, id.inode) || !campo_leggi(riga, id.dimensione) ||
      !campo_leggi(riga, id.modificato_ns) || !campo_leggi(riga, id.cambiato_ns) || !campo_leggi(riga, id.contatore) ||
      !riga.empty()) {
    return std::nullopt;
  }
  return id;
}

std::string riga_scrivi(const IdentitaFileDb& id) {
  return std::to_string(id.dispositivo) + ' ' + std::to_string(id.inode) + ' ' + std::to_string(id.dimensione) + ' ' +
         std::to_string(id.modificato_ns) + ' ' + std::to_string(id.cambiato_ns) + ' ' + std::to_string(id.contatore) +
         '\n';
}

// The records as the file holds them, oldest first; a missing, unreadable or oversized
// file holds none, and a line that does not read as a record is left out.
std::vector<IdentitaFileDb> registro_leggi(const std::filesystem::path& p) {
  std::vector<IdentitaFileDb> righe;
  auto testo = file_leggi_limitato(p, REGISTRO_BYTE_MASSIMI);
  if (!testo.ok()) return righe;
  std::string_view resto(*testo);
  while (!resto.empty()) {
    const auto a_capo = resto.find('\n');
    const std::string_view riga = resto.substr(0, a_capo);
    resto.remove_prefix(a_capo == std::string_view::npos ? resto.size() : a_capo + 1);
    if (auto id = riga_leggi(riga)) righe.push_back(*id);
  }
  return righe;
}

bool stesso_file(const IdentitaFileDb& a, const IdentitaFileDb& b) {
  return a.dispositivo == b.dispositivo && a.inode == b.inode;
}

std::uint32_t grande_endian(const unsigned char* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
}

}  // namespace

void file_verificati_imposta(std::filesystem::path p) {
  std::lock_guard<std::mutex> l(blocco());
  registro() = std::move(p);
}

Risultato<IdentitaFileDb> identita_file_db_leggi(const Connessione& c, const std::filesystem::path& percorso) {
  struct stat st {};
  if (::stat(percorso.c_str(), &st) != 0) return errore_accesso("the database file cannot be examined");
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(c.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods) {
    return errore_accesso("the database file has no open handle");
  }
  unsigned char h[28];
  const int rc = f->pMethods->xRead(f, h, sizeof h, 0);
  if (rc != SQLITE_OK) return errore_da_sqlite(GuastoSqlite{true, rc, std::string(sqlite3_errstr(rc))});
  IdentitaFileDb id;
  id.dispositivo = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.dimensione = static_cast<std::int64_t>(st.st_size);
  id.modificato_ns = ns_di(st.st_mtim);
  id.cambiato_ns = ns_di(st.st_ctim);
  id.contatore = grande_endian(h + 24);
  return id;
}

Risultato<std::optional<IdentitaFileDb>> identita_pulita_leggi(const Connessione& c,
                                                               const std::filesystem::path& percorso,
                                                               std::int64_t versione_dati) {
  std::optional<Transazione> lettura;
  if (!c.in_transazione()) {
    VLM_ASSEGNA(Transazione t, Transazione::inizia(c, "BEGIN DEFERRED"));
    lettura.emplace(std::move(t));
  }
  // The first read of the transaction takes SQLite's shared lock: no commit of anyone
  // else lands between the data version and the identity.
  VLM_ASSEGNA(std::int64_t versione, intero_seleziona(c, "PRAGMA data_version"));
  if (versione != versione_dati) return std::optional<IdentitaFileDb>{};
  VLM_ASSEGNA(IdentitaFileDb id, identita_file_db_leggi(c, percorso));
  if (lettura) VLM_PROVA(lettura->conferma());
  return std::optional<IdentitaFileDb>(id);
}

bool identita_registrata(const IdentitaFileDb& id) {
  std::lock_guard<std::mutex> l(blocco());
  if (registro().empty()) return false;
  const auto righe = registro_leggi(registro());
  return std::find(righe.begin(), righe.end(), id) != righe.end();
}

void identita_registra(const IdentitaFileDb& id) {
  std::lock_guard<std::mutex> l(blocco());
  if (registro().empty()) return;
  // File times come from the kernel's coarse clock: a change made within the tick of the
  // last one would leave the same times. Once that clock is past the recorded times, any
  // later change moves them. The tick is a few milliseconds; a clock that does not move
  // past them within a second (set back, or a file stamped in the future) records nothing.
  const std::int64_t ultimo = std::max(id.modificato_ns, id.cambiato_ns);
  for (int i = 0;; ++i) {
    timespec ora{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &ora);
    if (ns_di(ora) > ultimo) break;
    if (i >= 1000) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  auto righe = registro_leggi(registro());
  if (!righe.empty() && righe.back() == id) return;
  std::erase_if(righe, [&](const IdentitaFileDb& r) { return stesso_file(r, id); });
  righe.push_back(id);
  if (righe.size() > RECORD_MASSIMI) righe.erase(righe.begin(), righe.end() - RECORD_MASSIMI);
  std::string testo;
  for (const auto& r : righe) testo += riga_scrivi(r);
  std::error_code ec;
  std::filesystem::create_directories(registro().parent_path(), ec);
  (void)file_scrivi_atomico(registro(), testo, MODO_FILE_PRIVATO);
}

Risultato<ControlloIntegrita> integrita_controlla(const Connessione& c, const std::filesystem::path& percorso) {
  VLM_ASSEGNA(Transazione lettura, Transazione::inizia(c, "BEGIN DEFERRED"));
  VLM_ASSEGNA(std::int64_t versione, intero_seleziona(c, "PRAGMA data_version"));
  auto id = identita_file_db_leggi(c, percorso);
  const bool registrata = id.ok() && identita_registrata(*id);
  if (!registrata) VLM_PROVA(integrita_verifica(c, percorso));
  VLM_PROVA(lettura.conferma());
  ControlloIntegrita esito{versione, std::nullopt};
  if (registrata) esito.registrata = *id;
  return esito;
}

void integrita_registra_dopo_scrittura(const Connessione& c, const std::filesystem::path& percorso,
                                       ControlloIntegrita& controllo) {
  if (c.in_transazione()) return;
  auto id = identita_pulita_leggi(c, percorso, controllo.versione_dati);
  if (!id.ok() || !*id) return;
  if (controllo.registrata && *controllo.registrata == **id) return;
  identita_registra(**id);
  controllo.registrata = **id;
}

}  // namespace vlm
