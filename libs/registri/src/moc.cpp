/*
 * Moves a modification request through its workflow: requested, analysis, approved, implemented
 * and verified, or rejected on the way. One table of rules gives each action its text, starting
 * statuses, resulting status and roles, and both the accessors and moc_azione_applica draw on it.
 * Applying an action checks the role, loads the row in a transaction, tests its status, gathers
 * the fields that the action requires and writes them in one change; an early error leaves the
 * transaction unconfirmed.
 */
#include "registri/moc.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/codici.h"
#include "db/entita.h"
#include "db/permessi.h"
#include "registri/comuni.h"

#include <array>
#include <span>

namespace vlm::registri {

namespace {

constexpr std::string_view TABELLA = "modification_request";

struct RegolaMoc {
  AzioneMoc azione;
  std::string_view testo;
  std::span<const std::string_view> da;  // statuses the action may start from
  std::string_view verso;
  std::span<const std::string_view> ruoli;
};

constexpr std::array<std::string_view, 1> DA_RICHIESTA{"requested"};
constexpr std::array<std::string_view, 1> DA_ANALISI{"analysis"};
constexpr std::array<std::string_view, 2> DA_RICHIESTA_ANALISI{"requested", "analysis"};
constexpr std::array<std::string_view, 1> DA_APPROVATA{"approved"};
constexpr std::array<std::string_view, 1> DA_ATTUATA{"implemented"};

// regola indexes this table with the enumerator's value, so the entries must follow the order of
// AzioneMoc; a swapped pair would apply another action's roles and statuses.
constexpr std::array<RegolaMoc, 5> REGOLE{{
    {AzioneMoc::start_analysis, "start_analysis", DA_RICHIESTA, "analysis", RUOLI_GESTIONE},
    {AzioneMoc::approve, "approve", DA_ANALISI, "approved", RUOLI_AMMINISTRATORE_PM},
    {AzioneMoc::reject, "reject", DA_RICHIESTA_ANALISI, "rejected", RUOLI_AMMINISTRATORE_PM},
    {AzioneMoc::implement, "implement", DA_APPROVATA, "implemented", RUOLI_GESTIONE},
    {AzioneMoc::verify, "verify", DA_ATTUATA, "verified", RUOLI_INGEGNERIA},
}};

const RegolaMoc& regola(AzioneMoc a) { return REGOLE[static_cast<std::size_t>(a)]; }

bool contiene(std::span<const std::string_view> insieme, std::string_view v) {
  for (auto s : insieme)
    if (s == v) return true;
  return false;
}

}  // namespace

std::string_view azione_moc_testo(AzioneMoc a) { return regola(a).testo; }

std::span<const std::string_view> azione_moc_ruoli(AzioneMoc a) { return regola(a).ruoli; }

std::optional<AzioneMoc> azione_moc_leggi(std::string_view testo) {
  for (const auto& r : REGOLE)
    if (r.testo == testo) return r.azione;
  return std::nullopt;
}

Risultato<Json> moc_azione_applica(const Connessione& c, const Attore& attore, std::int64_t id, AzioneMoc azione,
                                   const std::optional<std::string>& data, std::string_view note) {
  const RegolaMoc& r = regola(azione);
  VLM_PROVA(permesso_verifica(c, attore.id, r.ruoli));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  VLM_ASSEGNA(Json riga, entita_carica(c, TABELLA, id));
  const std::string stato = json_testo_rifilato(riga, "status");
  // Rejecting an approved request, for instance, is refused here, and the error carries both
  // "approved" and "reject".
  if (!contiene(r.da, stato)) return errore_transizione(stato, r.testo);

  Json modifiche = json_oggetto();
  modifiche["status"] = r.verso;
  switch (azione) {
    case AzioneMoc::start_analysis: break;
    case AzioneMoc::approve:
      if (json_testo_rifilato(riga, "impact_analysis").empty()) return Errore("moc.impact_analysis_required");
      // Approval and rejection share the signature: approved_by and approval_date record who
      // decided and when in either case.
      [[fallthrough]];
    case AzioneMoc::reject:
      modifiche["approved_by"] = attore.id;
      modifiche["approval_date"] = data_oggi();
      break;
    case AzioneMoc::implement: {
      std::string giorno = data_oggi();
      // A blank date counts as not given and leaves today. The other actions ignore `data`.
      if (data && !testo_vuoto(*data)) {
        VLM_ASSEGNA(auto d, data_campo_leggi("implementation_date", *data));
        giorno = data_iso(d);
      }
      modifiche["implementation_date"] = giorno;
      break;
    }
    case AzioneMoc::verify: {
      std::string testo = testo_rifilato(note);
      // Notes given now win over the stored ones, which are enough on their own when the argument
      // is blank.
      if (testo.empty()) testo = json_testo_rifilato(riga, "verification_notes");
      if (testo.empty()) return Errore("moc.verification_notes_required");
      modifiche["verification_notes"] = testo;
      break;
    }
  }
  json_ordina(modifiche);
  VLM_PROVA(entita_modifica(c, attore, TABELLA, id, modifiche));
  // Read again before the confirmation, so the caller gets the row as written by this transaction.
  VLM_ASSEGNA(Json dopo, entita_carica(c, TABELLA, id));
  VLM_PROVA(t.conferma());
  return dopo;
}

}  // namespace vlm::registri
