#pragma once
// The drawing operations of a rendering, page by page, before they are written to the
// PDF. Pages are recorded first and written at the end, so that the footers can carry
// the page count; tests read the recording to check geometry a PDF reader cannot tell.
// Positions in millimetres with y measured down from the top edge, sizes in points.
#include "pdf/caratteri.h"
#include "pdf/documento.h"
#include "pdf/immagine.h"

#include <optional>
#include <string>
#include <vector>

namespace vlm {

struct Operazione {
  enum class Tipo {
    Testo,        // `testo` in face `faccia` at `dimensione` pt, baseline start (x, y)
    Linea,        // horizontal line from x to x2 at y, `spessore` pt
    Riempimento,  // rectangle (x, y, larghezza, altezza) filled with `colore`
    Bordo,        // outline of the rectangle, `spessore` pt
    Immagine,     // image `immagine` into the rectangle (x, y, larghezza, altezza)
    Filigrana,    // watermark `testo` of `larghezza` mm, 72 pt bold, rotated about the page centre
  };
  Tipo tipo = Tipo::Testo;
  double x = 0, y = 0, x2 = 0, larghezza = 0, altezza = 0;
  double dimensione = 0, spessore = 0;
  int faccia = 0;
  int immagine = -1;
  Colore colore;
  std::string testo;
};

struct Registrazione {
  double larghezza = 0, altezza = 0;            // page size in mm
  std::string titolo;                           // document title
  std::vector<std::vector<Operazione>> pagine;  // the operations of each page in order
  std::vector<ImmagineRgb> immagini;            // images the operations refer to
};

// Lays the document out and records its pages; the failure of a face or of a block stops it.
struct RisultatoRegistrazione {
  Registrazione registrazione;
  std::optional<ErroreRender> errore;
};
RisultatoRegistrazione documento_pdf_registra(const DocumentoPdf& documento);

// Writes a recording as PDF bytes with cairo.
RisultatoRender registrazione_scrivi(const Registrazione& registrazione);

}  // namespace vlm
