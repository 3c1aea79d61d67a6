#pragma once
// The command bridge between a page and the back end: the worker that runs commands one
// at a time. Messages and answers are read and written by the shared request codec.
#include "app/codifica.h"
#include "core/json.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vlm {

// Runs one application command (the dispatcher, bound to the state) and gives the
// answer's text as the shared codec writes it. Called on the worker thread.
using GestoreComandi = std::function<std::string(const Richiesta& richiesta)>;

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

// Where a text is cut into parts of at most `dimensione` bytes (at least 4): the end of
// each part, the last one the text's length. A cut never falls inside a UTF-8 character,
// so every part is valid UTF-8 when the text is. An empty text is one empty part.
std::vector<std::size_t> tagli_utf8(std::string_view testo, std::size_t dimensione);

// The long answers a window's page is still reading. A value's answer longer than
// `SOGLIA` does not cross to the page as one message, which the page's thread would take
// whole, drawing no frame meanwhile: the first reply carries the first part of the
// value's JSON text, and the page asks for the others under the answer's random id, a
// few at a time, so that the next parts are on their way while it takes one. Parts of
// 512 KiB with four asked for at a time carried the 8 MB list of 10,000 hazards faster
// than parts of 256 KiB, and both faster than one part asked for at a time. Each reply
// begins with one line of JSON that says what follows:
//   {"parti":N,"id":"…","lunghezza":L,"prima":B}   the first reply: N parts, L bytes in
//                                                   all, B of them in this first part;
//   {"parte":K}                                     part K (from 1 to N - 1).
// An answer is kept until each of its parts has been taken, until the window's page
// goes, or until newer ones push it out: a window keeps at most `MASSIME`.
class RisposteLunghe {
 public:
  static constexpr std::size_t PARTE = 512 * 1024;
  static constexpr std::size_t SOGLIA = PARTE;
  static constexpr std::size_t MASSIME = 8;

  // The value's JSON text of an answer long enough to cross in parts, taken out of the
  // answer's text ({"ok":VALUE}); none for any other answer, which crosses whole.
  static std::optional<std::string> valore_da_dividere(std::string& risposta);

  // Keeps the value's text under `id` and gives the first reply; an answer of one part
  // only is not kept.
  std::string conserva(std::string id, std::string valore);

  // The reply that carries part `k` of the answer kept under `id`; none for an id not
  // kept (never given, already read, or pushed out) or a part out of its range. The
  // answer is dropped once each of its parts has been given, in whatever order.
  std::optional<std::string> parte(std::string_view id, std::size_t k);

  // Drops every kept answer (the page went).
  void svuota() { voci_.clear(); }
  std::size_t quante() const { return voci_.size(); }

 private:
  struct Voce {
    std::string id;
    std::string testo;
    std::vector<std::size_t> tagli;
    // Which of the parts after the first were given, and how many were not yet.
    std::vector<bool> date;
    std::size_t restanti = 0;
  };
  std::deque<Voce> voci_;
};

}  // namespace vlm
