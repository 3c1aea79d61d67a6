/*
 * Maps command names to functions and turns the outcome of a call into an answer. A request looks
 * its entry up, wraps the arguments with the keys declared at registration, and calls the
 * function. An entry holds either a function that returns JSON or one that builds the whole
 * answer, and only the first kind has its project transaction closed here. One mutex guards the
 * table and is not held while a command runs.
 */
#include "app/dispatcher.h"

#include "app/contesto.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace vlm {

namespace {

struct VoceComando {
  FunzioneComando json;
  FunzioneComandoRisposta risposta;
  std::vector<std::string> chiavi;
  MembriArgomenti membri;
};

// Keys `"id"` and `{"dati", ...}` with 11 member names give two entries in `chiavi` but one in
// `membri`, since a key without a member list adds none.
VoceComando voce_crea(FunzioneComando json, FunzioneComandoRisposta risposta, ChiaviArgomenti chiavi) {
  VoceComando v{std::move(json), std::move(risposta), {}, {}};
  for (const auto& k : chiavi) {
    v.chiavi.emplace_back(k.nome);
    if (!k.membri.empty())
      v.membri.emplace_back(std::string(k.nome), std::vector<std::string>(k.membri.begin(), k.membri.end()));
  }
  return v;
}

// Built on first use, so registering does not depend on the order in which static objects are
// initialised.
std::map<std::string, VoceComando, std::less<>>& tabella() {
  static std::map<std::string, VoceComando, std::less<>> t;
  return t;
}
std::mutex& blocco_tabella() {
  static std::mutex m;
  return m;
}

RispostaComando esegui(StatoApp& stato, std::string_view nome, const Json& argomenti,
                       const std::map<std::string, std::string, std::less<>>* duplicati) {
  VoceComando voce;
  {
    std::lock_guard<std::mutex> l(blocco_tabella());
    auto it = tabella().find(nome);
    if (it == tabella().end()) return RispostaComando::di_rifiuto("Command " + std::string(nome) + " not found");
    // Copied so that the lock can end before the command runs; the copy must outlive `a`, which
    // receives pointers to its lists.
    voce = it->second;
  }
  Argomenti a(nome, argomenti, duplicati, &voce.chiavi, &voce.membri);
  if (voce.json) {
    Risultato<Json> r = voce.json(stato, a);
    // A writing command's transaction ends here, after its context is gone: its answer
    // is success only when the commit is.
    Esito chiusa = comando_transazione_chiudi(stato, r.ok());
    // A refused argument is reported ahead of whatever error the handler returned.
    if (a.fallito()) return RispostaComando::di_rifiuto(a.testo_rifiuto());
    if (!r.ok()) return RispostaComando::di_errore(r.errore());
    if (!chiusa.ok()) return RispostaComando::di_errore(chiusa.errore());
    return RispostaComando::di_valore(std::move(r).valore());
  }
  // No transaction is committed on this path, so a function of this kind must not rely on the
  // dispatcher to keep its writes.
  Risultato<RispostaComando> r = voce.risposta(stato, a);
  if (a.fallito()) return RispostaComando::di_rifiuto(a.testo_rifiuto());
  if (!r.ok()) return RispostaComando::di_errore(r.errore());
  return std::move(r).valore();
}

// A name registered twice is a fault of the program (two modules claiming one command, or
// one silently replacing the other): it stops at start-up, before any request is answered.
void voce_inserisci(std::string nome, VoceComando voce) {
  std::lock_guard<std::mutex> l(blocco_tabella());
  // `nome` is passed as a copy, not moved, because the message below still needs it.
  if (!tabella().try_emplace(nome, std::move(voce)).second) {
    const std::string cosa = "command registered twice: " + nome;
    invariante_violata(cosa.c_str());
  }
}

}  // namespace

void comando_registra(std::string nome, ChiaviArgomenti chiavi, FunzioneComando f) {
  voce_inserisci(std::move(nome), voce_crea(std::move(f), {}, chiavi));
}

void comando_registra_risposta(std::string nome, ChiaviArgomenti chiavi, FunzioneComandoRisposta f) {
  voce_inserisci(std::move(nome), voce_crea({}, std::move(f), chiavi));
}

std::vector<ContrattoComando> comandi_contratto() {
  std::lock_guard<std::mutex> l(blocco_tabella());
  std::vector<ContrattoComando> elenco;
  for (const auto& [nome, voce] : tabella()) elenco.push_back({nome, voce.chiavi, voce.membri});
  return elenco;
}

RispostaComando comando_smista(StatoApp& stato, std::string_view nome, const Json& argomenti) {
  return esegui(stato, nome, argomenti, nullptr);
}

RispostaComando comando_smista(StatoApp& stato, const Richiesta& richiesta) {
  // A request that already carries a refusal is answered with it before its name is looked up.
  if (!richiesta.rifiuto.empty()) return RispostaComando::di_rifiuto(richiesta.rifiuto);
  return esegui(stato, richiesta.nome, richiesta.argomenti, &richiesta.duplicati);
}

}  // namespace vlm
