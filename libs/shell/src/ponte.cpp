/*
 * Runs the page's commands one after another on a worker thread, and cuts long answers into parts.
 * The worker strips the wrapper of a long value with valore_da_dividere; the main loop then stores
 * it with conserva, which returns the first part, and the page fetches the others through parte.
 * The queue is guarded by a mutex; the stored answers have no lock and are used on the main loop.
 */
#include "shell/ponte.h"

#include "core/risultato.h"

#include <algorithm>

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

// Waits for the job in progress and drops those still queued. A second call, such as the
// destructor's, finds the thread already joined. A job must not call this, as the thread would be
// joining itself.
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
    // Run with the mutex released, so accoda never waits for a job to finish.
    lavoro();
  }
}

std::vector<std::size_t> tagli_utf8(std::string_view testo, std::size_t dimensione) {
  // A cut moves back at most 3 bytes, so with 4 or more each part keeps at least one byte and the
  // loop advances. With size 4, "aaaé" (5 bytes) would be cut at 4, inside the "é"; the cut moves
  // to 3 and the result is {3, 5}.
  dimensione = std::max<std::size_t>(dimensione, 4);
  std::vector<std::size_t> tagli;
  std::size_t inizio = 0;
  while (testo.size() - inizio > dimensione) {
    std::size_t fine = inizio + dimensione;
    // Back to the first byte of the character the cut would split (a UTF-8 character
    // has at most three continuation bytes, 10xxxxxx).
    for (int i = 0; i < 3 && (static_cast<unsigned char>(testo[fine]) & 0xC0) == 0x80; ++i) --fine;
    tagli.push_back(fine);
    inizio = fine;
  }
  tagli.push_back(testo.size());
  return tagli;
}

// Takes the value out of a long answer, so {"ok":[1]} would become [1]. Short answers, errors and
// raw bytes give nothing and stay untouched, for the caller to send whole.
std::optional<std::string> RisposteLunghe::valore_da_dividere(std::string& risposta) {
  constexpr std::string_view TESTA = "{\"ok\":";
  if (risposta.size() <= SOGLIA || risposta.compare(0, TESTA.size(), TESTA) != 0 || risposta.back() != '}')
    return std::nullopt;
  risposta.pop_back();
  risposta.erase(0, TESTA.size());
  return std::move(risposta);
}

std::string RisposteLunghe::conserva(std::string id, std::string valore) {
  auto tagli = tagli_utf8(valore, PARTE);
  std::string testa = "{\"parti\":" + std::to_string(tagli.size()) + ",\"id\":\"" + id +
                      "\",\"lunghezza\":" + std::to_string(valore.size()) +
                      ",\"prima\":" + std::to_string(tagli.front()) + "}\n";
  // The first part is copied out before the text is moved into the stored entry.
  std::string risposta = testa;
  risposta.append(valore, 0, tagli.front());
  if (tagli.size() > 1) {
    // The oldest answer gives way to the new one, even if its page has not read it all.
    if (voci_.size() >= MASSIME) voci_.pop_front();
    const std::size_t restanti = tagli.size() - 1;
    voci_.push_back(
        Voce{std::move(id), std::move(valore), std::move(tagli), std::vector<bool>(restanti, false), restanti});
  }
  return risposta;
}

std::optional<std::string> RisposteLunghe::parte(std::string_view id, std::size_t k) {
  auto it = std::find_if(voci_.begin(), voci_.end(), [&](const Voce& v) { return v.id == id; });
  if (it == voci_.end() || k == 0 || k >= it->tagli.size()) return std::nullopt;
  std::string risposta = "{\"parte\":" + std::to_string(k) + "}\n";
  // Part 0 went out with conserva; part k runs from cut k-1 to cut k, so with cuts {3, 5} part 1
  // is bytes 3 and 4.
  const std::size_t da = it->tagli[k - 1];
  risposta.append(it->testo, da, it->tagli[k] - da);
  // Several parts may be asked for at once and answered in any order: the answer goes
  // once each of them has been given.
  if (!it->date[k - 1]) {
    it->date[k - 1] = true;
    if (--it->restanti == 0) voci_.erase(it);
  }
  return risposta;
}

}  // namespace vlm
