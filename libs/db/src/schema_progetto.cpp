#include "db/schema_progetto.h"

#include "db/sql_incorporato.h"

namespace vlm {

const InsiemeMigrazioni& MIGRAZIONI_PROGETTO() {
  static const InsiemeMigrazioni insieme{
      {
          {sql::progetto_1, 1, false},
          {sql::progetto_2, 2, false},
          {sql::progetto_3, 3, false},
          // Rebuilding `device` must not cascade, clear or refuse through the rows that
          // refer to devices, so this step runs without foreign-key enforcement.
          {sql::progetto_4, 4, true},
          {sql::progetto_5, 5, false},
          {sql::progetto_6, 6, false},
          {sql::progetto_7, 7, false},
          {sql::progetto_8, 8, false},
          {sql::progetto_9, 9, false},
      },
      APPLICATION_ID_PROGETTO,
  };
  return insieme;
}

}  // namespace vlm
