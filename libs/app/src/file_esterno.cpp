#include "app/file_esterno.h"

#include "core/file.h"
#include "core/testo.h"
#include "db/blob.h"

#include "core/dinamico.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace vlm {

namespace {

Errore apertura_fallita(std::string detail) {
  return errore_con_stringa(Errore("file.open_failed"), "detail", std::move(detail));
}

// GIO's default-application launcher, opened on first use: GIO and the GObject type
// system behind it are not loaded at the start of a program that never opens a file
// (the command driver; the desktop program has them already through GTK).
using LanciaUri = decltype(&g_app_info_launch_default_for_uri);

LanciaUri lanciatore_gio(std::string& errore) {
  static LanciaUri f = nullptr;
  static std::string perche;
  static std::once_flag una_volta;
  std::call_once(una_volta, [] {
    void* gio = libreria_dinamica_apri("libgio-2.0.so.0", &perche);
    if (gio) f = libreria_dinamica_simbolo<LanciaUri>(gio, "g_app_info_launch_default_for_uri", &perche);
  });
  if (!f) errore = perche;
  return f;
}

Esito lancia_con_gio(const std::filesystem::path& file) {
  std::string perche;
  const LanciaUri lancia = lanciatore_gio(perche);
  if (!lancia) return apertura_fallita(perche);
  GError* err = nullptr;
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, &err);
  if (!uri) {
    std::string d = err ? err->message : "invalid file name";
    if (err) g_error_free(err);
    return apertura_fallita(d);
  }
  gboolean ok = lancia(uri, nullptr, &err);
  g_free(uri);
  if (!ok) {
    std::string d = err ? err->message : "the system could not open the file";
    if (err) g_error_free(err);
    return apertura_fallita(d);
  }
  return successo();
}

std::atomic<LanciatoreFile> lanciatore{lancia_con_gio};

}  // namespace

Risultato<std::filesystem::path> cartella_temporanea_privata() { return cartella_privata_programma(); }

void lanciatore_file_imposta(LanciatoreFile f) { lanciatore.store(f ? f : lancia_con_gio); }

Risultato<std::filesystem::path> file_esterno_scrivi(std::string_view nome, std::string_view contenuto) {
  std::string finale = nome_file_finale(nome);
  // Only the attachment types the program accepts are handed to the system: a name
  // from another workstation or an archive must not make it run a program or script.
  VLM_PROVA(file_caricabile_verifica(finale, contenuto.size()));

  VLM_ASSEGNA(std::filesystem::path base, cartella_temporanea_privata());
  std::filesystem::path cartella = base / sha256_hex(contenuto).substr(0, 16);
  VLM_PROVA(cartella_privata_garantisci(cartella));
  std::filesystem::path file = cartella / finale;

  // Written without following a link planted at the final name.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errore_da_io_errno(errno);
  const char* p = contenuto.data();
  std::size_t resto = contenuto.size();
  while (resto > 0) {
    ssize_t n = ::write(fd, p, resto);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return errore_da_io_errno(e);
    }
    p += n;
    resto -= static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return errore_da_io_errno(errno);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    return apertura_fallita(errore_da_io_errno(errno).params().at("detail").get<std::string>());
  }
  return file;
}

Esito file_apri_esterno(std::string_view nome, std::string_view contenuto) {
  VLM_ASSEGNA(std::filesystem::path file, file_esterno_scrivi(nome, contenuto));
  return lanciatore.load()(file);
}

}  // namespace vlm
