#pragma once
// Rows of the three library tables as JSON objects of their columns, members in
// ascending byte order of key. The columns of a table are always read from the open
// file, so these functions follow its schema. None of them begins or ends a
// transaction: the calling command does, so that a write and the recomputation of the
// composites it touches commit or roll back together.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"
#include "db/valori.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

// The device data columns in table order, without id, global_uid, created_at, updated_at.
inline constexpr std::array<std::string_view, 35> COLONNE_DISPOSITIVO_LIBRERIA = {"device_type",
                                                                                  "manufacturer",
                                                                                  "model",
                                                                                  "description",
                                                                                  "part_number",
                                                                                  "firmware_version",
                                                                                  "is_composite",
                                                                                  "arch_type",
                                                                                  "route",
                                                                                  "hft",
                                                                                  "lambda_sd",
                                                                                  "lambda_su",
                                                                                  "lambda_dd",
                                                                                  "lambda_du",
                                                                                  "sff_hft0",
                                                                                  "sff_sil",
                                                                                  "sff_sil_manual",
                                                                                  "operational_years",
                                                                                  "operational_hours",
                                                                                  "confidence_level",
                                                                                  "proven_in_use_standard",
                                                                                  "pfd_value",
                                                                                  "lambda_d",
                                                                                  "test_interval",
                                                                                  "mtbf_hours",
                                                                                  "lambda_du_hdm",
                                                                                  "diagnostic_test_interval_hours_hdm",
                                                                                  "pfh_value_hdm",
                                                                                  "sil_capable",
                                                                                  "certification",
                                                                                  "certificate_number",
                                                                                  "certification_body",
                                                                                  "certificate_expiry",
                                                                                  "systematic_capability",
                                                                                  "proof_test_coverage"};
inline constexpr std::array<std::string_view, 4> COLONNE_COMPONENTE = {"quantity", "voting", "beta_factor",
                                                                       "sort_order"};
inline constexpr std::array<std::string_view, 7> COLONNE_METADATI_DOCUMENTO = {
    "document_type", "title", "description", "certificate_number", "issuing_authority", "issue_date", "valid_until"};

// The columns of "library_device", "library_component" or "library_document";
// "db.unknown_entity" {entity} for any other name.
Risultato<std::vector<Colonna>> colonne_libreria_leggi(const Connessione& c, std::string_view tabella);

Risultato<std::optional<Json>> riga_libreria_cerca(const Connessione& c, std::string_view tabella, std::int64_t id);
// As above; no row is "db.not_found" {entity: table, id}.
Risultato<Json> riga_libreria_leggi(const Connessione& c, std::string_view tabella, std::int64_t id);

// Client data of a write: a key that is not a column fails with "db.unknown_field"
// {field} (the first in key order); id, global_uid, created_at, updated_at are dropped.
Risultato<Json> libreria_dati_valida(const Connessione& c, std::string_view tabella, const Json& dati);

// The rules of a row before it is written (`attuale` is the stored row on an update):
// devices are completed with their derived fields, components checked and normalised,
// documents checked for their required fields.
Esito riga_libreria_verifica(const Connessione& c, std::string_view tabella, const Json* attuale, Json& riga);

// Inserts a row (a global_uid of its own when it carries a non-blank one, else a new
// one; the timestamps of the table) and recomputes the composite it concerns.
Risultato<std::int64_t> libreria_riga_crea(const Connessione& c, std::string_view tabella, Json riga);
// As above with the global_uid given apart, in place of any the row carries.
Risultato<std::int64_t> libreria_riga_crea(const Connessione& c, std::string_view tabella, Json riga,
                                           std::string global_uid);
// Merges the changes into the stored row, checks it and writes it whole with a new
// updated_at; then recomputes the composites concerned.
Esito libreria_riga_aggiorna(const Connessione& c, std::string_view tabella, std::int64_t id, const Json& modifiche);

// Recomputes the composites that a write to the table touched.
Esito compositi_padre_ricalcola(const Connessione& c, std::string_view tabella, std::int64_t id,
                                const Json* precedente);
// Derives a library device again and writes the columns whose values changed.
Esito composito_libreria_ricalcola(const Connessione& c, std::int64_t id);

// The proposed uid when the table has no row with it and it is not blank, else a new one.
Risultato<std::string> uid_globale_scegli(const Connessione& c, std::string_view tabella, std::string_view proposto);

// New objects with those members of the list that the object has (values as they are).
Json colonne_estrai(const Json& oggetto, std::span<const std::string_view> colonne);
Json documento_metadati_estrai(const Json& oggetto);
Json dispositivo_colonne_estrai(const Json& oggetto);
// As above, moving the values out of the object.
Json dispositivo_colonne_estrai(Json&& oggetto);
// The data of a device to be created as its row: the object itself when each of its
// members is a device column or a time the insert sets itself, in strictly ascending
// order (as the program writes a device), else its device columns.
Json dispositivo_riga_nuova(Json&& oggetto);

// The filter of the device list.
struct FiltroLibreria {
  std::string ricerca;
  std::optional<std::string> tipo;
  bool soloSemplici = false;
};
// Every device that passes the filter, ordered by manufacturer and model, each with
// `component_count` and `document_count`.
Risultato<std::vector<Json>> dispositivi_libreria_elenca(const Connessione& c, const FiltroLibreria& filtro);

}  // namespace vlm
