/*
 * Gives the tests of the hub flows a ready project file: File creates or opens one, signs its
 * administrator in and wraps the calls that make records, save versions, push and pull. Its
 * methods share the open connection and that administrator, so the constructor sets up both before
 * it saves the first version. A failed crea or salva is recorded as a test failure and the test
 * goes on, while a file that can't be opened or a single-value query without a row aborts the run.
 */
#pragma once
// Project files that take part in a hub, for the tests of push, pull, publish, connect and clone.
#include "core/file.h"
#include "core/tempo.h"
#include "db/entita.h"
#include "db/progetto.h"
#include "db/utenti.h"
#include "db/versioni.h"
#include "prova/cartella.h"
#include "prova/progetto.h"
#include "prova/risultati.h"
#include "prova/servizi.h"
#include "sync/collegamento.h"
#include "sync/hub.h"
#include "sync/orchestrazione.h"
#include "sync/pull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace vlm::sync::prove_sync {

namespace fs = std::filesystem;

inline std::string testo_errore(const Errore& e) { return errore_json(e).dump(); }

// A project file created as the program creates one, with its administrator signed in
// and a password other than the initial one.
struct File {
  fs::path percorso;
  Connessione c;
  Attore admin;

  explicit File(fs::path p, bool crea = true) : percorso(std::move(p)) {
    // A local static is initialised once per process, so the fake services are registered before
    // the first project is made and not again for later ones.
    static const bool servizi = [] {
      prove::servizi_dispositivi_finti_registra();
      prove::documenti_sicurezza_finti_registra();
      return true;
    }();
    (void)servizi;
    // With crea false the file is opened as it stands: no password is set and no version is saved,
    // so a copy keeps exactly the history it was copied with.
    if (crea) {
      auto r = progetto_crea_db(percorso, prove::nuovo_progetto());
      if (!r.ok()) std::abort();
      c = std::move(*r);
      if (!utente_password_imposta(c, 1, *password_hash_calcola("un'altra")).ok()) std::abort();
    } else {
      riapri();
    }
    admin = {1,
             "admin",
             "Administrator",
             intero_testo("SELECT global_uid FROM user_profile WHERE id = 1"),
             {"amministratore"}};
    if (crea) salva("inizio");
  }
  void riapri() {
    // Drops the old connection first, so this object does not hold the file open twice.
    c = Connessione();
    auto r = progetto_apri_db(percorso);
    if (!r.ok()) {
      ADD_FAILURE() << testo_errore(r.errore());
      std::abort();
    }
    c = std::move(*r);
  }
  std::string intero_testo(const std::string& sql) {
    auto s = Istruzione::prepara(c, sql);
    if (!s.ok() || !s->passo().valore()) std::abort();
    return s->testo(0);
  }
  std::int64_t conta(const std::string& sql) { return intero_seleziona(c, sql).valore(); }
  std::int64_t crea(const char* tabella, Json dati) {
    auto r = entita_crea_esegui(c, admin, tabella, dati);
    // The 0 returned after a failure names no record; tests that go on with it fail later too.
    if (!r.ok()) ADD_FAILURE() << testo_errore(r.errore());
    return r.ok() ? (*r)["id"].get<std::int64_t>() : 0;
  }
  // Document DOC-001 and SIFs SIF001…SIF00n ("Funzione i"), the records the link histories
  // move pairs between: the document's id, then the SIFs' ids.
  std::pair<std::int64_t, std::vector<std::int64_t>> documento_e_sif(int n) {
    const std::int64_t doc = crea("document", {{"document_number", "DOC-001"},
                                               {"title", "Documento"},
                                               {"document_type", "other"},
                                               {"revision_date", "2026-01-01"}});
    std::vector<std::int64_t> sif;
    // The number is appended to "SIF00" without padding, so the three-digit form holds for n up to
    // 9.
    for (int i = 1; i <= n; ++i)
      sif.push_back(crea("sif", {{"sif_id", "SIF00" + std::to_string(i)},
                                 {"title", "Funzione " + std::to_string(i)},
                                 {"sil_target", 1}}));
    return {doc, sif};
  }
  void salva(const char* messaggio) {
    auto r = versione_registra(c, admin, messaggio);
    if (!r.ok()) ADD_FAILURE() << testo_errore(r.errore());
  }
  Risultato<EsitoPush> push() { return sync_push_esegui(c, admin.globalUid); }
  Risultato<EsitoPull> pull(const std::vector<Risoluzione>& risposte = {},
                            const std::vector<EntitaEsclusa>& escludi = {}) {
    return pull_applica(c, admin, risposte, escludi);
  }
};

inline std::vector<std::string> elenco(const fs::path& dir) {
  std::vector<std::string> nomi;
  std::error_code ec;
  // With the error code passed, a folder that can't be opened gives an empty list and no
  // exception. The names are sorted because the iterator's order is unspecified.
  for (const auto& e : fs::directory_iterator(dir, ec)) nomi.push_back(e.path().filename().string());
  std::sort(nomi.begin(), nomi.end());
  return nomi;
}

}  // namespace vlm::sync::prove_sync
