#pragma once
// Project files for tests: one builder for every library's project fixture (the schema
// alone or a project created as the program creates one; users; seed rows; the disk's
// waits off), the clock held fixed for a test, and the data of a new project.
#include "core/tempo.h"
#include "db/attore.h"
#include "db/connessione.h"
#include "db/progetto.h"
#include "prova/cartella.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vlm::prove {

// A new file at the path, foreign keys on, with every migration applied; aborts on a
// failure (nothing can be tested without it).
Connessione file_progetto_migrato(const std::filesystem::path& percorso);
// The same as "p.velmaro" in the folder.
Connessione file_progetto_migrato(const CartellaTemporanea& dir);

// The data of a test project: name " Impianto ", code " P-01 ", client "Cliente" and
// the given language (the blanks show that creation trims them).
NuovoProgetto nuovo_progetto(std::string lingua = "en");

// A user of a test project: its user_profile row and its roles.
// (Every member has a default, so that a designated initialiser names only what differs.)
struct UtenteProva {
  std::optional<std::int64_t> id = {};  // nothing: the next free id
  std::string user_uid = {};
  std::string display_name = {};  // "" stands for the user_uid
  std::string job_title = {};
  bool active = true;
  std::vector<std::string> ruoli = {};
};

// Writes the user and its roles straight into the file, past the rules. With an id the
// rows get the global ids "u-<id>" and, for the roles in order, "r-<id>", "r-<id>b",
// "r-<id>c" …; without one, fresh version 7 UUIDs. The actor has the id, uid, name and
// roles (the roles as given: the permission checks read the file, never these). Fails
// the test and aborts on an error.
Attore utente_prova_inserisci(const Connessione& c, const UtenteProva& u);

// A built test project: the open file and the actors of its users, in the order added.
struct ProgettoProvaFile {
  Connessione c;
  std::vector<Attore> utenti;
};

// The builder of a test's project file. The steps run in this order: the file (the
// schema alone, or created as the program creates one), the disk's waits, the users,
// then the seed SQL texts in the order given. A failing step aborts naming the file and
// the error: nothing can be tested without the file.
//
//   auto p = ProgettoProvaCostruttore(cartella / "p.velmaro")
//                .utente({.id = 1, .user_uid = "mrossi", .ruoli = {"safety_engineer"}})
//                .righe("INSERT INTO project ...")
//                .costruisci();
class ProgettoProvaCostruttore {
 public:
  explicit ProgettoProvaCostruttore(std::filesystem::path percorso);

  // Created as the program creates a project (its project row, built-in rows and the
  // administrator with id 1) instead of the migrated schema alone.
  ProgettoProvaCostruttore& creato(NuovoProgetto dati);
  // Durability is not under test: PRAGMA synchronous = OFF.
  ProgettoProvaCostruttore& senza_attese_disco();
  ProgettoProvaCostruttore& utente(UtenteProva u);
  // SQL run as it stands after the users (one or more statements).
  ProgettoProvaCostruttore& righe(std::string sql);

  ProgettoProvaFile costruisci() const;

 private:
  std::filesystem::path percorso_;
  std::optional<NuovoProgetto> creato_;
  bool senza_attese_ = false;
  std::vector<UtenteProva> utenti_;
  std::vector<std::string> righe_;
};

// The clock of the program held by a test for as long as this object lives; the system
// clock again afterwards. A fixture keeps it as a member declared before its project, so
// that the file is built and used under the same clock.
class OrologioFisso {
 public:
  explicit OrologioFisso(OrologioFn orologio) { orologio_imposta_per_prove(orologio); }
  ~OrologioFisso() { orologio_imposta_per_prove(nullptr); }
  OrologioFisso(const OrologioFisso&) = delete;
  OrologioFisso& operator=(const OrologioFisso&) = delete;
};

}  // namespace vlm::prove
