#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/file_esterno.h"
#include "app/stato.h"
#include "core/file.h"
#include "db/blob.h"
#include "db/entita.h"
#include "documenti/srs.h"
#include "documenti/srs_flusso.h"

namespace vlm {

namespace {

// The SIFs that have no SRS yet.
Risultato<Json> srs_sif_disponibili(StatoApp& s, Argomenti& a) {
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  return srs_sif_senza_srs(ctx.conn);
}

// The SRS of a SIF, prefilled in the language ("en" when none) with the caller's own
// non-blank values over the proposal; answers the new row.
Risultato<Json> srs_crea_da_sif(StatoApp& s, Argomenti& a) {
  const std::int64_t sif_id = a.intero("sifId");
  const std::optional<Json> dati = a.valore_opzionale("dati");
  const std::string lingua = a.testo_opzionale("lingua").value_or("en");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  if (dati && !dati->is_object()) return Errore("json.object_expected");
  // Its members are the SRS's columns: a misspelt one is refused, never dropped.
  if (dati) {
    VLM_ASSEGNA(const std::vector<Colonna> colonne, tabella_colonne(ctx.conn, "srs"));
    VLM_PROVA(dati_filtra_campi({}, colonne, *dati));
  }
  VLM_ASSEGNA(std::int64_t id, srs_crea_per_sif(ctx.conn, ctx.attore, sif_id, dati ? &*dati : nullptr, lingua));
  return entita_carica(ctx.conn, "srs", id);
}

// A change of an SRS in draft or under review; answers the row after it.
Risultato<Json> srs_aggiorna(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  Json dati = a.valore("dati");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  if (dati.is_null()) dati = json_oggetto();
  if (!dati.is_object()) return Errore("json.object_expected");
  return srs_modifiche_registra(ctx.conn, ctx.attore, id, dati);
}

// The workflow action of the argument `azione`; any other text refuses the argument,
// naming the four actions.
std::optional<AzioneSrs> azione_leggi(Argomenti& a) {
  const std::string testo = a.testo("azione");
  if (a.fallito()) return std::nullopt;
  const std::optional<AzioneSrs> azione = azione_srs_leggi(testo);
  if (!azione) {
    std::string attese;
    for (std::string_view nome : AZIONI_SRS) attese += (attese.empty() ? "`" : ", `") + std::string(nome) + "`";
    a.rifiuta("azione", "unknown variant `" + testo + "`, expected one of " + attese);
  }
  return azione;
}

// A workflow step of the SRS; answers the row after it.
Risultato<Json> srs_transizione(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const std::optional<AzioneSrs> azione = azione_leggi(a);
  const std::string commenti = a.testo_opzionale("commenti").value_or("");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  return srs_azione_applica(ctx.conn, ctx.attore, id, azione.value(), commenti);
}

Risultato<Json> srs_risolvi_commento(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const std::string stato = a.testo("statoCommento");
  const std::string risoluzione = a.testo_opzionale("risoluzione").value_or("");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  return srs_commento_risolvi(ctx.conn, ctx.attore, id, stato, risoluzione);
}

// Attaches the file at `percorso` to the SRS; the file is read (size checked first)
// before the project's write lock is taken. Answers the new row.
Risultato<Json> srs_allegato_crea(StatoApp& s, Argomenti& a) {
  const std::int64_t srs_id = a.intero("srsId");
  const std::optional<Json> dati = a.valore_opzionale("dati");
  const std::string percorso = a.percorso("percorso");
  VLM_PROVA(a.fine());
  VLM_ASSEGNA(FileLocale file, file_locale_leggi(percorso));
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  if (dati && !dati->is_null() && !dati->is_object()) return Errore("json.object_expected");
  // Its members are the attachment's columns: a misspelt one is refused, never dropped.
  if (dati && dati->is_object()) {
    VLM_ASSEGNA(const std::vector<Colonna> colonne, tabella_colonne(ctx.conn, "srs_attachment"));
    VLM_PROVA(dati_filtra_campi({}, colonne, *dati));
  }
  VLM_ASSEGNA(std::int64_t id,
              srs_allegato_inserisci(ctx.conn, ctx.attore, srs_id, dati ? &*dati : nullptr, file.nome, file.contenuto));
  return entita_carica(ctx.conn, "srs_attachment", id);
}

Risultato<Json> srs_allegato_sostituisci_comando(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const std::string percorso = a.percorso("percorso");
  VLM_PROVA(a.fine());
  VLM_ASSEGNA(FileLocale file, file_locale_leggi(percorso));
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  return srs_allegato_sostituisci(ctx.conn, ctx.attore, id, file.nome, file.contenuto);
}

// Saves a copy of the attachment's file: written to a temporary sibling and renamed
// into place, so a failed export leaves an existing file as it was.
Risultato<Json> srs_allegato_esporta(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const std::string destinazione = a.percorso("destinazione");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  VLM_ASSEGNA(FileAllegato file, srs_allegato_file_leggi(ctx.conn, id));
  VLM_PROVA(file_esporta_atomico(destinazione, file.contenuto));
  return Json(nullptr);
}

// Opens the attachment's file with the system's default application, through the
// checked opener (private folder, last name component, allowed extensions).
Risultato<Json> srs_allegato_apri(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  VLM_ASSEGNA(FileAllegato file, srs_allegato_file_leggi(ctx.conn, id));
  VLM_PROVA(file_apri_esterno(file.nome, file.contenuto));
  return Json(nullptr);
}

// The empty SRS fields with what the prefill proposes for them today.
Risultato<Json> srs_campi_da_completare(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const std::string lingua = a.testo("lingua");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  VLM_ASSEGNA(std::vector<CampoDaCompletare> campi, srs_campi_vuoti(ctx.conn, id, lingua));
  Json elenco = Json::array();
  for (CampoDaCompletare& v : campi) {
    Json o = json_oggetto();
    o["campo"] = std::move(v.campo);
    o["valore"] = std::move(v.valore);
    elenco.push_back(std::move(o));
  }
  return elenco;
}

Risultato<Json> srs_completa(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const std::string lingua = a.testo("lingua");
  const std::vector<std::string> campi = a.testi("campi");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  return srs_campi_completa(ctx.conn, ctx.attore, id, lingua, campi);
}

Risultato<Json> srs_dati_sif(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  VLM_ASSEGNA(DatiSifSrs d, srs_dati_sif_leggi(ctx.conn, id));
  return dati_sif_srs_json(d);
}

}  // namespace

void comandi_srs_registra() {
  comando_registra("srs_sif_disponibili", {}, srs_sif_disponibili);
  comando_registra("srs_crea_da_sif", {"sifId", "dati", "lingua"}, srs_crea_da_sif);
  comando_registra("srs_aggiorna", {"id", "dati"}, srs_aggiorna);
  comando_registra("srs_transizione", {"id", "azione", "commenti"}, srs_transizione);
  comando_registra("srs_risolvi_commento", {"id", "statoCommento", "risoluzione"}, srs_risolvi_commento);
  comando_registra("srs_allegato_crea", {"srsId", "dati", "percorso"}, srs_allegato_crea);
  comando_registra("srs_allegato_sostituisci", {"id", "percorso"}, srs_allegato_sostituisci_comando);
  comando_registra("srs_allegato_esporta", {"id", "destinazione"}, srs_allegato_esporta);
  comando_registra("srs_allegato_apri", {"id"}, srs_allegato_apri);
  comando_registra("srs_campi_da_completare", {"id", "lingua"}, srs_campi_da_completare);
  comando_registra("srs_completa", {"id", "lingua", "campi"}, srs_completa);
  comando_registra("srs_dati_sif", {"id"}, srs_dati_sif);
}

}  // namespace vlm
