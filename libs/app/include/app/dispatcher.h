#pragma once
// The command dispatcher: one named command with one JSON object of arguments in,
// one answer out. Commands are registered in one table by name.
#include "app/codifica.h"
#include "core/risultato.h"

#include <functional>
#include <string>
#include <string_view>

namespace vlm {

struct StatoApp;

// A command: takes its arguments out (ending with `Argomenti::fine`, directly or through
// `progetto_contesto`), does its work and returns its JSON result or its error.
using FunzioneComando = std::function<Risultato<Json>(StatoApp&, Argomenti&)>;
// A command whose answer is not one JSON value held in memory: a list written row by
// row, or raw bytes.
using FunzioneComandoRisposta = std::function<Risultato<RispostaComando>(StatoApp&, Argomenti&)>;

// Registers a command by name (a later registration of the same name replaces it).
void comando_registra(std::string nome, FunzioneComando f);
void comando_registra_risposta(std::string nome, FunzioneComandoRisposta f);

// Answers one invocation. A name not in the table gives the rejection
// "Command <name> not found"; an argument refused while the command read it gives the
// rejection text of that argument, whatever the command then returned.
RispostaComando comando_smista(StatoApp& stato, std::string_view nome, const Json& argomenti);
RispostaComando comando_smista(StatoApp& stato, const Richiesta& richiesta);

// Registers every command of the program (called once at start-up).
void comandi_registra_tutti();

}  // namespace vlm
