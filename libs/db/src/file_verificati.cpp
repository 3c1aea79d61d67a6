#include "db/file_verificati.h"

#include "core/file.h"
#include "core/ganci_prova.h"
#include "db/controllo_integrita.h"
#include "progetto_controlli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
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

// Files (device, inode) in which a command of this process met damage since their last
// whole check: never recorded, never trusted by their record. Under blocco().
std::set<std::pair<std::uint64_t, std::uint64_t>>& danneggiati() {
  static std::set<std::pair<std::uint64_t, std::uint64_t>> d;
  return d;
}

std::atomic<std::uint64_t> attese{0};
std::atomic<std::int64_t> scarto_orologio_ns{0};

// A record kept until the RegistrazioniDifferite of its thread end, with its file's path.
struct RecordDifferito {
  IdentitaFileDb id;
  std::filesystem::path percorso;
  std::vector<std::int64_t> segni;
};
thread_local int differimenti = 0;
thread_local std::vector<RecordDifferito> differite;

std::int64_t ns_di(const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

template <typename T>
bool campo_leggi(std::string_view& riga, T& valore) {
  while (!riga.empty() && riga.front() == ' ') riga.remove_prefix(1);
  const auto [fine, ec] = std::from_chars(riga.data(), riga.data() + riga.size(), valore);
  if (ec != std::errc()) return false;
  riga.remove_prefix(static_cast<std::size_t>(fine - riga.data()));
  return true;
}

// A line: the identity's six numbers, then the marks of the file's state, if any.
std::optional<RecordFileDb> riga_leggi(std::string_view riga) {
  RecordFileDb r;
  IdentitaFileDb& id = r.id;
  if (!campo_leggi(riga, id.dispositivo) || !campo_leggi(riga, id.inode) || !campo_leggi(riga, id.dimensione) ||
      !campo_leggi(riga, id.modificato_ns) || !campo_leggi(riga, id.cambiato_ns) || !campo_leggi(riga, id.contatore)) {
    return std::nullopt;
  }
  while (!riga.empty()) {
    std::int64_t segno = 0;
    if (!campo_leggi(riga, segno)) return std::nullopt;
    r.segni.push_back(segno);
  }
  return r;
}

std::string riga_scrivi(const RecordFileDb& r) {
  const IdentitaFileDb& id = r.id;
  std::string riga = std::to_string(id.dispositivo) + ' ' + std::to_string(id.inode) + ' ' +
                     std::to_string(id.dimensione) + ' ' + std::to_string(id.modificato_ns) + ' ' +
                     std::to_string(id.cambiato_ns) + ' ' + std::to_string(id.contatore);
  for (std::int64_t segno : r.segni) riga += ' ' + std::to_string(segno);
  return riga + '\n';
}

// The records as the file holds them, oldest first; a missing, unreadable or oversized
// file holds none, and a line that does not read as a record is left out.
std::vector<RecordFileDb> registro_leggi(const std::filesystem::path& p) {
  std::vector<RecordFileDb> righe;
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

// The beginning of the unix VFS's file object, as SQLite has laid it out for many years:
// its methods, its VFS, its inode information, then its descriptor.
struct InizioFileUnix {
  const sqlite3_io_methods* metodi;
  sqlite3_vfs* vfs;
  void* inode;
  int descrittore;
};

// The descriptor through which the connection reads its main file, or -1. SQLite gives no
// call for it: it is taken from the unix VFS's file object, and only when the object's own
// VFS pointer is where that layout puts it and the descriptor names a regular file.
int descrittore_db(sqlite3* db) {
  sqlite3_vfs* vfs = nullptr;
  sqlite3_file* f = nullptr;
  if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK || !vfs || !vfs->zName ||
      std::strncmp(vfs->zName, "unix", 4) != 0) {
    return -1;
  }
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods) return -1;
  const auto* u = reinterpret_cast<const InizioFileUnix*>(f);
  if (u->vfs != vfs || u->descrittore < 0) return -1;
  struct stat st {};
  if (::fstat(u->descrittore, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return u->descrittore;
}

// The coarse clock that stamps file times, as this process reads it.
std::int64_t ora_ns() {
  timespec ora{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &ora);
  return ns_di(ora) + scarto_orologio_ns.load();
}

// One tick of that clock.
std::int64_t scatto_ns() {
  timespec r{};
  if (::clock_getres(CLOCK_REALTIME_COARSE, &r) == 0 && ns_di(r) > 0) return ns_di(r);
  return 4000000;
}

// True once the clock is past `ultimo`, waiting for it a tick or two at most; false at once
// for a time further ahead (stamped by another clock, or set in the future).
bool orologio_oltre(std::int64_t ultimo, bool puo_attendere) {
  const std::int64_t scatto = scatto_ns();
  for (int i = 0;; ++i) {
    const std::int64_t ora = ora_ns();
    if (ora > ultimo) return true;
    if (!puo_attendere || i >= 3 || ultimo - ora >= 2 * scatto) return false;
    attese.fetch_add(1);
    evento_prova("attesa orologio");
    std::this_thread::sleep_for(std::chrono::nanoseconds(scatto));
  }
}

// The clock of the file system that holds `percorso`, as it stamps a file made now beside it
// (a file server stamps with its own clock, whatever this workstation's says): a hidden
// file made, examined and removed at once. None when no file can be made there.
std::optional<std::int64_t> orologio_file_system_ns(const std::filesystem::path& percorso) {
  const std::filesystem::path sonda = file_temporaneo_accanto(percorso, ".tmp");
  const int fd = ::open(sonda.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, MODO_FILE_PRIVATO);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  const bool letto = ::fstat(fd, &st) == 0;
  ::close(fd);
  ::unlink(sonda.c_str());
  evento_prova("orologio del file system");
  if (!letto) return std::nullopt;
  return std::min(ns_di(st.st_mtim), ns_di(st.st_ctim));
}

// True once the file system's own clock is past `ultimo`, waiting for it a tick or two at
// most; false for a file stamped further ahead of the clock of its own file system (set in
// the future by hand) or where no file can be made beside it.
bool file_system_oltre(std::int64_t ultimo, const std::filesystem::path& percorso) {
  const std::int64_t scatto = scatto_ns();
  for (int i = 0;; ++i) {
    const auto ora = orologio_file_system_ns(percorso);
    if (!ora) return false;
    if (*ora > ultimo) return true;
    if (i >= 3 || ultimo - *ora >= 2 * scatto) return false;
    evento_prova("attesa file system");
    std::this_thread::sleep_for(std::chrono::nanoseconds(scatto));
  }
}

void registro_scrivi(const IdentitaFileDb& id, const std::vector<std::int64_t>& segni) {
  std::lock_guard<std::mutex> l(blocco());
  if (registro().empty() || danneggiati().count({id.dispositivo, id.inode})) return;
  auto righe = registro_leggi(registro());
  if (!righe.empty() && righe.back().id == id && righe.back().segni == segni) return;
  std::erase_if(righe, [&](const RecordFileDb& r) { return stesso_file(r.id, id); });
  righe.push_back({id, segni});
  if (righe.size() > RECORD_MASSIMI) righe.erase(righe.begin(), righe.end() - RECORD_MASSIMI);
  std::string testo;
  for (const auto& r : righe) testo += riga_scrivi(r);
  std::error_code ec;
  std::filesystem::create_directories(registro().parent_path(), ec);
  (void)file_scrivi_atomico(registro(), testo, MODO_FILE_PRIVATO);
}

// Forgets the records of the file (device, inode); with `danneggiato` it is also barred
// from being recorded again until a whole check finds it sound.
void file_dimentica(std::uint64_t dispositivo, std::uint64_t inode, bool danneggiato) {
  std::lock_guard<std::mutex> l(blocco());
  if (danneggiato) danneggiati().insert({dispositivo, inode});
  if (registro().empty()) return;
  auto righe = registro_leggi(registro());
  const auto prima = righe.size();
  std::erase_if(righe, [&](const RecordFileDb& r) { return r.id.dispositivo == dispositivo && r.id.inode == inode; });
  if (righe.size() == prima) return;
  std::string testo;
  for (const auto& r : righe) testo += riga_scrivi(r);
  (void)file_scrivi_atomico(registro(), testo, MODO_FILE_PRIVATO);
}

// SQLite met damage in the file a connection holds: its record goes, and it is not
// recorded again before a whole check.
void danno_incontrato(sqlite3* db) {
  const int fd = descrittore_db(db);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return;
  file_dimentica(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true);
}

}  // namespace

void file_verificati_imposta(std::filesystem::path p) {
  danno_osservatore_imposta(danno_incontrato);
  std::lock_guard<std::mutex> l(blocco());
  registro() = std::move(p);
}

std::uint64_t identita_attese_contate() { return attese.load(); }

void file_verificati_orologio_sposta(std::chrono::nanoseconds scarto) { scarto_orologio_ns.store(scarto.count()); }

Risultato<IdentitaFileDb> identita_file_db_leggi(const Connessione& c, const std::filesystem::path& percorso) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(c.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods) {
    return errore_accesso("the database file has no open handle");
  }
  const int fd = descrittore_db(c.handle());
  if (fd < 0) return errore_accesso("the database file has no open descriptor");
  unsigned char h[28];
  const int rc = f->pMethods->xRead(f, h, sizeof h, 0);
  if (rc != SQLITE_OK) return errore_da_sqlite(GuastoSqlite{true, rc, std::string(sqlite3_errstr(rc))});
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errore_accesso("the database file cannot be examined");
  // The path must still name the file held open: a file moved over it is another file.
  struct stat al_percorso {};
  if (::stat(percorso.c_str(), &al_percorso) != 0 || al_percorso.st_dev != st.st_dev ||
      al_percorso.st_ino != st.st_ino) {
    return errore_accesso("the path no longer names the database file held open");
  }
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
  SorveglianzaFile& s = c.sorveglianza();
  // The change counter moves with every commit through SQLite, and no other connection
  // committed: with the counter where the last clean state left it the connection wrote
  // nothing, so any other change of the file is someone else's.
  if (s.nota && !s.alterata && id.contatore == s.contatore &&
      (id.dispositivo != s.dispositivo || id.inode != s.inode || id.dimensione != s.dimensione ||
       id.modificato_ns != s.modificato_ns || id.cambiato_ns != s.cambiato_ns)) {
    s.alterata = true;
  }
  if (s.alterata) {
    identita_dimentica(id);
    return std::optional<IdentitaFileDb>{};
  }
  sorveglianza_arma(c, id);
  return std::optional<IdentitaFileDb>(id);
}

void sorveglianza_arma(const Connessione& c, const IdentitaFileDb& id) {
  SorveglianzaFile& s = c.sorveglianza();
  s.descrittore = descrittore_db(c.handle());
  s.nota = true;
  s.armata = true;
  s.dispositivo = id.dispositivo;
  s.inode = id.inode;
  s.dimensione = id.dimensione;
  s.modificato_ns = id.modificato_ns;
  s.cambiato_ns = id.cambiato_ns;
  s.contatore = id.contatore;
}

bool identita_registrata(const IdentitaFileDb& id) {
  std::lock_guard<std::mutex> l(blocco());
  if (registro().empty() || danneggiati().count({id.dispositivo, id.inode})) return false;
  const auto righe = registro_leggi(registro());
  return std::any_of(righe.begin(), righe.end(), [&](const RecordFileDb& r) { return r.id == id; });
}

std::optional<RecordFileDb> record_file_db_leggi(const IdentitaFileDb& id) {
  std::lock_guard<std::mutex> l(blocco());
  if (registro().empty() || danneggiati().count({id.dispositivo, id.inode})) return std::nullopt;
  for (auto& r : registro_leggi(registro()))
    if (stesso_file(r.id, id)) return std::move(r);
  return std::nullopt;
}

void identita_registra(const IdentitaFileDb& id, const std::filesystem::path& percorso,
                       const std::vector<std::int64_t>& segni) {
  {
    std::lock_guard<std::mutex> l(blocco());
    if (registro().empty()) return;
  }
  // File times come from the coarse clock of the file system that holds the file: a change
  // made within the tick of the last one would leave the same times. Once that clock is past
  // the recorded times, any later change moves them. This process's clock answers at once
  // when it is past them; otherwise (the same tick, or a file server whose clock runs ahead
  // of this workstation's) the file system's own clock is read beside the file.
  const std::int64_t ultimo = std::max(id.modificato_ns, id.cambiato_ns);
  if (orologio_oltre(ultimo, differimenti == 0)) {
    registro_scrivi(id, segni);
    return;
  }
  if (differimenti > 0) {
    differite.push_back({id, percorso, segni});
    return;
  }
  if (file_system_oltre(ultimo, percorso)) registro_scrivi(id, segni);
}

void identita_dimentica(const IdentitaFileDb& id) { file_dimentica(id.dispositivo, id.inode, false); }

void identita_controllata(const IdentitaFileDb& id) {
  std::lock_guard<std::mutex> l(blocco());
  danneggiati().erase({id.dispositivo, id.inode});
}

RegistrazioniDifferite::RegistrazioniDifferite() { ++differimenti; }

RegistrazioniDifferite::~RegistrazioniDifferite() { concludi(); }

void RegistrazioniDifferite::concludi() {
  if (!attiva_) return;
  attiva_ = false;
  if (--differimenti > 0) return;
  std::vector<RecordDifferito> da_fare;
  da_fare.swap(differite);
  for (const auto& r : da_fare) identita_registra(r.id, r.percorso, r.segni);
}

Risultato<ControlloIntegrita> integrita_controlla(const Connessione& c, const std::filesystem::path& percorso,
                                                  const ControlloAggiunte* aggiunte) {
  VLM_ASSEGNA(Transazione lettura, Transazione::inizia(c, "BEGIN DEFERRED"));
  VLM_ASSEGNA(std::int64_t versione, intero_seleziona(c, "PRAGMA data_version"));
  pausa_prova("controllo");
  auto id = identita_file_db_leggi(c, percorso);
  const bool registrata = id.ok() && identita_registrata(*id);
  // SQLite's own finding that the file is corrupt is told as the file's damage.
  auto come_danno = [&](Esito verificata) -> Esito {
    if (!verificata.ok() && verificata.errore().key().rfind("db.", 0) == 0) {
      if (auto danno = errore_danno(c)) return *danno;
    }
    return verificata;
  };
  bool garantita = registrata;
  if (!registrata && id.ok() && aggiunte) {
    // The same file, recorded clean with the marks of its state, and grown since by commits
    // only: what they added is read, the rest stays as it was checked.
    const std::optional<RecordFileDb> prima = record_file_db_leggi(*id);
    const std::uint32_t commit = id->contatore - (prima ? prima->id.contatore : id->contatore);
    if (prima && !prima->segni.empty() && commit > 0 && commit < (1u << 31) && id->dimensione >= prima->id.dimensione) {
      evento_prova("controllo aggiunte " + percorso.filename().string());
      VLM_PROVA(come_danno([&]() -> Esito {
        VLM_PROVA(lunghezza_file_verifica(percorso));
        VLM_ASSEGNA(garantita, aggiunte->verifica(c, prima->segni, commit));
        return successo();
      }()));
    }
  }
  if (!garantita) {
    evento_prova("controllo intero " + percorso.filename().string());
    VLM_PROVA(come_danno(integrita_verifica(c, percorso)));
  }
  ControlloIntegrita esito{versione, std::nullopt, {}};
  if (aggiunte) {
    auto segni = aggiunte->segni(c);
    if (!segni.ok()) return come_danno(std::move(segni).errore()).errore();
    esito.segni = std::move(*segni);
  }
  VLM_PROVA(lettura.conferma());
  if (id.ok()) {
    if (!garantita) identita_controllata(*id);
    // The file as checked (or found recorded) is the connection's clean state from here.
    SorveglianzaFile& s = c.sorveglianza();
    s.alterata = false;
    sorveglianza_arma(c, *id);
  }
  if (registrata) esito.registrata = *id;
  return esito;
}

void integrita_registra_dopo_scrittura(const Connessione& c, const std::filesystem::path& percorso,
                                       ControlloIntegrita& controllo) {
  if (c.in_transazione()) return;
  auto id = identita_pulita_leggi(c, percorso, controllo.versione_dati);
  if (!id.ok() || !*id) return;
  if (controllo.registrata && *controllo.registrata == **id) return;
  identita_registra(**id, percorso, controllo.segni);
  controllo.registrata = **id;
}

}  // namespace vlm
