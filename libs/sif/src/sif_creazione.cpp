/*
 * Creates SIF rows in two ways: from a matrix row that no SIF refers to yet, or as a copy of an
 * existing SIF with its devices. Both paths check the role first, then read and write inside one
 * transaction that is confirmed as the last step, so an error on the way returns before anything
 * is confirmed. A new row starts in "design" without calculated results.
 */
#include "sif/sif_creazione.h"

#include "db/entita.h"
#include "db/permessi.h"
#include "sif/codici.h"
#include "sif/ingresso.h"

#include <string>
#include <vector>

namespace vlm::sif {

namespace {

// The results of the SIL calculation: written only by a verification, never copied.
constexpr const char* RISULTATI_CALCOLATI[] = {"sil_achieved", "pfd_total", "pfh_total", "rrf_achieved",
                                               "spurious_trip_rate"};

}  // namespace

Risultato<std::int64_t> sif_crea_da_matrice(const Connessione& c, const Attore& attore, std::int64_t matrice_id,
                                            const Json& dati) {
  VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_INGEGNERIA));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  VLM_ASSEGNA(Json matrice, entita_carica(c, "ce_matrix", matrice_id));
  {
    // A matrix that some SIF already refers to is refused, and the error carries that SIF's code
    // so the user can find it.
    VLM_ASSEGNA(Istruzione q, Istruzione::prepara(c, "SELECT sif_id FROM sif WHERE ce_matrix_id = ?1"));
    VLM_PROVA(q.lega(1, ValoreSql::di_intero(matrice_id)));
    VLM_ASSEGNA(bool collegata, q.passo());
    if (collegata) return errore_con_stringa(Errore("sif.ce_matrix_already_linked"), "sif", q.testo(0));
  }

  // Anything but an object counts as no data, so the defaults below fill the row.
  Json riga = riga_campi_sistema_rimuovi(dati.is_object() ? dati : json_oggetto());
  for (const char* chiave : RISULTATI_CALCOLATI) riga.erase(chiave);
  if (campo_vuoto(riga, "sif_id")) {
    VLM_ASSEGNA(std::string codice, sif_codice_successivo(c, ""));
    riga["sif_id"] = codice;
  }
  if (campo_vuoto(riga, "title")) riga["title"] = "SIF " + json_testo_rifilato(matrice, "matrix_id");
  if (campo_vuoto(riga, "description")) riga["description"] = json_testo_rifilato(matrice, "effect_description");
  // The matrix wins over the caller when its target is at least 1: matrix 2 and caller 3 store 2,
  // matrix 0 and caller 3 keep 3, and with neither the row gets 1.
  if (auto sil = json_campo_intero(matrice, "sil_target"); sil && *sil >= 1) {
    riga["sil_target"] = *sil;
  } else if (campo_vuoto(riga, "sil_target")) {
    riga["sil_target"] = 1;
  }
  // Set after the caller's fields, so values sent for the link, the votings or the status are
  // overwritten.
  riga["ce_matrix_id"] = matrice_id;
  riga["input_voting"] = json_testo_rifilato(matrice, "input_voting_required");
  riga["logic_voting"] = json_testo_rifilato(matrice, "logic_voting_required");
  riga["output_voting"] = json_testo_rifilato(matrice, "output_voting_required");
  riga["status"] = "design";
  VLM_ASSEGNA(std::int64_t nuova, entita_inserisci(c, attore, "sif", std::move(riga)));
  VLM_PROVA(t.conferma());
  return nuova;
}

Risultato<std::int64_t> sif_copia_esegui(const Connessione& c, const Attore& attore, std::int64_t sif_id) {
  VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_INGEGNERIA));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  VLM_ASSEGNA(Json origine, entita_carica(c, "sif", sif_id));
  Json copia = riga_campi_sistema_rimuovi(origine);
  // A code that cannot be split gives an empty prefix, the same request a SIF made from a matrix
  // sends.
  const auto codice = sif_codice_scomponi(json_testo_rifilato(origine, "sif_id"));
  VLM_ASSEGNA(std::string nuovo_codice, sif_codice_successivo(c, codice ? codice->prefisso : std::string()));
  copia["sif_id"] = nuovo_codice;
  // The copy drops the link, since sif_crea_da_matrice allows one SIF per matrix.
  copia["ce_matrix_id"] = nullptr;
  copia["status"] = "design";
  for (const char* chiave : RISULTATI_CALCOLATI) copia[chiave] = nullptr;
  VLM_ASSEGNA(std::int64_t nuova, entita_inserisci(c, attore, "sif", std::move(copia)));

  // The ids are gathered first, so the query is finished before rows are inserted into the table
  // it reads.
  std::vector<std::int64_t> dispositivi;
  {
    VLM_ASSEGNA(Istruzione q, Istruzione::prepara(c, "SELECT id FROM sif_device WHERE sif_id = ?1 ORDER BY id"));
    VLM_PROVA(q.lega(1, ValoreSql::di_intero(sif_id)));
    VLM_PROVA(q.per_riga([&] { dispositivi.push_back(q.intero(0)); }));
  }
  for (std::int64_t id : dispositivi) {
    VLM_ASSEGNA(Json riga, entita_carica(c, "sif_device", id));
    Json nuovo = riga_campi_sistema_rimuovi(std::move(riga));
    nuovo["sif_id"] = nuova;
    VLM_PROVA(entita_inserisci(c, attore, "sif_device", std::move(nuovo)));
  }
  VLM_PROVA(t.conferma());
  return nuova;
}

}  // namespace vlm::sif
