#pragma once
// Report value formatting: the rules that turn project values into report text (per
// column: Yes/No columns, enumerated values, numbers, dates), the readers of rows for a
// section, the due-date colour, placeholder filling and two ready-made blocks. The
// Excel export uses the same rules for its cells.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"
#include "pdf/documento.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vlm {

// What every section builder receives, built once per report.
struct ContestoReport {
  const Connessione& connessione;
  bool italiano = false;
  bool virgola_decimale = false;  // the composer sets it to `italiano`
};

using MappaId = std::unordered_map<std::int64_t, std::string>;
using Filtro = std::vector<std::pair<std::string, Json>>;
using Segnaposti = std::vector<std::pair<std::string, std::string>>;

std::string cella_testo(const ContestoReport& ctx, std::string_view tabella, const Json& riga,
                        std::string_view colonna);
std::string valore_testo(const Json* valore);
// The same for the member `nome` of a row.
std::string valore_testo(const Json& riga, std::string_view nome);
std::string data_formatta_report(bool italiano, std::string_view testo);
std::string data_generazione_testo(bool italiano);
std::optional<ColoreCella> colore_scadenza(std::string_view data);
std::string testo_compila(std::string testo, const Segnaposti& coppie);
std::vector<BloccoPdf> campi_testo_blocchi(const ContestoReport& ctx, std::string_view tabella, const Json& riga,
                                           const std::vector<std::string_view>& colonne);
BloccoPdf blocco_campi(const ContestoReport& ctx, std::string_view tabella, const Json& riga,
                       const std::vector<std::string_view>& colonne);
Risultato<MappaId> nomi_utenti(const Connessione& c);
Risultato<MappaId> etichette_per_id(const Connessione& c, std::string_view tabella,
                                    const std::vector<std::string_view>& colonne);
Risultato<std::vector<Json>> elenco_filtrato(const Connessione& c, std::string_view tabella, const Filtro& filtro);
Risultato<std::vector<Json>> righe_da_parametro(const Connessione& c, std::string_view tabella, const Json& params,
                                                std::string_view nome);
Json id_riga(const Json& riga);
std::string data_colonna(const Json& riga, std::string_view colonna);
std::optional<std::string> mappa_id_inserisci(MappaId& mappa, std::int64_t id, std::string testo);
std::string zeri_finali_togli(std::string testo);
std::string separatore_finale_togli(std::string testo);
// The header texts of application_program columns: the field label of each column,
// except the linked-SIF column `sif`, headed "label.ap.linked_sifs". Shared by the
// program register section and its workbook.
std::vector<std::string> intestazioni_colonne(const ContestoReport& ctx, const std::vector<std::string_view>& colonne);
// The integer of a JSON number that fits a signed 64-bit value, else none.
std::optional<std::int64_t> intero_json(const Json& v);

}  // namespace vlm
