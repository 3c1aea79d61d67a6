/*
 * Creates and edits SRS rows. A new row starts from the prefill computed for its SIF, overlaid
 * with the caller's values; an edit first passes the status check, then a comparison of key fields
 * that decides whether a new revision is recorded. Both paths filter the caller's data through
 * dati_senza and do their writing inside one transaction, confirmed as the last step.
 */
#include "documenti/srs.h"
#include "core/json.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/entita.h"
#include "db/permessi.h"
#include "db/registro.h"
#include "documenti/revisioni.h"
#include "documenti/srs_prefill.h"

#include <algorithm>

namespace vlm {

namespace {

// The data of a write without the system columns, the SRS's protected columns and the
// further columns named.
Risultato<Json> dati_senza(const Json& dati, std::initializer_list<std::string_view> altri) {
  VLM_ASSEGNA(const DefinizioneEntita* def, registro_entita_cerca("srs"));
  Json r = json_oggetto();
  for (auto it = dati.begin(); it != dati.end(); ++it) {
    const std::string& nome = it.key();
    // Unwanted columns are dropped without an error, so a caller may send back a whole row it has
    // loaded.
    if (colonna_di_sistema(nome)) continue;
    if (std::find(def->protetti.begin(), def->protetti.end(), nome) != def->protetti.end()) continue;
    if (std::find(altri.begin(), altri.end(), nome) != altri.end()) continue;
    r[nome] = it.value();
  }
  return r;
}

// A value read as a number for the key-field comparison: booleans as 0 or 1, numbers as
// they are, texts trimmed with "," read as the decimal point.
std::optional<double> come_numero(const Json* v) {
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>() ? 1.0 : 0.0;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) {
    std::string t = testo_rifilato(v->get_ref<const std::string&>());
    std::replace(t.begin(), t.end(), ',', '.');
    return testo_in_reale(t);
  }
  return std::nullopt;
}

// A missing member, null and blank text all give the empty text, so going from one to another is
// no change. Numbers, booleans and nested values compare by their written JSON.
std::string come_testo(const Json* v) {
  if (!v || v->is_null()) return {};
  if (v->is_string()) return testo_rifilato(v->get_ref<const std::string&>());
  return json_scrivi(*v);
}

}  // namespace

Risultato<Json> srs_sif_senza_srs(const Connessione& c) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT id, sif_id, title, sil_target, demand_mode FROM sif\n"
                                                "WHERE id NOT IN (SELECT sif_id FROM srs) ORDER BY sif_id, id"));
  Json elenco = Json::array();
  VLM_PROVA(s.per_riga([&] {
    Json o = json_oggetto();
    o["id"] = s.intero(0);
    o["sif_id"] = s.testo(1);
    o["title"] = s.testo(2);
    o["sil_target"] = s.intero(3);
    o["demand_mode"] = s.testo(4);
    elenco.push_back(std::move(o));
  }));
  return elenco;
}

Risultato<std::int64_t> srs_crea_per_sif(const Connessione& c, const Attore& attore, std::int64_t sif_id,
                                         const Json* dati, std::string_view lingua) {
  if (dati && !dati->is_null() && !dati->is_object()) return Errore("json.object_expected");
  VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_INGEGNERIA));
  {
    // One SRS per SIF: the error carries the id of the existing row so that the caller can go to
    // it.
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT id FROM srs WHERE sif_id = ?1"));
    VLM_PROVA(s.lega(1, ValoreSql::di_intero(sif_id)));
    VLM_ASSEGNA(bool esiste, s.passo());
    if (esiste) return errore_con_numero(Errore("srs.already_exists"), "id", s.intero(0));
  }
  VLM_ASSEGNA(Json riga, srs_prefill_compila(c, sif_id, lingua));
  if (dati && dati->is_object()) {
    // The SIF comes from the parameter, and the caller does not choose the first status.
    VLM_ASSEGNA(Json propri, dati_senza(*dati, {"sif_id", "status"}));
    // An empty value from the caller leaves the prefilled one in place.
    for (auto it = propri.begin(); it != propri.end(); ++it)
      if (!json_vuoto(it.value())) riga[it.key()] = it.value();
  }
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  VLM_ASSEGNA(std::int64_t id, entita_inserisci(c, attore, "srs", std::move(riga)));
  VLM_PROVA(t.conferma());
  return id;
}

// Editing is open in draft and review. A missing or non-text status counts as empty and is refused
// like any other.
Esito srs_modificabile_verifica(const Json& riga) {
  const Json* stato = json_membro(riga, "status");
  const std::string testo = stato && stato->is_string() ? stato->get<std::string>() : std::string();
  if (testo == "draft" || testo == "review") return successo();
  return errore_con_testo(Errore("srs.not_editable"), "status", testo);
}

Risultato<Json> srs_modifiche_registra(const Connessione& c, const Attore& attore, std::int64_t srs_id,
                                       const Json& dati) {
  if (!dati.is_null() && !dati.is_object()) return Errore("json.object_expected");
  VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_INGEGNERIA));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  // Loaded inside the transaction, so the status checked and the values compared belong to the row
  // about to be changed.
  VLM_ASSEGNA(Json salvata, entita_carica(c, "srs", srs_id));
  VLM_PROVA(srs_modificabile_verifica(salvata));
  // The status and the three comment columns belong to the workflow actions and are not changed by
  // an ordinary edit.
  VLM_ASSEGNA(Json nuovi,
              dati_senza(dati, {"sif_id", "status", "review_comments", "approval_comments", "implementation_notes"}));

  const std::vector<std::string_view> cambiati = srs_campi_chiave_modificati(nuovi, salvata);
  if (!cambiati.empty()) {
    std::string base;
    // A revision sent by the caller takes the place of the stored one as the base, and is itself
    // advanced by revisione_successiva.
    if (const Json* r = json_membro(nuovi, "revision")) {
      if (r->is_string())
        base = r->get<std::string>();
      else if (r->is_number())
        base = json_scrivi(*r);
    } else if (const Json* precedente = json_membro(salvata, "revision"); precedente && precedente->is_string()) {
      base = precedente->get<std::string>();
    }
    const std::string nuova = revisione_successiva(base);
    nuovi["revision"] = nuova;
    std::string descrizione = "Updated: ";
    for (std::size_t i = 0; i < cambiati.size(); ++i) {
      if (i) descrizione += ", ";
      descrizione += cambiati[i];
    }
    Json revisione = json_oggetto();
    revisione["srs_id"] = srs_id;
    revisione["revision_number"] = nuova;
    revisione["revision_date"] = adesso_testo();
    revisione["revised_by"] = attore.id;
    revisione["revision_description"] = std::move(descrizione);
    // Written in the same transaction as the SRS, so the revision history and the row's revision
    // number stay in step.
    VLM_PROVA(entita_inserisci(c, attore, "srs_revision", std::move(revisione)));
  }
  // Nothing may be left after filtering; the row is then returned as it stands.
  if (!nuovi.empty()) VLM_PROVA(entita_modifica(c, attore, "srs", srs_id, nuovi));
  VLM_ASSEGNA(Json dopo, entita_carica(c, "srs", srs_id));
  VLM_PROVA(t.conferma());
  return dopo;
}

// A field absent from the new data is untouched, not cleared, and so is never reported.
std::vector<std::string_view> srs_campi_chiave_modificati(const Json& nuovi, const Json& salvata) {
  std::vector<std::string_view> cambiati;
  for (std::string_view campo : CAMPI_REVISIONE_SRS) {
    const Json* a = json_membro(nuovi, campo);
    if (!a) continue;
    const Json* b = json_membro(salvata, campo);
    const std::optional<double> na = come_numero(a);
    const std::optional<double> nb = come_numero(b);
    bool cambiato;
    // Numbers decide only if both sides read as numbers and at least one is a JSON number. Stored
    // 2 against the text "2,0" is equal, while the texts "2" and "2.0" are compared as texts and
    // differ.
    if (na && nb && (a->is_number() || (b && b->is_number())))
      cambiato = !(*na == *nb);
    else
      cambiato = come_testo(a) != come_testo(b);
    if (cambiato) cambiati.push_back(campo);
  }
  return cambiati;
}

}  // namespace vlm
