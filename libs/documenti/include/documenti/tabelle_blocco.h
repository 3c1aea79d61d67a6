#pragma once
// The register tables that the block placeholders of the safety documents stand for:
// users and roles, hazards, SIFs, the SRS register, the requirements of every SRS,
// functional safety assessments, competence, modification requests and controlled
// documents. Each block reads its register with one query (the users block adds one per
// user for the roles) and writes it as a Markdown table with titles, code labels and
// dates in the document's language, or as one sentence in italics when the register is
// empty. Every cell is forced onto one line, since the tables are printed.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

// A Markdown pipe table: a line break, the header row, the separator row and one row per
// entry (each as many cells as there are titles), every line ending in a line break.
// Cells go through cella_pulisci and an empty cell is written as an em dash; titles as
// they are. Without rows: a line break, the sentence in asterisks and a line break.
std::string tabella_markdown(std::span<const std::string_view> titoli,
                             const std::vector<std::vector<std::string>>& righe, std::string_view vuota);

// Every row of a query without parameters as `colonne` JSON values (null, integer,
// number, text; a real that is not finite as null).
Risultato<std::vector<std::vector<Json>>> righe_valori_leggi(const Connessione& c, std::string_view sql, int colonne);

// The nine registers, in the order of the placeholder catalogue.
enum class BloccoRegistro {
  utenti_ruoli,
  pericoli,
  sif,
  registro_srs,
  requisiti_sif,
  valutazioni_fsa,
  competenze,
  modifiche,
  documenti,
};

// The Markdown block of a register in Italian or English; a failed query is its error.
Risultato<std::string> blocco_registro(const Connessione& c, BloccoRegistro blocco, bool italiano);

// The label of a document or SRS status ("draft", "review", "approved", "active",
// "archived", "obsolete", "implemented"); any other status as stored.
std::string_view stato_documento_etichetta(std::string_view stato, bool italiano);

}  // namespace vlm
