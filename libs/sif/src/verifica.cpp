/*
 * Runs the SIL calculation of a SIF and stores it as a numbered revision, and finds out what an
 * evaluation, an input or a stored snapshot lacks. calcolo_esegui reads the input, evaluates it
 * and checks conformity; the preview returns that result without writing, while verifica_sil_crea
 * also retires the current revisions, inserts a new one and updates the SIF row. The gap functions
 * share one Incompletezza form, from which sil_rivendicabile decides whether a SIL may be claimed.
 * figure_diverse compares a fresh evaluation with a stored row.
 */
#include "sif/verifica.h"

#include "calc/moon.h"
#include "core/json.h"
#include "core/tempo.h"
#include "db/entita.h"
#include "db/permessi.h"
#include "db/valori.h"
#include "sif/conformita.h"
#include "sif/errori_calcolo.h"
#include "sif/ingresso.h"
#include "sif/valutazione_json.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace vlm::sif {

namespace {

// A real as a column value: NaN and infinities are written as NULL.
Json reale_o_nullo(double x) { return std::isfinite(x) ? Json(x) : Json(nullptr); }

// 1 / total PFDavg in low demand with a total greater than 0 (a NaN total is not).
std::optional<double> rrf_calcola(const Valutazione& v) {
  // A total of 0.002 gives 500. Writing the test as "not greater than 0" also turns away NaN,
  // which "less than or equal to 0" would let through.
  if (v.modalitaDomanda != ModalitaDomanda::low || !(v.pfdTotale > 0)) return std::nullopt;
  return 1.0 / v.pfdTotale;
}

// Keeps the input with the results, since the preview still needs its demand mode and SIL target
// after the evaluation.
struct Calcolo {
  IngressoSif ingresso;
  Valutazione valutazione;
  Conformita conformita;
};

// The calculation chain shared by the preview and the stored revision.
Risultato<Calcolo> calcolo_esegui(const Connessione& c, std::int64_t sif_id) {
  Calcolo k;
  // Filled while the input is read and handed on to the conformity check, so both steps work from
  // the same device rows.
  RigheDispositivi righe;
  VLM_ASSEGNA(k.ingresso, sif_ingresso_leggi(c, sif_id, &righe));
  auto valutazione = sif_valuta(k.ingresso);
  // Engine errors are converted here, and errore_per_dati_mancanti compares the keys that come
  // out; errors from reading the input are returned as they are.
  if (!valutazione.ok()) return errore_calcolo_converti(valutazione.errore());
  k.valutazione = std::move(valutazione).valore();
  VLM_ASSEGNA(k.conformita, sif_conformita_controlla(c, sif_id, k.ingresso, k.valutazione, &righe));
  return k;
}

struct RevisioneCorrente {
  std::int64_t id = 0;
  bool approvata = false;
};

// Returns every row marked current, not just the newest, so that verifica_sil_crea can retire them
// all and notice an approval on any of them.
Risultato<std::vector<RevisioneCorrente>> revisioni_correnti(const Connessione& c, std::int64_t sif_id) {
  VLM_ASSEGNA(Istruzione q,
              Istruzione::prepara(c, "SELECT id, approved FROM sil_verification WHERE sif_id = ?1 AND is_current = 1"));
  VLM_PROVA(q.lega(1, ValoreSql::di_intero(sif_id)));
  std::vector<RevisioneCorrente> elenco;
  VLM_PROVA(q.per_riga([&] { elenco.push_back({q.intero(0), q.intero(1) != 0}); }));
  return elenco;
}

// The columns of the new revision row.
Json riga_revisione(std::int64_t sif_id, std::int64_t revisione, const Attore& attore, const Valutazione& v,
                    std::string snapshot) {
  Json r = json_oggetto();
  r["sif_id"] = sif_id;
  r["is_current"] = 1;
  r["revision_number"] = revisione;
  r["pfd_calculated"] = reale_o_nullo(v.pfdTotale);
  r["pfd_input"] = reale_o_nullo(v.ingresso.pfdSottosistema);
  r["pfd_logic"] = reale_o_nullo(v.logica.pfdSottosistema);
  r["pfd_output"] = reale_o_nullo(v.uscita.pfdSottosistema);
  // The claimable SIL, not the computed one: it is 0 when a subsystem has gaps, while
  // "sil_by_probability" keeps the engine's level.
  r["sil_achieved"] = sil_rivendicabile(v);
  r["demand_mode"] = std::string(modalita_domanda_testo(v.modalitaDomanda));
  r["probability_metric_value"] = reale_o_nullo(v.valoreMetrica);
  r["sil_by_probability"] = v.silProbabilistico;
  r["sil_architecture"] = v.silArchitetturale ? Json(*v.silArchitetturale) : Json(nullptr);
  r["governing_constraint"] = std::string(vincolo_testo(v.vincoloDeterminante));
  r["calculation_breakdown_snapshot"] = std::move(snapshot);
  r["verification_method"] = METODO_VERIFICA;
  r["verification_date"] = adesso_testo();
  r["verified_by"] = attore.id;
  // A new revision starts unapproved, even when the one it replaces was approved.
  r["approved"] = 0;
  json_ordina(r);
  return r;
}

// The results written back to the SIF row; the status moves to "verification" from
// "design", and from "validation" when an approval stopped counting.
Json riga_sif_ritorno(const Valutazione& v, const std::string& stato, bool approvazione_invalidata) {
  const bool alta = v.modalitaDomanda == ModalitaDomanda::high;
  Json r = json_oggetto();
  r["sil_achieved"] = sil_rivendicabile(v);
  r["pfd_total"] = reale_o_nullo(v.pfdTotale);
  // PFH is kept on the SIF only in high demand; otherwise null is written, which also clears a
  // value left from an earlier calculation.
  r["pfh_total"] = alta ? reale_o_nullo(v.pfhTotale) : Json(nullptr);
  const auto rrf = rrf_calcola(v);
  r["rrf_achieved"] = rrf ? reale_o_nullo(*rrf) : Json(nullptr);
  r["spurious_trip_rate"] = v.spurio.calcolabile ? reale_o_nullo(v.spurio.totaleAnno) : Json(nullptr);
  // With other statuses the member is left out, so the stored status stays: an "operational" SIF
  // remains so even when its approval stops counting.
  if (stato == "design" || (stato == "validation" && approvazione_invalidata)) r["status"] = "verification";
  json_ordina(r);
  return r;
}

}  // namespace

namespace {

void mancante_aggiungi(Incompletezza& i, Sottosistema s, std::string dispositivo, std::string campo) {
  // Rows with the same subsystem, label and field are reported once, so two devices with equal
  // labels that lack the same value give one entry.
  for (const DatoMancante& d : i.datiMancanti)
    if (d.sottosistema == s && d.dispositivo == dispositivo && d.campo == campo) return;
  i.datiMancanti.push_back({s, std::move(dispositivo), std::move(campo)});
}

// Tests the three subsystems in a fixed order, so the result has no duplicates and does not depend
// on the order in which gaps were found.
std::vector<Sottosistema> sottosistemi_incompleti(const Incompletezza& i) {
  std::vector<Sottosistema> out;
  for (Sottosistema s : {Sottosistema::input, Sottosistema::logic, Sottosistema::output}) {
    bool incompleto = std::find(i.senzaDispositivi.begin(), i.senzaDispositivi.end(), s) != i.senzaDispositivi.end();
    for (const DatoMancante& d : i.datiMancanti) incompleto = incompleto || d.sottosistema == s;
    if (incompleto) out.push_back(s);
  }
  return out;
}

}  // namespace

// Reads the gaps from a finished evaluation; when missing data stop the engine there is none, and
// incompletezza_alta_domanda takes over.
Incompletezza incompletezza(const Valutazione& v) {
  Incompletezza i;
  for (const RisultatoSottosistema* s : {&v.ingresso, &v.logica, &v.uscita}) {
    if (!s->disponibile) i.senzaDispositivi.push_back(s->sottosistema);
    for (const RigaDispositivo& d : s->dispositivi)
      if (d.datoMancante) mancante_aggiungi(i, s->sottosistema, d.nome, *d.datoMancante);
  }
  return i;
}

Incompletezza incompletezza_alta_domanda(const IngressoSif& ingresso) {
  Incompletezza i;
  if (!ingresso.demand_mode) return i;
  const std::pair<Sottosistema, const IngressoSottosistema*> sottosistemi[] = {{Sottosistema::input, &ingresso.input},
                                                                               {Sottosistema::logic, &ingresso.logic},
                                                                               {Sottosistema::output,
                                                                                &ingresso.output}};
  // The engine's own tests: a PFH above 0, then a diagnostic interval above 0.
  const auto positivo = [](const std::optional<double>& x) { return x && *x > 0; };
  for (const auto& [s, in] : sottosistemi) {
    if (in->dispositivi.empty()) i.senzaDispositivi.push_back(s);
    for (const DispositivoSif& d : in->dispositivi) {
      // Reports at most one field per device. Without a PFH above 0 it names "lambda_du_hdm" when
      // that rate is not above 0 either, else "pfh_value_hdm"; the diagnostic interval is looked
      // at only once the PFH is present.
      if (!positivo(d.pfh_value_hdm))
        mancante_aggiungi(i, s, dispositivo_etichetta(d),
                          positivo(d.lambda_du_hdm) ? "pfh_value_hdm" : "lambda_du_hdm");
      else if (!positivo(d.diagnostic_test_interval_hours_hdm))
        mancante_aggiungi(i, s, dispositivo_etichetta(d), "diagnostic_test_interval_hours_hdm");
    }
  }
  return i;
}

// An empty optional means the text is not a usable snapshot, whereas an empty Incompletezza means
// it was read and shows no gaps; callers must keep the two apart.
std::optional<Incompletezza> incompletezza_snapshot(std::string_view snapshot) {
  auto letto = json_leggi(snapshot);
  if (!letto.ok() || !letto->is_object()) return std::nullopt;
  const Json* dettaglio = json_membro(*letto, "dettaglio");
  const Json* metrica = json_membro(*letto, "valoreMetrica");
  if (!dettaglio || !metrica || !metrica->is_number()) return std::nullopt;
  Incompletezza i;
  for (auto [chiave, s] : {std::pair{"ingresso", Sottosistema::input}, std::pair{"logica", Sottosistema::logic},
                           std::pair{"uscita", Sottosistema::output}}) {
    const Json* r = dettaglio->is_object() ? json_membro(*dettaglio, chiave) : nullptr;
    // A subsystem missing from the snapshot is passed over, not reported as empty.
    if (!r || !r->is_object()) continue;
    const Json* disponibile = json_membro(*r, "disponibile");
    // Only an explicit false counts as having no devices; an absent member proves nothing.
    if (disponibile && disponibile->is_boolean() && !disponibile->get<bool>()) i.senzaDispositivi.push_back(s);
    // Revisions stored before devices named their missing data have no such member.
    const Json* dispositivi = json_membro(*r, "dispositivi");
    if (!dispositivi || !dispositivi->is_array()) continue;
    for (const Json& d : *dispositivi) {
      const Json* campo = d.is_object() ? json_membro(d, "datoMancante") : nullptr;
      if (campo && campo->is_string()) mancante_aggiungi(i, s, json_testo(d, "nome"), campo->get<std::string>());
    }
  }
  return i;
}

std::vector<Sottosistema> sottosistemi_vuoti(const Valutazione& v) { return sottosistemi_incompleti(incompletezza(v)); }

std::optional<std::vector<Sottosistema>> sottosistemi_vuoti_snapshot(std::string_view snapshot) {
  auto i = incompletezza_snapshot(snapshot);
  if (!i) return std::nullopt;
  return sottosistemi_incompleti(*i);
}

// Any gap brings the claim down to 0: with a loop SIL of 2 and no logic device, the result is 0.
Sil sil_rivendicabile(const Valutazione& v) { return sottosistemi_vuoti(v).empty() ? v.silLoop : Sil{0}; }

Risultato<std::optional<Json>> verifica_corrente_di_sif(const Connessione& c, std::int64_t sif_id) {
  // Should several rows be marked current, the highest revision number wins, then the highest id,
  // so the choice is stable.
  VLM_ASSEGNA(Istruzione q, Istruzione::prepara(c,
                                                "SELECT id FROM sil_verification WHERE sif_id = ?1 AND is_current = 1 "
                                                "ORDER BY revision_number DESC, id DESC LIMIT 1"));
  VLM_PROVA(q.lega(1, ValoreSql::di_intero(sif_id)));
  std::optional<std::int64_t> id;
  VLM_PROVA(q.per_riga([&] { id = q.intero(0); }));
  // No current revision is a normal result, an empty optional inside a success, and not an error.
  if (!id) return std::optional<Json>();
  VLM_ASSEGNA(Json riga, entita_carica(c, "sil_verification", *id));
  return std::optional<Json>(std::move(riga));
}

bool figure_diverse(const Valutazione& v, const Json& revisione) {
  // Uses the same columns and conversions as riga_revisione, and the two must change together: a
  // figure converted differently here would make every unchanged SIF look modified. Figures that
  // are not finite become null on both sides.
  const Json attuali = [&] {
    Json r = json_oggetto();
    r["demand_mode"] = std::string(modalita_domanda_testo(v.modalitaDomanda));
    r["probability_metric_value"] = reale_o_nullo(v.valoreMetrica);
    r["pfd_calculated"] = reale_o_nullo(v.pfdTotale);
    r["pfd_input"] = reale_o_nullo(v.ingresso.pfdSottosistema);
    r["pfd_logic"] = reale_o_nullo(v.logica.pfdSottosistema);
    r["pfd_output"] = reale_o_nullo(v.uscita.pfdSottosistema);
    r["sil_by_probability"] = v.silProbabilistico;
    r["sil_architecture"] = v.silArchitetturale ? Json(*v.silArchitetturale) : Json(nullptr);
    return r;
  }();
  // Numbers compare within a relative 1e-12, so a figure read back from the file equals
  // the one computed again from unchanged data.
  for (const auto& [colonna, valore] : attuali.items())
    if (!valori_equivalenti(json_membro(revisione, colonna), &valore)) return true;
  return false;
}

// Writes nothing. The evaluation and conformity are moved out last, after the values derived from
// them have been taken.
Risultato<AnteprimaSif> sif_valutazione_completa(const Connessione& c, std::int64_t sif_id) {
  VLM_ASSEGNA(Calcolo k, calcolo_esegui(c, sif_id));
  AnteprimaSif a;
  a.rrf = rrf_calcola(k.valutazione);
  a.bande = bande_sil(k.ingresso.demand_mode);
  a.silTarget = k.ingresso.sil_target;
  a.valutazione = std::move(k.valutazione);
  a.conformita = std::move(k.conformita);
  return a;
}

Risultato<RisultatoVerifica> verifica_sil_crea(const Connessione& c, const Attore& attore, std::int64_t sif_id) {
  VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_INGEGNERIA));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));

  VLM_ASSEGNA(Json riga_sif, entita_carica(c, "sif", sif_id));
  // Read before anything is written, because riga_sif_ritorno decides the new status from the one
  // held at the start.
  const std::string stato = json_testo_rifilato(riga_sif, "status");
  // Calculated ahead of the first write, so missing data or an engine error end the call with no
  // row changed.
  VLM_ASSEGNA(Calcolo k, calcolo_esegui(c, sif_id));

  VLM_ASSEGNA(std::vector<RevisioneCorrente> correnti, revisioni_correnti(c, sif_id));
  RisultatoVerifica esito;
  for (const auto& r : correnti) esito.approvazioneInvalidata = esito.approvazioneInvalidata || r.approvata;
  // Counts retired revisions as well, so numbers are not reused while their rows exist: a SIF
  // whose highest is 3 gets 4, and one with none gets 1.
  VLM_ASSEGNA(esito.revisione,
              intero_seleziona(c,
                               "SELECT COALESCE(MAX(revision_number), 0) + 1 FROM sil_verification WHERE sif_id = ?1",
                               {ValoreSql::di_intero(sif_id)}));

  // The old rows are retired before the new one goes in, so the SIF does not have two current
  // revisions between the steps.
  Json non_corrente = json_oggetto();
  non_corrente["is_current"] = 0;
  for (const auto& r : correnti) VLM_PROVA(entita_modifica(c, attore, "sil_verification", r.id, non_corrente));

  // Fails when a figure is not finite, so such a result is not stored as a revision; the
  // retirements above are then left unconfirmed too.
  VLM_ASSEGNA(std::string snapshot, valutazione_scrivi_json(k.valutazione, k.conformita));
  VLM_ASSEGNA(esito.verificaId,
              entita_inserisci(c, attore, "sil_verification",
                               riga_revisione(sif_id, esito.revisione, attore, k.valutazione, std::move(snapshot))));
  VLM_PROVA(
      entita_modifica(c, attore, "sif", sif_id, riga_sif_ritorno(k.valutazione, stato, esito.approvazioneInvalidata)));
  VLM_PROVA(t.conferma());

  // Moved only now, since the snapshot, the revision row and the SIF row all read from k.
  esito.valutazione = std::move(k.valutazione);
  esito.conformita = std::move(k.conformita);
  return esito;
}

}  // namespace vlm::sif
