/*
 * Tells how a SIF stands against its current revision: whether data are missing and whether its
 * figures have changed since. sif_corrente runs the calculation and loads the revision,
 * stato_sif_da turns the two into a StatoSif, and the remaining functions render that state as a
 * short text mark or as JSON. Gaps found now and gaps stored with the revision are kept apart all
 * the way to the output.
 */
#include "sif/stato_sif.h"

#include "sif/ingresso.h"

#include <algorithm>
#include <utility>

namespace vlm::sif {

StatoSif stato_sif_da(const Valutazione* valutazione, const std::optional<Json>& corrente) {
  StatoSif s;
  if (corrente) {
    // A snapshot that cannot be read counts as having no gaps rather than failing the whole state.
    if (const auto n = json_intero(*corrente, "revision_number")) s.revisione = *n;
    s.incompletaVerificata =
        incompletezza_snapshot(json_testo(*corrente, "calculation_breakdown_snapshot")).value_or(Incompletezza{});
  }
  if (valutazione) {
    s.calcolata = true;
    s.incompleta = incompletezza(*valutazione);
    // Without a revision there is nothing to differ from, so the flag stays false.
    s.modificata = corrente && figure_diverse(*valutazione, *corrente);
  }
  return s;
}

bool errore_per_dati_mancanti(const Errore& e) {
  return e.key() == "sif.missing_pfh" || e.key() == "sif.missing_diagnostic_interval";
}

Risultato<SifCorrente> sif_corrente(const Connessione& c, std::int64_t sif_id) {
  VLM_ASSEGNA(std::optional<Json> corrente, verifica_corrente_di_sif(c, sif_id));
  // A failed calculation is kept inside the result instead of being returned, so callers still get
  // the revision and the state.
  SifCorrente s{sif_valutazione_completa(c, sif_id), std::move(corrente), {}};
  s.stato = stato_sif_da(s.calcolo.ok() ? &s.calcolo->valutazione : nullptr, s.revisione);
  // With no evaluation to inspect, the gaps come from the input itself. An existing revision then
  // counts as changed, because there are no present figures that could match it.
  if (!s.calcolo.ok() && errore_per_dati_mancanti(s.calcolo.errore())) {
    VLM_ASSEGNA(const IngressoSif ingresso, sif_ingresso_leggi(c, sif_id));
    s.stato.incompleta = incompletezza_alta_domanda(ingresso);
    s.stato.modificata = s.revisione.has_value();
  }
  return s;
}

Risultato<StatoSif> stato_sif(const Connessione& c, std::int64_t sif_id) {
  VLM_ASSEGNA(SifCorrente s, sif_corrente(c, sif_id));
  return std::move(s.stato);
}

std::string stato_sif_incompleta(bool it) { return it ? "Incompleta" : "Incomplete"; }

std::string stato_sif_modificata(const StatoSif& s, bool it) {
  if (!s.modificata || !s.revisione) return {};
  return (it ? "Modificata dopo la verifica (revisione " : "Changed since verification (revision ") +
         std::to_string(*s.revisione) + ")";
}

// Joins the marks that apply, for example "Incomplete · Changed since verification (revision 3)";
// the text is empty when neither applies.
std::string stato_sif_segno(const StatoSif& s, bool it) {
  std::string segno = s.senza_sil() ? stato_sif_incompleta(it) : std::string();
  if (std::string modificata = stato_sif_modificata(s, it); !modificata.empty())
    segno += (segno.empty() ? "" : " · ") + modificata;
  return segno;
}

// The mark replaces an empty value or a lone dash, and follows any other value after a separator.
std::string stato_sif_con_segno(std::string valore, const StatoSif& s, bool it) {
  const std::string segno = stato_sif_segno(s, it);
  if (segno.empty()) return valore;
  if (valore.empty() || valore == "—") return segno;
  return std::move(valore) + " · " + segno;
}

namespace {

// Names a subsystem once, in the order input, logic, output, whether it has no devices or a device
// lacks data; "vuoti" therefore covers both cases.
Json sottosistemi_json(const Incompletezza& i) {
  Json out = Json::array();
  for (Sottosistema s : {Sottosistema::input, Sottosistema::logic, Sottosistema::output}) {
    bool incompleto = std::find(i.senzaDispositivi.begin(), i.senzaDispositivi.end(), s) != i.senzaDispositivi.end();
    for (const DatoMancante& d : i.datiMancanti) incompleto = incompleto || d.sottosistema == s;
    if (incompleto) out.push_back(std::string(sottosistema_testo(s)));
  }
  return out;
}

Json mancanti_json(const Incompletezza& i) {
  Json out = Json::array();
  for (const DatoMancante& d : i.datiMancanti) {
    Json m = json_oggetto();
    m["sottosistema"] = std::string(sottosistema_testo(d.sottosistema));
    m["dispositivo"] = d.dispositivo;
    m["campo"] = d.campo;
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace

Json stato_sif_json(const StatoSif& s) {
  Json r = json_oggetto();
  r["revisione"] = s.revisione ? Json(*s.revisione) : Json(nullptr);
  r["modificata"] = s.modificata;
  r["vuoti"] = sottosistemi_json(s.incompleta);
  r["mancanti"] = mancanti_json(s.incompleta);
  r["vuotiVerificati"] = sottosistemi_json(s.incompletaVerificata);
  r["mancantiVerificati"] = mancanti_json(s.incompletaVerificata);
  return r;
}

// One device with missing data is enough to withhold the figure of the whole subsystem.
bool sottosistema_senza_figura(const RisultatoSottosistema& s) {
  return !s.disponibile || std::any_of(s.dispositivi.begin(), s.dispositivi.end(),
                                       [](const RigaDispositivo& d) { return d.datoMancante.has_value(); });
}

}  // namespace vlm::sif
