/*
 * Registers fakes in place of the device and document services. The device callbacks capture
 * nothing and write to one static record, which tests read through the returned reference; the
 * document provider keeps no state and builds its texts from its arguments.
 */
#include "prova/servizi.h"

#include "db/progetto.h"
#include "db/servizi_dispositivi.h"

namespace vlm::prove {

ChiamateDispositivi& chiamate_dispositivi() {
  static ChiamateDispositivi c;
  return c;
}

ChiamateDispositivi& servizi_dispositivi_finti_registra() {
  // Clears the same object in place, so references from earlier registrations stay valid but see
  // emptied counts. It also drops errore_compositi, so a test must set that after registering.
  chiamate_dispositivi() = {};
  ServiziDispositivi s;
  s.completa_derivati = [](const Connessione&, TabelleDispositivi, const Json*, Json&) -> Esito {
    ++chiamate_dispositivi().derivati;
    return successo();
  };
  s.ricalcola = [](const Connessione&, const Attore&, std::int64_t id) -> Esito {
    chiamate_dispositivi().ricalcolati.push_back(id);
    return successo();
  };
  s.compositi_ricalcola_tutti = [](const Connessione&, const Attore&) -> Esito {
    // Counted before the error check, so a call made to fail is recorded too.
    ++chiamate_dispositivi().compositi_tutti;
    if (chiamate_dispositivi().errore_compositi) return *chiamate_dispositivi().errore_compositi;
    return successo();
  };
  s.ricalcola_sff_sil = [](const Connessione&, std::string_view tabella) -> Esito {
    chiamate_dispositivi().sff_sil.emplace_back(tabella);
    return successo();
  };
  servizi_dispositivi_registra(std::move(s));
  return chiamate_dispositivi();
}

void documenti_sicurezza_finti_registra() {
  documenti_sicurezza_fornitore_registra(
      [](std::string_view kind, bool italiano) -> Risultato<TestoDocumentoSicurezza> {
        std::string prefisso;
        if (kind == "fsmp")
          prefisso = "FSMP";
        else if (kind == "srs_overall")
          prefisso = "SRS";
        else
          return errore_con_testo(Errore("safety_document.unknown_kind"), "kind", kind);
        // The language mark lets a test see which language was requested.
        const std::string lingua = italiano ? " (it)" : " (en)";
        return TestoDocumentoSicurezza{prefisso, std::string(kind) + " title" + lingua,
                                       std::string(kind) + " text" + lingua + "\r\n"};
      });
}

}  // namespace vlm::prove
