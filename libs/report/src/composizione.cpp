/*
 * Turns a selection into a finished document and, on request, into PDF bytes. Every chosen section
 * is looked up in the catalogue, checked for permission and parameter, and built in the order of
 * the selection; the report settings, logo and project name are read afterwards and laid around
 * the sections. The first failure ends the work, so a caller gets a complete document or an error,
 * except that an unreadable logo is simply left out.
 */
#include "report/composizione.h"

#include "core/testo.h"
#include "db/blob.h"
#include "db/entita.h"
#include "db/permessi.h"
#include "db/progetto.h"
#include "pdf/testi_pagina.h"
#include "report/testi.h"

namespace vlm {

// A setting that is missing or inactive gives an empty string, not an error, so reports print
// before anything is configured. Only a database failure is passed on.
Risultato<std::string> impostazione_report_leggi(const Connessione& c, std::string_view chiave) {
  VLM_ASSEGNA(
      Istruzione st,
      Istruzione::prepara(c, "SELECT value FROM setting WHERE config_type = 'report' AND key = ?1 AND is_active = 1"));
  VLM_PROVA(st.lega(1, ValoreSql::di_testo(std::string(chiave))));
  VLM_ASSEGNA(bool riga, st.passo());
  if (!riga) return std::string();
  return st.testo(0);
}

// Splits the text into trimmed lines and drops the blank ones, so spacing typed into the setting
// does not reach the header.
std::vector<std::string> righe_intestazione(std::string_view testo) {
  std::vector<std::string> out;
  std::size_t da = 0;
  // The bound includes size() so that the last line is read even without a final newline. For
  // "A\nB" the passes start at 0 and 2, then da becomes 4 and the loop ends; for "A\n" the second
  // pass reads an empty piece, which is dropped.
  while (da <= testo.size()) {
    std::size_t fine = testo.find('\n', da);
    if (fine == std::string_view::npos) fine = testo.size();
    std::string riga = testo_rifilato(testo.substr(da, fine - da));
    if (!riga.empty()) out.push_back(std::move(riga));
    da = fine + 1;
  }
  return out;
}

// A blank watermark counts as none.
std::optional<std::string> filigrana_filtra(const std::optional<std::string>& f) {
  if (!f || testo_vuoto(*f)) return std::nullopt;
  return f;
}

// Only write failures get the "pdf.render: " prefix; the other kinds keep their text as it is.
// Both end up as the detail of report.render_failed.
Errore errore_rendering(const ErroreRender& e) {
  const std::string dettaglio = e.tipo == ErroreRender::Tipo::Scrittura ? "pdf.render: " + e.testo : e.testo;
  return Errore("report.render_failed").imposta("detail", dettaglio);
}

// The checks on a section run before its builder, and in a fixed order: known id, permission,
// mandatory parameter, available builder. A user without the role therefore learns nothing about
// the parameters.
Risultato<DocumentoPdf> report_documento_componi(const Connessione& c, const Attore& attore,
                                                 const Selezione& selezione) {
  if (selezione.sezioni.empty()) return Errore("report.empty");
  const OpzioniReport& op = selezione.opzioni;
  const bool italiano = lingua_italiana(op.lingua);
  // One flag sets both the language of the texts and the decimal comma, so numbers follow the
  // language of the report.
  const ContestoReport ctx{c, italiano, italiano};
  bool orizzontale = op.orizzontale;
  std::vector<SezionePdf> sezioni;
  for (const auto& scelta : selezione.sezioni) {
    const VoceSezione* voce = voce_sezione_trova(scelta.id);
    if (!voce) return Errore("report.unknown_section").imposta("id", scelta.id);
    VLM_PROVA(permesso_verifica(c, attore.id, voce->ruoli));
    if (voce->parametro && voce->parametro->obbligatorio) {
      const auto it = scelta.params.find(std::string(voce->parametro->nome));
      // An explicit null counts as missing, just like an absent member.
      if (it == scelta.params.end() || it->is_null())
        return Errore("report.missing_parameter")
            .imposta("section", std::string(voce->id))
            .imposta("parameter", std::string(voce->parametro->nome));
    }
    // An entry whose builder is not in this program fails: a report never prints an
    // empty section in its place.
    if (!voce->costruttore)
      return Errore("report.render_failed").imposta("detail", "section not available: " + std::string(voce->id));
    VLM_ASSEGNA(std::vector<SezionePdf> nuove, voce->costruttore(ctx, scelta.params));
    // One entry may produce several sections, and they are appended in the order the builder gives
    // them.
    for (auto& s : nuove) sezioni.push_back(std::move(s));
    // A section turns the page to landscape only when it is printed alone. ce.grid by itself
    // becomes landscape even if the option is off, while the "ce" print has two sections and
    // depends on the option its selection carries.
    if (selezione.sezioni.size() == 1 && voce->orizzontale) orizzontale = true;
  }

  VLM_ASSEGNA(std::string intestazione, impostazione_report_leggi(c, "header_lines"));
  VLM_ASSEGNA(std::string organizzazione, impostazione_report_leggi(c, "organization_name"));
  VLM_ASSEGNA(std::string piede, impostazione_report_leggi(c, "footer_text"));
  VLM_ASSEGNA(std::string logo_sha, impostazione_report_leggi(c, "logo_sha256"));
  std::optional<std::string> logo;
  if (!testo_vuoto(logo_sha)) {
    auto letto = blob_leggi(c, testo_rifilato(logo_sha));
    if (letto.ok()) logo = std::move(*letto);  // a missing or unreadable logo is left out
  }
  VLM_ASSEGNA(std::int64_t id_progetto, progetto_leggi_id(c));
  VLM_ASSEGNA(Json progetto, entita_carica(c, "project", id_progetto));
  std::string nome_progetto;
  if (auto it = progetto.find("name"); it != progetto.end() && it->is_string()) nome_progetto = it->get<std::string>();

  // The title falls back to the project name, and the subtitle does so only if the title is
  // something else. With both blank in project "Alfa" the title is "Alfa" and the subtitle stays
  // empty, so the name is not printed twice.
  std::string titolo = testo_rifilato(op.titolo);
  if (titolo.empty()) titolo = nome_progetto;
  std::string sottotitolo = testo_rifilato(op.sottotitolo);
  if (sottotitolo.empty() && titolo != nome_progetto) sottotitolo = nome_progetto;
  std::optional<std::string> filigrana;
  if (op.filigrana) filigrana = filigrana_filtra(testo_rifilato(*op.filigrana));

  // Starts from the predefined document, so whatever is not assigned below keeps its default.
  DocumentoPdf d = documento_pdf_predefinito();
  d.titolo = std::move(titolo);
  d.sottotitolo = std::move(sottotitolo);
  d.filigrana = std::move(filigrana);
  d.copertina = op.copertina;
  d.indice = op.indice;
  d.orizzontale = orizzontale;
  d.italiano = italiano;
  d.organizzazione = std::move(organizzazione);
  d.righe_intestazione = righe_intestazione(intestazione);
  d.piede = std::move(piede);
  d.sezioni = std::move(sezioni);
  d.logo = std::move(logo);
  // Set last because the wording of this line is derived from the document itself, which by now
  // carries its language.
  d.riga_generazione =
      utente_data_sostituisci(testi_pagina_predefiniti(d).riga_generato, attore.nome, data_generazione_testo(italiano));
  return d;
}

// Composition errors pass through unchanged; only a failure of the rendering step is translated
// into report.render_failed.
Risultato<std::string> report_componi_pdf(const Connessione& c, const Attore& attore, const Selezione& selezione) {
  VLM_ASSEGNA(const DocumentoPdf d, report_documento_componi(c, attore, selezione));
  RisultatoRender r = documento_pdf_genera(d);
  if (!r.ok()) return errore_rendering(r.errore());
  return r.byte();
}

}  // namespace vlm
