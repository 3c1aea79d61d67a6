/*
 * Holds the calling thread at named points and appends event lines to a log, both steered by
 * environment variables. Neither entry point reads its variable or touches a file until the
 * process-wide flag has been switched on, and an empty variable counts as unset.
 */
#include "core/ganci_prova.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace vlm {

namespace {

std::atomic<bool> attivi{false};

bool esiste(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

const char* variabile(const char* nome) {
  if (!attivi.load()) return nullptr;
  const char* v = std::getenv(nome);
  return v && *v ? v : nullptr;
}

}  // namespace

void ganci_prova_abilita() { attivi.store(true); }

bool ganci_prova_attivi() { return attivi.load(); }

void pausa_prova(std::string_view punto) {
  const char* cartella = variabile("VLM_PROVA_PAUSA");
  if (!cartella) return;
  const std::string base = std::string(cartella) + "/" + std::string(punto);
  // Removing the file named after the point is test and claim in one step, so one file stops one
  // caller once. `.ferma` then announces the stop, and the thread sleeps until `.riprendi`
  // appears.
  if (::unlink(base.c_str()) != 0) return;
  if (std::FILE* f = std::fopen((base + ".ferma").c_str(), "w")) std::fclose(f);
  while (!esiste(base + ".riprendi")) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ::unlink((base + ".riprendi").c_str());
  ::unlink((base + ".ferma").c_str());
}

void evento_prova(std::string_view evento) {
  const char* file = variabile("VLM_PROVA_EVENTI");
  if (!file) return;
  static std::mutex m;
  std::lock_guard<std::mutex> l(m);
  const std::string riga = std::string(evento) + "\n";
  const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!::write(fd, riga.data(), riga.size());
  ::close(fd);
}

}  // namespace vlm
