#pragma once
// The command dispatcher: one named command with one JSON object of arguments in,
// one answer out. Commands are registered in one table by name.
#include "core/risultato.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

struct StatoApp;

struct RispostaComando {
  enum class Tipo {
    Valore,   // `valore` holds the command's JSON result
    Errore,   // `valore` holds the error object {"key", "params"?}
    Rifiuto,  // `testo` holds the shell's plain rejection text
    Byte,     // `byte` holds raw bytes (reports); they reach the page as bytes
  };
  Tipo tipo = Tipo::Valore;
  Json valore;
  std::string testo;
  std::string byte;

  static RispostaComando di_valore(Json v);
  static RispostaComando di_errore(const Errore& e);
  static RispostaComando di_rifiuto(std::string t);
  static RispostaComando di_byte(std::string b);
  static RispostaComando da(Risultato<Json> r);
};

// Takes a command's arguments out of the arguments object, in order, by kind. The
// first argument that is missing or of the wrong kind makes the invocation a
// rejection ("invalid args `key` for command `name`: …"); later reads do nothing.
class Argomenti {
 public:
  Argomenti(std::string_view comando, const Json& oggetto) : comando_(comando), oggetto_(oggetto) {}

  std::int64_t intero(std::string_view chiave);
  std::optional<std::int64_t> intero_opzionale(std::string_view chiave);
  std::string testo(std::string_view chiave);
  std::optional<std::string> testo_opzionale(std::string_view chiave);
  std::string percorso(std::string_view chiave) { return testo(chiave); }
  std::optional<std::string> percorso_opzionale(std::string_view chiave) { return testo_opzionale(chiave); }
  bool booleano(std::string_view chiave);
  Json valore(std::string_view chiave);                     // any JSON value, required
  std::optional<Json> valore_opzionale(std::string_view chiave);  // any JSON value; null/missing → none
  Json oggetto(std::string_view chiave);
  std::optional<Json> oggetto_opzionale(std::string_view chiave);
  std::vector<std::int64_t> interi(std::string_view chiave);
  std::optional<std::vector<std::int64_t>> interi_opzionali(std::string_view chiave);
  std::vector<std::string> testi(std::string_view chiave);

  bool fallito() const { return rifiuto_.has_value(); }
  RispostaComando rifiuto() const { return RispostaComando::di_rifiuto(*rifiuto_); }
  // Records a rejection for a member of the wrong shape (used by record readers).
  void rifiuta(std::string_view chiave, std::string descrizione);

 private:
  const Json* trova(std::string_view chiave, bool obbligatorio);
  std::string comando_;
  const Json& oggetto_;
  std::optional<std::string> rifiuto_;
};

// The description of a JSON value in a mismatch message: `invalid type: string "5", expected i64`.
std::string descrizione_tipo_errato(const Json& trovato, std::string_view atteso);

using FunzioneComando = std::function<RispostaComando(StatoApp&, Argomenti&)>;

// Registers a command by name (a later registration of the same name replaces it).
void comando_registra(std::string nome, FunzioneComando f);

// Answers one invocation. A name not in the table gives the rejection
// "Command <name> not found".
RispostaComando comando_smista(StatoApp& stato, std::string_view nome, const Json& argomenti);

// Registers every command of the program (called once at start-up).
void comandi_registra_tutti();

}  // namespace vlm
