#pragma once
// Around the SRS record: its review and approval workflow, the resolution of reviewer
// comments, the attached files (kept in the project's blob store), the fields still
// empty that the prefill could fill today, and the SIF data shown beside the SRS.
#include "core/json.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

// Workflow.

enum class AzioneSrs { submit_review, review, approve, implement };
inline constexpr std::array<std::string_view, 4> AZIONI_SRS{"submit_review", "review", "approve", "implement"};

std::string_view azione_srs_testo(AzioneSrs a);
// The action of an exact text; none for any other.
std::optional<AzioneSrs> azione_srs_leggi(std::string_view testo);

// Applies the action in one transaction (roles amministratore or safety_engineer):
// submit_review draft→review; review records reviewer, date and comments, status kept;
// approve review→approved with approver and date; implement approved→implemented.
// Another status gives "workflow.invalid_transition" {status, action}. Returns the row.
Risultato<Json> srs_azione_applica(const Connessione& c, const Attore& attore, std::int64_t srs_id, AzioneSrs azione,
                                   std::string_view commenti);

// Comments and attachments.

// Sets a comment's status ("open", "addressed", "resolved", "deferred", exactly) and
// resolution; "resolved" records the resolver and date, the others clear them.
// Roles amministratore or safety_engineer. Returns the comment row.
Risultato<Json> srs_commento_risolvi(const Connessione& c, const Attore& attore, std::int64_t commento_id,
                                     std::string_view stato, std::string_view risoluzione);

// Attaches a file to the SRS: upload check, content stored once by hash, the row
// inserted from `dati` (system, protected, srs_id and file_name members dropped; a blank
// title becomes the file name). Returns the new attachment's id.
Risultato<std::int64_t> srs_allegato_inserisci(const Connessione& c, const Attore& attore, std::int64_t srs_id,
                                               const Json* dati, std::string_view nome, std::string_view contenuto);

// Replaces the attachment's file (name, hash, size); the earlier content stays stored.
// Returns the attachment row.
Risultato<Json> srs_allegato_sostituisci(const Connessione& c, const Attore& attore, std::int64_t allegato_id,
                                         std::string_view nome, std::string_view contenuto);

struct FileAllegato {
  std::string nome;
  std::string contenuto;
};

// The attachment's file name and stored content ("file.content_missing" {sha256} when
// the project file lacks it).
Risultato<FileAllegato> srs_allegato_file_leggi(const Connessione& c, std::int64_t allegato_id);

// Fields to complete.

struct CampoDaCompletare {
  std::string campo;
  Json valore;
};

// The SRS fields still empty (missing, null or blank text) for which the prefill in the
// language proposes a non-blank value, in byte order of the field name; never a system
// column, `sif_id` or a protected column. Writes nothing.
Risultato<std::vector<CampoDaCompletare>> srs_campi_vuoti(const Connessione& c, std::int64_t srs_id,
                                                          std::string_view lingua);

// Writes the proposals of the chosen fields (among srs_campi_vuoti) as one SRS change;
// the SRS must be editable even when nothing is chosen. Returns the row.
Risultato<Json> srs_campi_completa(const Connessione& c, const Attore& attore, std::int64_t srs_id,
                                   std::string_view lingua, const std::vector<std::string>& campi);

// SIF data for the SRS.

struct RigaIoSrs {
  std::string tag;
  std::string descrizione;
  std::string statoSicuro;
  std::string condizioneTrip;
  std::optional<double> valoreTrip;
};

struct DatiSifSrs {
  std::int64_t sifId = 0;
  std::string codiceSif;
  std::string titoloSif;
  std::string demandMode;
  std::string metrica;
  std::string unita;
  std::int64_t sil = 0;
  std::optional<double> target;
  std::string targetTesto;
  std::string intervalloTesto;
  std::array<double, 4> bersagli{};  // upper limits of SIL 1 to 4
  std::vector<RigaIoSrs> input;
  std::vector<RigaIoSrs> output;
  std::optional<std::string> matriceCe;
  std::optional<std::string> hazard;
};

// One line per tag of the SIF's devices of the subsystem ("input" or "output"), in the
// order of the device lines.
Risultato<std::vector<RigaIoSrs>> righe_io_srs_leggi(const Connessione& c, std::int64_t sif_id,
                                                     std::string_view sottosistema);
Risultato<DatiSifSrs> srs_dati_sif_leggi(const Connessione& c, std::int64_t srs_id);
// The JSON object, members in declaration order; absent or non-finite numbers as null.
Json dati_sif_srs_json(const DatiSifSrs& d);

}  // namespace vlm
