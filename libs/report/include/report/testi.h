#pragma once
// Report texts by key, in English and Italian. Two catalogues are compiled in: the
// labels of fields and enumerated values (made from the interface's schema copy by the
// interface's own rule, then its curated labels, so both share one source; the
// conformity texts come from the interface too) and the report's own texts. They are
// parsed once, at the first lookup, and then only read.
#include <string>
#include <string_view>

namespace vlm {

// The text of a key in the report language, else the English text, else the key itself.
std::string testo_traduci(bool italiano, std::string_view chiave);
// True when the table of that language holds the key (no fallback).
bool testo_presente(bool italiano, std::string_view chiave);
// The label of a stored enumerated value: "enum.{column}.{value}" for the columns
// `severity` and `likelihood`, else "enum.{table}.{column}.{value}"; a value without a
// label prints as itself, an empty value as "".
std::string etichetta_enum(bool italiano, std::string_view tabella, std::string_view colonna, std::string_view valore);
// The display name of a column: the text of "field.{table}.{column}".
std::string etichetta_campo(bool italiano, std::string_view tabella, std::string_view colonna);
// Whether the integer values of the column print as Yes/No.
bool colonna_booleana(std::string_view tabella, std::string_view colonna);

// Test hook: every key looked up in a language table that lacks it is recorded here
// (the test of the sections fails on a missing text). Null turns it off.
using RegistroMancanti = void (*)(bool italiano, std::string_view chiave);
void testi_mancanti_registra(RegistroMancanti f);

}  // namespace vlm
