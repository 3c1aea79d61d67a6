#pragma once
// The generic entity layer: rows of any registered table read and written by table
// name, carried as JSON objects keyed by column name (members in ascending byte order,
// never a `sync_secret` member).
//
// Every write stamps the row, validates and normalises it (entita_valida), marks the
// entity in the change list and keeps composite devices consistent. The guarded writes
// (entita_crea_esegui, entita_aggiorna_esegui) add the registry look-up, the role check
// and their own transaction; the unguarded ones (entita_inserisci, entita_modifica) are
// for feature layers that check roles themselves and run inside their own transaction.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"
#include "db/valori.h"

namespace vlm {

// id, global_uid, created_at, updated_at, created_by, updated_by: written by the layer
// itself (or never), never taken from data.
bool colonna_di_sistema(std::string_view nome);

// The columns of a registered table in column order; "db.unknown_entity" {entity}.
Risultato<std::vector<Colonna>> tabella_colonne(const Connessione& c, std::string_view tabella);
// The declared columns of any table of the file, in declaration order, without the
// registry's check: for callers that check the table name themselves.
Risultato<std::vector<Colonna>> colonne_dichiarate_leggi(const Connessione& c, std::string_view tabella);
// The row with that rowid (the id, or document_id of the document subtype tables), or
// none when there is no such row.
Risultato<std::optional<Json>> riga_leggi(const Connessione& c, std::string_view tabella, std::int64_t rowid);
// As riga_leggi; a missing row is "db.not_found" {entity, id}.
Risultato<Json> entita_carica(const Connessione& c, std::string_view tabella, std::int64_t rowid);
// The rows of a table in the registry's list order. `filtri` (nullptr or an object):
// each member is a condition on the column of that name, null meaning IS NULL, any
// other value "=" its converted value. "db.unknown_field" {field} (first name in byte
// order), "db.not_a_number" {field}, "json.object_expected" when filtri is no object.
Risultato<std::vector<Json>> entita_elenca(const Connessione& c, std::string_view tabella, const Json* filtri);

// The same list written row by row, without holding the rows: the statement of
// entita_elenca with its first row already read, so that every error of the table, the
// filters and the first read comes before anything is written.
struct ElencoEntita {
  Istruzione istruzione;
  std::vector<int> ordine;  // colonne_in_ordine without sync_secret
  bool riga = false;        // a row is ready
};
Risultato<ElencoEntita> entita_elenco_apri(const Connessione& c, std::string_view tabella, const Json* filtri);
// Writes "[row,row,…]" (each row as entita_elenca gives it) to `uscita` in pieces of
// about 64 KiB. A read failing part-way still closes the list with "]".
Esito entita_elenco_scrivi(ElencoEntita& elenco, const std::function<void(std::string_view)>& uscita);

// The data object without system and protected members; a member that is not a column
// fails with "db.unknown_field" {field} (the first such name in byte order).
Risultato<Json> dati_filtra_campi(std::span<const std::string_view> protetti, const std::vector<Colonna>& colonne,
                                  const Json& dati);
// The columns, in column order, that are not system columns and are members of `dati`.
std::vector<const Colonna*> colonne_da_scrivere(const std::vector<Colonna>& colonne, const Json& dati);

// Inserts a row (validated, with a new global_uid and the stamps the table has), marks it
// changed and recalculates the composites concerned. Returns the new rowid.
// No role check and no transaction of its own.
Risultato<std::int64_t> entita_inserisci(const Connessione& c, const Attore& attore, std::string_view tabella,
                                         Json dati);
// Applies `dati` on top of the stored row, validates the merged row, writes it with
// updated_at/updated_by, marks it changed and recalculates the composites concerned.
// A stored value of a member that `dati` does not carry is kept as it is when its
// column's conversion refuses it (rather than making the whole row uneditable).
// No role check and no transaction of its own.
Esito entita_modifica(const Connessione& c, const Attore& attore, std::string_view tabella, std::int64_t rowid,
                      const Json& dati);

// Puts (table, rowid) into the change list `dirty_entity`; an entity already listed
// keeps its entry and its place (the order of first change).
Esito entita_segna_modificata(const Connessione& c, std::string_view tabella, std::int64_t rowid);

// After a write: a device_component row recalculates every composite; a device
// recalculates the composites that contain it; other tables nothing.
Esito compositi_dopo_scrittura(const Connessione& c, const Attore& attore, std::string_view tabella,
                               std::int64_t rowid);

// Guarded create: registry, fixed table ("db.create_not_allowed" {entity}), the actor's
// roles read from the file, unknown members ("db.unknown_field"), all before the
// transaction; then insert, reload and commit. Returns the new row object.
Risultato<Json> entita_crea_esegui(const Connessione& c, const Attore& attore, std::string_view tabella,
                                   const Json& dati);
// Guarded update (fixed tables allowed): the same checks without the fixed-table one.
Risultato<Json> entita_aggiorna_esegui(const Connessione& c, const Attore& attore, std::string_view tabella,
                                       std::int64_t rowid, const Json& dati);

}  // namespace vlm
