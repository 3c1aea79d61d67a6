#pragma once
// Validation rules of the project tables: the single entry point that every generic
// write passes through, inside the write's transaction, and the reusable checks the
// rules of each table are built from. A rule reports one problem at a time: the first
// failing check's error, with the column in the parameter `field`.
#include "core/risultato.h"
#include "db/codici.h"  // the code checks and look-ups the rules use
#include "db/connessione.h"
#include "db/servizi_dispositivi.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace vlm {

// Applies the rules of `tabella` to `riga` and normalises it in place (codes trimmed
// and upper-cased, numbers and codes generated, derived columns filled). `memorizzata`
// is the stored row on update, nullptr on insert. Returns the first failing rule's error.
// A table without rules passes unchanged.
Esito entita_valida(const Connessione& c, std::string_view tabella, const Json* memorizzata, Json& riga);

// ---- Reusable checks -----------------------------------------------------------------

// Nothing for a blank value; the date of a text written YYYY-MM-DD (a longer text such
// as a timestamp passes on its first ten bytes); else "validation.date" {field}.
Risultato<std::optional<std::chrono::year_month_day>> campo_data_verifica(const Json& riga, std::string_view colonna);
// Both dates valid, and the later not strictly before the earlier:
// "validation.date_order" {field: later, after: earlier}. A missing date passes.
Esito date_ordine_verifica(const Json& riga, std::string_view prima, std::string_view dopo);
// A number at `minimo` or above in the column when the write sets it, else
// "validation.minimum" {entity, field, min}. A blank value passes, and so does a value
// the stored row already holds (a file written before the rule keeps it until the field
// is edited); a text that is no number is left to the column's own reading.
Esito minimo_verifica(const Json* memorizzata, const Json& riga, std::string_view tabella, std::string_view colonna,
                      std::int64_t minimo);
// Fills a blank progressive code (prefix-001, prefix-002 …, the highest stored number
// plus one), stores the code trimmed and refuses a code another row holds
// ("validation.duplicate_code" {field, value}); an update that leaves the stored code as
// it was is not refused (`memorizzata`, the stored row on update).
Esito codice_progressivo_assegna(const Connessione& c, Json& riga, std::string_view tabella, std::string_view colonna,
                                 std::string_view prefisso, const Json* memorizzata = nullptr);
// True when the row changes a column that is neither a system column nor allowed
// (exact JSON comparison with the stored row; a column the stored row lacks counts).
bool modifiche_fuori_elenco(const Json& memorizzata, const Json& riga, std::initializer_list<std::string_view> ammesse);

// The rules of one component row of a composite device, shared with the device library
// (which passes its own pair of tables): parent and device required, not the same
// device, the parent composite, the component not composite, a MooN voting text.
Esito componente_verifica(const Connessione& c, TabelleDispositivi tabelle, Json& riga);

// Look-ups of the register rules.
Risultato<std::int64_t> numero_moc_conta(const Connessione& c, std::string_view numero, std::optional<std::int64_t> id);
// The first non-empty tag numbers the SIF lists for the device, or nothing.
Risultato<std::optional<std::string>> sif_device_tag_leggi(const Connessione& c, std::int64_t sif_id,
                                                           std::int64_t device_id);

}  // namespace vlm
