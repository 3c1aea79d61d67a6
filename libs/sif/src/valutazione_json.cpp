/*
 * Turns an evaluation into the JSON used both in responses and in the snapshot stored with a
 * revision. Small builders each write one structure and are nested by dettaglio_json and
 * avvisi_json, which valutazione_oggetto joins into one object. Before that object is handed on by
 * valutazione_json or valutazione_scrivi_json, it is searched for reals that are not finite, and
 * the first one found becomes an error with its path. Member names are a stored format:
 * incompletezza_snapshot reads several of them back from old revisions.
 */
#include "sif/valutazione_json.h"

#include "core/errore.h"

#include <cmath>
#include <optional>
#include <utility>

namespace vlm::sif {

namespace {

// An empty optional becomes an explicit null, so the member is present in both cases and readers
// need not test for its absence.
template <class T>
Json o_null(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

Json testo(std::string_view t) { return Json(std::string(t)); }

// The seventh text is "qIndNumerica" in the PFDavg expansion, "mttrNumerica" in the PFH one.
Json espansione_json(const std::optional<EspansioneFormula>& e, bool pfh) {
  // A missing expansion is written as null rather than as an object of empty texts.
  if (!e) return nullptr;
  Json o = Json::object();
  o["indipendenteSimbolica"] = e->indipendenteSimbolica;
  o["indipendenteNumerica"] = e->indipendenteNumerica;
  o["comuneSimbolica"] = e->comuneSimbolica;
  o["comuneNumerica"] = e->comuneNumerica;
  o["totaleSimbolica"] = e->totaleSimbolica;
  o["totaleNumerica"] = e->totaleNumerica;
  // Exactly one of the two names is written, chosen by the caller's flag and not by which text
  // happens to be filled.
  if (pfh)
    o["mttrNumerica"] = o_null(e->mttrNumerica);
  else
    o["qIndNumerica"] = o_null(e->qIndNumerica);
  return o;
}

Json dispositivo_json(const RigaDispositivo& d) {
  Json o = Json::object();
  o["nome"] = d.nome;
  o["tag"] = d.tag;
  o["quantita"] = d.quantita;
  o["lambdaDuFit"] = d.lambdaDuFit;
  o["lambdaDuOra"] = d.lambdaDuOra;
  o["intervalloTestOre"] = d.intervalloTestOre;
  o["intervalloDiagnosticoOreHdm"] = d.intervalloDiagnosticoOreHdm;
  o["pfhDispositivo"] = d.pfhDispositivo;
  o["pfdDispositivo"] = d.pfdDispositivo;
  o["lambdaDdFit"] = d.lambdaDdFit;
  o["lambdaSafeFit"] = d.lambdaSafeFit;
  o["coperturaProofTest"] = o_null(d.coperturaProofTest);
  o["hft"] = d.hft;
  // Null means the device has what it needs; a text names the missing field.
  // incompletezza_snapshot counts only a text as a gap, so this must not become an empty string
  // for a complete device.
  o["datoMancante"] = o_null(d.datoMancante);
  return o;
}

Json esteso_json(const std::optional<DatiEsteso>& e) {
  // Null when the evaluation holds no extended data for the subsystem.
  if (!e) return nullptr;
  Json o = Json::object();
  o["tempoMissioneOre"] = e->tempoMissioneOre;
  o["tempoMissioneDichiarato"] = e->tempoMissioneDichiarato;
  o["mttrOre"] = e->mttrOre;
  o["betaD"] = e->betaD;
  o["coperturaProofTestMedia"] = e->coperturaProofTestMedia;
  o["lambdaDdOra"] = e->lambdaDdOra;
  o["canali"] = e->canali;
  return o;
}

Json spurio_sottosistema_json(const std::optional<SpurioSottosistema>& s) {
  if (!s) return nullptr;
  Json o = Json::object();
  o["m"] = s->m;
  o["n"] = s->n;
  o["beta"] = s->beta;
  o["lambdaSOra"] = s->lambdaSOra;
  o["strOra"] = s->strOra;
  return o;
}

// The members "disponibile" and "dispositivi" are what incompletezza_snapshot uses to find gaps in
// a stored revision, so renaming either would hide the gaps of revisions written afterwards.
Json sottosistema_json(const RisultatoSottosistema& r) {
  Json o = Json::object();
  o["sottosistema"] = testo(sottosistema_testo(r.sottosistema));
  o["voting"] = r.voting;
  o["disponibile"] = r.disponibile;
  o["m"] = r.m;
  o["n"] = r.n;
  o["beta"] = r.beta;
  o["betaConfigurato"] = r.betaConfigurato;
  o["lambdaDuOra"] = r.lambdaDuOra;
  o["lambdaDuFit"] = r.lambdaDuFit;
  o["intervalloTestOre"] = r.intervalloTestOre;
  o["mttrOreHdm"] = r.mttrOreHdm;
  o["qInd"] = r.qInd;
  o["termineIndipendente"] = r.termineIndipendente;
  o["termineCausaComune"] = r.termineCausaComune;
  o["pfhTermineIndipendente"] = r.pfhTermineIndipendente;
  o["pfhTermineCausaComune"] = r.pfhTermineCausaComune;
  o["kPfh"] = r.kPfh;
  o["pfhSottosistema"] = r.pfhSottosistema;
  o["pfdSottosistema"] = r.pfdSottosistema;
  // The flag must match the expansion passed, since it decides the name of the seventh text: false
  // for PFDavg, true for PFH.
  o["espansionePfd"] = espansione_json(r.espansionePfd, false);
  o["espansionePfh"] = espansione_json(r.espansionePfh, true);
  // Rows keep the order of the result, so the index in an error path such as "dispositivi[1]"
  // points to the same device as in the evaluation.
  Json dispositivi = Json::array();
  for (const RigaDispositivo& d : r.dispositivi) dispositivi.push_back(dispositivo_json(d));
  o["dispositivi"] = std::move(dispositivi);
  o["inSerie"] = r.inSerie;
  o["modello"] = testo(modello_testo(r.modello));
  o["esteso"] = esteso_json(r.esteso);
  o["spurio"] = spurio_sottosistema_json(r.spurio);
  return o;
}

// The engine always gives the SIF's spurious-trip result; the member stays nullable
// for the readers.
Json spurio_sif_json(const SpurioSif& s) {
  Json o = Json::object();
  // Written beside the totals, which are present even when this is false; a reader has to look at
  // it before using them.
  o["calcolabile"] = s.calcolabile;
  o["totaleOra"] = s.totaleOra;
  o["totaleAnno"] = s.totaleAnno;
  o["mttrOre"] = s.mttrOre;
  o["guastiRilevatiIntervento"] = s.guastiRilevatiIntervento;
  return o;
}

// The three subsystem names are fixed keys that incompletezza_snapshot maps back to input, logic
// and output.
Json dettaglio_json(const RisultatoSif& r) {
  Json o = Json::object();
  o["ingresso"] = sottosistema_json(r.ingresso);
  o["logica"] = sottosistema_json(r.logica);
  o["uscita"] = sottosistema_json(r.uscita);
  o["pfhTotale"] = r.pfhTotale;
  o["pfdTotale"] = r.pfdTotale;
  o["modello"] = testo(modello_testo(r.modello));
  o["spurio"] = spurio_sif_json(r.spurio);
  return o;
}

// Any value other than guasti_rilevati is written as "copertura", so a new enumerator needs its
// own case here.
std::string_view ipotesi_testo(IpotesiSemplificato i) {
  return i == IpotesiSemplificato::guasti_rilevati ? "guasti_rilevati" : "copertura";
}

// Declared ahead because avvisi_json calls this overload before its definition; the argument type
// tells it from the one for DatiEsteso.
Json esteso_json(const ConfrontoEsteso& e);

// What the simplified figures leave out of the data entered.
Json avvisi_json(const AvvisiModello& a) {
  Json o = Json::object();
  Json esposizioni = Json::array();
  for (const EsposizionePfhBreve& e : a.esposizioni) {
    Json x = Json::object();
    x["sottosistema"] = testo(sottosistema_testo(e.sottosistema));
    x["voting"] = e.voting;
    x["m"] = e.m;
    x["n"] = e.n;
    x["k"] = e.k;
    x["modello"] = testo(modello_testo(e.modello));
    x["esposizioneOre"] = e.esposizioneOre;
    x["intervalloTestOre"] = e.intervalloTestOre;
    x["mttrOre"] = e.mttrOre;
    x["lambdaDuOra"] = e.lambdaDuOra;
    x["lambdaDdOra"] = e.lambdaDdOra;
    x["beta"] = e.beta;
    x["betaD"] = e.betaD;
    x["tempiStandardOre"] = e.tempiStandardOre;
    // Null when no equivalent exposure was given; "motivo" beside it carries the reason, if there
    // is one.
    x["esposizioneEquivalenteOre"] = o_null(e.esposizioneEquivalenteOre);
    // Null stands for no reason, and the last branch takes every value not named before it, so a
    // new enumerator would come out as "voting" until it gets a branch.
    x["motivo"] = e.motivo == MotivoSenzaEsposizione::nessuno            ? Json(nullptr)
                  : e.motivo == MotivoSenzaEsposizione::esteso           ? Json("esteso")
                  : e.motivo == MotivoSenzaEsposizione::oltre_intervallo ? Json("oltre_intervallo")
                                                                         : Json("voting");
    x["pfhProgramma"] = e.pfhProgramma;
    x["silProgramma"] = e.silProgramma;
    x["pfhStandard"] = e.pfhStandard;
    x["silStandard"] = e.silStandard;
    // An empty clause is written as null, so readers have one way to test for no clause.
    x["clausola"] = e.clausola.empty() ? Json(nullptr) : Json(e.clausola);
    esposizioni.push_back(std::move(x));
  }
  o["esposizioni"] = std::move(esposizioni);
  // Set to null first and replaced only when the comparison exists, so the member is there in
  // either case; "esteso" and "rilevati" follow the same pattern.
  o["norma"] = nullptr;
  if (const auto& n = a.norma) {
    Json c = Json::object();
    c["valoreProgramma"] = n->valoreProgramma;
    c["silProgramma"] = n->silProgramma;
    c["valoreNorma"] = n->valoreNorma;
    c["silNorma"] = n->silNorma;
    c["guastiRilevatiContati"] = n->guastiRilevatiContati;
    c["mttrOre"] = n->mttrOre;
    Json sottosistemi = Json::array();
    for (const SottosistemaNorma& x : n->sottosistemi) {
      Json y = Json::object();
      y["sottosistema"] = testo(sottosistema_testo(x.sottosistema));
      y["voting"] = x.voting;
      y["clausola"] = x.clausola.empty() ? Json(nullptr) : Json(x.clausola);
      y["valoreProgramma"] = x.valoreProgramma;
      y["valoreNorma"] = x.valoreNorma;
      y["intervalliPropri"] = x.intervalliPropri;
      y["gruppoInSerie"] = x.gruppoInSerie;
      y["compositiPerRiga"] = x.compositiPerRiga;
      sottosistemi.push_back(std::move(y));
    }
    c["sottosistemi"] = std::move(sottosistemi);
    o["norma"] = std::move(c);
  }
  o["esteso"] = nullptr;
  if (a.esteso) o["esteso"] = esteso_json(*a.esteso);
  o["rilevati"] = nullptr;
  if (const auto& r = a.rilevati) {
    Json c = Json::object();
    c["contati"] = r->contati;
    c["mttrOre"] = r->mttrOre;
    c["valoreNormaIntervento"] = r->valoreNormaIntervento;
    c["silNormaIntervento"] = r->silNormaIntervento;
    c["valoreNormaContati"] = r->valoreNormaContati;
    c["silNormaContati"] = r->silNormaContati;
    o["rilevati"] = std::move(c);
  }
  // An evaluation with no averaged channels gives an empty array, not null, just as "esposizioni"
  // does.
  Json canali = Json::array();
  for (const CanaliMediati& x : a.canali) {
    Json c = Json::object();
    c["sottosistema"] = testo(sottosistema_testo(x.sottosistema));
    c["voting"] = x.voting;
    c["m"] = x.m;
    c["n"] = x.n;
    c["canali"] = x.canali;
    c["intervalliDiversi"] = x.intervalliDiversi;
    c["intervalloMinimoOre"] = x.intervalloMinimoOre;
    c["intervalloMassimoOre"] = x.intervalloMassimoOre;
    c["intervalloMedioOre"] = x.intervalloMedioOre;
    c["oltreVoting"] = x.oltreVoting;
    canali.push_back(std::move(c));
  }
  o["canali"] = std::move(canali);
  return o;
}

// The extended model's figure beside a simplified result whose data contradict it.
Json esteso_json(const ConfrontoEsteso& e) {
  Json c = Json::object();
  Json ipotesi = Json::array();
  for (const IpotesiContraddetta& i : e.ipotesi) {
    Json x = Json::object();
    x["sottosistema"] = testo(sottosistema_testo(i.sottosistema));
    x["voting"] = i.voting;
    x["ipotesi"] = testo(ipotesi_testo(i.ipotesi));
    Json dispositivi = Json::array();
    // Each pair holds a device name and the value that contradicts the assumption; an array of
    // objects keeps two devices with the same name apart, which an object keyed by name would not.
    for (const auto& [nome, valore] : i.dispositivi) {
      Json d = Json::object();
      d["nome"] = nome;
      d["valore"] = valore;
      dispositivi.push_back(std::move(d));
    }
    x["dispositivi"] = std::move(dispositivi);
    ipotesi.push_back(std::move(x));
  }
  c["ipotesi"] = std::move(ipotesi);
  c["valoreMetrica"] = o_null(e.valoreMetrica);
  // The SIL is tied to the metric: without a metric value the SIL is written as null, so its plain
  // number is not taken for a computed level.
  c["silProbabilistico"] = e.valoreMetrica ? Json(e.silProbabilistico) : Json(nullptr);
  c["tempoMissioneDichiarato"] = e.tempoMissioneDichiarato;
  return c;
}

// The path of the first real that is not finite, in writing order; nothing when all are.
std::optional<std::string> primo_non_finito(const Json& v, const std::string& percorso) {
  switch (v.type()) {
    // Only reals can be NaN or infinite; integers, texts, booleans and nulls fall to the default
    // branch and pass.
    case Json::value_t::number_float:
      if (!std::isfinite(v.get<double>())) return percorso;
      return std::nullopt;
    case Json::value_t::array: {
      std::size_t i = 0;
      for (const Json& e : v) {
        // The search stops at the first hit and passes its path up unchanged, so later bad values
        // are not reported.
        if (auto p = primo_non_finito(e, percorso + "[" + std::to_string(i) + "]")) return p;
        ++i;
      }
      return std::nullopt;
    }
    case Json::value_t::object:
      // The dot is left out at the root, giving paths such as
      // "dettaglio.ingresso.dispositivi[0].lambdaDuFit".
      for (const auto& [k, e] : v.items())
        if (auto p = primo_non_finito(e, percorso.empty() ? k : percorso + "." + k)) return p;
      return std::nullopt;
    default: return std::nullopt;
  }
}

// JSON has no form for NaN or infinity, so such a figure is refused with its path instead of being
// written as something else.
Esito controlla_finito(const Json& oggetto) {
  if (auto p = primo_non_finito(oggetto, ""))
    return errore_con_stringa(Errore("sif.result_not_finite"), "field", std::move(*p));
  return successo();
}

}  // namespace

Json valutazione_oggetto(const Valutazione& v) {
  Json o = Json::object();
  // Valutazione is passed as a RisultatoSif here, so the engine's results go under "dettaglio"
  // while the members that follow add the demand mode, the metric and the SIL levels.
  o["dettaglio"] = dettaglio_json(v);
  o["modalitaDomanda"] = testo(modalita_domanda_testo(v.modalitaDomanda));
  o["etichettaMetrica"] = v.etichettaMetrica;
  o["unitaMetrica"] = v.unitaMetrica;
  // incompletezza_snapshot requires this member to be a number before it accepts a snapshot, so it
  // is written plainly and not as a nullable value.
  o["valoreMetrica"] = v.valoreMetrica;
  o["misuraTarget"] = o_null(v.misuraTarget);
  o["intervalloRichiesto"] = v.intervalloRichiesto;
  o["silProbabilistico"] = v.silProbabilistico;
  o["silArchitetturale"] = o_null(v.silArchitetturale);
  o["silLoop"] = v.silLoop;
  o["vincoloDeterminante"] = testo(vincolo_testo(v.vincoloDeterminante));
  o["avvisiModello"] = avvisi_json(v.avvisi);
  return o;
}

// Builds the whole object just to test it, which keeps the check identical to the one made before
// writing.
Esito valutazione_controlla_finita(const Valutazione& v) { return controlla_finito(valutazione_oggetto(v)); }

// On a figure that is not finite the error is returned before risposta is touched, so the caller's
// response gains no half-built member.
Esito valutazione_json(Json& risposta, const Valutazione& v) {
  Json o = valutazione_oggetto(v);
  VLM_PROVA(controlla_finito(o));
  risposta["valutazione"] = std::move(o);
  return successo();
}

// The qualified name picks the one-argument function of the outer namespace, not this two-argument
// one.
void conformita_json(Json& risposta, const Conformita& c) { risposta["conformita"] = vlm::conformita_json(c); }

// Gives the text stored as the revision's snapshot: the evaluation's members at the top level,
// with "conformita" added beside them rather than around them.
Risultato<std::string> valutazione_scrivi_json(const Valutazione& v, const Conformita& c) {
  Json o = valutazione_oggetto(v);
  // Run before the conformity is added, so an error path from here names a figure of the
  // evaluation.
  VLM_PROVA(controlla_finito(o));
  o["conformita"] = vlm::conformita_json(c);
  return json_scrivi(o);
}

}  // namespace vlm::sif
