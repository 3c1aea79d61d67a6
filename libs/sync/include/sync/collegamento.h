#pragma once
// The project's link to its hub (`hub_sync_state`, the row of the file's fingerprint),
// the guard against unsaved changes and the synchronisation status.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vlm::sync {

struct StatoHubLocale {
  std::string project_fingerprint;
  std::optional<std::string> hub_folder;
  std::int64_t last_known_hub_revision = 0;
  std::optional<std::string> last_push_at;
  std::optional<std::string> last_pull_at;
};

struct StatoSync {
  bool collegato = false;
  std::optional<std::string> cartella;
  std::optional<std::int64_t> revisioneHub;
  std::int64_t revisioneNota = 0;
  std::int64_t versioniInAttesa = 0;
  std::int64_t commitInAttesa = 0;
  std::int64_t modificheNonSalvate = 0;
  std::int64_t allegatiMancanti = 0;
  std::optional<std::string> ultimoPush;
  std::optional<std::string> ultimoPull;
};

Risultato<std::optional<StatoHubLocale>> stato_hub_locale_leggi(const Connessione& c);
Risultato<std::int64_t> revisione_nota_leggi(const Connessione& c);
// "sync.not_connected" without a row or folder.
Risultato<std::string> cartella_hub_collegata(const Connessione& c);
Esito collegamento_scrivi(const Connessione& c, std::string_view cartella, std::int64_t revisione);
Esito collegamento_registra(const Connessione& c, std::string_view cartella);
// `colonna` is "last_push_at" or "last_pull_at".
Esito stato_hub_locale_aggiorna(const Connessione& c, std::int64_t revisione, std::string_view colonna);
// "sync.unsaved_changes" {count} while the change list holds rows.
Esito modifiche_assenti_verifica(const Connessione& c);
Risultato<StatoSync> sync_stato_leggi(const Connessione& c);
Json stato_sync_json(const StatoSync& s);

}  // namespace vlm::sync
