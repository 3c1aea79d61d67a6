/*
 * Serves the commands that save a version of the open project and read back its versions and audit
 * entries. Each handler takes its arguments before asking for a project context, since building
 * the context starts by calling `fine` on them. The save runs in a write transaction that is
 * committed only after the handler has returned with success, while the other commands run in a
 * read transaction. Rows from the database are turned into JSON by small converters, and both
 * history commands share the one for audit entries.
 */
#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/stato.h"
#include "db/registro.h"
#include "db/storia.h"
#include "db/utenti.h"
#include "db/versioni.h"

namespace vlm {

namespace {

// An absent version uid is sent as null, so the answer always has the same three keys.
Json esito_versione_json(const EsitoVersione& e) {
  Json j = Json::object();
  j["versionUid"] = e.versionUid ? Json(*e.versionUid) : Json(nullptr);
  j["entitaVersionate"] = e.entitaVersionate;
  j["entitaSenzaModificheNette"] = e.entitaSenzaModificheNette;
  return j;
}

Json versione_info_json(const VersioneInfo& v) {
  Json j = Json::object();
  j["versionUid"] = v.versionUid;
  j["creataIl"] = v.creataIl;
  j["autore"] = v.autore;
  j["messaggio"] = v.messaggio;
  j["origine"] = v.origine;
  j["modifiche"] = v.modifiche;
  j["inviata"] = v.inviata;
  j["stato"] = v.stato;
  return j;
}

Json voce_storia_json(const VoceAudit& v) {
  Json j = Json::object();
  j["id"] = v.id;
  j["ts"] = v.ts;
  j["utente"] = v.utente;
  j["versionUid"] = v.versionUid ? Json(*v.versionUid) : Json(nullptr);
  j["entity"] = v.entity;
  j["entityId"] = v.entityId;
  j["entityGlobalUid"] = v.entityGlobalUid ? Json(*v.entityGlobalUid) : Json(nullptr);
  j["azione"] = v.azione;
  j["etichetta"] = v.etichetta;
  Json campi = Json::array();
  for (const auto& c : v.campi) {
    Json x = Json::object();
    x["campo"] = c.campo;
    x["prima"] = c.prima;
    x["dopo"] = c.dopo;
    campi.push_back(std::move(x));
  }
  j["campi"] = std::move(campi);
  return j;
}

Json voci_json(const std::vector<VoceAudit>& voci) {
  Json out = Json::array();
  for (const auto& v : voci) out.push_back(voce_storia_json(v));
  return out;
}

Risultato<Json> versione_salva(StatoApp& s, Argomenti& a) {
  std::string messaggio = a.testo("messaggio");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  // A deactivated user, still signed in, saves nothing.
  VLM_PROVA(utente_attivo_verifica(ctx.conn, ctx.attore.id));
  // Nothing is committed yet when this returns: the dispatcher commits once the handler reports
  // success, and an error return rolls the write back.
  VLM_ASSEGNA(EsitoVersione esito, versione_registra(ctx.conn, ctx.attore, messaggio));
  return esito_versione_json(esito);
}

Risultato<Json> versioni_elenco(StatoApp& s, Argomenti& a) {
  auto limite = a.intero_opzionale("limite");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  // A missing `limite` becomes 500; a given one, such as 20, is passed on unchanged.
  VLM_ASSEGNA(std::vector<VersioneInfo> v, versioni_elenca(ctx.conn, limite.value_or(500)));
  Json out = Json::array();
  for (const auto& x : v) out.push_back(versione_info_json(x));
  return out;
}

Risultato<Json> versione_dettaglio(StatoApp& s, Argomenti& a) {
  std::string uid = a.testo("versionUid");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  VLM_ASSEGNA(std::vector<VoceAudit> voci, audit_voci_leggi(ctx.conn, uid));
  return voci_json(voci);
}

Risultato<Json> storia_entita(StatoApp& s, Argomenti& a) {
  std::string tabella = a.testo("tabella");
  std::int64_t id = a.intero("id");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  // The table name comes from the request, so it must pass this check before it is used to read
  // entries.
  VLM_PROVA(tabella_tracciata_verifica(tabella));
  VLM_ASSEGNA(std::vector<VoceAudit> voci, audit_voci_leggi(ctx.conn, tabella, id));
  return voci_json(voci);
}

}  // namespace

// The keys repeat the names the handlers read from their arguments, so both places must change
// together.
void comandi_versioni_registra() {
  comando_registra("versione_salva", {"messaggio"}, versione_salva);
  comando_registra("versioni_elenco", {"limite"}, versioni_elenco);
  comando_registra("versione_dettaglio", {"versionUid"}, versione_dettaglio);
  comando_registra("storia_entita", {"tabella", "id"}, storia_entita);
}

}  // namespace vlm
