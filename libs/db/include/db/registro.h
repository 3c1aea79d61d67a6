#pragma once
// The entity registry (the project tables the generic data layer may touch, with their
// write roles, list order, protected fields and fixed flag) and the tracked tables
// (the tables whose rows carry a global_uid, parents before children).
#include <array>
#include <span>
#include <string_view>

#include "core/risultato.h"

namespace vlm {

struct DefinizioneEntita {
  std::string_view tabella;                    // SQL table name, compared byte for byte
  std::span<const std::string_view> ruoli;     // one of the role sets of db/permessi.h
  std::string_view ordine;                     // ORDER BY expression of the table's list
  std::span<const std::string_view> protetti;  // columns the generic create/update drop
  bool fissa = false;                          // seeded rows: no generic create or delete
  // Sign-off columns that change only through their workflow commands: the generic
  // create drops them (the row starts from the schema's default) and the generic update
  // refuses a value that differs from the stored one ("db.protected_field" {field});
  // the stored value sent back unchanged, as a form does, passes.
  std::span<const std::string_view> flusso = {};
};

// The 50 registered tables, in the order of the tracked tables.
extern const std::array<DefinizioneEntita, 50> REGISTRO_ENTITA;
// The 52 tracked tables: user_profile, user_role, then the registry order.
extern const std::array<std::string_view, 52> TABELLE_TRACCIATE;

// The registry row of a table; "db.unknown_entity" {entity} when it is not registered.
// No case folding and no trimming.
Risultato<const DefinizioneEntita*> registro_entita_cerca(std::string_view tabella);
// "db.unknown_table" {table} when the table is not tracked.
Esito tabella_tracciata_verifica(std::string_view tabella);

}  // namespace vlm
