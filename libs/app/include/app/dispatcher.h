#pragma once
// The command dispatcher: one named command with one JSON object of arguments in,
// one answer out. Commands are registered in one table by name, each with the keys of
// the arguments it reads.
#include "app/codifica.h"
#include "core/risultato.h"

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm {

struct StatoApp;

// A command: takes its arguments out (ending with `Argomenti::fine`, directly or through
// `progetto_contesto`), does its work and returns its JSON result or its error.
using FunzioneComando = std::function<Risultato<Json>(StatoApp&, Argomenti&)>;
// A command whose answer is not one JSON value held in memory: a list written row by
// row, or raw bytes.
using FunzioneComandoRisposta = std::function<Risultato<RispostaComando>(StatoApp&, Argomenti&)>;

// One key of the arguments a command reads. For an object argument that the command reads
// as a record of named members (`dati` of `docmd_salva`: titolo, numero, contenuto), or as
// a list of such records, the members it reads: the dispatcher refuses a record holding
// any other, and the interface's contract test checks the members the screens send
// against this list. An object whose members are a table's columns or filters carries no
// list: the back end refuses an unknown member itself.
struct ChiaveArgomento {
  ChiaveArgomento(const char* n) : nome(n) {}  // NOLINT(google-explicit-constructor): {"id", "dati"}
  ChiaveArgomento(std::string_view n, std::initializer_list<std::string_view> m) : nome(n), membri(m) {}
  ChiaveArgomento(std::string_view n, std::span<const std::string_view> m) : nome(n), membri(m.begin(), m.end()) {}
  std::string_view nome;
  std::vector<std::string_view> membri;
};

// The keys of the arguments a command reads, in the order it reads them. The command
// reads no other key (the dispatcher refuses the read), so this list is what the
// interface may send; keys the request holds beyond it are ignored.
using ChiaviArgomenti = std::initializer_list<ChiaveArgomento>;

// Registers a command by name with its argument keys. A name registered twice stops the
// program (an invariant violation): no command silently replaces another.
void comando_registra(std::string nome, ChiaviArgomenti chiavi, FunzioneComando f);
void comando_registra_risposta(std::string nome, ChiaviArgomenti chiavi, FunzioneComandoRisposta f);

// One command of the table as the interface sees it: its name, argument keys and the
// members of its record arguments.
struct ContrattoComando {
  std::string nome;
  std::vector<std::string> chiavi;
  // The record arguments' members, by key (only the keys that declare them).
  std::vector<std::pair<std::string, std::vector<std::string>>> membri;
};
// Every registered command, by name.
std::vector<ContrattoComando> comandi_contratto();

// Answers one invocation. A name not in the table gives the rejection
// "Command <name> not found"; an argument refused while the command read it gives the
// rejection text of that argument, whatever the command then returned.
RispostaComando comando_smista(StatoApp& stato, std::string_view nome, const Json& argomenti);
RispostaComando comando_smista(StatoApp& stato, const Richiesta& richiesta);

// Registers every command of the program (called once at start-up).
void comandi_registra_tutti();

}  // namespace vlm
