/*
 * Runs the catalogue of verification cases and reports the outcomes as JSON. Each case is copied
 * into an EsitoCaso, its function is called, and the value it returns is judged against the
 * expected one within the case's tolerance; a returned error fails the case without a comparison.
 * The JSON functions then write the outcomes together with the version and the time text.
 */
#include "calc/verifica.h"

#include <cmath>

#include "core/risultato.h"
#include "core/tempo.h"

namespace vlm {

namespace {

// A number JSON can hold; null otherwise.
Json numero_json(double x) { return std::isfinite(x) ? Json(x) : Json(nullptr); }

// Copies only what the case declares; the obtained value, deviation, verdict and error are left
// for casi_verifica_giudica to fill.
EsitoCaso esito_dal_caso(const CasoVerifica& c) {
  EsitoCaso e;
  e.id = c.id;
  e.descrizione = c.descrizione;
  e.descrizioneIt = c.descrizioneIt;
  e.riferimento = c.riferimento;
  e.ingressi = c.ingressi;
  e.derivazione = c.derivazione;
  e.atteso = c.atteso;
  e.tolleranza = c.tolleranza;
  e.area = c.area;
  return e;
}

// Compares the obtained value with the expected one. Numbers: the deviation is
// relative, absolute only when the expected value is exactly 0; a deviation
// that is not a number fails the comparison. Texts: byte for byte.
void giudica(EsitoCaso& e, ValoreIngresso ottenuto) {
  const double* atteso_n = std::get_if<double>(&e.atteso.valore);
  const double* ottenuto_n = std::get_if<double>(&ottenuto.valore);
  if (atteso_n && ottenuto_n) {
    // Expected 2e-3 against obtained 2.02e-3 gives 0.01, which passes with a tolerance of 0.02.
    const double d =
        *atteso_n != 0 ? std::fabs((*ottenuto_n - *atteso_n) / *atteso_n) : std::fabs(*ottenuto_n - *atteso_n);
    e.scarto = d;
    // The form of the test matters: a NaN deviation makes it false, while the negated form !(d >
    // tolerance) would let it pass.
    e.superato = e.tolleranza >= d;
  } else if (!atteso_n && !ottenuto_n) {
    e.superato = std::get<std::string>(e.atteso.valore) == std::get<std::string>(ottenuto.valore);
  } else {
    // A number against a text fails with no deviation, but the obtained value is still recorded
    // below.
    e.superato = false;
  }
  // Must come last, because ottenuto_n points into ottenuto while the comparison runs.
  e.ottenuto = std::move(ottenuto);
}

}  // namespace

std::string_view area_verifica_testo(AreaVerifica a) {
  switch (a) {
    case AreaVerifica::pfd: return "pfd";
    case AreaVerifica::pfh: return "pfh";
    case AreaVerifica::sif: return "sif";
    case AreaVerifica::unita: return "unita";
    case AreaVerifica::bande: return "bande";
    case AreaVerifica::architettura: return "architettura";
    case AreaVerifica::lopa: return "lopa";
    case AreaVerifica::rischio: return "rischio";
    case AreaVerifica::conformita: return "conformita";
    case AreaVerifica::esteso: return "esteso";
    case AreaVerifica::spurio: return "spurio";
  }
  invariante_violata("area di verifica sconosciuta");
}

std::vector<EsitoCaso> casi_verifica_giudica(const std::vector<CasoVerifica>& casi) {
  std::vector<EsitoCaso> esiti;
  esiti.reserve(casi.size());
  for (const CasoVerifica& c : casi) {
    EsitoCaso e = esito_dal_caso(c);
    // A null function is a broken catalogue and not a failed case, so it is raised as a violated
    // invariant before the call.
    if (c.funzione == nullptr) invariante_violata("caso di verifica senza funzione");
    UscitaCaso uscita = c.funzione();
    if (auto* errore = std::get_if<ErroreCaso>(&uscita)) {
      // The obtained value and the deviation are not set on this path, so the error text is what
      // explains the failure.
      e.superato = false;
      e.errore = std::move(errore->testo);
    } else {
      giudica(e, std::move(std::get<ValoreIngresso>(uscita)));
    }
    esiti.push_back(std::move(e));
  }
  return esiti;
}

std::vector<EsitoCaso> casi_verifica_esegui() { return casi_verifica_giudica(casi_verifica_catalogo()); }

// The kind is written beside the value, so a number that became null because it was not finite can
// still be told from a text.
Json valore_ingresso_json(const ValoreIngresso& v) {
  Json j = Json::object();
  if (const double* x = std::get_if<double>(&v.valore)) {
    j["tipo"] = "numero";
    j["valore"] = numero_json(*x);
  } else {
    j["tipo"] = "testo";
    j["valore"] = std::get<std::string>(v.valore);
  }
  return j;
}

// The set of keys is the same for each outcome, with null for what is absent. A null scarto can
// mean either that no deviation was computed or that it was not finite.
Json esito_caso_json(const EsitoCaso& e) {
  Json j = Json::object();
  j["id"] = e.id;
  j["area"] = area_verifica_testo(e.area);
  j["descrizione"] = e.descrizione;
  j["descrizioneIt"] = e.descrizioneIt;
  j["riferimento"] = e.riferimento;
  j["ingressi"] = e.ingressi;
  j["atteso"] = valore_ingresso_json(e.atteso);
  j["tolleranza"] = numero_json(e.tolleranza);
  j["derivazione"] = e.derivazione;
  j["ottenuto"] = e.ottenuto ? valore_ingresso_json(*e.ottenuto) : Json(nullptr);
  j["scarto"] = e.scarto ? numero_json(*e.scarto) : Json(nullptr);
  j["superato"] = e.superato;
  j["errore"] = e.errore ? Json(*e.errore) : Json(nullptr);
  return j;
}

Json validazione_strumento_json(std::string_view versione, std::string_view data, const std::vector<EsitoCaso>& esiti) {
  Json lista = Json::array();
  for (const EsitoCaso& e : esiti) lista.push_back(esito_caso_json(e));
  Json j = Json::object();
  j["versione"] = versione;
  j["data"] = data;
  j["esiti"] = std::move(lista);
  return j;
}

Json validazione_strumento_esegui(std::string_view versione) {
  // Taken before the cases run, so the time text marks the start of the run and not its end.
  const std::string data = adesso_testo();
  const std::vector<EsitoCaso> esiti = casi_verifica_esegui();
  return validazione_strumento_json(versione, data, esiti);
}

}  // namespace vlm
