#pragma once
// The command bridge between a page and the back end: the message a page sends, the
// answer it receives, and the worker that runs commands one at a time.
#include "app/dispatcher.h"
#include "core/json.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace vlm {

// Runs one named command with its arguments (the dispatcher, bound to the state).
using GestoreComandi = std::function<RispostaComando(std::string_view nome, const Json& argomenti)>;

struct MessaggioPonte {
  std::string nome;
  Json argomenti;       // always an object
  std::string rifiuto;  // not empty: the message is unreadable, and this is the answer
};

// Reads a page's message: the JSON text of {"cmd": name, "args": object or null}.
// Missing or null arguments become an empty object.
MessaggioPonte ponte_leggi_messaggio(std::string_view testo);

// The JSON text handed back to the page: {"ok": result}, {"err": error object or
// plain text}, or {"byte": Base64 of the raw bytes} (the page turns it into bytes).
std::string ponte_risposta_testo(const RispostaComando& risposta);

// A plain rejection by the shell itself.
RispostaComando ponte_rifiuto(std::string testo);

std::string base64_codifica(std::string_view byte);

// One worker thread that runs jobs one at a time, in the order they were queued.
// Destruction finishes the job in progress, drops the ones not started and joins.
class CodaLavori {
 public:
  CodaLavori();
  ~CodaLavori();
  CodaLavori(const CodaLavori&) = delete;
  CodaLavori& operator=(const CodaLavori&) = delete;

  void accoda(std::function<void()> lavoro);
  // Stops taking jobs and waits for the one in progress.
  void ferma();

 private:
  void ciclo();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> lavori_;
  bool fermo_ = false;
  std::thread thread_;
};

}  // namespace vlm
