// The rule a pull ends by: the judgement of one record, and its check over the records a
// pull touched, with the repair that takes a record breaking it from the hub.
#include "sync/uguaglianza.h"

#include "etichette.h"
#include "in_sospeso.h"
#include "uguaglianza_pull.h"

#include "core/ganci_prova.h"
#include "db/cascata.h"
#include "db/identificatori.h"
#include "db/registro.h"
#include "db/versioni.h"
#include "sync/hub.h"
#include "sync/letture.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace vlm::sync {

namespace {

using namespace parametri;

// The members of either row that differ between the two, in name order.
std::vector<std::string> campi_diversi(const Json& qui, const Json& hub, const RecordAllaFine& r) {
  std::set<std::string> nomi;
  if (r.tutti) {
    for (const auto& [k, _] : qui.items()) nomi.insert(k);
    for (const auto& [k, _] : hub.items()) nomi.insert(k);
  } else {
    nomi = r.campi;
  }
  std::vector<std::string> out;
  for (const auto& n : nomi) {
    auto a = qui.find(n);
    auto b = hub.find(n);
    const bool ha_a = a != qui.end(), ha_b = b != hub.end();
    if (ha_a != ha_b || (ha_a && !json_uguali(*a, *b))) out.push_back(n);
  }
  return out;
}

}  // namespace

Giudizio record_giudica(const RecordAllaFine& r) {
  Giudizio g;
  if (r.qui && !r.hub) {
    g.scarto = Scarto::MancaHub;
  } else if (!r.qui && r.hub) {
    g.scarto = Scarto::MancaQui;
  } else if (r.qui && r.hub) {
    g.campi = campi_diversi(*r.qui, *r.hub, r);
    if (!g.campi.empty()) g.scarto = Scarto::Valori;
  }
  const bool spiegati =
      g.scarto == Scarto::Valori &&
      std::all_of(g.campi.begin(), g.campi.end(), [&](const std::string& c) { return r.campiSpiegati.count(c) > 0; });
  if (g.scarto == Scarto::Nessuno)
    g.classe = ClasseRecord::ComeHub;
  else if (r.proprio || spiegati)
    g.classe = ClasseRecord::Proprio;
  else if (r.escluso && (r.qui || !r.eraQui))
    g.classe = ClasseRecord::Escluso;
  else
    g.classe = ClasseRecord::Violato;
  return g;
}

const char* scarto_testo(Scarto s) {
  switch (s) {
    case Scarto::MancaQui: return "mancaQui";
    case Scarto::MancaHub: return "mancaHub";
    case Scarto::Valori: return "valori";
    case Scarto::Nessuno: break;
  }
  return "";
}

Json record_riparato_json(const RecordRiparato& r) {
  Json j = Json::object();
  j["entity"] = r.entity;
  j["entityGlobalUid"] = r.entityGlobalUid;
  j["etichetta"] = r.etichetta;
  j["scarto"] = scarto_testo(r.scarto);
  j["campi"] = r.campi;
  return j;
}

// ---------------------------------------------------------------------------------------
// The check over a pull

Risultato<ToccatiPull> toccati_raccogli(const Connessione& c, const std::vector<RigaPackage>& righe,
                                        const SceltePull& scelte) {
  ToccatiPull out;
  std::set<ChiaveRecord> eliminati;
  for (const auto& r : righe) {
    if (!r.entityGlobalUid || !tabella_tracciata_verifica(r.entity).ok()) continue;
    const ChiaveRecord k{r.entity, *r.entityGlobalUid};
    Toccato& t = out[k];
    if (r.action == "create") t.tutti = true;
    if (r.action == "delete") {
      t.viaDaQui = true;
      eliminati.insert(k);
    } else {
      eliminati.erase(k);
      for (auto& [campo, _] : riga_modifiche_elenca(r)) t.campi.insert(campo);
    }
  }
  // What a delete the apply makes takes with it here: the records beneath, and the
  // references to it that it clears.
  for (const auto& radice : eliminati) {
    if (scelte.entitaEscluse.count(radice)) continue;
    VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, radice.first, radice.second));
    if (!qui) continue;
    VLM_PROVA(cascata_percorri(c, radice.first, *qui,
                               [&](const ChiaveEsterna* via, const std::string& t, std::int64_t rowid,
                                   bool rimossa) -> Risultato<bool> {
                                 if (!via) return true;
                                 VLM_ASSEGNA(auto uid, global_uid_di(c, t, rowid));
                                 if (!uid) return rimossa;
                                 Toccato& x = out[{t, *uid}];
                                 if (rimossa)
                                   x.viaDaQui = true;
                                 else
                                   x.campi.insert(via->colonna);
                                 return rimossa;
                               }));
  }
  for (auto& [k, t] : out) {
    if (!scelte.entitaEscluse.count(k)) continue;
    VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, k.first, k.second));
    t.eraQui = qui.has_value();
  }
  return out;
}

namespace {

// The records of `db` referring to the records given (table -> their global uids) through a
// tracked key, each with the column: a row's stamps name their author, which is no
// reference the rule follows.
Esito referenti_aggiungi(const Connessione& db, const std::map<std::string, std::vector<std::string>>& riferiti,
                         ToccatiPull& out) {
  if (riferiti.empty()) return successo();
  VLM_ASSEGNA(const std::vector<ChiaveEsterna>* chiavi, chiavi_esterne(db));
  for (const auto& k : *chiavi) {
    if (k.colonna == "created_by" || k.colonna == "updated_by") continue;
    auto r = riferiti.find(k.tabellaRiferita);
    if (r == riferiti.end() || !tabella_tracciata_verifica(k.tabella).ok()) continue;
    VLM_ASSEGNA(Istruzione s,
                Istruzione::prepara(db, "SELECT global_uid FROM " + identificatore_sql(k.tabella) + " WHERE " +
                                            identificatore_sql(k.colonna) + " IN (SELECT \"id\" FROM " +
                                            identificatore_sql(k.tabellaRiferita) +
                                            " WHERE global_uid IN (SELECT value FROM json_each(?1))) AND "
                                            "global_uid IS NOT NULL"));
    VLM_PROVA(s.lega(1, T(Json(r->second).dump())));
    VLM_PROVA(s.per_riga([&] { out[{k.tabella, s.testo(0)}].campi.insert(k.colonna); }));
  }
  return successo();
}

// Unsaved changes here: a record whose changes a pull made (a SIL verification's current
// flag) are this workstation's work until they are saved and pushed.
Risultato<bool> modificato_qui(const Connessione& c, const std::string& tabella, std::int64_t rowid) {
  VLM_ASSEGNA(std::int64_t n,
              intero_seleziona(c, "SELECT COUNT(*) FROM dirty_entity WHERE entity = ?1 AND entity_id = ?2",
                               {T(tabella), I(rowid)}));
  return n > 0;
}

struct Violazione {
  ChiaveRecord chiave;
  RecordAllaFine record;
  Giudizio giudizio;
};

Errore violazione_errore(const Violazione& v, const std::string& etichetta) {
  Errore e("sync.pull_unequal");
  e.imposta("entity", v.chiave.first);
  e.imposta("entityGlobalUid", v.chiave.second);
  e.imposta("label", etichetta);
  e.imposta("difference", scarto_testo(v.giudizio.scarto));
  std::string campi;
  for (const auto& x : v.giudizio.campi) campi += (campi.empty() ? "" : ", ") + x;
  e.imposta("fields", campi);
  return e;
}

bool regola_rigida() {
  if (!ganci_prova_attivi()) return false;
  const char* v = std::getenv("VLM_PROVA_REGOLA");
  return v && *v;
}

}  // namespace

namespace {

// The rowids of records of `db`, by record; a record that `db` lacks has none.
using RighePerUid = std::map<ChiaveRecord, std::optional<std::int64_t>>;

// The rows of the records of `toccati` in `db`: one query per table.
Risultato<RighePerUid> righe_per_uid(const Connessione& db, const ToccatiPull& toccati) {
  std::map<std::string, Json> per_tabella;
  for (const auto& [k, _] : toccati) {
    if (!tabella_tracciata_verifica(k.first).ok()) continue;
    auto [it, nuova] = per_tabella.try_emplace(k.first, Json::array());
    it->second.push_back(k.second);
  }
  RighePerUid out;
  for (const auto& [tabella, uid] : per_tabella) {
    for (const auto& u : uid) out.emplace(ChiaveRecord{tabella, u.get<std::string>()}, std::nullopt);
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(db, "SELECT global_uid, rowid FROM " + identificatore_sql(tabella) +
                                                          " WHERE global_uid IN (SELECT value FROM json_each(?1))"));
    VLM_PROVA(s.lega(1, T(uid.dump())));
    VLM_PROVA(s.per_riga([&] { out[{tabella, s.testo(0)}] = s.intero(1); }));
  }
  return out;
}

// The row of a record as `riga_locale_leggi` reads it, its rowid found in `righe` when they
// hold the record.
Risultato<RigaLocale> riga_di_leggi(const Connessione& db, const RighePerUid& righe, const ChiaveRecord& k,
                                    GlobaliNoti& noti, IstantaneeRipetute& istantanee) {
  auto trovata = righe.find(k);
  if (trovata == righe.end()) return riga_locale_leggi(db, k.first, k.second, noti, istantanee);
  RigaLocale r;
  if (!trovata->second) return r;
  r.rowid = trovata->second;
  VLM_ASSEGNA(std::optional<Json> istantanea, istantanee.leggi(k.first, *r.rowid));
  if (istantanea) {
    VLM_PROVA(immagine_in_global_sposta(db, k.first, *istantanea, noti, false));
    r.immagine = std::move(*istantanea);
  }
  return r;
}

Risultato<std::vector<RecordRiparato>> uguaglianza_verifica_sul_hub(const Connessione& c, LettoreHub& hub,
                                                                    const ToccatiPull& toccati,
                                                                    const SceltePull& scelte, std::int64_t revisione) {
  std::vector<RecordRiparato> riparati;
  if (toccati.empty()) return riparati;
  // The hub's database is the state to compare with only at the revision the pull reached.
  VLM_ASSEGNA(const Connessione* h, hub.apri());
  VLM_ASSEGNA(auto rev_hub, hub.nomina(revisione_db_leggi(*h)));
  if (rev_hub.value_or(0) != revisione) return riparati;

  // Both sides read alike, each with its statements prepared once and its references looked
  // up once; whether the record is this file's own work is asked only where it differs.
  GlobaliNoti noti, noti_hub;
  IstantaneeRipetute istantanee(c), istantanee_hub(*h);
  // The rows of the touched records on each side, found table by table in one query each.
  VLM_ASSEGNA(const RighePerUid righe_qui, righe_per_uid(c, toccati));
  VLM_ASSEGNA(const RighePerUid righe_hub, hub.nomina(righe_per_uid(*h, toccati)));
  std::map<ChiaveRecord, RecordAllaFine> letti;
  auto leggi = [&](const ChiaveRecord& k, const Toccato& t) -> Esito {
    RecordAllaFine r;
    VLM_ASSEGNA(RigaLocale qui, riga_di_leggi(c, righe_qui, k, noti, istantanee));
    r.qui = std::move(qui.immagine);
    VLM_ASSEGNA(RigaLocale sul_hub, hub.nomina(riga_di_leggi(*h, righe_hub, k, noti_hub, istantanee_hub)));
    r.hub = std::move(sul_hub.immagine);
    r.tutti = t.tutti;
    r.campi = t.campi;
    r.escluso = scelte.entitaEscluse.count(k) > 0;
    r.eraQui = t.eraQui;
    if (record_giudica(r).classe != ClasseRecord::ComeHub) {
      VLM_ASSEGNA(r.proprio, in_sospeso_esiste(c, k.first, k.second));
      if (!r.proprio && qui.rowid) {
        VLM_ASSEGNA(r.proprio, modificato_qui(c, k.first, *qui.rowid));
      }
    }
    letti[k] = std::move(r);
    return successo();
  };
  // The records touched, then those referring to one that ends absent on either side or
  // that the pull took away here.
  std::map<std::string, std::vector<std::string>> via_qui, via_hub;
  for (const auto& [k, t] : toccati) {
    VLM_PROVA(leggi(k, t));
    const RecordAllaFine& r = letti.at(k);
    if (!r.hub || t.viaDaQui) via_hub[k.first].push_back(k.second);
    if (!r.qui || t.viaDaQui) via_qui[k.first].push_back(k.second);
  }
  ToccatiPull referenti;
  VLM_PROVA(referenti_aggiungi(c, via_hub, referenti));
  if (auto letti_hub = referenti_aggiungi(*h, via_qui, referenti); !letti_hub.ok())
    return hub.errore(std::move(letti_hub).errore());
  for (const auto& [k, t] : referenti) {
    if (letti.count(k)) continue;
    Toccato x = t;
    if (scelte.entitaEscluse.count(k)) x.eraQui = true;  // a reference the pull did not write
    VLM_PROVA(leggi(k, x));
  }

  // A reference that differs because of the record it names: one with unpushed work here
  // (deleted here, not pushed yet), or kept here by an exclusion while the hub lacks it.
  auto spiega = [&](const ChiaveRecord& k, RecordAllaFine& r, const std::vector<std::string>& campi) -> Esito {
    for (const auto& campo : campi) {
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, k.first, campo));
      if (!chiave) continue;
      for (const auto* img : {r.qui ? &*r.qui : nullptr, r.hub ? &*r.hub : nullptr}) {
        if (!img) continue;
        auto v = img->find(campo);
        if (v == img->end() || !v->is_string()) continue;
        const ChiaveRecord nominato{chiave->tabellaRiferita, v->get<std::string>()};
        bool spiegato = scelte.entitaEscluse.count(nominato) > 0 || scelte.assentiHub.count(nominato) > 0;
        if (!spiegato) {
          VLM_ASSEGNA(spiegato, in_sospeso_esiste(c, nominato.first, nominato.second));
        }
        if (spiegato) r.campiSpiegati.insert(campo);
      }
    }
    return successo();
  };
  std::vector<Violazione> violazioni;
  for (auto& [k, r] : letti) {
    Giudizio g = record_giudica(r);
    if (g.classe == ClasseRecord::Violato && g.scarto == Scarto::Valori) {
      VLM_PROVA(spiega(k, r, g.campi));
      g = record_giudica(r);
    }
    if (g.classe == ClasseRecord::Violato) violazioni.push_back({k, r, std::move(g)});
  }
  if (violazioni.empty()) return riparati;

  // Named as the hub holds it, else as it was here.
  auto etichetta = [&](const Violazione& v) -> Risultato<std::string> {
    if (v.record.hub) return etichetta_di(*v.record.hub);
    return etichetta_locale(c, v.chiave);
  };
  if (regola_rigida()) {
    VLM_ASSEGNA(std::string testo, etichetta(violazioni.front()));
    return violazione_errore(violazioni.front(), testo);
  }
  // Taken from the hub: made, changed or deleted as it stands there, filed under the
  // version of its last change there.
  std::vector<VersionePackage> versioni;
  std::vector<RigaPackage> righe;
  for (const auto& v : violazioni) {
    VLM_ASSEGNA(std::string testo, etichetta(v));
    riparati.push_back({v.chiave.first, v.chiave.second, std::move(testo), v.giudizio.scarto, v.giudizio.campi});
    std::optional<VersionePackage> versione;
    if (!v.record.hub) {
      VLM_ASSEGNA(versione, hub.eliminazione_ultima(v.chiave.first, v.chiave.second));
    }
    if (!versione) {
      VLM_ASSEGNA(versione, hub.versione_ultima(v.chiave.first, v.chiave.second));
    }
    RigaPackage riga;
    riga.versionUid = versione->versionUid;
    riga.entity = v.chiave.first;
    riga.entityGlobalUid = v.chiave.second;
    riga.action = !v.record.qui ? "create" : !v.record.hub ? "delete" : "update";
    riga.before = v.record.qui ? *v.record.qui : Json(nullptr);
    riga.after = v.record.hub ? *v.record.hub : Json(nullptr);
    righe.push_back(std::move(riga));
    if (std::none_of(versioni.begin(), versioni.end(),
                     [&](const VersionePackage& x) { return x.versionUid == versione->versionUid; }))
      versioni.push_back(std::move(*versione));
  }
  VLM_PROVA(righe_applica(c, versioni, righe, SceltePull{}));
  return riparati;
}

}  // namespace

Risultato<std::vector<RecordRiparato>> uguaglianza_verifica(const Connessione& c, LettoreHub& hub,
                                                            const ToccatiPull& toccati, const SceltePull& scelte,
                                                            std::int64_t revisione) {
  auto r = uguaglianza_verifica_sul_hub(c, hub, toccati, scelte, revisione);
  // A hub whose database cannot be read is no state to compare with: the pull brought what
  // its packages hold, and the check stands aside. Every read of the hub comes before the
  // one write, so nothing of a repair is left half done.
  if (!r.ok() && r.errore().key() == "sync.hub_damaged") return std::vector<RecordRiparato>{};
  return r;
}

Esito guasto_prova_pianta(const Connessione& c) {
  if (!ganci_prova_attivi()) return successo();
  const char* v = std::getenv("VLM_PROVA_GUASTO_PULL");
  if (!v || !*v) return successo();
  const std::string_view s(v);
  const auto due_punti = s.find(':');
  if (due_punti == std::string_view::npos) return successo();
  const std::string tabella(s.substr(0, due_punti));
  if (!tabella_tracciata_verifica(tabella).ok()) return successo();
  VLM_PROVA(comando_esegui(
      c, "UPDATE " + identificatore_sql(tabella) + " SET updated_at = '2000-01-01T00:00:00Z' WHERE global_uid = ?1",
      {T(std::string(s.substr(due_punti + 1)))}));
  return successo();
}

}  // namespace vlm::sync
