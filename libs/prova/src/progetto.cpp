#include "prova/progetto.h"

#include "db/migrazioni.h"
#include "db/schema_progetto.h"

#include <cstdio>
#include <cstdlib>

namespace vlm::prove {

Connessione file_progetto_migrato(const std::filesystem::path& percorso) {
  auto fallito = [&](const Errore& e) {
    std::fprintf(stderr, "test project file %s: %s\n", percorso.c_str(), json_scrivi(errore_json(e)).c_str());
    std::abort();
  };
  auto c = Connessione::apri(percorso.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!c.ok()) fallito(c.errore());
  Connessione conn = std::move(c).valore();
  Esito e = chiavi_esterne_imposta(conn, true);
  if (e.ok()) e = migrazioni_applica(conn, MIGRAZIONI_PROGETTO());
  if (!e.ok()) fallito(e.errore());
  return conn;
}

Connessione file_progetto_migrato(const CartellaTemporanea& dir) { return file_progetto_migrato(dir / "p.velmaro"); }

NuovoProgetto nuovo_progetto(std::string lingua) {
  NuovoProgetto n;
  n.name = " Impianto ";
  n.projectCode = " P-01 ";
  n.client = "Cliente";
  n.lingua = std::move(lingua);
  return n;
}

}  // namespace vlm::prove
