#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/stato.h"
#include "core/file.h"
#include "pdf/testi_pagina.h"
#include "report/catalogo.h"
#include "report/composizione.h"
#include "report/logo.h"

namespace vlm {

namespace {

// The records nested in a selection hold only their own members, as the selection itself
// does: the options, each chosen section, and a section's params, which hold at most the
// one parameter its catalogue entry has (a row id, not a map or a list). A misspelt member would
// otherwise be dropped and the report printed otherwise than asked. A section the
// catalogue lacks is left to the composer, which refuses it.
bool selezione_membri_verifica(Argomenti& a, const Json& v) {
  if (const auto o = v.find("opzioni");
      o != v.end() && !a.membri_verifica("selezione", "opzioni", *o, MEMBRI_OPZIONI_REPORT))
    return false;
  const auto sezioni = v.find("sezioni");
  if (sezioni == v.end() || !sezioni->is_array()) return true;
  for (const Json& sezione : *sezioni) {
    if (!a.membri_verifica("selezione", "sezioni", sezione, MEMBRI_SEZIONE_SCELTA)) return false;
    const auto id = sezione.find("id");
    const auto params = sezione.find("params");
    if (id == sezione.end() || !id->is_string() || params == sezione.end()) continue;
    const VoceSezione* voce = voce_sezione_trova(id->get_ref<const std::string&>());
    if (!voce) continue;
    std::vector<std::string_view> nomi;
    if (voce->parametro) nomi.push_back(voce->parametro->nome);
    if (!a.membri_verifica("selezione", "sezioni: params", *params, nomi) ||
        !a.id_righe_verifica("selezione", "sezioni: params", *params))
      return false;
  }
  return true;
}

// The selection argument, read strictly; a failure refuses the argument with the
// reader's message.
std::optional<Selezione> selezione_argomento(Argomenti& a) {
  const Json v = a.valore("selezione");
  if (a.fallito()) return std::nullopt;
  auto letta = selezione_leggi(v);
  if (!letta.ok()) {
    const auto& p = letta.errore().params();
    const auto d = p.find("detail");
    a.rifiuta("selezione", d != p.end() && d->second.is_string() ? d->second.get<std::string>() : "invalid selection");
    return std::nullopt;
  }
  if (!selezione_membri_verifica(a, v)) return std::nullopt;
  return std::move(*letta);
}

Risultato<Json> report_sezioni(StatoApp& s, Argomenti& a) {
  const std::string lingua = a.testo("lingua");
  std::vector<std::string> ruoli;
  {
    VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto(s, a));
    ruoli = ctx.attore.ruoli;
  }
  return sezioni_json(lingua_italiana(lingua), ruoli);
}

Risultato<Json> report_stampe_standard(StatoApp&, Argomenti& a) {
  const std::string lingua = a.testo("lingua");
  VLM_PROVA(a.fine());
  return stampe_standard_json(lingua);
}

Risultato<RispostaComando> report_componi(StatoApp& s, Argomenti& a) {
  auto selezione = selezione_argomento(a);
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  VLM_ASSEGNA(std::string byte, report_componi_pdf(ctx.conn, ctx.attore, *selezione));
  return RispostaComando::di_byte(std::move(byte));
}

// The file is written to a temporary sibling and renamed over the target, so a failure
// leaves an existing file as it was.
Risultato<Json> report_salva(StatoApp& s, Argomenti& a) {
  auto selezione = selezione_argomento(a);
  const std::string percorso = a.percorso("percorso");
  std::string byte;
  {
    VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
    VLM_ASSEGNA(byte, report_componi_pdf(ctx.conn, ctx.attore, *selezione));
  }
  // What killed exports left beside the destination goes with the next one.
  VLM_PROVA(file_esporta_atomico(percorso, byte));
  return Json(nullptr);
}

Risultato<Json> report_imposta_logo(StatoApp& s, Argomenti& a) {
  const auto percorso = a.percorso_opzionale("percorso");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_PROVA(
      logo_imposta(ctx.conn, ctx.attore, percorso ? std::optional<std::filesystem::path>(*percorso) : std::nullopt));
  return Json(nullptr);
}

}  // namespace

void comandi_report_registra() {
  comando_registra("report_sezioni", {"lingua"}, report_sezioni);
  comando_registra("report_stampe_standard", {"lingua"}, report_stampe_standard);
  comando_registra_risposta("report_componi", {{"selezione", {"sezioni", "opzioni"}}}, report_componi);
  comando_registra("report_salva", {{"selezione", {"sezioni", "opzioni"}}, "percorso"}, report_salva);
  comando_registra("report_imposta_logo", {"percorso"}, report_imposta_logo);
}

}  // namespace vlm
