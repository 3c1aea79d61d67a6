#pragma once
// The one request codec of the program, shared by the command driver (vlm-cmd) and the
// window bridge: reading a request, taking its arguments out by kind, and writing an
// answer (a JSON value, an error object, a plain rejection text, raw bytes, or a value
// written row by row).
#include "core/json.h"
#include "core/risultato.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

// Where the text of a value written piece by piece goes.
using UscitaTesto = std::function<void(std::string_view)>;
// A value written piece by piece: writes the text of exactly one JSON value. A failure
// after something was written leaves the text it wrote closed (a list ends with "]"), so
// the answer around it stays readable.
using ValoreInFlusso = std::function<Esito(const UscitaTesto&)>;

struct RispostaComando {
  enum class Tipo {
    Valore,   // `valore` holds the command's JSON result
    Errore,   // `valore` holds the error object {"key", "params"?}
    Rifiuto,  // `testo` holds the plain rejection text
    Byte,     // `byte` holds raw bytes (reports); they reach the page as bytes
    Flusso,   // `flusso` writes the result (long lists) without holding it in memory
  };
  Tipo tipo = Tipo::Valore;
  Json valore;
  std::string testo;
  std::string byte;
  ValoreInFlusso flusso;

  static RispostaComando di_valore(Json v);
  static RispostaComando di_errore(const Errore& e);
  static RispostaComando di_rifiuto(std::string t);
  static RispostaComando di_byte(std::string b);
  static RispostaComando di_flusso(ValoreInFlusso f);
};

// A request as read from its text: {"cmd": name, "args": object, null or missing}.
struct Richiesta {
  std::string nome;
  Json argomenti;  // always an object
  // Argument keys whose value (or the key itself) holds a member named twice, with the
  // name of that member: reading such an argument is refused.
  std::map<std::string, std::string, std::less<>> duplicati;
  std::string rifiuto;  // not empty: the request is unreadable, and this is the answer
};

Richiesta richiesta_leggi(std::string_view testo);

// The members a record argument may hold, by argument key.
using MembriArgomenti = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Takes a command's arguments out of the arguments object, in order, by kind. The
// first argument that is missing, of the wrong kind or holding a member named twice
// makes the invocation a rejection ("invalid args `key` for command `name`: …"); later
// reads do nothing. Given the keys the command declares, reading any other key is a
// rejection too: the declared keys are the command's contract with the interface, and
// a command cannot read past them unnoticed. Given the members of its record arguments,
// a record (or a list of records) holding any other member is a rejection as well
// ("unknown field `sfi`, expected one of …"): a misspelt member would otherwise be
// dropped and the command would do something else than asked.
class Argomenti {
 public:
  Argomenti(std::string_view comando, const Json& oggetto,
            const std::map<std::string, std::string, std::less<>>* duplicati = nullptr,
            const std::vector<std::string>* dichiarate = nullptr, const MembriArgomenti* membri = nullptr)
      : comando_(comando), oggetto_(oggetto), duplicati_(duplicati), dichiarate_(dichiarate), membri_(membri) {}

  std::int64_t intero(std::string_view chiave);
  std::optional<std::int64_t> intero_opzionale(std::string_view chiave);
  std::string testo(std::string_view chiave);
  std::optional<std::string> testo_opzionale(std::string_view chiave);
  // A text that can name a file: no NUL character (the system would cut the name there)
  // and valid UTF-8.
  std::string percorso(std::string_view chiave);
  std::optional<std::string> percorso_opzionale(std::string_view chiave);
  bool booleano(std::string_view chiave);
  Json valore(std::string_view chiave);                           // any JSON value, required
  std::optional<Json> valore_opzionale(std::string_view chiave);  // any JSON value; null/missing → none
  Json oggetto(std::string_view chiave);
  std::optional<Json> oggetto_opzionale(std::string_view chiave);
  std::vector<std::int64_t> interi(std::string_view chiave);
  std::optional<std::vector<std::int64_t>> interi_opzionali(std::string_view chiave);
  std::vector<std::string> testi(std::string_view chiave);

  bool fallito() const { return rifiuto_.has_value(); }
  const std::string& testo_rifiuto() const { return *rifiuto_; }
  // Records a rejection for a member of the wrong shape (used by record readers).
  void rifiuta(std::string_view chiave, std::string descrizione);
  // A record nested inside the argument `chiave` (`dove` names it: "opzioni",
  // "sezioni: params") may hold only the members `ammessi`, as the argument's own record
  // may hold only the declared ones: the first other member refuses the argument
  // ("dove: unknown field `x`, expected one of …"). A value that is no object is left to
  // the reader of its kind. False when the argument is refused.
  bool membri_verifica(std::string_view chiave, std::string_view dove, const Json& record,
                       std::span<const std::string_view> ammessi);
  // Each member of such a nested record names a row by its id: a map or a sequence there
  // (members one level further down, which no reader reads) refuses the argument
  // ("dove: name: invalid type: map, expected i64"), as it would otherwise be taken for
  // no choice. Null and the other plain values keep their meaning (a text or a fraction
  // asks for every row). False when the argument is refused.
  bool id_righe_verifica(std::string_view chiave, std::string_view dove, const Json& record);
  // The end of argument reading: fails when an argument was refused, so that a command
  // stops before its work (the dispatcher then answers the rejection text).
  Esito fine() const;

 private:
  const Json* trova(std::string_view chiave, bool obbligatorio);
  void membri_controlla(std::string_view chiave, const Json& v);
  std::string comando_;
  const Json& oggetto_;
  const std::map<std::string, std::string, std::less<>>* duplicati_;
  const std::vector<std::string>* dichiarate_;
  const MembriArgomenti* membri_;
  std::optional<std::string> rifiuto_;
};

// The description of a JSON value in a mismatch message: `invalid type: string "5", expected i64`.
std::string descrizione_tipo_errato(const Json& trovato, std::string_view atteso);

// Writes the answer line's JSON text: {"ok": result}, {"err": error object or plain
// text}, or {"byte": Base64 of the raw bytes}. A value written piece by piece goes out as
// it is produced; when it fails part-way the answer ends {"ok": <what was written>,
// "err": <error>} — an answer with "err" is a failure whatever else it holds.
void risposta_scrivi(RispostaComando& risposta, const UscitaTesto& uscita);
// The whole answer text at once (the window bridge): a value written piece by piece that
// fails gives the plain error answer {"err": …}.
std::string risposta_testo(RispostaComando& risposta);

std::string base64_codifica(std::string_view byte);

}  // namespace vlm
