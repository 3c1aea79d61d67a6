#include "shell/ponte.h"

#include "core/risultato.h"

namespace vlm {

CodaLavori::CodaLavori() : thread_([this] { ciclo(); }) {}

CodaLavori::~CodaLavori() { ferma(); }

void CodaLavori::accoda(std::function<void()> lavoro) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (fermo_) return;
    lavori_.push_back(std::move(lavoro));
  }
  cv_.notify_one();
}

void CodaLavori::ferma() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    fermo_ = true;
    lavori_.clear();
  }
  cv_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void CodaLavori::ciclo() {
  while (true) {
    std::function<void()> lavoro;
    {
      std::unique_lock<std::mutex> g(mutex_);
      cv_.wait(g, [this] { return fermo_ || !lavori_.empty(); });
      if (fermo_) return;
      lavoro = std::move(lavori_.front());
      lavori_.pop_front();
    }
    lavoro();
  }
}

}  // namespace vlm
