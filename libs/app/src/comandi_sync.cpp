/*
 * Binds the synchronisation commands to the sync layer: publishing or linking a hub folder, push,
 * pull with its preview, the versions set aside, and cloning. The handlers that work on the open
 * project take a context, check the role where one is required, call the sync function on ctx.conn
 * and convert the outcome to Json. Pull also takes two lists of records, which the reader
 * functions here turn into typed values, recording refusals in Argomenti. Pull and clone go on to
 * update the shared session under blocco_sessione, since they can change who or what it refers to.
 */
#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/stato.h"
#include "db/permessi.h"
#include "sync/collegamento.h"
#include "sync/hub.h"
#include "sync/orchestrazione.h"
#include "sync/pull.h"

namespace vlm {

namespace {

// Turns an empty global uid into nullopt, so the sync layer sees a missing identity as absent
// rather than as an empty text.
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
  // The role is checked before the sync call, so a refused user causes no work on the folder.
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
  // Push accepts the roles in RUOLI_TUTTI, unlike publishing and linking, which need an
  // administrator.
  VLM_PROVA(permesso_verifica(ctx.conn, ctx.attore.id, RUOLI_TUTTI));
  VLM_ASSEGNA(sync::EsitoPush e, sync::sync_push_esegui(ctx.conn, uid_utente(ctx.attore)));
  return sync::esito_push_json(e);
}

Risultato<Json> sync_anteprima_pull(StatoApp& s, Argomenti& a) {
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto(s, a));
  VLM_ASSEGNA(Json anteprima, sync::anteprima_pull_calcola(ctx.conn));
  // The versions set aside here stay in view until an administrator redoes or drops them.
  VLM_ASSEGNA(auto accantonate, sync::accantonate_elenca(ctx.conn));
  // The set-aside versions are added to the preview object under their own key, in the same form
  // sync_accantonate answers.
  anteprima["accantonate"] = sync::accantonate_json(accantonate);
  return anteprima;
}

Risultato<Json> sync_accantonate(StatoApp& s, Argomenti& a) {
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  VLM_ASSEGNA(auto accantonate, sync::accantonate_elenca(ctx.conn));
  return sync::accantonate_json(accantonate);
}

Risultato<Json> sync_accantonata_rifai(StatoApp& s, Argomenti& a) {
  const std::string versione = a.testo("versione");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto(s, a));
  // Redoing a set-aside version, like dropping one below, is reserved to administrators.
  VLM_PROVA(permesso_verifica(ctx.conn, ctx.attore.id, RUOLI_AMMINISTRATORE));
  VLM_PROVA(sync::accantonata_rifai(ctx.conn, ctx.attore, versione));
  return Json(nullptr);
}

Risultato<Json> sync_accantonata_scarta(StatoApp& s, Argomenti& a) {
  const std::string versione = a.testo("versione");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto(s, a));
  VLM_PROVA(permesso_verifica(ctx.conn, ctx.attore.id, RUOLI_AMMINISTRATORE));
  VLM_PROVA(sync::accantonata_scarta(ctx.conn, ctx.attore, versione));
  return Json(nullptr);
}

// The members of one answer or exclusion, read strictly: objects only, required texts,
// "campo" a text or null, "lato" exactly "mio" or "loro". Other keys are ignored.
const Json* membro(Argomenti& a, std::string_view chiave, const Json& o, std::string_view nome, bool obbligatorio) {
  // Returns a pointer into o, valid only while o lives unchanged. A member present with null gives
  // a pointer to that null, not nullptr; nullptr means the key is absent, which is a refusal only
  // when the member is required.
  auto it = o.find(std::string(nome));
  if (it == o.end()) {
    if (obbligatorio) a.rifiuta(chiave, "missing field `" + std::string(nome) + "`");
    return nullptr;
  }
  return &*it;
}

// Returns empty text on a refusal, but also for a member that really is "", so a caller can tell
// them apart only through a.fallito().
std::string testo_membro(Argomenti& a, std::string_view chiave, const Json& o, std::string_view nome) {
  const Json* v = membro(a, chiave, o, nome, true);
  if (!v) return {};
  if (!v->is_string()) {
    a.rifiuta(chiave, descrizione_tipo_errato(*v, "a string"));
    return {};
  }
  return v->get<std::string>();
}

// Checks the whole list before a member is read, so the loops in the callers can treat each item
// as an object. One wrong item refuses the list; an empty array passes.
const Json* elenco_oggetti(Argomenti& a, std::string_view chiave, const Json& v) {
  if (!v.is_array()) {
    a.rifiuta(chiave, descrizione_tipo_errato(v, "a sequence"));
    return nullptr;
  }
  for (const auto& x : v)
    if (!x.is_object()) {
      a.rifiuta(chiave, descrizione_tipo_errato(x, "struct"));
      return nullptr;
    }
  return &v;
}

std::vector<sync::Risoluzione> risoluzioni_leggi(Argomenti& a) {
  std::vector<sync::Risoluzione> out;
  // A local copy that outlives the loop, which the pointers returned by membro refer into.
  const Json v = a.valore("risoluzioni");
  if (a.fallito() || !elenco_oggetti(a, "risoluzioni", v)) return out;
  for (const auto& o : v) {
    sync::Risoluzione r;
    r.entity = testo_membro(a, "risoluzioni", o, "entity");
    r.entityGlobalUid = testo_membro(a, "risoluzioni", o, "entityGlobalUid");
    // An absent campo and a null one both leave r.campo unset; only another non-text type is
    // refused.
    if (const Json* c = membro(a, "risoluzioni", o, "campo", false); c && !c->is_null()) {
      if (!c->is_string())
        a.rifiuta("risoluzioni", descrizione_tipo_errato(*c, "a string"));
      else
        r.campo = c->get<std::string>();
    }
    const std::string lato = testo_membro(a, "risoluzioni", o, "lato");
    // Tested before lato is compared, otherwise a missing lato, read as "", would also be reported
    // as an unknown variant.
    if (a.fallito()) return out;
    if (lato != "mio" && lato != "loro") {
      a.rifiuta("risoluzioni", "unknown variant `" + lato + "`, expected `mio` or `loro`");
      return out;
    }
    // Only two values get this far, so false stands for "loro".
    r.mio = lato == "mio";
    out.push_back(std::move(r));
  }
  return out;
}

// Does not stop at a bad item: the entry is still added with empty text. The list may therefore be
// used only after the caller has checked the arguments, as sync_applica_pull does with a.fine().
std::vector<sync::EntitaEsclusa> escludi_leggi(Argomenti& a) {
  std::vector<sync::EntitaEsclusa> out;
  const Json v = a.valore("escludi");
  if (a.fallito() || !elenco_oggetti(a, "escludi", v)) return out;
  for (const auto& o : v) {
    sync::EntitaEsclusa e;
    e.entity = testo_membro(a, "escludi", o, "entity");
    e.entityGlobalUid = testo_membro(a, "escludi", o, "entityGlobalUid");
    out.push_back(std::move(e));
  }
  return out;
}

Risultato<Json> sync_applica_pull(StatoApp& s, Argomenti& a) {
  const auto risoluzioni = risoluzioni_leggi(a);
  const auto escludi = escludi_leggi(a);
  // Both lists must be accepted before the project is touched, so a pull never starts with partly
  // read resolutions.
  VLM_PROVA(a.fine());
  // Declared outside the block because they are needed after ctx is gone: the context ends before
  // blocco_sessione is locked for the session update.
  std::optional<std::string> uid_attuale;
  std::int64_t utente = 0;
  Json esito;
  {
    VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto(s, a));
    VLM_PROVA(permesso_verifica(ctx.conn, ctx.attore.id, RUOLI_TUTTI));
    VLM_ASSEGNA(sync::EsitoPull e, sync::pull_applica(ctx.conn, ctx.attore, risoluzioni, escludi));
    esito = sync::esito_pull_json(e);
    // The signed-in user made here may have taken the identity of the same user made on
    // another workstation: the session goes on under the identity the file now holds.
    utente = ctx.attore.id;
    // Runs after the pull on the same connection, so it reads the uid as the pull left it.
    VLM_ASSEGNA(Istruzione q, Istruzione::prepara(ctx.conn, "SELECT global_uid FROM user_profile WHERE id = ?1"));
    VLM_PROVA(q.lega(1, ValoreSql::di_intero(utente)));
    VLM_ASSEGNA(bool riga, q.passo());
    // Without a row uid_attuale stays empty and the session is left alone.
    if (riga) uid_attuale = q.testo(0);
  }
  if (uid_attuale) {
    std::lock_guard<std::mutex> l(s.blocco_sessione);
    auto& attore = s.sessione_corrente.attore;
    // The session may have changed since ctx was taken. If user 3 ran the pull and user 5 is now
    // signed in, or nobody is, the uid must not be written.
    if (attore && attore->id == utente) attore->globalUid = *uid_attuale;
  }
  return esito;
}

// Offered on the start screen: no open project, no sign-in and no role needed.
Risultato<Json> sync_clona(StatoApp& s, Argomenti& a) {
  const std::string cartella = a.percorso("cartella");
  const std::string destinazione = a.percorso("destinazione");
  VLM_PROVA(a.fine());
  // The clone, the recent list and the session all use this adjusted path, not the text received,
  // so they name the same file.
  const std::filesystem::path p = estensione_forza(destinazione);
  // Every database a clone reads is the hub's (or the copy made of it): its damage is the hub's.
  if (auto clonato = sync::sync_clona_esegui(cartella, p); !clonato.ok())
    return sync::errore_hub_danneggiato(std::move(clonato).errore(), cartella);
  // Reached only after a successful clone, so a failed one adds no entry to the recent list.
  VLM_PROVA(recenti_aggiungi(s, p));
  // A clone that cannot be opened does not fail the command: the connection is closed, and the
  // session still points at the new file.
  if (!connessione_apri(s, p).ok()) connessione_chiudi(s);
  std::lock_guard<std::mutex> l(s.blocco_sessione);
  // Replacing the whole session drops the user of the previously open project, who must not carry
  // over to the cloned one.
  s.sessione_corrente = SessioneCorrente{};
  s.sessione_corrente.percorso = p;
  return Json(nullptr);
}

}  // namespace

void comandi_sync_registra() {
  comando_registra("sync_stato", {}, sync_stato);
  comando_registra("sync_pubblica", {"cartella"}, sync_pubblica);
  comando_registra("sync_collega", {"cartella"}, sync_collega);
  comando_registra("sync_push", {}, sync_push);
  comando_registra("sync_clona", {"cartella", "destinazione"}, sync_clona);
  comando_registra("sync_anteprima_pull", {}, sync_anteprima_pull);
  comando_registra("sync_accantonate", {}, sync_accantonate);
  comando_registra("sync_accantonata_rifai", {"versione"}, sync_accantonata_rifai);
  comando_registra("sync_accantonata_scarta", {"versione"}, sync_accantonata_scarta);
  // The nested names are the members that risoluzioni_leggi and escludi_leggi read; a member added
  // there belongs here too.
  comando_registra("sync_applica_pull",
                   {{"risoluzioni", {"entity", "entityGlobalUid", "campo", "lato"}},
                    {"escludi", {"entity", "entityGlobalUid"}}},
                   sync_applica_pull);
}

}  // namespace vlm
