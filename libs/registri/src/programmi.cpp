/*
 * Takes an application program version from development through verification and test to release,
 * replaces released versions and opens new ones. A rule table decides who may apply an action and
 * from which status; programma_azione_applica then checks what the action needs, falling back on
 * stored values where an argument is blank, and writes within one transaction.
 * programma_versione_crea starts the cycle again by copying a row and its SIF links, keeping the
 * code, by which a later release finds the versions it supersedes.
 */
#include "registri/programmi.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/codici.h"
#include "db/entita.h"
#include "db/permessi.h"
#include "db/valori.h"
#include "registri/comuni.h"

#include <array>
#include <span>
#include <vector>

namespace vlm::registri {

namespace {

constexpr std::string_view TABELLA = "application_program";

struct RegolaProgramma {
  AzioneProgramma azione;
  std::string_view testo;
  std::span<const std::string_view> da;
  std::string_view verso;
  std::span<const std::string_view> ruoli;
};

constexpr std::array<std::string_view, 1> DA_SVILUPPO{"development"};
constexpr std::array<std::string_view, 1> DA_VERIFICATA{"verified"};
constexpr std::array<std::string_view, 1> DA_PROVATA{"tested"};
// "superseded" appears in no starting list, so none of the four actions leads out of it.
constexpr std::array<std::string_view, 4> DA_NON_SOSTITUITA{"development", "verified", "tested", "released"};

// The position of an entry is the numeric value of its action, which regola uses as index: a new
// action needs its entry at the same place as in AzioneProgramma.
constexpr std::array<RegolaProgramma, 4> REGOLE{{
    {AzioneProgramma::verify, "verify", DA_SVILUPPO, "verified", RUOLI_INGEGNERIA},
    {AzioneProgramma::test, "test", DA_VERIFICATA, "tested", RUOLI_INGEGNERIA},
    {AzioneProgramma::release, "release", DA_PROVATA, "released", RUOLI_AMMINISTRATORE_PM},
    {AzioneProgramma::supersede, "supersede", DA_NON_SOSTITUITA, "superseded", RUOLI_AMMINISTRATORE_PM},
}};

const RegolaProgramma& regola(AzioneProgramma a) { return REGOLE[static_cast<std::size_t>(a)]; }

// A text argument counts when present and not blank; it is then used trimmed.
std::optional<std::string> fornito(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  std::string t = testo_rifilato(*v);
  if (t.empty()) return std::nullopt;
  return t;
}

// The date of a verification or a test: the given one, else the stored one as stored,
// else today.
Risultato<std::string> data_scegli(const std::optional<std::string>& data, const Json& riga, std::string_view campo) {
  if (auto d = fornito(data)) {
    VLM_ASSEGNA(auto giorno, data_campo_leggi(campo, *d));
    return data_iso(giorno);
  }
  std::string memorizzata = json_testo_rifilato(riga, campo);
  if (!memorizzata.empty()) return memorizzata;
  return data_oggi();
}

// "failed" is valid too: a test may be recorded with a negative outcome, which then blocks the
// release.
bool esito_valido(std::string_view e) { return e == "passed" || e == "failed" || e == "passed_with_remarks"; }

}  // namespace

std::string_view azione_programma_testo(AzioneProgramma a) { return regola(a).testo; }

std::span<const std::string_view> azione_programma_ruoli(AzioneProgramma a) { return regola(a).ruoli; }

std::optional<AzioneProgramma> azione_programma_leggi(std::string_view testo) {
  for (const auto& r : REGOLE)
    if (r.testo == testo) return r.azione;
  return std::nullopt;
}

Errore errore_programma_non_trovato() { return errore_con_testo(Errore("db.not_found"), "entity", TABELLA); }

Risultato<Json> programma_azione_applica(const Connessione& c, const Attore& attore, std::int64_t id,
                                         AzioneProgramma azione, const DatiAzioneProgramma& dati) {
  const RegolaProgramma& r = regola(azione);
  VLM_PROVA(permesso_verifica(c, attore.id, r.ruoli));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  VLM_ASSEGNA(Json riga, entita_carica(c, TABELLA, id));
  const std::string stato = json_testo_rifilato(riga, "status");
  bool trovato = false;
  for (auto s : r.da) trovato = trovato || s == stato;
  if (!trovato) return errore_transizione(stato, r.testo);

  Json modifiche = json_oggetto();
  modifiche["status"] = r.verso;
  switch (azione) {
    case AzioneProgramma::verify: {
      // programma_versione_crea leaves the version blank, so a copied program cannot be verified
      // until its own version has been entered.
      if (json_testo_rifilato(riga, "version").empty()) return Errore("application_program.version_required");
      std::string note = fornito(dati.note).value_or(json_testo_rifilato(riga, "verification_notes"));
      if (note.empty()) return Errore("application_program.verification_notes_required");
      VLM_ASSEGNA(std::string giorno, data_scegli(dati.data, riga, "verification_date"));
      modifiche["verified_by"] = attore.id;
      modifiche["verification_notes"] = note;
      modifiche["verification_date"] = giorno;
      break;
    }
    case AzioneProgramma::test: {
      std::string esito = fornito(dati.esito).value_or(json_testo_rifilato(riga, "test_result"));
      // A blank argument falls back on the stored result, but a wrong one such as "ok" is refused
      // even if the stored result is valid. With "failed" the status still becomes "tested"; while
      // that result stays, supersede is the only one of these actions left.
      if (!esito_valido(esito)) return Errore("application_program.test_result_required");
      std::string note = fornito(dati.note).value_or(json_testo_rifilato(riga, "test_notes"));
      if (note.empty()) return Errore("application_program.test_notes_required");
      VLM_ASSEGNA(std::string giorno, data_scegli(dati.data, riga, "test_date"));
      modifiche["test_result"] = esito;
      modifiche["test_notes"] = note;
      modifiche["test_date"] = giorno;
      break;
    }
    case AzioneProgramma::release: {
      std::string esito = json_testo_rifilato(riga, "test_result");
      // The stored result is tested, not an argument, so a release cannot bring its own outcome.
      if (esito != "passed" && esito != "passed_with_remarks") return Errore("application_program.test_not_passed");
      // Separation of duties: only an administrator may release what they verified.
      Esito amministratore = permesso_verifica(c, attore.id, RUOLI_AMMINISTRATORE);
      // The permission check serves as a question here: "auth.forbidden" just means that the user
      // is not an administrator, while any other error is a real failure and is returned.
      if (!amministratore.ok() && amministratore.errore().key() != "auth.forbidden") return amministratore.errore();
      if (!amministratore.ok() && dati_campo_intero(riga, "verified_by") == attore.id)
        return Errore("application_program.release_by_verifier");
      modifiche["released_by"] = attore.id;
      modifiche["release_date"] = data_oggi();
      break;
    }
    case AzioneProgramma::supersede: break;
  }
  json_ordina(modifiche);
  VLM_PROVA(entita_modifica(c, attore, TABELLA, id, modifiche));
  // Releasing a version retires the other released ones with its code: if 9 is released and 12 of
  // the same code is released now, 9 becomes "superseded". Both changes are in one transaction, so
  // a failure on 9 also leaves 12 unconfirmed.
  if (azione == AzioneProgramma::release) {
    // This row is already "released" at this point, so without `id <> ?2` it would supersede
    // itself.
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                  "SELECT id FROM application_program WHERE code = ?1 AND "
                                                  "status = 'released' AND id <> ?2"));
    VLM_PROVA(s.lega_tutti({ValoreSql::di_testo(json_testo_rifilato(riga, "code")), ValoreSql::di_intero(id)}));
    // The ids are gathered first so that no row is changed while the statement is still reading
    // the same table.
    std::vector<std::int64_t> altre;
    VLM_PROVA(s.per_riga([&] { altre.push_back(s.intero(0)); }));
    Json sostituita = json_oggetto();
    sostituita["status"] = "superseded";
    for (std::int64_t altra : altre) VLM_PROVA(entita_modifica(c, attore, TABELLA, altra, sostituita));
  }
  VLM_ASSEGNA(Json dopo, entita_carica(c, TABELLA, id));
  VLM_PROVA(t.conferma());
  return dopo;
}

Risultato<Json> programma_versione_crea(const Connessione& c, const Attore& attore, std::int64_t id) {
  VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_INGEGNERIA));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  VLM_ASSEGNA(Json nuova, entita_carica(c, TABELLA, id));
  // Identity and authorship belong to the source row; left in, they would carry its id into the
  // insert.
  for (auto k : {"id", "global_uid", "created_at", "updated_at", "created_by", "updated_by"}) nuova.erase(k);
  // Dates, signatures and the link to a modification request describe the old version's history.
  // With verification_date and test_date empty, data_scegli falls back on today instead of the old
  // dates.
  for (auto k :
       {"verification_date", "verified_by", "test_date", "released_by", "release_date", "modification_request_id"})
    nuova[k] = nullptr;
  // Blank texts make the new version supply its own evidence, since verify and test would
  // otherwise accept the notes and result of the old one.
  for (auto k : {"version", "checksum", "verification_notes", "test_notes", "test_result"}) nuova[k] = "";
  nuova["status"] = "development";
  VLM_ASSEGNA(std::int64_t nuovo_id, entita_inserisci(c, attore, TABELLA, std::move(nuova)));

  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT sif_id FROM application_program_sif WHERE "
                                                "application_program_id = ?1 ORDER BY id"));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(id)));
  std::vector<ValoreSql> sif;
  // The links are collected before the inserts, which write to the table being read; `ORDER BY id`
  // keeps their order in the copy.
  VLM_PROVA(s.per_riga([&] { sif.push_back(s.valore(0)); }));
  for (const ValoreSql& v : sif) {
    Json link = json_oggetto();
    link["application_program_id"] = nuovo_id;
    link["sif_id"] = valore_in_json(v);
    VLM_PROVA(entita_inserisci(c, attore, "application_program_sif", std::move(link)));
  }
  VLM_ASSEGNA(Json dopo, entita_carica(c, TABELLA, nuovo_id));
  VLM_PROVA(t.conferma());
  return dopo;
}

}  // namespace vlm::registri
