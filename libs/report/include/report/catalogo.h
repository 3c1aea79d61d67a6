#pragma once
// The section catalogue (24 entries in a fixed order), its parameters and the eleven
// standard prints, and the report selection read from JSON.
#include "core/json.h"
#include "core/risultato.h"
#include "pdf/documento.h"
#include "report/valori.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

// A section builder: the context and the chosen section's params give its sections.
using CostruttoreSezione = Risultato<std::vector<SezionePdf>> (*)(const ContestoReport& ctx, const Json& params);

struct ParametroSezione {
  std::string_view nome;
  std::string_view etichetta;  // key "param.*"
  std::string_view tabella;
  bool obbligatorio = false;
};

struct VoceSezione {
  std::string_view id;
  std::string_view chiave_titolo;
  std::string_view chiave_gruppo;
  std::optional<ParametroSezione> parametro;  // none or one in this catalogue
  std::span<const std::string_view> ruoli;
  CostruttoreSezione costruttore;  // null: the builder comes later; composing it fails
  bool orizzontale = false;
};

std::span<const VoceSezione> catalogo_sezioni();
const VoceSezione* voce_sezione_trova(std::string_view id);

Json parametro_sezione_json(const ParametroSezione& p, std::string etichetta);
// The entries written for the reports screen; `ruoli_utente` decides "consentita".
Json sezioni_json(bool italiano, const std::vector<std::string>& ruoli_utente);
// The eleven standard prints, in their order, in the language asked.
Json stampe_standard_json(std::string_view lingua);

struct SezioneScelta {
  std::string id;
  Json params = Json::object();
};

struct OpzioniReport {
  std::string titolo;
  std::string sottotitolo;
  bool copertina = true;
  bool indice = true;
  std::optional<std::string> filigrana;
  bool orizzontale = false;
  std::string lingua = "en";
};

struct Selezione {
  std::vector<SezioneScelta> sezioni;
  OpzioniReport opzioni;
};

// The members of a chosen section and of the options, as the reader knows them.
inline constexpr std::string_view MEMBRI_SEZIONE_SCELTA[] = {"id", "params"};
inline constexpr std::string_view MEMBRI_OPZIONI_REPORT[] = {"titolo",    "sottotitolo", "copertina", "indice",
                                                             "filigrana", "orizzontale", "lingua"};

SezioneScelta sezione_scelta_crea(std::string id, const Json& params);
// Strict reading: a member of the wrong type fails with a message naming what was
// expected (the caller turns it into its argument error). Duplicated members are found
// by the request reader, before this.
Risultato<Selezione> selezione_leggi(const Json& v);
Json selezione_json(const Selezione& s);

}  // namespace vlm
