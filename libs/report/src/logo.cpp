#include "report/logo.h"

#include "core/file.h"
#include "db/blob.h"
#include "db/entita.h"
#include "db/permessi.h"
#include "pdf/immagine.h"

namespace vlm {

namespace {

Errore logo_non_valido(std::string dettaglio) {
  return Errore("report.invalid_logo").imposta("detail", std::move(dettaglio));
}

}  // namespace

Risultato<std::string> logo_png_prepara(std::string_view dati) {
  if (dati.size() > LOGO_BYTE_MASSIMI) return logo_non_valido("pdf.logo.too_large");
  // The header's dimensions decide before any pixel is decoded: a small file may
  // declare billions of pixels.
  const auto dim = immagine_dimensioni(dati);
  if (!dim) return logo_non_valido("pdf.logo.invalid_format");
  if (static_cast<std::uint64_t>(dim->first) * dim->second > IMMAGINE_PIXEL_MASSIMI)
    return logo_non_valido("pdf.logo.too_large");
  auto img = immagine_decodifica_rgba(dati);
  if (!img) return logo_non_valido("pdf.logo.invalid_format");
  if (img->larghezza < 16 || img->altezza < 16) return logo_non_valido("pdf.logo.too_small");
  const PngCodificato png = immagine_png_codifica(logo_scala(std::move(*img)));
  if (!png.errore.empty()) return logo_non_valido("pdf.render: logo: " + png.errore);
  return png.byte;
}

Esito logo_imposta(const Connessione& c, const Attore& attore, const std::optional<std::filesystem::path>& percorso) {
  constexpr std::string_view AMMESSI[] = {"amministratore"};
  VLM_PROVA(permesso_verifica(c, attore.id, AMMESSI));
  std::string valore;
  if (percorso) {
    // A regular file only, its size checked before reading, never more than the limit
    // and one byte read.
    auto letto = file_leggi_limitato(*percorso, LOGO_BYTE_MASSIMI);
    if (!letto.ok()) {
      if (letto.errore().key() == "file.too_large") return logo_non_valido("pdf.logo.too_large");
      return std::move(letto).errore();
    }
    VLM_ASSEGNA(std::string png, logo_png_prepara(*letto));
    VLM_ASSEGNA(valore, blob_salva(c, "logo.png", png));
  }
  VLM_ASSEGNA(Istruzione st,
              Istruzione::prepara(c, "SELECT id FROM setting WHERE config_type = 'report' AND key = 'logo_sha256'"));
  VLM_ASSEGNA(bool riga, st.passo());
  if (riga) {
    const std::int64_t id = st.intero(0);
    st = Istruzione();
    // The row is made active with its value: an inactive row would keep reports
    // without the logo the command reported as set.
    Json dati = {{"is_active", 1}, {"value", valore}};
    VLM_PROVA(entita_aggiorna_esegui(c, attore, "setting", id, dati));
  } else {
    st = Istruzione();
    Json dati = {{"config_type", "report"}, {"is_active", 1}, {"key", "logo_sha256"}, {"value", valore}};
    VLM_PROVA(entita_crea_esegui(c, attore, "setting", dati));
  }
  return successo();
}

}  // namespace vlm
