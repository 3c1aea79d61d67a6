/*
 * Grants access when an active user holds at least one of the allowed roles. The account is
 * checked before the roles, so an inactive user is refused whatever roles are stored. Both are
 * read from the database on each call, without a cache.
 */
#include "db/permessi.h"

namespace vlm {

Risultato<std::vector<std::string>> utente_ruoli(const Connessione& c, std::int64_t utente) {
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c, "SELECT role FROM user_role WHERE user_profile_id = ?1 ORDER BY role"));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(utente)));
  std::vector<std::string> ruoli;
  VLM_PROVA(s.per_riga([&] { ruoli.push_back(s.testo(0)); }));
  return ruoli;
}

Esito permesso_verifica(const Connessione& c, std::int64_t utente, std::span<const std::string_view> consentiti) {
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT active FROM user_profile WHERE id = ?1"));
    VLM_PROVA(s.lega(1, ValoreSql::di_intero(utente)));
    VLM_ASSEGNA(bool riga, s.passo());
    // A user that does not exist gets the same answer as an inactive one.
    if (!riga || s.intero(0) == 0) return Errore("auth.user_not_active");
  }
  VLM_ASSEGNA(std::vector<std::string> ruoli, utente_ruoli(c, utente));
  for (const auto& r : ruoli) {
    for (auto consentito : consentiti) {
      if (r == consentito) return successo();
    }
  }
  // Reached with no match; an empty allowed list also ends here.
  std::string elenco;
  for (std::size_t i = 0; i < consentiti.size(); ++i) {
    if (i) elenco += ", ";
    elenco += consentiti[i];
  }
  return errore_con_stringa(Errore("auth.forbidden"), "roles", std::move(elenco));
}

}  // namespace vlm
