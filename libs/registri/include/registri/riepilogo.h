#pragma once
// The register summaries that the dashboard, the screens and the reports show: the
// cybersecurity checks, the SIFs in validation or operation without a released
// application program, the independence warnings of the functional safety assessments
// and the audits past a date. Each is read by its own function; nothing is written.
#include "core/risultato.h"
#include "db/connessione.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vlm::registri {

struct ZonaCyber {
  std::int64_t id = 0;
  std::string codice;
  std::string nome;
  std::string tipo;
  std::int64_t slTarget = 0;
  std::optional<std::int64_t> slRaggiunto;
};

struct RischioCyber {
  std::int64_t id = 0;
  std::string numero;
  std::string minaccia;
  std::string stato;
  std::string livello;
  std::string livelloResiduo;
  std::optional<std::string> reviewDate;
};

struct RiepilogoCyber {
  std::int64_t zone = 0;
  std::int64_t condotti = 0;
  std::int64_t rischi = 0;
  std::int64_t rischiAperti = 0;
  std::map<std::string, std::int64_t> perLivello;  // byte order of the level text
  std::map<std::string, std::int64_t> perLivelloResiduo;
  std::vector<ZonaCyber> zoneSl;
  std::vector<RischioCyber> residuoAlto;
  std::vector<RischioCyber> senzaContromisure;
  std::vector<RischioCyber> senzaRiesame;
  std::vector<RischioCyber> riesameScaduto;
};

struct SifSenzaProgramma {
  std::int64_t sifId = 0;
  std::string codice;
  std::string titolo;
  std::string stato;
};

struct AuditScaduto {
  std::int64_t id = 0;
  std::string numero;
  std::string titolo;
  std::string stato;
  std::string data;
  std::string motivo;  // "planned_overdue" or "follow_up_overdue"
};

// One item of the assessed scope on which the assessor is recorded.
struct Coinvolgimento {
  std::string entita;  // "sif", "srs", "sil_verification", "hazard", "lopa_scenario"
  std::int64_t id = 0;
  std::string codice;
  std::string ruolo;  // the column that names the assessor
};

struct IndipendenzaFsa {
  std::int64_t fsaId = 0;
  std::int64_t stage = 0;
  std::string titolo;
  std::int64_t utenteId = 0;
  std::string utente;
  bool daNome = false;  // recognised from lead_assessor rather than assessor_user_id
  std::vector<Coinvolgimento> coinvolgimenti;
};

struct RiepilogoRegistri {
  RiepilogoCyber cyber;
  std::vector<SifSenzaProgramma> sifSenzaProgramma;
  std::vector<IndipendenzaFsa> indipendenza;
  std::vector<AuditScaduto> audit;
};

Risultato<RiepilogoCyber> riepilogo_cyber_calcola(const Connessione& c);
// SIFs in "validation" or "operational" that no released version is linked to.
Risultato<std::vector<SifSenzaProgramma>> sif_senza_programma_elenca(const Connessione& c);
Risultato<std::vector<AuditScaduto>> riepilogo_audit_calcola(const Connessione& c);
// The four summaries in this order; the first failure ends it.
Risultato<RiepilogoRegistri> riepilogo_registri_calcola(const Connessione& c);

// The independence check of one assessment (its row as a JSON object): nothing when the
// assessor cannot be identified or is recorded nowhere in the assessed scope.
Risultato<std::optional<IndipendenzaFsa>> fsa_indipendenza_verifica(const Connessione& c, const Json& valutazione);
// The check of every assessment, in the register's order, keeping those with a warning.
Risultato<std::vector<IndipendenzaFsa>> fsa_indipendenza_elenca(const Connessione& c);

// JSON forms, members in the record's order.
Json riepilogo_cyber_json(const RiepilogoCyber& r);
Json sif_senza_programma_json(const SifSenzaProgramma& s);
Json audit_scaduto_json(const AuditScaduto& a);
Json indipendenza_fsa_json(const IndipendenzaFsa& i);
Json riepilogo_registri_json(const RiepilogoRegistri& r);

}  // namespace vlm::registri
