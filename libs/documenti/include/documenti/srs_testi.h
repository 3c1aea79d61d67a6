#pragma once
// The small text functions of the SRS prefill and its line builders, which turn the
// records read by dati_prefill_leggi into one line per tag or per device. Pure: none
// touches the database. `italiano` selects Italian texts, English otherwise.
#include "core/json.h"
#include "documenti/srs_dati.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm {

// Text primitives.

// A text member trimmed; a number as the JSON writer prints it (an integer without a
// fraction); anything else (null, boolean, array, object, no such member, no object) "".
std::string campo_come_testo(const Json& oggetto, std::string_view chiave);
// Each text trimmed, the empty ones dropped, the rest joined with the separator.
std::string unisci_non_vuoti(std::initializer_list<std::string_view> testi, std::string_view separatore);
std::string unisci_non_vuoti(const std::vector<std::string>& testi, std::string_view separatore);
// The texts joined with the separator, as they are.
std::string unisci(const std::vector<std::string>& testi, std::string_view separatore);
// Appends the trimmed text unless it is empty or already in the list (byte for byte).
void aggiungi_unico(std::vector<std::string>& lista, std::string_view testo);
// Appends "- " and the line as a list item (by aggiungi_unico); an empty line adds nothing.
void aggiungi_voce(std::vector<std::string>& lista, std::string_view riga);
// Equal after trimming both, ASCII letters compared without regard to case.
bool stesso_testo(std::string_view a, std::string_view b);
// A number for the texts: 0 and 0.001 <= |x| < 1e6 with four decimals, trailing zeros and
// point removed (12.5, 0.3333, 100); otherwise two-decimal exponent form with "E" and a
// bare exponent (1.23E-4, 2.50E6); in Italian with a decimal comma (12,5; 1,23E-4).
std::string numero_testo_lingua(double x, bool italiano);
// A fraction as a percentage with at most one decimal and " %": 0.925 gives "92.5 %".
std::string percentuale_testo(double frazione, bool italiano);

// Fixed phrases shared with the composition.
std::string_view nome_sottosistema(std::string_view sottosistema, bool italiano);

// Line builders.

// The tags of the subsystem's devices, then those of its I/O points, each once (Unicode
// upper case compared), in the form first met.
std::vector<std::string> tag_sottosistema(const DatiPrefill& d, std::string_view sottosistema);
// "PT-101 ≥ 12.5 barg": one line per input tag with a trip condition or value.
std::vector<std::string> soglie_intervento_voci(const DatiPrefill& d, bool italiano);
// "XV-101, XV-102: closed": one line per output device with a safe state.
std::vector<std::string> stati_sicuri_uscite(const DatiPrefill& d);
// "label: text" for each pair whose text (trailing points removed) is not empty, "; "
// between them.
std::string coppie_etichetta_testo(const std::vector<std::pair<std::string_view, std::string_view>>& coppie);
// Adds "Voting <subsystem>: <voting>" when the SIF has a voting for the subsystem and the
// subsystem has devices.
void riga_votazione(std::vector<std::string>& lista, const DatiPrefill& d, std::string_view sottosistema,
                    bool italiano);
// The devices of the side, then its I/O points that no device of the side covers.
std::vector<std::string> righe_io_sottosistema(const DatiPrefill& d, std::string_view sottosistema, bool italiano);
std::string riga_dispositivo_io(const DatiPrefill& d, const DispositivoPrefill& e, std::string_view sottosistema,
                                bool italiano);
// "Pressure transmitter (Acme PT3); SC 3, HFT 0, SFF 92.5 %"
std::string dispositivo_dettagli_testo(const DispositivoPrefill& e, bool italiano);
std::string riga_logica(const DispositivoPrefill& e, bool italiano);
// "FT-201: diagnostic coverage 60 %, diagnostic test interval 1 h"; none without figures.
std::optional<std::string> riga_diagnostica(const DispositivoPrefill& e, bool alta_domanda, bool italiano);
// "FT-201: 90 %" for a proof test coverage below 100 %; none otherwise.
std::optional<std::string> riga_copertura_proof_test(const DispositivoPrefill& e, bool italiano);
// The matrix's related procedures (or drawings) and the linked documents of that kind.
std::string testo_documenti_collegati(const DatiPrefill& d, bool procedure, bool italiano);

}  // namespace vlm
