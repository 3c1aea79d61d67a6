/*
 * Computes the register summaries from SELECT statements and turns them into JSON.
 * riepilogo_registri_calcola gathers four parts: cyber zones and risks, SIFs in validation or
 * operation without a released program, independence conflicts of the assessments, and overdue
 * audits. The statements written here go through scorri, whose callback sorts each row into
 * counters and lists and reads columns by position, so a SELECT and its callback must change
 * together. The independence part first resolves the assessor to a user, then looks for that
 * user's id in the tables of SCANSIONI. The JSON functions work on finished results and need no
 * connection.
 */
#include "registri/riepilogo.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/codici.h"
#include "db/entita.h"
#include "db/valori.h"

#include <functional>
#include <initializer_list>

namespace vlm::registri {

namespace {

// Runs a statement (its parameter ?1 bound to `parametro`) and hands each row to `riga`.
Esito scorri(const Connessione& c, std::string_view sql, const ValoreSql& parametro,
             const std::function<void(const Istruzione&)>& riga) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, sql));
  // A statement without ?1, such as the zone list, has no parameter to bind, and binding index 1
  // to it would be an SQLite range error. Its callers pass a null value that goes unused.
  if (s.parametri() > 0) VLM_PROVA(s.lega(1, parametro));
  for (;;) {
    // False means the rows are finished, so an empty result is a success without a call to riga.
    // The callback returns nothing and cannot end the loop early.
    VLM_ASSEGNA(bool r, s.passo());
    if (!r) return successo();
    riga(s);
  }
}

// A stored date as the registers compare it: its first ten bytes when it is longer and
// the eleventh byte begins a character, otherwise the whole text.
std::string data_tagliata(std::string t) {
  // UTF-8 continuation bytes have the form 10xxxxxx: a masked value of 0x80 means a cut at ten
  // would split a character. "2025-01-14T23:00" becomes "2025-01-14".
  if (t.size() > 10 && (static_cast<unsigned char>(t[10]) & 0xC0) != 0x80) t.resize(10);
  return t;
}

// Reads columns 0 to 6 by position, so the SELECT must keep its first seven columns in this order.
// The caller reads column 7, the countermeasures, itself.
RischioCyber rischio_leggi(const Istruzione& s) {
  return RischioCyber{s.intero(0), s.testo(1), s.testo(2), s.testo(3), s.testo(4), s.testo(5), s.testo_opzionale(6)};
}

Json zona_json(const ZonaCyber& z) {
  Json j = json_oggetto();
  j["id"] = z.id;
  j["codice"] = z.codice;
  j["nome"] = z.nome;
  j["tipo"] = z.tipo;
  j["slTarget"] = z.slTarget;
  j["slRaggiunto"] = z.slRaggiunto ? Json(*z.slRaggiunto) : Json(nullptr);
  return j;
}

Json rischio_json(const RischioCyber& r) {
  Json j = json_oggetto();
  j["id"] = r.id;
  j["numero"] = r.numero;
  j["minaccia"] = r.minaccia;
  j["stato"] = r.stato;
  j["livello"] = r.livello;
  j["livelloResiduo"] = r.livelloResiduo;
  j["reviewDate"] = r.reviewDate ? Json(*r.reviewDate) : Json(nullptr);
  return j;
}

// Starts from an explicit array so that an empty vector gives [] and not null.
template <class T, class F>
Json elenco_json(const std::vector<T>& v, F f) {
  Json a = Json::array();
  for (const auto& x : v) a.push_back(f(x));
  return a;
}

// The keys are the stored level texts, so a risk with an empty level appears under the key "".
Json conteggi_json(const std::map<std::string, std::int64_t>& m) {
  Json j = json_oggetto();
  for (const auto& [k, n] : m) j[k] = n;
  return j;
}

// The scans of the independence check: the table, the statement (?1 the SIF or NULL)
// giving the row id, the code and then the user columns named in `colonne`.
struct Scansione {
  std::string_view entita;
  std::string_view sql;
  // Must name the columns from index 2 onwards in the order of the SELECT: the scan pairs them by
  // counting, and a swap would report the wrong role.
  std::initializer_list<std::string_view> colonne;
  // True for the tables that are searched only when the assessment has stage 1.
  bool solo_fase_1;
};

// A NULL ?1 widens each statement to the whole table. The hazard and LOPA entries reach the SIF
// through IN and EXISTS instead of a join, so a scenario with two layers linked to the same SIF
// still comes out once.
const Scansione SCANSIONI[] = {
    {"sif",
     "SELECT id, sif_id, created_by, updated_by FROM sif WHERE ?1 IS NULL OR id = ?1 ORDER BY sif_id, id",
     {"created_by", "updated_by"},
     false},
    {"srs",
     "SELECT r.id, r.document_number, r.created_by, r.reviewed_by, r.approved_by FROM srs r WHERE ?1 IS NULL OR "
     "r.sif_id = ?1 ORDER BY r.document_number, r.id",
     {"created_by", "reviewed_by", "approved_by"},
     false},
    {"sil_verification",
     "SELECT v.id, s.sif_id || ' rev. ' || v.revision_number, v.verified_by, v.approved_by FROM sil_verification v "
     "JOIN sif s ON s.id = v.sif_id WHERE v.is_current = 1 AND (?1 IS NULL OR v.sif_id = ?1) ORDER BY s.sif_id, v.id",
     {"verified_by", "approved_by"},
     false},
    {"hazard",
     "SELECT h.id, h.hazard_id, h.created_by, h.reviewed_by, h.approved_by FROM hazard h WHERE ?1 IS NULL OR h.id IN "
     "(SELECT m.hazard_id FROM ce_matrix m JOIN sif s ON s.ce_matrix_id = m.id WHERE s.id = ?1) "
     "ORDER BY h.hazard_id, h.id",
     {"created_by", "reviewed_by", "approved_by"},
     true},
    {"lopa_scenario",
     "SELECT sc.id, sc.scenario_id, sc.created_by FROM lopa_scenario sc WHERE ?1 IS NULL OR EXISTS (SELECT 1 FROM "
     "lopa_layer l WHERE l.scenario_id = sc.id AND l.linked_sif_id = ?1) ORDER BY sc.scenario_id, sc.id",
     {"created_by"},
     true},
};

struct Valutatore {
  std::int64_t id = 0;
  std::string nome;
  bool daNome = false;
};

// Finds the assessor by user id if the assessment has one, otherwise by name. An id that matches
// no profile gives an empty result without falling back to the name.
Risultato<std::optional<Valutatore>> valutatore_trova(const Connessione& c, const Json& valutazione) {
  if (auto id = dati_campo_intero(valutazione, "assessor_user_id")) {
    std::optional<Valutatore> v;
    VLM_PROVA(scorri(c, "SELECT display_name FROM user_profile WHERE id = ?1", ValoreSql::di_intero(*id),
                     [&](const Istruzione& s) {
                       v = Valutatore{*id, s.testo(0), false};
                     }));
    return v;
  }
  const std::string nome = testo_minuscolo(json_testo_rifilato(valutazione, "lead_assessor"));
  std::optional<Valutatore> v;
  // Without this exit a blank name would match the first user whose display name is blank.
  if (nome.empty()) return v;
  VLM_PROVA(scorri(c, "SELECT id, user_uid, display_name FROM user_profile ORDER BY id", ValoreSql::nullo(),
                   [&](const Istruzione& s) {
                     // Rows come in id order and the scan cannot be stopped, so later rows are
                     // skipped here: of two users with the same name, the lower id wins.
                     if (v) return;
                     const std::string visualizzato = s.testo(2);
                     // Both sides are trimmed and lowercased, and either the display name or the
                     // user_uid may match. The result keeps the display name as stored.
                     if (testo_minuscolo(testo_rifila(visualizzato)) == nome ||
                         testo_minuscolo(testo_rifila(s.testo(1))) == nome)
                       v = Valutatore{s.intero(0), visualizzato, true};
                   }));
  return v;
}

}  // namespace

// Fills the counters and lists in two passes, zones and then risks. One risk can enter several
// lists, so it is copied into them and not moved.
Risultato<RiepilogoCyber> riepilogo_cyber_calcola(const Connessione& c) {
  RiepilogoCyber r;
  VLM_PROVA(scorri(c,
                   "SELECT id, code, name, kind, security_level_target, security_level_achieved, includes_sis FROM "
                   "cyber_zone ORDER BY code, id",
                   ValoreSql::nullo(), [&](const Istruzione& s) {
                     ZonaCyber z{s.intero(0), s.testo(1), s.testo(2), s.testo(3), s.intero(4), s.intero_opzionale(5)};
                     // Any kind other than "conduit" counts as a zone.
                     if (z.tipo == "conduit") {
                       ++r.condotti;
                     } else {
                       ++r.zone;
                     }
                     // Lists zones and conduits that include a SIS and fall short of their target:
                     // target 3 with 2 achieved is listed, 3 with 3 is not, and no achieved level
                     // counts as short.
                     if (s.intero(6) != 0 && (!z.slRaggiunto || *z.slRaggiunto < z.slTarget))
                       r.zoneSl.push_back(std::move(z));
                   }));
  const std::string oggi = data_oggi();
  VLM_PROVA(scorri(c,
                   "SELECT id, risk_number, threat, status, risk_level, residual_risk_level, review_date, "
                   "countermeasures FROM cyber_risk ORDER BY risk_number, id",
                   ValoreSql::nullo(), [&](const Istruzione& s) {
                     ++r.rischi;
                     RischioCyber x = rischio_leggi(s);
                     // Closed risks count only in the total; the level counts and the review lists
                     // take every other status.
                     if (x.stato == "closed") return;
                     ++r.perLivello[x.livello];
                     ++r.perLivelloResiduo[x.livelloResiduo];
                     if (!x.reviewDate || x.reviewDate->empty()) {
                       r.senzaRiesame.push_back(x);
                     } else if (data_tagliata(*x.reviewDate) < oggi) {
                       r.riesameScaduto.push_back(x);
                     }
                     // From here on only "open" risks count; one in another unclosed status has
                     // already been counted by level and checked for its review date.
                     if (x.stato != "open") return;
                     ++r.rischiAperti;
                     // An empty residual level falls back to the initial one: "high" with no
                     // residual is listed, "high" reduced to "low" is not.
                     const std::string& residuo = x.livelloResiduo.empty() ? x.livello : x.livelloResiduo;
                     if (residuo == "high" || residuo == "very_high") r.residuoAlto.push_back(x);
                     if (testo_vuoto(s.testo(7))) r.senzaContromisure.push_back(x);
                   }));
  return r;
}

// One link to a released program is enough to leave a SIF out. A SIF with no link, or linked only
// to unreleased programs, is listed.
Risultato<std::vector<SifSenzaProgramma>> sif_senza_programma_elenca(const Connessione& c) {
  std::vector<SifSenzaProgramma> out;
  VLM_PROVA(scorri(c,
                   "SELECT s.id, s.sif_id, s.title, s.status FROM sif s WHERE s.status IN ('validation', "
                   "'operational') AND NOT EXISTS (SELECT 1 FROM application_program_sif l JOIN application_program p "
                   "ON p.id = l.application_program_id WHERE l.sif_id = s.id AND p.status = 'released') "
                   "ORDER BY s.sif_id, s.id",
                   ValoreSql::nullo(), [&](const Istruzione& s) {
                     out.push_back(SifSenzaProgramma{s.intero(0), s.testo(1), s.testo(2), s.testo(3)});
                   }));
  return out;
}

Risultato<std::vector<AuditScaduto>> riepilogo_audit_calcola(const Connessione& c) {
  const std::string oggi = data_oggi();
  std::vector<AuditScaduto> out;
  VLM_PROVA(
      scorri(c,
             "SELECT id, audit_number, title, status, planned_date, follow_up_date FROM fs_audit ORDER BY "
             "audit_number, id",
             ValoreSql::nullo(), [&](const Istruzione& s) {
               const std::string stato = s.testo(3);
               // The status chooses which date matters: the planned date until the audit is
               // completed, the follow-up date afterwards. Other statuses are skipped.
               int colonna = 0;
               const char* motivo = "";
               if (stato == "planned" || stato == "in_progress") {
                 colonna = 4;
                 motivo = "planned_overdue";
               } else if (stato == "completed") {
                 colonna = 5;
                 motivo = "follow_up_overdue";
               } else {
                 return;
               }
               auto data = s.testo_opzionale(colonna);
               if (!data || data->empty()) return;
               // The cut date is compared and also stored in the result, so the JSON shows no time
               // part when one was cut off.
               std::string tagliata = data_tagliata(*data);
               if (!(tagliata < oggi)) return;
               out.push_back(AuditScaduto{s.intero(0), s.testo(1), s.testo(2), stato, std::move(tagliata), motivo});
             }));
  return out;
}

Risultato<RiepilogoRegistri> riepilogo_registri_calcola(const Connessione& c) {
  RiepilogoRegistri r;
  VLM_ASSEGNA(r.cyber, riepilogo_cyber_calcola(c));
  VLM_ASSEGNA(r.sifSenzaProgramma, sif_senza_programma_elenca(c));
  VLM_ASSEGNA(r.indipendenza, fsa_indipendenza_elenca(c));
  VLM_ASSEGNA(r.audit, riepilogo_audit_calcola(c));
  return r;
}

// Works on the assessment passed as JSON and does not look it up by id. An empty result means
// either that no assessor was found or that no involvement was.
Risultato<std::optional<IndipendenzaFsa>> fsa_indipendenza_verifica(const Connessione& c, const Json& valutazione) {
  std::optional<IndipendenzaFsa> nessuno;
  VLM_ASSEGNA(auto valutatore, valutatore_trova(c, valutazione));
  if (!valutatore) return nessuno;
  IndipendenzaFsa r;
  r.fsaId = dati_campo_intero(valutazione, "id").value_or(0);
  // A missing stage becomes 0, which leaves out the scans reserved for stage 1.
  r.stage = dati_campo_intero(valutazione, "stage").value_or(0);
  r.titolo = json_testo_rifilato(valutazione, "title");
  r.utenteId = valutatore->id;
  r.utente = valutatore->nome;
  r.daNome = valutatore->daNome;
  const auto sif = dati_campo_intero(valutazione, "sif_id");
  // An assessment without a SIF binds NULL and is checked against the rows of all SIFs.
  const ValoreSql filtro = sif ? ValoreSql::di_intero(*sif) : ValoreSql::nullo();
  for (const Scansione& sc : SCANSIONI) {
    if (sc.solo_fase_1 && r.stage != 1) continue;
    VLM_PROVA(scorri(c, sc.sql, filtro, [&](const Istruzione& s) {
      int i = 2;
      for (std::string_view colonna : sc.colonne) {
        // The type check keeps NULL from being read as 0. A user who both created and approved one
        // SRS gives two entries, one for each role.
        if (s.tipo_colonna(i) == SQLITE_INTEGER && s.intero(i) == r.utenteId)
          r.coinvolgimenti.push_back(
              Coinvolgimento{std::string(sc.entita), s.intero(0), s.testo(1), std::string(colonna)});
        ++i;
      }
    }));
  }
  if (r.coinvolgimenti.empty()) return nessuno;
  return std::optional<IndipendenzaFsa>{std::move(r)};
}

// Each assessment with a known assessor runs three scans, or five at stage 1; only those with at
// least one involvement are returned.
Risultato<std::vector<IndipendenzaFsa>> fsa_indipendenza_elenca(const Connessione& c) {
  VLM_ASSEGNA(std::vector<Json> valutazioni, entita_elenca(c, "fs_assessment", nullptr));
  std::vector<IndipendenzaFsa> out;
  for (const Json& v : valutazioni) {
    VLM_ASSEGNA(auto r, fsa_indipendenza_verifica(c, v));
    if (r) out.push_back(std::move(*r));
  }
  return out;
}

Json riepilogo_cyber_json(const RiepilogoCyber& r) {
  Json j = json_oggetto();
  j["zone"] = r.zone;
  j["condotti"] = r.condotti;
  j["rischi"] = r.rischi;
  j["rischiAperti"] = r.rischiAperti;
  j["perLivello"] = conteggi_json(r.perLivello);
  j["perLivelloResiduo"] = conteggi_json(r.perLivelloResiduo);
  j["zoneSl"] = elenco_json(r.zoneSl, zona_json);
  j["residuoAlto"] = elenco_json(r.residuoAlto, rischio_json);
  j["senzaContromisure"] = elenco_json(r.senzaContromisure, rischio_json);
  j["senzaRiesame"] = elenco_json(r.senzaRiesame, rischio_json);
  j["riesameScaduto"] = elenco_json(r.riesameScaduto, rischio_json);
  return j;
}

Json sif_senza_programma_json(const SifSenzaProgramma& s) {
  Json j = json_oggetto();
  j["sifId"] = s.sifId;
  j["codice"] = s.codice;
  j["titolo"] = s.titolo;
  j["stato"] = s.stato;
  return j;
}

Json audit_scaduto_json(const AuditScaduto& a) {
  Json j = json_oggetto();
  j["id"] = a.id;
  j["numero"] = a.numero;
  j["titolo"] = a.titolo;
  j["stato"] = a.stato;
  j["data"] = a.data;
  j["motivo"] = a.motivo;
  return j;
}

// daNome tells the reader that the assessor was matched by name and not by a stored user id.
Json indipendenza_fsa_json(const IndipendenzaFsa& i) {
  Json j = json_oggetto();
  j["fsaId"] = i.fsaId;
  j["stage"] = i.stage;
  j["titolo"] = i.titolo;
  j["utenteId"] = i.utenteId;
  j["utente"] = i.utente;
  j["daNome"] = i.daNome;
  j["coinvolgimenti"] = elenco_json(i.coinvolgimenti, [](const Coinvolgimento& c) {
    Json x = json_oggetto();
    x["entita"] = c.entita;
    x["id"] = c.id;
    x["codice"] = c.codice;
    x["ruolo"] = c.ruolo;
    return x;
  });
  return j;
}

Json riepilogo_registri_json(const RiepilogoRegistri& r) {
  Json j = json_oggetto();
  j["cyber"] = riepilogo_cyber_json(r.cyber);
  j["sifSenzaProgramma"] = elenco_json(r.sifSenzaProgramma, sif_senza_programma_json);
  j["indipendenza"] = elenco_json(r.indipendenza, indipendenza_fsa_json);
  j["audit"] = elenco_json(r.audit, audit_scaduto_json);
  return j;
}

}  // namespace vlm::registri
