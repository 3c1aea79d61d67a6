/*
 * Deletes rows of tracked tables and, beforehand, marks as modified the rows that the delete will
 * reach through foreign keys. The foreign keys come from the database schema, are read once, and
 * are then shared by the whole process through an atomic pointer. The marking walks that list
 * recursively from the row being deleted. The marks must be written before the DELETE, because
 * children are found through references that the DELETE removes or clears. entita_elimina_esegui
 * does the registry and permission checks and opens the transaction; entita_rimuovi relies on its
 * caller for one.
 */
#include "db/cascata.h"

#include <atomic>
#include <set>
#include <utility>

#include "db/entita.h"
#include "db/identificatori.h"
#include "db/permessi.h"
#include "db/registro.h"
#include "db/servizi_dispositivi.h"

namespace vlm {

namespace {

// Null until the first successful read. The vector is filled before the pointer is published and
// is not changed afterwards, so threads can read it without a lock.
std::atomic<const std::vector<ChiaveEsterna>*> CHIAVI_ESTERNE{nullptr};

Risultato<std::vector<ChiaveEsterna>> chiavi_esterne_leggi(const Connessione& c) {
  std::vector<ChiaveEsterna> chiavi;
  for (auto tabella : TABELLE_TRACCIATE) {
    // The pragma gives no rows for a table that does not exist: a list read from a file
    // without every tracked table would be kept for the whole process and would silently
    // miss marks, so such a file fails instead.
    VLM_ASSEGNA(std::int64_t esiste,
                intero_seleziona(c, "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table' AND name = ?1",
                                 {ValoreSql::di_testo(std::string(tabella))}));
    if (esiste == 0) return errore_con_testo(Errore("db.unknown_table"), "table", tabella);
    // "table" and "from" are SQL keywords, hence the quotes. The first is the referenced table,
    // the second the column of tabella that holds the reference.
    VLM_ASSEGNA(Istruzione s,
                Istruzione::prepara(c, "SELECT \"table\", \"from\", on_delete FROM pragma_foreign_key_list(?1)"));
    VLM_PROVA(s.lega(1, ValoreSql::di_testo(std::string(tabella))));
    VLM_PROVA(s.per_riga([&] {
      ChiaveEsterna k;
      k.tabella = std::string(tabella);
      k.tabellaRiferita = s.testo(0);
      k.colonna = s.testo(1);
      k.suCancellazione = s.testo(2);
      chiavi.push_back(std::move(k));
    }));
  }
  return chiavi;
}

using Visitate = std::set<std::pair<std::string, std::int64_t>>;

// Depth first. A CASCADE child disappears with its parent, so its own children are followed too; a
// SET NULL child survives with a cleared column, so it is marked and the walk stops there. Other
// delete actions leave the child unmarked. With B referencing A by CASCADE and C referencing B by
// SET NULL, deleting a row of A marks all three, but not the rows that reference C.
Esito cascata_segna_ricorsiva(const Connessione& c, const std::vector<ChiaveEsterna>& chiavi, std::string_view tabella,
                              std::int64_t rowid, Visitate& visitate) {
  // A row reached twice (two paths, or a cycle of references in the data) is followed once.
  if (!visitate.emplace(std::string(tabella), rowid).second) return successo();
  VLM_PROVA(entita_segna_modificata(c, tabella, rowid));
  for (const auto& k : chiavi) {
    if (k.tabellaRiferita != tabella) continue;
    // The ids are collected first and the statement leaves scope before any child is marked, so no
    // query is still open on the child table while rows are written and the recursion goes deeper.
    std::vector<std::int64_t> figli;
    {
      // The column is compared with the parent's rowid, so the walk relies on references that
      // point at an integer primary key.
      VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT rowid FROM " + identificatore_sql(k.tabella) +
                                                           " WHERE " + identificatore_sql(k.colonna) + " = ?1"));
      VLM_PROVA(s.lega(1, ValoreSql::di_intero(rowid)));
      VLM_ASSEGNA(figli, righe_id_leggi(s));
    }
    for (auto figlio : figli) {
      if (k.suCancellazione == "CASCADE") {
        VLM_PROVA(cascata_segna_ricorsiva(c, chiavi, k.tabella, figlio, visitate));
      } else if (k.suCancellazione == "SET NULL") {
        // Not entered in visitate: if a CASCADE path reaches the same row later, it must still be
        // followed.
        VLM_PROVA(entita_segna_modificata(c, k.tabella, figlio));
      }
    }
  }
  return successo();
}

// The status of the application program a row belongs to, when there is one.
Risultato<std::optional<std::string>> programma_stato(const Connessione& c, std::string_view tabella,
                                                      std::int64_t rowid) {
  std::optional<std::int64_t> programma;
  if (tabella == "application_program") {
    programma = rowid;
  } else if (tabella == "application_program_sif") {
    VLM_ASSEGNA(Istruzione s,
                Istruzione::prepara(c, "SELECT application_program_id FROM application_program_sif WHERE id = ?1"));
    VLM_PROVA(s.lega(1, ValoreSql::di_intero(rowid)));
    VLM_ASSEGNA(bool riga, s.passo());
    if (riga) programma = s.intero_opzionale(0);
  }
  // Reached with no program for any other table, for a link row that is not found and for a link
  // with a null reference.
  if (!programma) return std::optional<std::string>();
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT status FROM application_program WHERE id = ?1"));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(*programma)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<std::string>();
  return s.testo_opzionale(0);
}

}  // namespace

Risultato<const std::vector<ChiaveEsterna>*> chiavi_esterne(const Connessione& c) {
  if (const auto* lista = CHIAVI_ESTERNE.load(std::memory_order_acquire)) return lista;
  VLM_ASSEGNA(std::vector<ChiaveEsterna> lette, chiavi_esterne_leggi(c));
  // Lives as long as the process; when another build finished first, that one stays.
  auto* nuova = new std::vector<ChiaveEsterna>(std::move(lette));
  const std::vector<ChiaveEsterna>* attesa = nullptr;
  // On failure the exchange writes the pointer already stored into attesa, so that list is
  // returned and this copy is freed.
  if (!CHIAVI_ESTERNE.compare_exchange_strong(attesa, nuova, std::memory_order_acq_rel)) {
    delete nuova;
    return attesa;
  }
  return nuova;
}

Esito cascata_segna(const Connessione& c, std::string_view tabella, std::int64_t rowid) {
  VLM_PROVA(tabella_tracciata_verifica(tabella));
  VLM_PROVA(entita_segna_modificata(c, tabella, rowid));
  VLM_ASSEGNA(const std::vector<ChiaveEsterna>* chiavi, chiavi_esterne(c));
  Visitate visitate;
  return cascata_segna_ricorsiva(c, *chiavi, tabella, rowid, visitate);
}

// Opens no transaction: an error after the marking leaves the marks written unless the caller
// rolls back.
Esito entita_rimuovi(const Connessione& c, const Attore& attore, std::string_view tabella, std::int64_t rowid) {
  VLM_PROVA(entita_carica(c, tabella, rowid));

  VLM_ASSEGNA(std::optional<std::string> stato, programma_stato(c, tabella, rowid));
  if (stato && (*stato == "released" || *stato == "superseded")) {
    const char* chiave =
        tabella == "application_program" ? "application_program.not_deletable" : "application_program.not_editable";
    return errore_con_testo(Errore(chiave), "status", *stato);
  }

  if (tabella == "device") {
    VLM_ASSEGNA(std::int64_t usi, intero_seleziona(c,
                                                   "SELECT (SELECT COUNT(*) FROM sif_device WHERE device_id = ?1) + "
                                                   "(SELECT COUNT(*) FROM device_component WHERE device_id = ?1)",
                                                   {ValoreSql::di_intero(rowid)}));
    // One use of either kind is enough to refuse, and the refusal comes before anything is marked.
    if (usi > 0) return Errore("device.in_use");
  }

  VLM_PROVA(cascata_segna(c, tabella, rowid));
  VLM_PROVA(comando_esegui_con_id(c, "DELETE FROM " + identificatore_sql(tabella) + " WHERE rowid = ?1", rowid));
  // Run after the DELETE, so that the removed component no longer counts.
  if (tabella == "device_component") VLM_PROVA(compositi_ricalcola_tutti(c, attore));
  return successo();
}

Esito entita_elimina_esegui(const Connessione& c, const Attore& attore, std::string_view tabella, std::int64_t rowid) {
  VLM_ASSEGNA(const DefinizioneEntita* def, registro_entita_cerca(tabella));
  if (def->fissa) return errore_con_testo(Errore("db.delete_not_allowed"), "entity", tabella);
  VLM_PROVA(permesso_verifica(c, attore.id, def->ruoli));
  VLM_ASSEGNA(Transazione tx, Transazione::inizia(c));
  VLM_PROVA(entita_rimuovi(c, attore, tabella, rowid));
  // Reached only when the removal succeeded; an earlier error returns with the transaction
  // unconfirmed.
  return tx.conferma();
}

}  // namespace vlm
