// The hub folder: its files, the state file, the lock that serialises writers, atomic
// writes, attachment files and the opening of the hub's database.
#include "sync/hub.h"

#include "aggiunte_hub.h"

#include "core/file.h"
#include "core/ganci_prova.h"
#include "core/json.h"
#include "core/tempo.h"
#include "core/testo.h"
#include "db/blob.h"
#include "db/file_verificati.h"
#include "db/progetto.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace vlm::sync {

namespace fs = std::filesystem;

namespace {

std::string testo_di(const fs::path& p) { return utf8_ripara(p.string()); }

fs::path cartella_di(const std::string& c) { return fs::path(c); }

}  // namespace

Errore errore_io_percorso(const fs::path& percorso, int numero_errore) {
  return errore_con_stringa(Errore("io.error"), "detail", testo_di(percorso) + ": " + std::strerror(numero_errore));
}

Errore errore_io_percorso(const fs::path& percorso, const Errore& e) {
  std::string dettaglio;
  auto it = e.params().find("detail");
  if (it != e.params().end() && it->second.is_string()) dettaglio = it->second.get<std::string>();
  return errore_con_stringa(Errore("io.error"), "detail", testo_di(percorso) + ": " + dettaglio);
}

Risultato<std::string> file_hub_leggi(const fs::path& percorso, std::uint64_t massimo) {
  auto byte = file_leggi_limitato(percorso, massimo);
  if (!byte.ok() && byte.errore().key() == "io.error") return errore_io_percorso(percorso, byte.errore());
  return byte;
}

Esito file_scrivi_atomico_hub(const fs::path& percorso, std::string_view contenuto) {
  // The project's one write path: exclusive temporary sibling, flushed, renamed, folder
  // flushed; so a power cut never leaves a named but empty package, blob or state file.
  // The team shares the hub through the folder's group: read and write for the group,
  // nothing for anyone else, whatever the umask.
  Esito e = file_scrivi_atomico(percorso, contenuto, MODO_FILE_GRUPPO);
  if (!e.ok()) return errore_io_percorso(percorso, e.errore());
  return successo();
}

Esito cartella_crea(const fs::path& percorso) {
  // The folders this call makes are the team's: owner and group may enter and write
  // (the set-group-id bit a parent passes on is kept), nobody else.
  std::vector<fs::path> nuove;
  for (fs::path p = percorso; !p.empty() && p != p.parent_path(); p = p.parent_path()) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0) break;
    nuove.push_back(p);
  }
  std::error_code ec;
  fs::create_directories(percorso, ec);
  if (ec) return errore_io_percorso(percorso, ec.value());
  for (const auto& p : nuove) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) (void)::chmod(p.c_str(), (st.st_mode & S_ISGID) | 0770);
  }
  return successo();
}

Risultato<bool> file_sposta_senza_sostituire(const fs::path& da, const fs::path& a) {
  auto r = file_colloca_senza_sostituire(da, a);
  if (!r.ok()) return errore_io_percorso(a, r.errore());
  return r;
}

std::string revisione_dieci_cifre(std::int64_t revisione) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%010lld", static_cast<long long>(revisione));
  return buf;
}

std::string nome_applicato(std::int64_t revisione, std::string_view package_uid) {
  return revisione_dieci_cifre(revisione) + "_" + std::string(package_uid) + ".json";
}

namespace {

bool file_regolare(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<StatoHub> stato_da_json(const Json& j) {
  StatoHub s;
  const Json* rev = nullptr;
  const Json* tempo = nullptr;
  if (j.is_object()) {
    auto r = j.find("revision");
    auto t = j.find("updated_at");
    if (r == j.end() || t == j.end()) return std::nullopt;
    rev = &*r;
    tempo = &*t;
  } else if (j.is_array() && j.size() == 2) {
    rev = &j[0];
    tempo = &j[1];
  } else {
    return std::nullopt;
  }
  if (rev->is_number_unsigned()) {
    if (rev->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    s.revision = static_cast<std::int64_t>(rev->get<std::uint64_t>());
  } else if (rev->is_number_integer()) {
    s.revision = rev->get<std::int64_t>();
  } else {
    return std::nullopt;
  }
  if (!tempo->is_string()) return std::nullopt;
  s.updated_at = tempo->get<std::string>();
  return s;
}

}  // namespace

Risultato<StatoHub> stato_hub_leggi(const std::string& cartella) {
  const fs::path dir = cartella_di(cartella);
  if (!file_regolare(dir / HUB_DB)) return errore_con_stringa(Errore("sync.hub_not_found"), "path", cartella);
  const fs::path percorso = dir / HUB_STATO;
  struct stat st {};
  if (::lstat(percorso.c_str(), &st) != 0 && errno == ENOENT) return StatoHub{};
  VLM_ASSEGNA(std::string byte, file_hub_leggi(percorso, HUB_STATO_BYTE_MASSIMI));
  static const std::vector<std::string_view> unici{"revision", "updated_at"};
  OpzioniLetturaJson o;
  o.unici_alla_radice = &unici;
  auto j = json_leggi(byte, o);
  auto invalido = [&] { return errore_con_stringa(Errore("sync.hub_state_invalid"), "path", testo_di(percorso)); };
  if (!j.ok()) return invalido();
  auto s = stato_da_json(*j);
  if (!s) return invalido();
  return *s;
}

std::string stato_hub_testo(const StatoHub& s) {
  Json j = Json::object();
  j["revision"] = s.revision;
  j["updated_at"] = s.updated_at;
  return json_scrivi_indentato(j);
}

Esito stato_hub_scrivi(const std::string& cartella, std::int64_t revisione) {
  return file_scrivi_atomico_hub(cartella_di(cartella) / HUB_STATO,
                                 stato_hub_testo(StatoHub{revisione, adesso_testo()}));
}

TempiBlocco tempi_blocco() {
  TempiBlocco t;
  // A test hook: read only in a test program (see ganci_prova.h).
  if (!ganci_prova_attivi()) return t;
  const char* v = std::getenv("VLM_PROVA_HUB");
  if (!v) return t;
  std::string_view s(v);
  while (!s.empty()) {
    auto fine = s.find(',');
    std::string_view voce = s.substr(0, fine);
    auto uguale = voce.find('=');
    if (uguale != std::string_view::npos) {
      auto nome = voce.substr(0, uguale);
      auto valore = testo_in_intero(voce.substr(uguale + 1));
      if (valore && *valore >= 0) {
        if (nome == "stale")
          t.stale_ms = *valore;
        else if (nome == "pausa")
          t.pausa_ms = *valore;
        else if (nome == "sospendi")
          t.sospendi_ms = *valore;
      }
    }
    if (fine == std::string_view::npos) break;
    s.remove_prefix(fine + 1);
  }
  return t;
}

namespace {

// The token written in a lock file (its second line), or none.
std::optional<std::string> token_leggi(const fs::path& p) {
  auto byte = file_hub_leggi(p, HUB_BLOCCO_BYTE_MASSIMI);
  if (!byte.ok()) return std::nullopt;
  const auto& t = *byte;
  auto a = t.find('\n');
  if (a == std::string::npos) return std::nullopt;
  auto b = t.find('\n', a + 1);
  return t.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}

}  // namespace

struct StatoBlocco {
  // No record of a file left clean waits for the clock while other workstations wait for
  // this lock: those records are made once it is released.
  RegistrazioniDifferite registrazioni;
  fs::path percorso;
  std::string token;
  TempiBlocco tempi;
  std::mutex m;
  std::condition_variable cv;
  bool fermo = false;
  bool rilasciato = false;
  std::thread rinfresco;

  void ferma_rinfresco() {
    {
      std::lock_guard<std::mutex> l(m);
      fermo = true;
    }
    cv.notify_all();
    if (rinfresco.joinable()) rinfresco.join();
  }
};

BloccoHub::BloccoHub(fs::path percorso, std::string token, TempiBlocco tempi) : s_(std::make_unique<StatoBlocco>()) {
  s_->percorso = std::move(percorso);
  s_->token = std::move(token);
  s_->tempi = tempi;
  StatoBlocco* s = s_.get();
  // A live holder keeps its lock fresh: the modification time is renewed four times per
  // stale age, while the file still holds this holder's token.
  s->rinfresco = std::thread([s] {
    const auto passo = std::chrono::milliseconds(std::max<std::int64_t>(s->tempi.stale_ms / 4, 5));
    std::unique_lock<std::mutex> l(s->m);
    while (!s->cv.wait_for(l, passo, [s] { return s->fermo; })) {
      if (token_leggi(s->percorso) == s->token) ::utimensat(AT_FDCWD, s->percorso.c_str(), nullptr, 0);
    }
  });
}

BloccoHub::BloccoHub(BloccoHub&&) noexcept = default;
BloccoHub& BloccoHub::operator=(BloccoHub&& o) noexcept {
  if (this != &o) {
    rilascia();
    s_ = std::move(o.s_);
  }
  return *this;
}
BloccoHub::~BloccoHub() { rilascia(); }

const fs::path& BloccoHub::percorso() const { return s_->percorso; }

Esito BloccoHub::verifica() const {
  if (token_leggi(s_->percorso) != s_->token) return Errore("sync.hub_busy");
  return successo();
}

void BloccoHub::rilascia() {
  if (!s_ || s_->rilasciato) return;
  s_->ferma_rinfresco();
  s_->rilasciato = true;
  // Only one's own lock: a holder whose lock was taken over leaves the new one alone.
  if (token_leggi(s_->percorso) == s_->token) ::unlink(s_->percorso.c_str());
  evento_prova("blocco hub rilasciato");
  s_->registrazioni.concludi();
}

void BloccoHub::sospensione_prova() {
  if (s_->tempi.sospendi_ms <= 0) return;
  s_->ferma_rinfresco();
  std::this_thread::sleep_for(std::chrono::milliseconds(s_->tempi.sospendi_ms));
}

Risultato<BloccoHub> hub_blocca(const std::string& cartella) {
  const TempiBlocco tempi = tempi_blocco();
  const fs::path percorso = cartella_di(cartella) / HUB_BLOCCO;
  for (int tentativo = 1; tentativo <= tempi.tentativi; ++tentativo) {
    std::string token = global_uid_nuovo();
    auto creato = file_nuovo_crea(percorso, MODO_FILE_GRUPPO, adesso_testo() + "\n" + token + "\n");
    if (!creato.ok()) return errore_io_percorso(percorso, creato.errore());
    if (*creato) {
      evento_prova("blocco hub preso");
      return BloccoHub(percorso, std::move(token), tempi);
    }
    struct stat st {};
    if (::stat(percorso.c_str(), &st) != 0) {
      ::unlink(percorso.c_str());
      continue;
    }
    const auto adesso = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t ora_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(adesso).count();
    const std::int64_t mod_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const std::int64_t eta_ns = ora_ns > mod_ns ? ora_ns - mod_ns : 0;
    if (eta_ns > tempi.stale_ms * 1000000) {
      ::unlink(percorso.c_str());
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(tempi.pausa_ms));
  }
  return Errore("sync.hub_busy");
}

bool hash_valido(std::string_view h) {
  if (h.size() != 64) return false;
  for (char c : h)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool blob_hub_esiste(const std::string& cartella, std::string_view sha256) {
  if (!hash_valido(sha256)) return false;
  return file_regolare(cartella_di(cartella) / HUB_BLOBS / std::string(sha256));
}

Esito blob_hub_scrivi(const std::string& cartella, std::string_view sha256, std::string_view contenuto) {
  if (!hash_valido(sha256)) return errore_con_testo(Errore("file.hash_mismatch"), "sha256", sha256);
  const fs::path dir = cartella_di(cartella) / HUB_BLOBS;
  VLM_PROVA(cartella_crea(dir));
  return file_scrivi_atomico_hub(dir / std::string(sha256), contenuto);
}

Risultato<std::optional<std::string>> blob_hub_leggi(const std::string& cartella, std::string_view sha256) {
  if (!hash_valido(sha256)) return std::optional<std::string>{};
  const fs::path p = cartella_di(cartella) / HUB_BLOBS / std::string(sha256);
  if (!file_regolare(p)) return std::optional<std::string>{};
  VLM_ASSEGNA(auto byte, file_hub_leggi(p, FILE_DIMENSIONE_MASSIMA));
  if (sha256_esadecimale(byte) != sha256) return errore_con_testo(Errore("file.hash_mismatch"), "sha256", sha256);
  return std::optional<std::string>(std::move(byte));
}

Risultato<Connessione> hub_db_apri(const std::string& cartella) {
  OpzioniApertura o;
  o.file_hub = true;
  // Checked whole, as a project file is: a damaged hub is refused as damaged before a
  // consolidation writes into it. A hub this workstation left clean and the others have
  // only added packages to since is trusted by what they added, which is read in full.
  o.integrita = true;
  o.aggiunte = &controllo_aggiunte_hub();
  return progetto_apri_db(cartella_di(cartella) / HUB_DB, o);
}

Esito giornale_caldo_risolvi(const std::string& cartella) {
  const fs::path db = cartella_di(cartella) / HUB_DB;
  struct stat st {};
  if (::stat((db.string() + "-journal").c_str(), &st) != 0 || st.st_size == 0) return successo();
  // A holder killed inside its hub transaction left its journal: a read-write connection
  // rolls it back on its first read, under SQLite's own locks (a journal whose writer is
  // alive is not rolled back). A read-only connection would fail on it instead.
  VLM_ASSEGNA(Connessione c, Connessione::apri(db.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX));
  VLM_PROVA(c.esegui("PRAGMA busy_timeout = 5000"));
  VLM_ASSEGNA(std::int64_t n, intero_seleziona(c, "SELECT COUNT(*) FROM sqlite_master"));
  (void)n;
  return successo();
}

Risultato<Connessione> hub_db_apri_lettura(const std::string& cartella) {
  VLM_PROVA(giornale_caldo_risolvi(cartella));
  OpzioniApertura o;
  o.sola_lettura = true;
  o.integrita = false;
  return progetto_apri_db(cartella_di(cartella) / HUB_DB, o);
}

Errore errore_hub_danneggiato(Errore e, const std::string& cartella) {
  if (e.key() != "project.damaged") return e;
  Errore hub("sync.hub_damaged");
  const auto dettaglio = e.params().find("detail");
  hub.imposta("detail", dettaglio != e.params().end() ? dettaglio->second : Json(""));
  return errore_con_stringa(std::move(hub), "path", testo_di(cartella_di(cartella) / HUB_DB));
}

Risultato<std::optional<std::int64_t>> revisione_db_leggi(const Connessione& hub) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(hub, "SELECT MAX(hub_revision) FROM sync_package"));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<std::int64_t>{};
  return s.intero_opzionale(0);
}

}  // namespace vlm::sync
