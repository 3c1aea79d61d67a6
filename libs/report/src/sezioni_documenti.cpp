/*
 * Prints a stored safety document as report sections, one per level-1 heading of its text. The
 * text is read, its placeholders are expanded, and then it is cut line by line into a preamble and
 * chapters. The first section also carries the identity fields and the preamble, and a text
 * without such headings becomes one section under the document's own title.
 */
#include "core/testo.h"
#include "documenti/documento_sicurezza.h"
#include "documenti/segnaposti.h"
#include "report/sezioni.h"
#include "report/testi.h"

namespace vlm {

namespace {

bool spazio(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool cifra(char c) { return c >= '0' && c <= '9'; }

// The result is a view into the caller's text and lives no longer than that text.
std::string_view senza_spazi_iniziali(std::string_view s) {
  while (!s.empty() && spazio(s.front())) s.remove_prefix(1);
  return s;
}

struct Capitolo {
  std::string titolo;
  std::string corpo;
};

}  // namespace

std::string titolo_capitolo(std::string_view intestazione) {
  const std::string t = testo_rifilato(intestazione);
  std::size_t n = 0;
  while (n < t.size() && cifra(t[n])) ++n;
  // "1. Scope" and "1 Scope" give "Scope"; "123 Scope" and "2025 review" keep their digits.
  if (n > 0 && t.compare(n, 2, ". ") == 0) return std::string(senza_spazi_iniziali(std::string_view(t).substr(n + 2)));
  // Without a dot, at most two digits count as a chapter number, so a year or a larger quantity
  // stays in the title.
  if (n > 0 && n <= 2 && n < t.size() && t[n] == ' ')
    return std::string(senza_spazi_iniziali(std::string_view(t).substr(n + 1)));
  return t;
}

Risultato<std::vector<SezionePdf>> sezione_documento_sicurezza(const ContestoReport& ctx, std::string_view kind) {
  VLM_ASSEGNA(DocumentoSicurezza d, documento_sicurezza_leggi(ctx.connessione, kind));
  VLM_ASSEGNA(std::string testo, segnaposti_espandi(ctx.connessione, d, d.content));

  // Chapters open at each level-1 heading; deeper headings stay in the body.
  std::string preambolo;
  std::vector<Capitolo> capitoli;
  std::size_t da = 0;
  while (da < testo.size()) {
    std::size_t fine = testo.find('\n', da);
    // Start of the next line; for a last line without a line break it is the end of the text,
    // which ends the loop.
    const std::size_t dopo = fine == std::string::npos ? testo.size() : fine + 1;
    if (fine == std::string::npos) fine = testo.size();
    std::string_view riga(testo.data() + da, fine - da);
    if (!riga.empty() && riga.back() == '\r') riga.remove_suffix(1);
    // Indentation is ignored just for the heading test. The body gets riga, so indented lists and
    // code keep their spaces.
    const std::string_view interna = senza_spazi_iniziali(riga);
    // The space matters: "## Scope" has a second # there and stays in the body.
    if (interna.starts_with("# ")) {
      capitoli.push_back({titolo_capitolo(interna.substr(2)), {}});
    } else {
      std::string& corpo = capitoli.empty() ? preambolo : capitoli.back().corpo;
      corpo.append(riga);
      corpo += '\n';
    }
    da = dopo;
  }

  const bool it = ctx.italiano;
  BloccoCampi identita;
  identita.coppie.push_back({etichetta_campo(it, "safety_document", "document_number"), d.document_number});
  identita.coppie.push_back({etichetta_campo(it, "safety_document", "revision"), d.revision});
  identita.coppie.push_back(
      {etichetta_campo(it, "safety_document", "status"), etichetta_enum(it, "safety_document", "status", d.status)});
  // Approval is shown when both name and date are set, since the two share one line.
  if (d.approved_by && d.approval_date)
    identita.coppie.push_back({etichetta_campo(it, "safety_document", "approved_by"),
                               *d.approved_by + " — " + data_formatta_report(ctx.virgola_decimale, *d.approval_date)});

  SezionePdf prima;
  prima.blocchi.push_back(std::move(identita));
  if (!testo_vuoto(preambolo)) prima.blocchi.push_back(BloccoMarkdown{preambolo});
  std::vector<SezionePdf> out;
  if (capitoli.empty()) {
    prima.titolo = d.title;
    out.push_back(std::move(prima));
    return out;
  }
  for (auto& c : capitoli) {
    // The first chapter takes over the section holding identity and preamble, so these print above
    // its text; out is empty just once, so prima is moved from once.
    SezionePdf s = out.empty() ? std::move(prima) : SezionePdf{};
    s.titolo = std::move(c.titolo);
    s.blocchi.push_back(BloccoMarkdown{std::move(c.corpo)});
    out.push_back(std::move(s));
  }
  return out;
}

Risultato<std::vector<SezionePdf>> sezione_doc_fsmp(const ContestoReport& ctx, const Json&) {
  return sezione_documento_sicurezza(ctx, "fsmp");
}

Risultato<std::vector<SezionePdf>> sezione_doc_srs_overall(const ContestoReport& ctx, const Json&) {
  return sezione_documento_sicurezza(ctx, "srs_overall");
}

}  // namespace vlm
