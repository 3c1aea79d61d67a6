#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/file_esterno.h"
#include "app/stato.h"
#include "db/entita.h"
#include "documenti/documenti_controllati.h"

#include <array>

namespace vlm {

namespace {

// The members of `dati` that dati_documento_leggi checks.
constexpr std::array<std::string_view, 4> MEMBRI_DATI_DOCUMENTO{"documento", "sif", "hazard", "sottotipo"};

// The argument `dati` of a document save: an object whose `documento` is absent or an
// object, `sif` and `hazard` absent, null or lists of integers, `sottotipo` absent, null
// or an object. Any other shape refuses the argument before any work.
Json dati_documento_leggi(Argomenti& a) {
  Json dati = a.oggetto("dati");
  if (a.fallito()) return dati;
  const auto controlla = [&](std::string_view nome, bool nullo_ammesso, bool lista) {
    const auto it = dati.find(nome);
    if (it == dati.end() || (nullo_ammesso && it->is_null())) return;
    if (lista) {
      if (!it->is_array()) {
        a.rifiuta("dati", std::string(nome) + ": " + descrizione_tipo_errato(*it, "a sequence"));
        return;
      }
      for (const Json& v : *it)
        if (!v.is_number_integer()) {
          a.rifiuta("dati", std::string(nome) + ": " + descrizione_tipo_errato(v, "i64"));
          return;
        }
    } else if (!it->is_object()) {
      a.rifiuta("dati", std::string(nome) + ": " + descrizione_tipo_errato(*it, "a map"));
    }
  };
  controlla("documento", false, false);
  controlla("sif", true, true);
  controlla("hazard", true, true);
  controlla("sottotipo", true, false);
  return dati;
}

// The workflow action of the argument `azione`; an unknown text refuses the argument.
std::optional<AzioneDocumento> azione_leggi(Argomenti& a) {
  const std::string testo = a.testo("azione");
  if (a.fallito()) return std::nullopt;
  const auto azione = azione_documento_da_testo(testo);
  if (!azione) {
    std::string attese;
    for (auto nome : AZIONI_DOCUMENTO) {
      if (!attese.empty()) attese += ", ";
      attese += "`" + std::string(nome) + "`";
    }
    a.rifiuta("azione", "unknown variant `" + testo + "`, expected one of " + attese);
  }
  return azione;
}

Risultato<Json> documento_dettaglio(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const bool vista = a.valore_opzionale("registraVista").has_value() && a.booleano("registraVista");
  if (vista) {
    // The 'view' record is written on its own, whatever the reading does afterwards.
    VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto(s, a));
    return documento_dettaglio_leggi(ctx.conn, ctx.attore, id, true);
  }
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  return documento_dettaglio_leggi(ctx.conn, ctx.attore, id, false);
}

Risultato<Json> documento_crea(StatoApp& s, Argomenti& a) {
  const Json dati = dati_documento_leggi(a);
  const std::optional<std::string> percorso = a.percorso_opzionale("percorsoFile");
  VLM_PROVA(a.fine());
  // The file is read before anything is written; a failure ends the command here.
  std::optional<FileLocale> file;
  if (percorso) {
    VLM_ASSEGNA(FileLocale letto, file_locale_leggi(*percorso));
    file = std::move(letto);
  }
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_ASSEGNA(std::int64_t id, documento_inserisci(ctx.conn, ctx.attore, dati, file ? &*file : nullptr));
  return entita_carica(ctx.conn, "document", id);
}

Risultato<Json> documento_aggiorna(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const Json dati = dati_documento_leggi(a);
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  return documento_aggiorna_esegui(ctx.conn, ctx.attore, id, dati);
}

Risultato<Json> collegati_imposta(StatoApp& s, Argomenti& a, std::string_view tabella, std::string_view colonna) {
  const std::int64_t id = a.intero("id");
  const std::vector<std::int64_t> ids = a.interi("ids");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_PROVA(documento_collegati_sostituisci(ctx.conn, ctx.attore, tabella, colonna, id, ids));
  return Json(nullptr);
}

Risultato<Json> documento_transizione(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const auto azione = azione_leggi(a);
  const std::string commenti = a.testo_opzionale("commenti").value_or("");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  return documento_azione_applica(ctx.conn, ctx.attore, id, azione.value(), commenti);
}

Risultato<Json> documento_accessi(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const std::int64_t limite = a.intero_opzionale("limite").value_or(200);
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  return documento_accessi_leggi(ctx.conn, id, limite);
}

Risultato<Json> documento_carica_file(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const std::string percorso = a.percorso("percorso");
  VLM_PROVA(a.fine());
  // Read from disk before the transaction begins; a failure writes nothing.
  VLM_ASSEGNA(FileLocale file, file_locale_leggi(percorso));
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  return documento_file_carica(ctx.conn, ctx.attore, id, file);
}

// The 'download' record is written only once the bytes are in place: it goes to the
// file on its own (no command transaction), after the write succeeded.
Risultato<Json> documento_esporta_file(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const std::string destinazione = a.percorso("destinazione");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto(s, a));
  VLM_PROVA(documento_file_esporta(ctx.conn, ctx.attore, id, destinazione));
  return Json(nullptr);
}

// The temporary copy is written before the system is asked to open it; once it is in
// place (the open itself may still fail) the 'download' is recorded.
Risultato<Json> documento_apri_file(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto(s, a));
  VLM_ASSEGNA(FileLocale file, documento_file_leggi(ctx.conn, id));
  const Esito aperto = file_apri_esterno(file.nome, file.contenuto);
  if (!aperto.ok() && aperto.errore().key() != "file.open_failed") return aperto.errore();
  VLM_PROVA(accesso_documento_registra(ctx.conn, ctx.attore, id, "download"));
  if (!aperto.ok()) return aperto.errore();
  return Json(nullptr);
}

}  // namespace

void comandi_documenti_registra() {
  comando_registra("documento_dettaglio", {"id", "registraVista"}, documento_dettaglio);
  comando_registra("documento_crea", {{"dati", MEMBRI_DATI_DOCUMENTO}, "percorsoFile"}, documento_crea);
  comando_registra("documento_aggiorna", {"id", {"dati", MEMBRI_DATI_DOCUMENTO}}, documento_aggiorna);
  comando_registra("documento_imposta_sif", {"id", "ids"},
                   [](StatoApp& s, Argomenti& a) { return collegati_imposta(s, a, "document_sif", "sif_id"); });
  comando_registra("documento_imposta_hazard", {"id", "ids"},
                   [](StatoApp& s, Argomenti& a) { return collegati_imposta(s, a, "document_hazard", "hazard_id"); });
  comando_registra("documento_transizione", {"id", "azione", "commenti"}, documento_transizione);
  comando_registra("documento_accessi", {"id", "limite"}, documento_accessi);
  comando_registra("documento_carica_file", {"id", "percorso"}, documento_carica_file);
  comando_registra("documento_esporta_file", {"id", "destinazione"}, documento_esporta_file);
  comando_registra("documento_apri_file", {"id"}, documento_apri_file);
}

}  // namespace vlm
