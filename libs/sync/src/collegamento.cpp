// The project's link to its hub: the folder it is connected to and the revisions it knows.
#include "sync/collegamento.h"

#include "core/tempo.h"
#include "db/blob.h"
#include "db/progetto.h"
#include "sync/hub.h"

namespace vlm::sync {

namespace {
using namespace parametri;
// An absent text becomes an explicit JSON null, so stato_sync_json can write its key either way.
Json opz(const std::optional<std::string>& t) { return t ? Json(*t) : Json(nullptr); }
}  // namespace

// Looks up the one row keyed by this project's fingerprint. No row is a normal result, an empty
// optional, and not an error; the readers below each choose what that means for them.
Risultato<std::optional<StatoHubLocale>> stato_hub_locale_leggi(const Connessione& c) {
  VLM_ASSEGNA(std::string impronta, sync_fingerprint_leggi(c));
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT project_fingerprint, hub_folder, last_known_hub_revision, "
                                                "last_push_at, last_pull_at\n             FROM hub_sync_state WHERE "
                                                "project_fingerprint = ?1"));
  VLM_PROVA(s.lega(1, T(impronta)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<StatoHubLocale>{};
  StatoHubLocale r;
  r.project_fingerprint = s.testo(0);
  // The folder can be absent even when the row exists: stato_hub_locale_aggiorna may insert a row
  // without naming one.
  r.hub_folder = s.testo_opzionale(1);
  r.last_known_hub_revision = s.intero(2);
  r.last_push_at = s.testo_opzionale(3);
  r.last_pull_at = s.testo_opzionale(4);
  return std::optional<StatoHubLocale>(std::move(r));
}

// A project without a row counts as knowing revision 0.
Risultato<std::int64_t> revisione_nota_leggi(const Connessione& c) {
  VLM_ASSEGNA(auto r, stato_hub_locale_leggi(c));
  return r ? r->last_known_hub_revision : std::int64_t{0};
}

Risultato<std::string> cartella_hub_collegata(const Connessione& c) {
  VLM_ASSEGNA(auto r, stato_hub_locale_leggi(c));
  // A missing row and a row without a folder give the caller the same error.
  if (!r || !r->hub_folder) return Errore("sync.not_connected");
  return *r->hub_folder;
}

// Writes folder and revision together, inserting the row or overwriting both columns. The conflict
// branch does not name the push and pull times, so an existing row keeps them.
Esito collegamento_scrivi(const Connessione& c, std::string_view cartella, std::int64_t revisione) {
  VLM_ASSEGNA(std::string impronta, sync_fingerprint_leggi(c));
  VLM_PROVA(
      comando_esegui(c,
                     "INSERT INTO hub_sync_state (project_fingerprint, hub_folder, last_known_hub_revision) "
                     "VALUES (?1, ?2, ?3)\n         ON CONFLICT (project_fingerprint) DO UPDATE SET hub_folder = "
                     "excluded.hub_folder,\n           last_known_hub_revision = excluded.last_known_hub_revision",
                     {T(impronta), T(std::string(cartella)), I(revisione)}));
  return successo();
}

// Changes the folder and keeps the known revision by reading it first and writing it back: a
// project at revision 12 stays at 12 under the new folder, and one without a row starts at 0.
Esito collegamento_registra(const Connessione& c, std::string_view cartella) {
  VLM_ASSEGNA(std::int64_t nota, revisione_nota_leggi(c));
  return collegamento_scrivi(c, cartella, nota);
}

Esito stato_hub_locale_aggiorna(const Connessione& c, std::int64_t revisione, std::string_view colonna) {
  // The column name is spliced into the SQL text below, because a placeholder can bind a value but
  // not an identifier. This check limits it to the two timestamp columns and must stay ahead of
  // the concatenation.
  if (colonna != "last_push_at" && colonna != "last_pull_at") invariante_violata("colonna del collegamento");
  VLM_ASSEGNA(std::string impronta, sync_fingerprint_leggi(c));
  const std::string col(colonna);
  // Only the revision and the chosen timestamp are updated; the folder and the other timestamp of
  // an existing row stay as they were.
  VLM_PROVA(comando_esegui(c,
                           "INSERT INTO hub_sync_state (project_fingerprint, last_known_hub_revision, " + col +
                               ") VALUES (?1, ?2, ?3)\n             ON CONFLICT (project_fingerprint) DO UPDATE SET "
                               "last_known_hub_revision = excluded.last_known_hub_revision,\n               " +
                               col + " = excluded." + col,
                           {T(impronta), I(revisione), T(adesso_testo())}));
  return successo();
}

// Succeeds only when dirty_entity is empty; otherwise the error carries the number of its rows as
// "count".
Esito modifiche_assenti_verifica(const Connessione& c) {
  VLM_ASSEGNA(std::int64_t n, intero_seleziona(c, "SELECT COUNT(*) FROM dirty_entity"));
  if (n > 0) return errore_con_numero(Errore("sync.unsaved_changes"), "count", n);
  return successo();
}

Risultato<StatoSync> sync_stato_leggi(const Connessione& c) {
  VLM_ASSEGNA(auto riga, stato_hub_locale_leggi(c));
  StatoSync s;
  // A row alone does not mean connected: it must also hold a folder.
  s.collegato = riga && riga->hub_folder;
  if (s.collegato) {
    s.cartella = riga->hub_folder;
    auto hub = stato_hub_leggi(*s.cartella);
    // A hub state that cannot be read does not fail the call: revisioneHub stays empty and the
    // local figures are still gathered.
    if (hub.ok()) s.revisioneHub = hub->revision;
  }
  s.revisioneNota = riga ? riga->last_known_hub_revision : 0;
  {
    // Counts the audit rows with a local sequence number that no package has taken yet, and the
    // distinct versions among them: five such rows under two versions give 5 and 2.
    // COUNT(DISTINCT) skips NULL, so rows without a version add to the first figure only.
    VLM_ASSEGNA(Istruzione q, Istruzione::prepara(c,
                                                  "SELECT COUNT(*), COUNT(DISTINCT version_uid) FROM audit_log WHERE "
                                                  "local_seq IS NOT NULL AND pushed_in_package IS NULL"));
    VLM_ASSEGNA(bool ok, q.passo());
    if (ok) {
      s.commitInAttesa = q.intero(0);
      s.versioniInAttesa = q.intero(1);
    }
  }
  VLM_ASSEGNA(s.modificheNonSalvate, intero_seleziona(c, "SELECT COUNT(*) FROM dirty_entity"));
  VLM_ASSEGNA(auto mancanti, blob_referenziati(c));
  s.allegatiMancanti = static_cast<std::int64_t>(mancanti.size());
  if (riga) {
    s.ultimoPush = riga->last_push_at;
    s.ultimoPull = riga->last_pull_at;
  }
  return s;
}

Json stato_sync_json(const StatoSync& s) {
  Json j = Json::object();
  j["collegato"] = s.collegato;
  j["cartella"] = opz(s.cartella);
  // Null here covers both a project that is not connected and a hub that could not be read;
  // "collegato" tells them apart.
  j["revisioneHub"] = s.revisioneHub ? Json(*s.revisioneHub) : Json(nullptr);
  j["revisioneNota"] = s.revisioneNota;
  j["versioniInAttesa"] = s.versioniInAttesa;
  j["commitInAttesa"] = s.commitInAttesa;
  j["modificheNonSalvate"] = s.modificheNonSalvate;
  j["allegatiMancanti"] = s.allegatiMancanti;
  j["ultimoPush"] = opz(s.ultimoPush);
  j["ultimoPull"] = opz(s.ultimoPull);
  return j;
}

}  // namespace vlm::sync
