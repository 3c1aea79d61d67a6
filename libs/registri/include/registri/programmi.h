#pragma once
// The application-program versions: their workflow (verification, test, release by
// someone other than the verifier, supersession) and the copy that starts a new version.
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vlm::registri {

enum class AzioneProgramma { verify, test, release, supersede };
inline constexpr AzioneProgramma AZIONI_PROGRAMMA_TUTTE[] = {AzioneProgramma::verify, AzioneProgramma::test,
                                                             AzioneProgramma::release, AzioneProgramma::supersede};

// "verify", "test", "release", "supersede".
std::string_view azione_programma_testo(AzioneProgramma a);
std::optional<AzioneProgramma> azione_programma_leggi(std::string_view testo);
// The roles that may apply an action (the interface offers it to them alone).
std::span<const std::string_view> azione_programma_ruoli(AzioneProgramma a);

// The data of an action: the notes of a verification or a test, the test result and the
// date of the verification or the test. "release" and "supersede" read none of them.
struct DatiAzioneProgramma {
  std::optional<std::string> note;
  std::optional<std::string> esito;
  std::optional<std::string> data;
};

// One workflow step on the version `id`, acting as `attore`: roles first, then in one
// transaction the status, the action's preconditions, the write and, for a release, the
// supersession of the other released versions of the same code. Returns the stored row.
Risultato<Json> programma_azione_applica(const Connessione& c, const Attore& attore, std::int64_t id,
                                         AzioneProgramma azione, const DatiAzioneProgramma& dati);

// A new version in "development" copied from the version `id` (any status), with its
// references and its links to SIFs; the source is not changed. Returns the new row.
Risultato<Json> programma_versione_crea(const Connessione& c, const Attore& attore, std::int64_t id);

// "db.not_found" {entity: "application_program"} without an id.
Errore errore_programma_non_trovato();

}  // namespace vlm::registri
