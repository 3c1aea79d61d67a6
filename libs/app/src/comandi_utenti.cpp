#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/stato.h"
#include "core/testo.h"
#include "db/permessi.h"
#include "db/progetto.h"
#include "db/utenti.h"
#include "db/utenti_elenco.h"

#include <array>

namespace vlm {

namespace {

// After a password of user `id` was set: when it is the signed-in user's, whether the
// password now in use is the initial one.
void password_iniziale_segna(StatoApp& s, std::int64_t id, const std::string& nuova) {
  std::lock_guard<std::mutex> l(s.blocco_sessione);
  if (s.sessione_corrente.attore && s.sessione_corrente.attore->id == id)
    s.sessione_corrente.password_iniziale = nuova == password_iniziale_amministratore();
}

Risultato<Json> accedi(StatoApp& s, Argomenti& a) {
  std::string uid = a.testo("uid");
  std::string password = a.testo("password");
  VLM_PROVA(a.fine());
  Attore attore;
  {
    VLM_ASSEGNA(ConnessioneAperta aperta, progetto_connessione(s));
    const std::string uid_rifilato = testo_rifilato(uid);
    VLM_ASSEGNA(UtenteAccesso utente, credenziali_verifica(aperta.conn, uid_rifilato, password));
    VLM_ASSEGNA(std::vector<std::string> ruoli, utente_ruoli(aperta.conn, utente.id));
    attore = Attore{utente.id, uid_rifilato, utente.nome, utente.globalUid, std::move(ruoli)};
  }
  // The password was accepted: it is the initial one exactly when it equals it.
  const bool iniziale = password == password_iniziale_amministratore();
  std::lock_guard<std::mutex> l(s.blocco_sessione);
  s.sessione_corrente.attore = attore;
  s.sessione_corrente.password_iniziale = iniziale;
  return attore_json(attore);
}

Risultato<Json> esci(StatoApp& s, Argomenti&) {
  std::lock_guard<std::mutex> l(s.blocco_sessione);
  s.sessione_corrente.attore.reset();
  s.sessione_corrente.password_iniziale = false;
  return Json(nullptr);
}

Risultato<Json> cambia_password(StatoApp& s, Argomenti& a) {
  std::string attuale = a.testo("attuale");
  std::string nuova = a.testo("nuova");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  // Only an active user may change the project, their own password included.
  VLM_PROVA(utente_attivo_verifica(ctx.conn, ctx.attore.id));
  VLM_PROVA(password_politica_verifica(nuova));
  VLM_ASSEGNA(std::optional<std::string> hash, utente_password_hash_leggi(ctx.conn, ctx.attore.id));
  if (!hash || !password_verifica(attuale, *hash)) return Errore("auth.wrong_current_password");
  VLM_ASSEGNA(std::string nuovo_hash, password_hash_calcola(nuova));
  VLM_PROVA(utente_password_imposta(ctx.conn, ctx.attore.id, nuovo_hash));
  password_iniziale_segna(s, ctx.attore.id, nuova);
  return Json(nullptr);
}

Json riga_utente_json(const RigaUtente& u) {
  Json j = Json::object();
  j["id"] = u.id;
  j["globalUid"] = u.global_uid;
  j["uid"] = u.user_uid;
  j["nome"] = u.display_name;
  j["email"] = u.email;
  j["jobTitle"] = u.job_title;
  j["department"] = u.department;
  j["phone"] = u.phone;
  j["attivo"] = u.active;
  j["haPassword"] = u.ha_password;
  j["ruoli"] = u.ruoli;
  return j;
}

Risultato<Json> utenti_elenco(StatoApp& s, Argomenti& a) {
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  VLM_ASSEGNA(std::vector<RigaUtente> righe, utenti_ruoli_leggi(ctx.conn));
  Json out = Json::array();
  for (const auto& u : righe) out.push_back(riga_utente_json(u));
  return out;
}

// The members of DatiUtente in their declaration order.
constexpr std::array<std::string_view, 8> MEMBRI_UTENTE{"uid",        "nome",  "email",  "jobTitle",
                                                        "department", "phone", "attivo", "ruoli"};
// The members `dati` may hold: those read, and the members of a user as the list gives it
// that are read by nobody. The users' form sends a listed user back as it stands (with its
// `id`, `globalUid` and `haPassword`); those are taken and ignored, while any other member
// (a misspelt one) is refused.
constexpr std::array<std::string_view, 11> MEMBRI_UTENTE_AMMESSI{"uid",        "nome",      "email",     "jobTitle",
                                                                 "department", "phone",     "attivo",    "ruoli",
                                                                 "id",         "globalUid", "haPassword"};

// DatiUtente: an object (members by name; those declared but not read are ignored) or an
// array in the declaration order; texts must be strings, `attivo` a boolean, `ruoli` strings.
std::optional<DatiUtente> dati_utente_leggi(Argomenti& a) {
  Json v = a.valore("dati");
  if (a.fallito()) return std::nullopt;
  DatiUtente d;
  std::string* testi[] = {&d.uid, &d.nome, &d.email, &d.jobTitle, &d.department, &d.phone};
  auto assegna = [&](int i, const Json& x) -> bool {
    if (i < 6) {
      if (!x.is_string()) return a.rifiuta("dati", descrizione_tipo_errato(x, "a string")), false;
      *testi[i] = x.get<std::string>();
    } else if (i == 6) {
      if (!x.is_boolean()) return a.rifiuta("dati", descrizione_tipo_errato(x, "a boolean")), false;
      d.attivo = x.get<bool>();
    } else {
      if (!x.is_array()) return a.rifiuta("dati", descrizione_tipo_errato(x, "a sequence")), false;
      for (const auto& r : x) {
        if (!r.is_string()) return a.rifiuta("dati", descrizione_tipo_errato(r, "a string")), false;
        d.ruoli.push_back(r.get<std::string>());
      }
    }
    return true;
  };
  if (v.is_object()) {
    for (int i = 0; i < 8; ++i) {
      auto it = v.find(MEMBRI_UTENTE[static_cast<std::size_t>(i)]);
      if (it != v.end() && !assegna(i, *it)) return std::nullopt;
    }
    return d;
  }
  if (v.is_array()) {
    if (v.size() > 8) {
      a.rifiuta("dati", "invalid length " + std::to_string(v.size()) + ", expected struct DatiUtente with 8 elements");
      return std::nullopt;
    }
    for (std::size_t i = 0; i < v.size(); ++i)
      if (!assegna(static_cast<int>(i), v[i])) return std::nullopt;
    return d;
  }
  a.rifiuta("dati", descrizione_tipo_errato(v, "struct DatiUtente"));
  return std::nullopt;
}

void dati_utente_rifila(DatiUtente& d) {
  for (std::string* t : {&d.uid, &d.nome, &d.email, &d.jobTitle, &d.department, &d.phone}) *t = testo_rifilato(*t);
}

// The checks every write of a user's data makes: administrator, data, free user id.
Esito dati_utente_verifica(const ContestoProgetto& ctx, DatiUtente& dati) {
  VLM_PROVA(permesso_verifica(ctx.conn, ctx.attore.id, RUOLI_AMMINISTRATORE));
  dati_utente_rifila(dati);
  VLM_PROVA(utente_dati_verifica(dati));
  return successo();
}

Esito uid_libero_verifica(const ContestoProgetto& ctx, const DatiUtente& dati, std::optional<std::int64_t> escluso) {
  VLM_ASSEGNA(bool preso, utente_uid_conta(ctx.conn, dati.uid, escluso));
  if (preso) return errore_con_testo(Errore("user.uid_taken"), "uid", dati.uid);
  return successo();
}

Risultato<Json> utente_crea(StatoApp& s, Argomenti& a) {
  auto dati = dati_utente_leggi(a);
  std::string password = a.testo("password");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_PROVA(dati_utente_verifica(ctx, *dati));
  VLM_PROVA(password_politica_verifica(password));
  VLM_PROVA(uid_libero_verifica(ctx, *dati, std::nullopt));
  VLM_ASSEGNA(std::string hash, password_hash_calcola(password));
  VLM_ASSEGNA(std::int64_t nuovo, utente_inserisci(ctx.conn, *dati, hash));
  return nuovo;
}

Risultato<Json> utente_aggiorna(StatoApp& s, Argomenti& a) {
  std::int64_t id = a.intero("id");
  auto dati = dati_utente_leggi(a);
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_PROVA(dati_utente_verifica(ctx, *dati));
  VLM_PROVA(uid_libero_verifica(ctx, *dati, id));
  VLM_PROVA(utente_modifica(ctx.conn, id, *dati));
  // The signed-in user may be the one changed: the session shows the new name and roles.
  std::lock_guard<std::mutex> l(s.blocco_sessione);
  if (s.sessione_corrente.attore) {
    VLM_ASSEGNA(std::vector<RigaUtente> righe, utenti_ruoli_leggi(ctx.conn));
    for (const auto& u : righe) {
      if (u.id != s.sessione_corrente.attore->id) continue;
      s.sessione_corrente.attore->uid = u.user_uid;
      s.sessione_corrente.attore->nome = u.display_name;
      s.sessione_corrente.attore->ruoli = u.ruoli;
    }
  }
  return Json(nullptr);
}

Risultato<Json> utente_reimposta_password(StatoApp& s, Argomenti& a) {
  std::int64_t id = a.intero("id");
  std::string nuova = a.testo("nuova");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_PROVA(permesso_verifica(ctx.conn, ctx.attore.id, RUOLI_AMMINISTRATORE));
  VLM_PROVA(password_politica_verifica(nuova));
  VLM_ASSEGNA(std::string hash, password_hash_calcola(nuova));
  VLM_PROVA(utente_password_imposta(ctx.conn, id, hash));
  password_iniziale_segna(s, id, nuova);
  return Json(nullptr);
}

}  // namespace

void comandi_utenti_registra() {
  comando_registra("accedi", {"uid", "password"}, accedi);
  comando_registra("esci", {}, esci);
  comando_registra("cambia_password", {"attuale", "nuova"}, cambia_password);
  comando_registra("utenti_elenco", {}, utenti_elenco);
  comando_registra("utente_crea", {{"dati", MEMBRI_UTENTE_AMMESSI}, "password"}, utente_crea);
  comando_registra("utente_aggiorna", {"id", {"dati", MEMBRI_UTENTE_AMMESSI}}, utente_aggiorna);
  comando_registra("utente_reimposta_password", {"id", "nuova"}, utente_reimposta_password);
}

}  // namespace vlm
