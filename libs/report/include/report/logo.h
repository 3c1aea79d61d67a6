#pragma once
// The report logo: an image file the administrator picked, checked (at most 3 MiB, a
// known format, at least 16 x 16 pixels, within the renderer's pixel cap), scaled to at
// most 1200 pixels wide, stored as "logo.png" in the blob store, and pointed to by the
// active report setting "logo_sha256". The caller runs it inside one write transaction,
// so the blob and the setting are stored together or not at all.
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"

#include <filesystem>
#include <optional>

namespace vlm {

inline constexpr std::uint64_t LOGO_BYTE_MASSIMI = 3'145'728;

// The PNG bytes to store for an image file's bytes, or "report.invalid_logo" {detail}.
Risultato<std::string> logo_png_prepara(std::string_view dati);
// Sets the logo from the file at `percorso`, or removes it when none.
Esito logo_imposta(const Connessione& c, const Attore& attore, const std::optional<std::filesystem::path>& percorso);

}  // namespace vlm
