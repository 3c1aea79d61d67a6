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
  file_atomici_abbandonati_rimuovi(percorso);
  VLM_PROVA(file_scrivi_atomico(percorso, byte));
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
