// The insert of one imported row, lookup rows found or created by name, document links.
#include "core/testo.h"
#include "db/entita.h"
#include "db/identificatori.h"
#include "importa/stato.h"

namespace vlm {

// Takes one imported row through a fixed path: its values are repaired, the entity layer inserts
// it, the fields held back are written onto the new id, its codes are registered and the table's
// count goes up. A failing step returns at once, so the count covers only rows that completed the
// path. Lookup rows created by name and document links use the same path.
Risultato<std::int64_t> import_riga_inserisci(StatoImport& s, std::string_view tabella, Json riga,
                                              Json dopo_inserimento, std::string_view code) {
  VLM_PROVA(import_valore_verifica(s, tabella, riga, code, ModoVerifica::inserimento));
  VLM_ASSEGNA(std::int64_t id, entita_inserisci(s.conn, s.attore, tabella, std::move(riga)));
  VLM_PROVA(import_campi_scrivi(s, tabella, id, std::move(dopo_inserimento), code));
  VLM_PROVA(codici_riga_registra(s, tabella, id));
  ++s.conteggi[std::string(tabella)];
  return id;
}

Risultato<std::optional<std::int64_t>> import_nome_trova_o_crea(StatoImport& s, std::string_view tabella,
                                                                std::string_view nome) {
  const std::string rifilato = testo_rifilato(nome);
  if (rifilato.empty()) return std::optional<std::int64_t>{};
  // Trimmed and in lower case, so " Fire " and "fire" share one row; a new row keeps the spelling
  // met first.
  std::pair<std::string, std::string> chiave{std::string(tabella), testo_minuscolo(rifilato)};
  if (auto it = s.nomi.find(chiave); it != s.nomi.end()) return std::optional<std::int64_t>(it->second);
  std::optional<std::int64_t> trovato;
  {
    // If several stored rows match, the lowest id wins, which keeps the choice stable.
    VLM_ASSEGNA(Istruzione q, Istruzione::prepara(s.conn, "SELECT id FROM " + identificatore_sql(tabella) +
                                                              " WHERE lower(trim(name)) = ?1 ORDER BY id LIMIT 1"));
    VLM_PROVA(q.lega(1, ValoreSql::di_testo(chiave.second)));
    VLM_ASSEGNA(bool riga, q.passo());
    if (riga) trovato = q.intero(0);
  }
  if (!trovato) {
    Json riga = Json::object();
    riga["name"] = rifilato;
    VLM_ASSEGNA(std::int64_t id, import_riga_inserisci(s, tabella, std::move(riga), Json::object(), rifilato));
    trovato = id;
  }
  s.nomi.emplace(chiave, *trovato);
  // Noted for rows that were found as well as for those created.
  s.nomi_aggiunti.push_back(std::move(chiave));
  return trovato;
}

Esito import_collegamenti_inserisci(StatoImport& s, std::int64_t documento, std::string_view code,
                                    std::string_view tabella_collegamento, std::string_view colonna_destinazione,
                                    std::string_view tipo_destinazione, const std::vector<std::string>& riferimenti) {
  // Any type other than "sif" is looked up among the hazards.
  const auto& mappa = tipo_destinazione == "sif" ? s.sif : s.pericoli;
  std::unordered_set<std::int64_t> collegati;
  for (const std::string& ref : riferimenti) {
    auto it = mappa.find(ref);
    if (it == mappa.end()) {
      avviso_riferimento_mancante(s, tabella_collegamento, code, tipo_destinazione, ref);
      continue;
    }
    // Repeated references, or different ones leading to the same row, give a single link.
    if (!collegati.insert(it->second).second) continue;
    Json riga = Json::object();
    riga["document_id"] = documento;
    riga[std::string(colonna_destinazione)] = it->second;
    json_ordina(riga);
    VLM_PROVA(import_voce_esegui(s, tabella_collegamento, code, [&]() -> Risultato<std::int64_t> {
      return import_riga_inserisci(s, tabella_collegamento, riga, Json::object(), code);
    }));
  }
  return successo();
}

}  // namespace vlm
