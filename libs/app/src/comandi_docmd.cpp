/*
 * Connects the commands on safety documents to the document layer. A handler first takes its
 * arguments from `Argomenti`, then opens a project context, for reading or for writing as the
 * command needs, and passes its connection on with the document kind `tipo`. Argument readers
 * record a refusal in `Argomenti` and carry on, so a handler's later steps depend on the context
 * call, or on `fine()` where there is no context, to end the command. Commands that read or change
 * a stored document answer with its JSON form, the changing ones with the state after the change.
 */
#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/stato.h"
#include "documenti/documento_sicurezza.h"
#include "documenti/segnaposti.h"

namespace vlm {

namespace {

// A member of the save data: a text, or none when absent or null; any other value
// refuses the argument `dati`.
std::optional<std::string> dati_testo(Argomenti& a, const Json& dati, std::string_view nome) {
  // A value that is not an object has no members to look up, so it gives none without adding a
  // refusal.
  if (!dati.is_object()) return std::nullopt;
  const auto it = dati.find(nome);
  if (it == dati.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    a.rifiuta("dati", descrizione_tipo_errato(*it, "a string"));
    return std::nullopt;
  }
  return it->get<std::string>();
}

// The workflow action of the argument `azione`; an unknown text refuses the argument,
// naming the four actions.
std::optional<AzioneDocumentoSicurezza> azione_leggi(Argomenti& a) {
  const std::string testo = a.testo("azione");
  // Leaves before decoding when any argument so far was refused, so that refusal is not followed
  // by a second one about an unknown variant.
  if (a.fallito()) return std::nullopt;
  const auto azione = azione_documento_sicurezza_leggi(testo);
  if (!azione) {
    std::string attese;
    for (auto nome : AZIONI_DOCUMENTO_SICUREZZA) {
      if (!attese.empty()) attese += ", ";
      attese += "`" + std::string(nome) + "`";
    }
    a.rifiuta("azione", "unknown variant `" + testo + "`, expected one of " + attese);
  }
  return azione;
}

Risultato<Json> docmd_leggi(StatoApp& s, Argomenti& a) {
  const std::string tipo = a.testo("tipo");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  VLM_ASSEGNA(DocumentoSicurezza d, documento_sicurezza_leggi(ctx.conn, tipo));
  return documento_sicurezza_json(d);
}

Risultato<Json> docmd_salva(StatoApp& s, Argomenti& a) {
  const std::string tipo = a.testo("tipo");
  const Json dati = a.oggetto("dati");
  // A member left out or null stays empty here, while an empty text is still a value, so the two
  // reach the save as different requests.
  DatiDocumentoSicurezza d;
  d.titolo = dati_testo(a, dati, "titolo");
  d.numero = dati_testo(a, dati, "numero");
  d.contenuto = dati_testo(a, dati, "contenuto");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_ASSEGNA(DocumentoSicurezza dopo, documento_sicurezza_salva(ctx.conn, ctx.attore, tipo, d));
  return documento_sicurezza_json(dopo);
}

Risultato<Json> docmd_transizione(StatoApp& s, Argomenti& a) {
  const std::string tipo = a.testo("tipo");
  const auto azione = azione_leggi(a);
  const std::string commenti = a.testo_opzionale("commenti").value_or("");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  // `azione` is empty only after a refusal, and `value()` would throw on it, so the context must
  // be obtained first: its failure returns before this call.
  VLM_ASSEGNA(DocumentoSicurezza dopo,
              documento_sicurezza_transizione(ctx.conn, ctx.attore, tipo, azione.value(), commenti));
  return documento_sicurezza_json(dopo);
}

Risultato<Json> docmd_ripristina_modello(StatoApp& s, Argomenti& a) {
  const std::string tipo = a.testo("tipo");
  const std::string lingua = a.testo("lingua");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_ASSEGNA(DocumentoSicurezza dopo, documento_sicurezza_ripristina_modello(ctx.conn, ctx.attore, tipo, lingua));
  return documento_sicurezza_json(dopo);
}

// The expanded text of the document of a kind: the text given, or the stored one. The
// stored record gives the language and the document's own values either way.
Risultato<Json> docmd_espandi(StatoApp& s, Argomenti& a) {
  const std::string tipo = a.testo("tipo");
  const std::optional<std::string> contenuto = a.testo_opzionale("contenuto");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  VLM_ASSEGNA(DocumentoSicurezza d, documento_sicurezza_leggi(ctx.conn, tipo));
  // The choice rests on whether a text was given, not on its length: an empty `contenuto` is
  // expanded as it is and does not fall back to the stored one.
  VLM_ASSEGNA(std::string testo, segnaposti_espandi(ctx.conn, d, contenuto ? *contenuto : d.content));
  return Json(std::move(testo));
}

Risultato<Json> docmd_segnaposti(StatoApp&, Argomenti& a) {
  // No project context is opened here, so the arguments are closed explicitly.
  VLM_PROVA(a.fine());
  Json elenco = Json::array();
  for (const Segnaposto& p : segnaposti_catalogo()) {
    Json voce = json_oggetto();
    voce["nome"] = p.nome;
    voce["blocco"] = p.blocco;
    elenco.push_back(std::move(voce));
  }
  return elenco;
}

}  // namespace

void comandi_docmd_registra() {
  comando_registra("docmd_leggi", {"tipo"}, docmd_leggi);
  // The inner list names the members `docmd_salva` takes from `dati`; keep the two in step.
  comando_registra("docmd_salva", {"tipo", {"dati", {"titolo", "numero", "contenuto"}}}, docmd_salva);
  comando_registra("docmd_transizione", {"tipo", "azione", "commenti"}, docmd_transizione);
  comando_registra("docmd_ripristina_modello", {"tipo", "lingua"}, docmd_ripristina_modello);
  comando_registra("docmd_espandi", {"tipo", "contenuto"}, docmd_espandi);
  comando_registra("docmd_segnaposti", {}, docmd_segnaposti);
}

}  // namespace vlm
