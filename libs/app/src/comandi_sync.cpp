#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/stato.h"
#include "db/permessi.h"
#include "sync/collegamento.h"
#include "sync/orchestrazione.h"

namespace vlm {

namespace {

std::optional<std::string> uid_utente(const Attore& a) {
  if (a.globalUid.empty()) return std::nullopt;
  return a.globalUid;
}

Risultato<Json> sync_stato(StatoApp& s, Argomenti& a) {
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  VLM_ASSEGNA(sync::StatoSync st, sync::sync_stato_leggi(ctx.conn));
  return sync::stato_sync_json(st);
}

Risultato<Json> sync_pubblica(StatoApp& s, Argomenti& a) {
  const std::string cartella = a.percorso("cartella");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto(s, a));
  VLM_PROVA(permesso_verifica(ctx.conn, ctx.attore.id, RUOLI_AMMINISTRATORE));
  VLM_ASSEGNA(sync::StatoSync st, sync::sync_pubblica_esegui(ctx.conn, uid_utente(ctx.attore), cartella));
  return sync::stato_sync_json(st);
}

Risultato<Json> sync_collega(StatoApp& s, Argomenti& a) {
  const std::string cartella = a.percorso("cartella");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto(s, a));
  VLM_PROVA(permesso_verifica(ctx.conn, ctx.attore.id, RUOLI_AMMINISTRATORE));
  VLM_ASSEGNA(sync::StatoSync st, sync::sync_collega_esegui(ctx.conn, cartella));
  return sync::stato_sync_json(st);
}

Risultato<Json> sync_push(StatoApp& s, Argomenti& a) {
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto(s, a));
  VLM_PROVA(permesso_verifica(ctx.conn, ctx.attore.id, RUOLI_TUTTI));
  VLM_ASSEGNA(sync::EsitoPush e, sync::sync_push_esegui(ctx.conn, uid_utente(ctx.attore)));
  return sync::esito_push_json(e);
}

// Offered on the start screen: no open project, no sign-in and no role needed.
Risultato<Json> sync_clona(StatoApp& s, Argomenti& a) {
  const std::string cartella = a.percorso("cartella");
  const std::string destinazione = a.percorso("destinazione");
  VLM_PROVA(a.fine());
  const std::filesystem::path p = estensione_forza(destinazione);
  VLM_PROVA(sync::sync_clona_esegui(cartella, p));
  VLM_PROVA(recenti_aggiungi(s, p));
  if (!connessione_apri(s, p).ok()) connessione_chiudi(s);
  std::lock_guard<std::mutex> l(s.blocco_sessione);
  s.sessione_corrente.percorso = p;
  s.sessione_corrente.attore.reset();
  return Json(nullptr);
}

}  // namespace

void comandi_sync_registra() {
  comando_registra("sync_stato", sync_stato);
  comando_registra("sync_pubblica", sync_pubblica);
  comando_registra("sync_collega", sync_collega);
  comando_registra("sync_push", sync_push);
  comando_registra("sync_clona", sync_clona);
}

}  // namespace vlm
