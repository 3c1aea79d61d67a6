/*
 * Registers the supplier of safety document texts: for a kind it looks up the model and returns
 * its prefix, title and body in the language asked for.
 */
#include "documenti/servizi.h"

#include "db/progetto.h"
#include "documenti/modelli_sicurezza.h"

namespace vlm {

void documenti_servizi_registra() {
  documenti_sicurezza_fornitore_registra(
      [](std::string_view kind, bool italiano) -> Risultato<TestoDocumentoSicurezza> {
        VLM_ASSEGNA(ModelloDocumentoSicurezza m, modello_documento_sicurezza(kind));
        return TestoDocumentoSicurezza{std::string(m.prefisso), std::string(m.titolo(italiano)),
                                       std::string(m.modello(italiano))};
      });
}

}  // namespace vlm
