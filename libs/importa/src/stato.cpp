// Warnings, the item step and the readers of exported items.
#include "importa/stato.h"
#include "core/testo.h"

#include <cmath>

namespace vlm {

// Warnings go to the end of s.avvisi and keep the order in which they were raised.
// import_voce_esegui counts on this, since it takes back an item's warnings by cutting the list to
// its earlier length.
void avviso_aggiungi(StatoImport& s, std::string_view codice, std::map<std::string, Json> parametri) {
  // The code is stored with its prefix: "skipped" becomes "quorvan.warning.skipped".
  s.avvisi.push_back(ProblemaImport{"quorvan.warning." + std::string(codice), std::move(parametri)});
}

void avviso_riferimento_mancante(StatoImport& s, std::string_view entity, std::string_view code,
                                 std::string_view target, std::string_view ref) {
  avviso_aggiungi(s, "missing_reference",
                  {{"code", std::string(code)},
                   {"entity", std::string(entity)},
                   {"ref", std::string(ref)},
                   {"target", std::string(target)}});
}

namespace {

// Non-finite numbers, which JSON cannot hold, become null.
Json parametro_finito(const Json& v) {
  if (v.is_number_float() && !std::isfinite(v.get<double>())) return nullptr;
  return v;
}

// Takes back what a rolled-back item added to the code sets and the name cache: its rows
// are gone, so their codes and names are free again.
void aggiunte_annulla(StatoImport& s, std::size_t codici, std::size_t nomi) {
  // Undone from the newest entry back to the recorded length, so what earlier items added stays.
  while (s.codici_aggiunti.size() > codici) {
    const CodiceAggiunto& a = s.codici_aggiunti.back();
    auto it = s.codici.find(a.chiave);
    if (it != s.codici.end()) {
      // An entry not marked as new leaves the set as it is, so only a value this addition brought
      // in becomes free.
      if (a.nuovo) it->second.valori[a.ambito].erase(a.valore);
      // A code freed again may lie before a remembered starting point.
      it->second.prossimo.clear();
    }
    s.codici_aggiunti.pop_back();
  }
  while (s.nomi_aggiunti.size() > nomi) {
    s.nomi.erase(s.nomi_aggiunti.back());
    s.nomi_aggiunti.pop_back();
  }
}

}  // namespace

// Runs the writes of one item so that its failure costs that item alone. When scritture fails, the
// result is still ok but holds no id, and the caller goes on with the next item. An error is
// returned only when the savepoint itself cannot be opened or confirmed, and callers using
// VLM_PROVA then end their section.
Risultato<std::optional<std::int64_t>> import_voce_esegui(StatoImport& s, std::string_view entity,
                                                          std::string_view code,
                                                          const std::function<Risultato<std::int64_t>()>& scritture) {
  // A savepoint inside the import's transaction; dropped unconfirmed, it rolls back.
  VLM_ASSEGNA(Transazione punto, Transazione::inizia(s.conn));
  // Lengths are enough for the three lists, which grow at their end. The counts change in place,
  // so they need a full copy.
  const std::size_t avvisi = s.avvisi.size();
  const std::size_t codici = s.codici_aggiunti.size();
  const std::size_t nomi = s.nomi_aggiunti.size();
  ConteggiImport conteggi = s.conteggi;
  auto r = scritture();
  if (r.ok()) {
    VLM_PROVA(punto.conferma());
    return std::optional<std::int64_t>(*r);
  }
  // The rollback covers only the database, so the state in memory is restored by hand. This must
  // come before "skipped" is added, or the cut would remove that warning too.
  s.avvisi.resize(avvisi);
  s.conteggi = std::move(conteggi);
  aggiunte_annulla(s, codici, nomi);
  const Errore& e = r.errore();
  Json parametri = Json::object();
  for (const auto& [nome, valore] : e.params()) parametri[nome] = parametro_finito(valore);
  avviso_aggiungi(s, "skipped",
                  {{"code", std::string(code)},
                   {"entity", std::string(entity)},
                   {"error", e.key()},
                   {"errorParams", std::move(parametri)}});
  return std::optional<std::int64_t>{};
}

// A member missing from the item gives no key in the row, while one present as null is copied as
// null.
Json import_colonne_copia(const Json& voce, std::span<const std::string_view> colonne) {
  Json riga = Json::object();
  if (!voce.is_object()) return riga;
  for (auto c : colonne) {
    auto it = voce.find(c);
    if (it != voce.end()) riga[std::string(c)] = *it;
  }
  json_ordina(riga);
  return riga;
}

// The name is trimmed before the lookup, so " c " finds the user "c". A missing, non-text or
// unknown user gives null without a warning.
Json import_utente_risolvi(const StatoImport& s, const Json* valore) {
  if (!valore || !valore->is_string()) return nullptr;
  auto it = s.utenti.find(testo_rifilato(valore->get_ref<const std::string&>()));
  if (it == s.utenti.end()) return nullptr;
  return it->second;
}

// Each pair is the column to write, then the member to read. An unresolved user leaves the column
// out instead of setting it to null, so the later write does not blank what the insert stored.
Json import_utenti_mappa(const StatoImport& s, const Json& voce,
                         std::initializer_list<std::pair<std::string_view, std::string_view>> coppie) {
  Json riga = Json::object();
  if (!voce.is_object()) return riga;
  for (const auto& [colonna, membro] : coppie) {
    auto it = voce.find(membro);
    if (it == voce.end()) continue;
    Json id = import_utente_risolvi(s, &*it);
    if (!id.is_null()) riga[std::string(colonna)] = std::move(id);
  }
  json_ordina(riga);
  return riga;
}

// The reference is turned into text before the lookup, so the keys of s.sif must have that same
// form. The lifecycle sections call this before import_voce_esegui, so its warning is outside what
// a failed item takes back.
std::optional<std::int64_t> import_sif_risolvi(StatoImport& s, const Json& voce, std::string_view entity,
                                               std::string_view code) {
  const Json* membro = nullptr;
  if (voce.is_object()) {
    auto it = voce.find("sif_id");
    if (it != voce.end()) membro = &*it;
  }
  std::string ref = valore_export_testo(membro);
  auto it = s.sif.find(ref);
  if (it != s.sif.end()) return it->second;
  avviso_riferimento_mancante(s, entity, code, "sif", ref);
  return std::nullopt;
}

// The pointers lead into the parsed document, which must outlive them and stay unchanged while
// they are used. Elements that are not objects are passed over without a warning.
std::vector<const Json*> import_oggetti_raccogli(const Json* membro) {
  std::vector<const Json*> voci;
  if (!membro || !membro->is_array()) return voci;
  for (const auto& e : *membro)
    if (e.is_object()) voci.push_back(&e);
  return voci;
}

// A missing member gives an empty list, so a section absent from the export simply has nothing to
// loop over.
std::vector<const Json*> import_oggetti_raccogli(const Json& radice, std::string_view nome) {
  if (!radice.is_object()) return {};
  auto it = radice.find(nome);
  return import_oggetti_raccogli(it == radice.end() ? nullptr : &*it);
}

}  // namespace vlm
