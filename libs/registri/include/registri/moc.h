#pragma once
// The management-of-change workflow of the modification requests: impact analysis and
// authorisation before the change, implementation, verification after it.
//
// The status and the approval, implementation and verification columns move only here;
// the rest of a request is edited through the generic entity commands.
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vlm::registri {

enum class AzioneMoc { start_analysis, approve, reject, implement, verify };
inline constexpr AzioneMoc AZIONI_MOC_TUTTE[] = {AzioneMoc::start_analysis, AzioneMoc::approve, AzioneMoc::reject,
                                                 AzioneMoc::implement, AzioneMoc::verify};

// The wire text of an action ("start_analysis", "approve", "reject", "implement", "verify").
std::string_view azione_moc_testo(AzioneMoc a);
// The action of a wire text, compared exactly; nothing for any other text.
std::optional<AzioneMoc> azione_moc_leggi(std::string_view testo);
// The roles that may apply an action (the interface offers it to them alone).
std::span<const std::string_view> azione_moc_ruoli(AzioneMoc a);

// One workflow step on the request `id`, acting as `attore`: the acting user's roles are
// checked first (nothing of the request is read before), then, in one transaction, the
// status, the action's own preconditions and the write through the entity layer.
// `data` is read by "implement" only (blank or none: today), `note` by "verify" only.
// Returns the request's row as stored after the step.
Risultato<Json> moc_azione_applica(const Connessione& c, const Attore& attore, std::int64_t id, AzioneMoc azione,
                                   const std::optional<std::string>& data, std::string_view note);

}  // namespace vlm::registri
