/*
 * Holds a thread at a named point while another process looks on: the file named after the point
 * requests the stop, .ferma announces it and .riprendi ends it.
 */
#include "core/pausa_prova.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace vlm {

namespace {

bool esiste(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

void pausa_prova(std::string_view punto) {
  static const char* cartella = std::getenv("VLM_PROVA_PAUSA");
  if (!cartella || !*cartella) return;
  const std::string base = std::string(cartella) + "/" + std::string(punto);
  // unlink succeeds for one caller only, so one request stops one thread.
  if (::unlink(base.c_str()) != 0) return;
  if (std::FILE* f = std::fopen((base + ".ferma").c_str(), "w")) std::fclose(f);
  while (!esiste(base + ".riprendi")) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ::unlink((base + ".riprendi").c_str());
  ::unlink((base + ".ferma").c_str());
}

}  // namespace vlm
