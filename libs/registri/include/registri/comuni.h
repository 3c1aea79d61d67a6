#pragma once
// Small pieces shared by the lifecycle registers: dates given as text by a user or a
// caller, and the texts of a workflow's refusal.
#include "core/risultato.h"

#include <chrono>
#include <string>
#include <string_view>

namespace vlm::registri {

// A date given as text: trimmed, then its first ten characters must be a calendar date
// YYYY-MM-DD (anything after them, such as a time of day, is ignored). Otherwise
// "validation.date" {field: campo}.
Risultato<std::chrono::year_month_day> data_campo_leggi(std::string_view campo, std::string_view testo);
// YYYY-MM-DD.
std::string data_iso(std::chrono::year_month_day data);

// "workflow.invalid_transition" {action, status}.
Errore errore_transizione(std::string_view stato, std::string_view azione);

}  // namespace vlm::registri
