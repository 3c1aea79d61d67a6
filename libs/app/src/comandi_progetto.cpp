#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/stato.h"
#include "core/tempo.h"
#include "core/testo.h"
#include "db/permessi.h"
#include "db/progetto.h"
#include "db/storia.h"

#include <climits>
#include <cstdint>

namespace vlm {

// The project file extension is forced on the file name: any other extension is
// replaced, a missing one added; a leading dot does not start an extension. The file
// name is the last component that names something: trailing separators and "."
// components are passed over, and a path ending in ".." or naming no file at all
// (empty, a root) is left as it is.
std::filesystem::path estensione_forza(const std::filesystem::path& p) {
  const std::string s = p.string();
  std::size_t fine = s.size();
  std::size_t inizio = 0;
  for (;;) {
    while (fine > 0 && s[fine - 1] == '/') --fine;
    if (fine == 0) return p;
    auto barra = s.rfind('/', fine - 1);
    inizio = barra == std::string::npos ? 0 : barra + 1;
    std::string_view nome(s.data() + inizio, fine - inizio);
    if (nome == "..") return p;
    if (nome != ".") break;
    if (inizio == 0) return p;  // a path that is only "." names no file
    fine = inizio;
  }
  std::string_view nome(s.data() + inizio, fine - inizio);
  auto punto = nome.rfind('.');
  std::size_t base = nome.size();
  if (punto != std::string_view::npos && punto != 0) {
    if (nome.substr(punto + 1) == "velmaro") return p;
    base = punto;
  }
  return s.substr(0, inizio + base) + ".velmaro";
}

void sessione_imposta(StatoApp& s, const std::filesystem::path& p) {
  std::lock_guard<std::mutex> l(s.blocco_sessione);
  s.sessione_corrente = SessioneCorrente{};
  s.sessione_corrente.percorso = p;
}

namespace {

// ---------------------------------------------------------------- preferences

Risultato<Json> versione(StatoApp&, Argomenti&) { return Json(VERSIONE_APP); }

Risultato<Json> preferenze(StatoApp& s, Argomenti&) { return preferenze_json(s.preferenze_copia()); }

Risultato<Json> imposta_preferenze(StatoApp& s, Argomenti& a) {
  auto lingua = a.testo_opzionale("lingua");
  auto tema = a.testo_opzionale("tema");
  auto libreria = a.percorso_opzionale("libreria");
  VLM_PROVA(a.fine());
  // No file system takes a longer path; stored, it would come back with every answer.
  if (libreria && libreria->size() >= PATH_MAX) {
    Errore e("io.path_too_long");
    e.imposta("max", std::int64_t{PATH_MAX - 1});
    return e;
  }
  Preferenze precedenti;
  {
    std::lock_guard<std::mutex> l(s.blocco_preferenze);
    precedenti = s.preferenze_correnti;
    if (lingua) s.preferenze_correnti.lingua = *lingua;
    if (tema) s.preferenze_correnti.tema = *tema;
    if (libreria) s.preferenze_correnti.libreria = std::filesystem::path(*libreria);
  }
  Esito salvato = preferenze_salva(s);
  if (!salvato.ok()) {
    // A failure is reported, so the values in force go back to what they were: the
    // interface never shows a preference that is not stored.
    std::lock_guard<std::mutex> l(s.blocco_preferenze);
    s.preferenze_correnti = precedenti;
    return salvato.errore();
  }
  return preferenze_json(s.preferenze_copia());
}

// ---------------------------------------------------------------- session and projects

Risultato<Json> sessione(StatoApp& s, Argomenti&) {
  SessioneCorrente copia = s.sessione_copia();
  std::int64_t modifiche = 0;
  if (copia.percorso && copia.attore) {
    VLM_ASSEGNA(ConnessioneAperta aperta, progetto_connessione(s));
    VLM_ASSEGNA(modifiche, modifiche_non_salvate_conta(aperta.conn));
  }
  Json j = Json::object();
  j["percorso"] = copia.percorso ? Json(utf8_ripara(copia.percorso->string())) : Json(nullptr);
  j["attore"] = copia.attore ? attore_json(*copia.attore) : Json(nullptr);
  j["modificheNonSalvate"] = modifiche;
  // Whether the signed-in user still uses the initial password, and whether that password is
  // the built-in one (no installation value): the window's texts and warning follow them.
  j["passwordIniziale"] = copia.attore.has_value() && copia.password_iniziale;
  j["passwordInizialePredefinita"] = password_iniziale_predefinita();
  return j;
}

// NuovoProgetto: an object whose members, when present, are texts.
NuovoProgetto nuovo_progetto_leggi(Argomenti& a) {
  Json dati = a.oggetto("dati");
  NuovoProgetto n;
  if (a.fallito()) return n;
  const std::pair<const char*, std::string*> campi[] = {
      {"name", &n.name},         {"client", &n.client}, {"projectCode", &n.projectCode},
      {"location", &n.location}, {"lingua", &n.lingua}, {"description", &n.description}};
  for (const auto& [nome, dest] : campi) {
    auto it = dati.find(nome);
    if (it == dati.end()) continue;
    if (!it->is_string()) {
      a.rifiuta("dati", descrizione_tipo_errato(*it, "a string"));
      return n;
    }
    *dest = it->get<std::string>();
  }
  return n;
}

Risultato<Json> progetto_crea(StatoApp& s, Argomenti& a) {
  std::string percorso = a.percorso("percorso");
  NuovoProgetto dati = nuovo_progetto_leggi(a);
  VLM_PROVA(a.fine());
  std::filesystem::path p = estensione_forza(percorso);
  VLM_ASSEGNA(Connessione c, progetto_nuovo_crea(p, dati));
  // The new file's connection becomes the session's once the file is found sound; should
  // that fail otherwise, the next command opens the file with the full checks. A file
  // damaged while it was made is refused as any damaged file is.
  if (Esito adottata = connessione_adotta(s, p, std::move(c)); !adottata.ok()) {
    connessione_chiudi(s);
    if (adottata.errore().key() == "project.damaged") return std::move(adottata).errore();
  }
  // The project exists once created: a recent list that cannot be saved does not
  // turn that into a failure (a retry would only say the file exists).
  (void)recenti_aggiungi(s, p);
  sessione_imposta(s, p);
  return Json(nullptr);
}

Risultato<Json> progetto_apri(StatoApp& s, Argomenti& a) {
  std::string percorso = a.percorso("percorso");
  VLM_PROVA(a.fine());
  std::filesystem::path p(percorso);
  VLM_PROVA(connessione_apri(s, p));
  VLM_PROVA(recenti_aggiungi(s, p));
  sessione_imposta(s, p);
  return Json(nullptr);
}

// Whether opening the file will first bring it up to this version, which on a large file
// takes a while: the window says so while the opening runs.
Risultato<Json> progetto_da_aggiornare_cmd(StatoApp&, Argomenti& a) {
  std::string percorso = a.percorso("percorso");
  VLM_PROVA(a.fine());
  return Json(progetto_da_aggiornare(percorso));
}

Risultato<Json> progetto_chiudi(StatoApp& s, Argomenti&) {
  connessione_chiudi(s);
  std::lock_guard<std::mutex> l(s.blocco_sessione);
  s.sessione_corrente = SessioneCorrente{};
  return Json(nullptr);
}

Risultato<Json> progetto_esporta_copia(StatoApp& s, Argomenti& a) {
  std::string percorso = a.percorso("percorso");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto(s, a));
  VLM_PROVA(permesso_verifica(ctx.conn, ctx.attore.id, RUOLI_GESTIONE));
  VLM_PROVA(progetto_copia_esporta(ctx.conn, estensione_forza(percorso)));
  return Json(nullptr);
}

}  // namespace

void comandi_progetto_registra() {
  comando_registra("versione", {}, versione);
  comando_registra("preferenze", {}, preferenze);
  comando_registra("imposta_preferenze", {"lingua", "tema", "libreria"}, imposta_preferenze);
  comando_registra("sessione", {}, sessione);
  comando_registra("progetto_crea",
                   {"percorso", {"dati", {"name", "client", "projectCode", "location", "lingua", "description"}}},
                   progetto_crea);
  comando_registra("progetto_apri", {"percorso"}, progetto_apri);
  comando_registra("progetto_da_aggiornare", {"percorso"}, progetto_da_aggiornare_cmd);
  comando_registra("progetto_chiudi", {}, progetto_chiudi);
  comando_registra("progetto_esporta_copia", {"percorso"}, progetto_esporta_copia);
}

}  // namespace vlm
