/*
 * Splits SIF codes into prefix and number, derives the next code of a prefix from the stored ones,
 * and tests row fields for blankness.
 */
#include "sif/codici.h"

#include "core/testo.h"
#include "db/codici.h"
#include "membro.h"

#include <algorithm>

namespace vlm::sif {

const Regex& RE_CODICE_SIF_PROSSIMO() {
  // The first group keeps its final dash: "AB-01-SIF007" gives "AB-01-" and "007", while "SIF007"
  // gives an empty prefix.
  static const Regex r(R"(^((?:[A-Z0-9]{1,10}-[A-Z0-9]{1,10}-)?)SIF([0-9]{3})$)");
  return r;
}

std::optional<CodiceSif> sif_codice_scomponi(std::string_view codice) {
  auto gruppi = RE_CODICE_SIF_PROSSIMO().cattura(testo_maiuscolo(codice));
  if (!gruppi) return std::nullopt;
  auto n = tre_cifre((*gruppi)[2]);
  if (!n) return std::nullopt;
  return CodiceSif{(*gruppi)[1], *n};
}

Risultato<std::string> sif_codice_successivo(const Connessione& c, std::string_view prefisso) {
  VLM_ASSEGNA(Istruzione q, Istruzione::prepara(c, "SELECT sif_id FROM sif"));
  int massimo = 0;
  VLM_PROVA(q.per_riga([&]() -> Esito {
    if (q.tipo_colonna(0) != SQLITE_TEXT) return successo();
    auto codice = sif_codice_scomponi(q.testo(0));
    // The stored code is upper-cased before the split but `prefisso` is compared as given, so it
    // must arrive in upper case.
    if (codice && codice->prefisso == prefisso) massimo = std::max(massimo, codice->numero);
    return successo();
  }));
  const std::string base = std::string(prefisso) + "SIF";
  // Gaps are not refilled: 001 and 004 give 005.
  if (massimo >= CODICE_NUMERO_MASSIMO) return numerazione_esaurita(base + tre_cifre_scrivi(massimo));
  return base + tre_cifre_scrivi(massimo + 1);
}

// Numbers and booleans count as filled, even 0 and false.
bool campo_vuoto(const Json& oggetto, std::string_view chiave) {
  const Json* v = json_membro(oggetto, chiave);
  if (!v || v->is_null()) return true;
  return v->is_string() && testo_vuoto(v->get_ref<const std::string&>());
}

}  // namespace vlm::sif
