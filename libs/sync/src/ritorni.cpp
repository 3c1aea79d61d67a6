// The records moved beneath a record that one side deleted, by the side that did not delete
// it: where the delete stands they return to where they were, on the side that moved them.
#include "ritorni.h"

#include "core/testo.h"
#include "db/identificatori.h"
#include "sync/letture.h"

#include <algorithm>
#include <map>

namespace vlm::sync {

namespace {

using namespace parametri;

}  // namespace

namespace {

// An error naming a moved record by its label.
Errore spostamento_nominato(Errore e, const Spostamento& x) {
  e.imposta("entity", x.record.first);
  e.imposta("entityGlobalUid", x.record.second);
  e.imposta("label", x.etichetta.empty() ? x.record.second.substr(0, std::min<std::size_t>(8, x.record.second.size()))
                                         : x.etichetta);
  return e;
}

// A moved record that the answers cannot let return to where it was, named with the
// record it was moved beneath.
Errore spostamento_rifiutato(const char* chiave, const Spostamento& x, const std::string& genitore) {
  Errore e = spostamento_nominato(Errore(chiave), x);
  e.imposta("parent", genitore);
  return e;
}

}  // namespace

// What the answers make of the records moved beneath a deleted record by the side that did
// not delete it. Where the delete stands (taken from the other side, or kept here) each of
// them returns to where it was, never going with the delete: moved here, it is put back
// before the incoming rows are applied (`riportare`); moved there, its reference keeps the
// value it has here, and so do the other columns of a unique key with it that the incoming
// rows change (`ritorniChiave`), so that it returns on its own pair. Where the record comes
// back, the move stands. An answer that would keep such a record beneath the deleted one (an
// exclusion, or the moving side's value taken for its reference), or a record whose former
// place is deleted too, is refused naming it.
Risultato<Ritorni> ritorni_decidi(const ConflittiPull& rilevati, SceltePull& scelte,
                                  const std::set<ChiaveRecord>& esclusi) {
  Ritorni out;
  auto nome = [](const std::map<ChiaveRecord, std::string>& etichette, const ChiaveRecord& r) {
    auto it = etichette.find(r);
    return it != etichette.end() && !it->second.empty() ? it->second
                                                        : r.second.substr(0, std::min<std::size_t>(8, r.second.size()));
  };
  for (const auto& [r, spostati] : rilevati.spostatiQui) {
    if (scelte.entitaEscluse.count(r)) continue;  // kept here: it comes back with them beneath it
    for (const auto& x : spostati) {
      if (esclusi.count(x.record) || scelte.campiMiei.count({x.record.first, x.record.second, x.colonna}))
        return spostamento_rifiutato("sync.moved_beneath_deleted", x, nome(rilevati.etichetteLoro, r));
      if (x.senzaRitorno) return spostamento_rifiutato("sync.moved_no_return", x, nome(rilevati.etichetteLoro, r));
      out.riportare.push_back(&x);
      out.leggere.insert(x.record);
    }
  }
  for (const auto& [r, spostati] : rilevati.spostatiLoro) {
    if (!scelte.entitaEscluse.count(r)) continue;  // taken back from the hub, with them beneath it
    for (const auto& x : spostati) {
      bool loro_preso = false;
      for (const auto& k : rilevati.conflitti)
        if (k.tipo == TipoConflitto::CampoDiverso && k.entity == x.record.first &&
            k.entityGlobalUid == x.record.second && k.campo == x.colonna &&
            !scelte.campiMiei.count({x.record.first, x.record.second, x.colonna}))
          loro_preso = true;
      if (esclusi.count(x.record) || loro_preso)
        return spostamento_rifiutato("sync.moved_beneath_deleted", x, nome(rilevati.etichette, r));
      if (x.senzaRitorno) return spostamento_rifiutato("sync.moved_no_return", x, nome(rilevati.etichette, r));
      scelte.campiMiei.insert({x.record.first, x.record.second, x.colonna});
      for (const auto& [n, _] : x.ritorniChiave) scelte.campiMiei.insert({x.record.first, x.record.second, n});
      out.leggere.insert(x.record);
    }
  }
  return out;
}

// Puts the records moved here beneath a record whose delete this pull takes back where the
// other side holds them, so that the delete removes here only what it removed there. The
// resolution version records the return.
Esito ritorni_applica(const Connessione& c, const std::vector<const Spostamento*>& riportare) {
  for (const auto* x : riportare) {
    // The reference and the key's other columns in one write: one at a time, the record
    // would stand for a moment on a pair another record holds. Each other column comes back
    // where the other side holds it while the record it names is here.
    auto v = valore_colonna_converti(c, x->record.first, x->colonna, x->ritorno);
    if (!v.ok()) return spostamento_nominato(std::move(v).errore(), *x);
    std::string sql = "UPDATE " + x->record.first + " SET " + identificatore_sql(x->colonna) + " = ?1";
    std::vector<ValoreSql> valori{std::move(*v)};
    for (const auto& [nome, valore] : x->ritorniChiave) {
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, x->record.first, nome));
      if (chiave && valore.is_string()) {
        VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, chiave->tabellaRiferita, valore.get<std::string>()));
        if (!qui) continue;
      }
      auto w = valore_colonna_converti(c, x->record.first, nome, valore);
      if (!w.ok()) return spostamento_nominato(std::move(w).errore(), *x);
      valori.push_back(std::move(*w));
      sql += ", " + identificatore_sql(nome) + " = ?" + std::to_string(valori.size());
    }
    valori.push_back(T(x->record.second));
    sql += " WHERE global_uid = ?" + std::to_string(valori.size());
    auto scritto = comando_esegui(c, sql, valori);
    if (!scritto.ok()) {
      // Its place is a unique pair or value that a record of this file took since: the
      // answer letting the delete stand cannot stand. Named as any collision of a pull, so
      // that the user frees the pair or keeps the parent.
      Errore e = std::move(scritto).errore();
      if (e.key() == "db.unique") {
        Errore rifiuto = spostamento_nominato(Errore("sync.pull_collides"), *x);
        rifiuto.imposta("holderLabel", rifiuto.params().at("label"));
        return rifiuto;
      }
      return e;
    }
  }
  return successo();
}

}  // namespace vlm::sync
