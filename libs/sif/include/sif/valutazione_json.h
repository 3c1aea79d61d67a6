#pragma once
// The JSON form of a SIF evaluation and its conformity findings, in the two places it
// is written: inside a command's answer ("valutazione" and "conformita" members) and as
// the text stored with every verification revision (the evaluation's members directly,
// "conformita" last).
//
// Compact text, members always written and in a fixed order, an absent optional as
// null, reals in the shortest form that reads back to the same value. A result that
// is not a finite number (NaN or infinity from extreme inputs) is never written: the
// writers answer "sif.result_not_finite" {field} instead, `field` naming the first such
// member by its path ("dettaglio.ingresso.dispositivi[0].pfdDispositivo").
#include "calc/conformita.h"
#include "calc/record.h"
#include "core/json.h"
#include "core/risultato.h"

#include <string>

namespace vlm::sif {

// The evaluation object without "conformita": "dettaglio", "modalitaDomanda",
// "etichettaMetrica", "unitaMetrica", "valoreMetrica", "misuraTarget",
// "intervalloRichiesto", "silProbabilistico", "silArchitetturale", "silLoop",
// "vincoloDeterminante". Non-finite reals are kept as they are; see
// `valutazione_controlla_finita`.
Json valutazione_oggetto(const Valutazione& v);

// Success when every real of the evaluation is finite, else "sif.result_not_finite"
// {field: path of the first non-finite member, in writing order}.
Esito valutazione_controlla_finita(const Valutazione& v);

// Sets the member "valutazione" of an answer object being written; on a non-finite
// result the answer is left unchanged and the error is returned.
Esito valutazione_json(Json& risposta, const Valutazione& v);

// Sets the member "conformita" of an answer object being written.
void conformita_json(Json& risposta, const Conformita& c);

// The stored text: the evaluation object with the conformity object as its last
// member, or "sif.result_not_finite" as above.
Risultato<std::string> valutazione_scrivi_json(const Valutazione& v, const Conformita& c);

}  // namespace vlm::sif
