#include "app/comandi_base.h"

#include "app/dispatcher.h"
#include "app/stato.h"

namespace vlm {

namespace {

RispostaComando versione(StatoApp&, Argomenti&) { return RispostaComando::di_valore(VERSIONE_APP); }

RispostaComando preferenze(StatoApp& s, Argomenti&) { return RispostaComando::di_valore(preferenze_json(s.preferenze_copia())); }

RispostaComando imposta_preferenze(StatoApp& s, Argomenti& a) {
  auto lingua = a.testo_opzionale("lingua");
  auto tema = a.testo_opzionale("tema");
  auto libreria = a.percorso_opzionale("libreria");
  if (a.fallito()) return a.rifiuto();
  Preferenze precedenti;
  {
    std::lock_guard<std::mutex> l(s.blocco_preferenze);
    precedenti = s.preferenze_correnti;
    if (lingua) s.preferenze_correnti.lingua = *lingua;
    if (tema) s.preferenze_correnti.tema = *tema;
    if (libreria) s.preferenze_correnti.libreria = std::filesystem::path(*libreria);
  }
  Esito salvato = preferenze_salva(s);
  if (!salvato.ok()) {
    // A failed save reports failure, so the values in force go back to what they were:
    // the interface never shows a preference that is not stored.
    std::lock_guard<std::mutex> l(s.blocco_preferenze);
    s.preferenze_correnti = precedenti;
    return RispostaComando::di_errore(salvato.errore());
  }
  return RispostaComando::di_valore(preferenze_json(s.preferenze_copia()));
}

RispostaComando progetto_chiudi(StatoApp& s, Argomenti&) {
  std::lock_guard<std::mutex> l(s.blocco_sessione);
  s.sessione_corrente = SessioneCorrente{};
  return RispostaComando::di_valore(nullptr);
}

}  // namespace

void comandi_base_registra() {
  comando_registra("versione", versione);
  comando_registra("preferenze", preferenze);
  comando_registra("imposta_preferenze", imposta_preferenze);
  comando_registra("progetto_chiudi", progetto_chiudi);
}

}  // namespace vlm
