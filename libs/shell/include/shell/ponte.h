#pragma once
// The command bridge between a page and the back end: the worker that runs commands one
// at a time. Messages and answers are read and written by the shared request codec.
#include "app/codifica.h"
#include "core/json.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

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

}  // namespace vlm
