/*
 * Fills a ServiziDispositivi record with functions that forward to the device module, then hands
 * it over in one call. The entity layer can thus trigger completion and recalculation through the
 * record.
 */
#include "sif/dispositivi.h"

namespace vlm {

namespace {

// The entity layer names only the device table of a bulk recalculation; its pair is
// looked up here.
Risultato<TabelleDispositivi> tabelle_di(std::string_view tabella) {
  // The returned pair always has matching components, so the later check of the pair accepts it.
  if (tabella == sif::TABELLE_PROGETTO.dispositivi) return sif::TABELLE_PROGETTO;
  if (tabella == sif::TABELLE_LIBRERIA.dispositivi) return sif::TABELLE_LIBRERIA;
  return errore_con_testo(Errore("db.unknown_table"), "table", tabella);
}

}  // namespace

void sif_servizi_registra() {
  ServiziDispositivi s;
  s.completa_derivati = [](const Connessione& c, TabelleDispositivi tabelle, const Json* memorizzata, Json& riga) {
    return sif::dispositivo_completa_derivati(c, tabelle, memorizzata, riga);
  };
  s.ricalcola = [](const Connessione& c, const Attore& attore, std::int64_t id) {
    return sif::dispositivo_ricalcola(c, attore, id);
  };
  s.compositi_ricalcola_tutti = [](const Connessione& c, const Attore& attore) {
    return sif::compositi_ricalcola_tutti(c, attore);
  };
  s.ricalcola_sff_sil = [](const Connessione& c, std::string_view tabella) -> Esito {
    VLM_ASSEGNA(TabelleDispositivi tabelle, tabelle_di(tabella));
    // The number of changed devices is dropped, since this service reports only success or
    // failure.
    VLM_PROVA(sif::dispositivi_ricalcola_sff_sil(c, tabelle));
    return successo();
  };
  servizi_dispositivi_registra(std::move(s));
}

}  // namespace vlm
