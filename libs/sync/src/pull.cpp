#include "sync/pull.h"

#include "core/file.h"
#include "core/tempo.h"
#include "core/testo.h"
#include "db/blob.h"
#include "db/identificatori.h"
#include "db/permessi.h"
#include "db/progetto.h"
#include "db/registro.h"
#include "db/storia.h"
#include "db/versioni.h"
#include "sif/verifica_corrente.h"
#include "sync/collegamento.h"
#include "sync/hub.h"
#include "sync/orchestrazione.h"
#include "sync/raccolta.h"
#include "sync/unici.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <functional>
#include <limits>
#include <set>
#include <tuple>

namespace vlm::sync {

namespace fs = std::filesystem;

namespace {

ValoreSql T(std::string s) { return ValoreSql::di_testo(std::move(s)); }
ValoreSql I(std::int64_t v) { return ValoreSql::di_intero(v); }

Errore hub_incoerente(std::int64_t revisione) {
  Errore e("sync.hub_inconsistent");
  e.imposta("revision", revisione);
  return e;
}

// An optional sign and one or more ASCII digits, within the signed 64-bit range.
std::optional<std::int64_t> revisione_da_testo(std::string_view t) {
  bool negativo = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negativo = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  for (char ch : t)
    if (ch < '0' || ch > '9') return std::nullopt;
  // Read with the sign in front, so that the lowest value is in range too.
  std::string s = (negativo ? "-" : "") + std::string(t);
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

struct FileApplicato {
  std::int64_t revisione;
  std::string grezzo;  // the name as the folder holds it
  std::string nome;    // as text, for messages
  std::string uid;     // the text after the first "_"
};

}  // namespace

Risultato<std::vector<PacchettoApplicato>> pacchetti_leggi_applicati(const std::string& cartella,
                                                                     std::int64_t revisione_nota,
                                                                     std::int64_t revisione_stato,
                                                                     std::string_view segreto,
                                                                     std::string_view impronta) {
  const fs::path dir = fs::path(cartella) / HUB_APPLICATI;
  std::vector<FileApplicato> file;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return errore_io_percorso(dir, errno);
    for (;;) {
      errno = 0;
      dirent* e = ::readdir(d);
      if (!e) {
        const int n = errno;
        ::closedir(d);
        if (n != 0) return errore_io_percorso(dir, n);
        break;
      }
      const std::string nome = utf8_ripara(e->d_name);
      if (nome.size() < 5 || nome.compare(nome.size() - 5, 5, ".json") != 0) continue;
      const std::string_view radice = std::string_view(nome).substr(0, nome.size() - 5);
      const auto sotto = radice.find('_');
      if (sotto == std::string_view::npos) continue;
      auto rev = revisione_da_testo(radice.substr(0, sotto));
      if (!rev || *rev <= revisione_nota) continue;
      file.push_back({*rev, e->d_name, nome, std::string(radice.substr(sotto + 1))});
    }
  }
  std::stable_sort(file.begin(), file.end(), [](const auto& a, const auto& b) { return a.revisione < b.revisione; });
  std::vector<PacchettoApplicato> out;
  for (const auto& f : file) {
    const fs::path p = dir / f.grezzo;
    VLM_ASSEGNA(std::string byte, file_hub_leggi(p, HUB_PACCHETTO_BYTE_MASSIMI));
    auto letto = pacchetto_leggi(byte);
    if (!letto.ok()) return errore_con_testo(Errore("sync.malformed_package"), "package", f.nome);
    VLM_PROVA(pacchetto_verifica(*letto, segreto, impronta));
    out.push_back({f.revisione, std::move(*letto), false});
  }
  // The hub's history above the known revision: every revision once, none missing, each
  // package named after itself and based on the revision before it.
  std::int64_t attesa = revisione_nota + 1;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto& p = out[i];
    if (p.revisione < attesa) return hub_incoerente(p.revisione);
    if (p.revisione > attesa) return hub_incoerente(attesa);
    if (file[i].uid != p.firmato.package.meta.packageUid) return hub_incoerente(p.revisione);
    if (p.firmato.package.meta.baseRevision != p.revisione - 1) return hub_incoerente(p.revisione);
    ++attesa;
  }
  if (attesa - 1 < revisione_stato) return hub_incoerente(attesa);
  return out;
}

namespace {

// A package this file pushed: recorded here, and each of its rows is one of this file's
// own commits (same local sequence and version).
Risultato<bool> pacchetto_proprio(const Connessione& c, const Package& p) {
  if (p.righe.empty()) return false;
  for (const auto& r : p.righe) {
    VLM_ASSEGNA(std::int64_t n, intero_seleziona(c,
                                                 "SELECT COUNT(*) FROM audit_log WHERE local_seq = ?1 AND "
                                                 "COALESCE(version_uid, '') = ?2",
                                                 {I(r.localSeq), T(r.versionUid)}));
    if (n == 0) return false;
  }
  return true;
}

std::int64_t ultimo_seq(const Package& p) {
  std::int64_t m = 0;
  for (const auto& r : p.righe) m = std::max(m, r.localSeq);
  return m;
}

}  // namespace

Risultato<PreparazionePull> pull_prepara(const Connessione& c) {
  PreparazionePull prep;
  VLM_ASSEGNA(prep.cartella, cartella_hub_collegata(c));
  VLM_ASSEGNA(StatoHub stato, stato_hub_leggi(prep.cartella));
  VLM_ASSEGNA(std::int64_t nota, revisione_nota_leggi(c));
  VLM_ASSEGNA(std::string segreto, sync_secret_leggi(c));
  VLM_ASSEGNA(std::string impronta, sync_fingerprint_leggi(c));
  VLM_ASSEGNA(prep.pacchetti, pacchetti_leggi_applicati(prep.cartella, nota, stato.revision, segreto, impronta));
  std::int64_t coperti = 0;
  for (auto& p : prep.pacchetti) {
    const Package& pk = p.firmato.package;
    VLM_ASSEGNA(std::int64_t noto, intero_seleziona(c, "SELECT COUNT(*) FROM sync_package WHERE package_uid = ?1",
                                                    {T(pk.meta.packageUid)}));
    if (noto > 0) {
      VLM_ASSEGNA(bool proprio, pacchetto_proprio(c, pk));
      if (!proprio) return hub_incoerente(p.revisione);  // applied here already: a replay
      p.proprio = true;
      coperti = std::max(coperti, ultimo_seq(pk));
      continue;
    }
    prep.versioniIn.insert(prep.versioniIn.end(), pk.versioni.begin(), pk.versioni.end());
    prep.righeIn.insert(prep.righeIn.end(), pk.righe.begin(), pk.righe.end());
  }
  VLM_ASSEGNA(auto locali, righe_locali_raccogli(c));
  // The commits an own package carried are pushed, whatever this file's record says.
  for (auto& r : locali.second)
    if (r.localSeq > coperti) prep.righeLocali.push_back(std::move(r));
  return prep;
}

Risultato<RigaLocale> riga_locale_leggi(const Connessione& c, const std::string& entita,
                                        const std::string& global_uid) {
  GlobaliNoti noti;
  IstantaneeRipetute istantanee(c);
  return riga_locale_leggi(c, entita, global_uid, noti, istantanee);
}

Risultato<RigaLocale> riga_locale_leggi(const Connessione& c, const std::string& entita, const std::string& global_uid,
                                        GlobaliNoti& noti, IstantaneeRipetute& istantanee) {
  VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c, entita, global_uid));
  RigaLocale r;
  if (!rowid) return r;
  r.rowid = rowid;
  VLM_ASSEGNA(std::optional<Json> istantanea, istantanee.leggi(entita, *rowid));
  if (istantanea) {
    VLM_ASSEGNA(Json img, immagine_in_global_con(c, entita, *istantanea, noti));
    r.immagine = std::move(img);
  }
  return r;
}

namespace {

// The global uid of a row, or none.
Risultato<std::optional<std::string>> global_uid_di(const Connessione& c, const std::string& tabella,
                                                    std::int64_t rowid) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT global_uid FROM " + tabella + " WHERE rowid = ?1"));
  VLM_PROVA(s.lega(1, I(rowid)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<std::string>{};
  return s.testo_opzionale(0);
}

}  // namespace

namespace {

// The parent of a row through a key that is not ON DELETE SET NULL: the (table, uid) pairs
// its image names, in column order.
Risultato<std::vector<ChiaveRecord>> genitori_di(const Connessione& c, const std::string& entita, const Json& img,
                                                 bool solo_cascata) {
  std::vector<ChiaveRecord> out;
  if (!img.is_object()) return out;
  for (const auto& [campo, valore] : img.items()) {
    if (!valore.is_string()) continue;
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, entita, campo));
    if (!chiave || chiave->suCancellazione == "SET NULL") continue;
    if (solo_cascata && chiave->suCancellazione != "CASCADE") continue;
    out.push_back({chiave->tabellaRiferita, valore.get<std::string>()});
  }
  return out;
}

using Riepiloghi = std::unordered_map<ChiaveRecord, RiepilogoEntita, HashChiaveRecord>;

// The parents a row image names through keys that are not ON DELETE SET NULL, each with its
// column, in column order.
struct RiferimentoGenitore {
  std::string colonna;
  ChiaveRecord genitore;
};
Risultato<std::vector<RiferimentoGenitore>> genitori_con_colonna(const Connessione& c, const std::string& entita,
                                                                 const Json& img, bool solo_cascata) {
  std::vector<RiferimentoGenitore> out;
  if (!img.is_object()) return out;
  for (const auto& [campo, valore] : img.items()) {
    if (!valore.is_string()) continue;
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, entita, campo));
    if (!chiave || chiave->suCancellazione == "SET NULL") continue;
    if (solo_cascata && chiave->suCancellazione != "CASCADE") continue;
    out.push_back({campo, {chiave->tabellaRiferita, valore.get<std::string>()}});
  }
  return out;
}

// Whether the place a moved record would return to is gone: the record its reference names,
// or one above that through the keys that delete a row with its parent, is absent here,
// goes with the delete here (`rimossi`) or is deleted by the incoming rows.
Risultato<bool> ritorno_perso(const Connessione& c, const std::set<ChiaveRecord>& rimossi, const Riepiloghi& loro,
                              const std::string& tabella, const Json& valore) {
  if (!valore.is_string()) return false;
  ChiaveRecord x{tabella, valore.get<std::string>()};
  // The keys among the tracked tables form no cycle; the bound only guards a damaged file.
  for (int passi = 0; passi < 64; ++passi) {
    if (rimossi.count(x)) return true;
    if (auto l = loro.find(x); l != loro.end() && l->second.eliminata) return true;
    VLM_ASSEGNA(RigaLocale r, riga_locale_leggi(c, x.first, x.second));
    if (!r.rowid || !r.immagine) return true;
    VLM_ASSEGNA(auto genitori, genitori_con_colonna(c, x.first, *r.immagine, true));
    if (genitori.empty()) return false;
    x = genitori.front().genitore;
  }
  return false;
}

// The rows that the delete of (tabella, rowid) removes here with it, parents before
// children, following the keys that delete a row with its parent. A row for which `resta`
// answers true stays, and so does everything beneath it.
using Resta = std::function<Risultato<bool>(const ChiaveEsterna&, const ChiaveRecord&)>;
Esito rimossi_visita(const Connessione& c, const std::string& tabella, std::int64_t rowid, const Resta& resta,
                     std::set<std::pair<std::string, std::int64_t>>& visti, std::vector<ChiaveRecord>& out) {
  VLM_ASSEGNA(const std::vector<ChiaveEsterna>* chiavi, chiavi_esterne(c));
  for (const auto& k : *chiavi) {
    if (k.tabellaRiferita != tabella || k.suCancellazione != "CASCADE" || !tabella_tracciata_verifica(k.tabella).ok())
      continue;
    std::vector<std::int64_t> figli;
    {
      VLM_ASSEGNA(Istruzione s,
                  Istruzione::prepara(c, "SELECT rowid FROM " + k.tabella + " WHERE " + identificatore_sql(k.colonna) +
                                             " = (SELECT \"id\" FROM " + tabella + " WHERE rowid = ?1)"));
      VLM_PROVA(s.lega(1, I(rowid)));
      VLM_PROVA(s.per_riga([&] { figli.push_back(s.intero(0)); }));
    }
    for (auto f : figli) {
      if (!visti.emplace(k.tabella, f).second) continue;
      VLM_ASSEGNA(auto uid, global_uid_di(c, k.tabella, f));
      if (!uid) continue;
      ChiaveRecord d{k.tabella, *uid};
      VLM_ASSEGNA(bool rimane, resta(k, d));
      if (rimane) continue;
      out.push_back(d);
      VLM_PROVA(rimossi_visita(c, k.tabella, f, resta, visti, out));
    }
  }
  return successo();
}

// The label of a local record as its registers show it; empty when it is not here.
Risultato<std::string> etichetta_registro(const Connessione& c, const ChiaveRecord& k) {
  VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c, k.first, k.second));
  std::optional<Json> immagine;
  if (rowid) {
    VLM_ASSEGNA(immagine, entita_istantanea(c, k.first, *rowid));
  }
  return entita_etichetta(std::nullopt, immagine);
}

// The label of a local record; a record whose own members name nothing (a protection layer)
// is named through the records its references name, as the preview names it, else by the
// first characters of its uid.
Risultato<std::string> etichetta_locale(const Connessione& c, const ChiaveRecord& k) {
  VLM_ASSEGNA(std::string etichetta, etichetta_registro(c, k));
  if (!etichetta.empty()) return etichetta;
  VLM_ASSEGNA(RigaLocale r, riga_locale_leggi(c, k.first, k.second));
  if (r.immagine) {
    Json copia = *r.immagine;
    for (auto& [nome, valore] : copia.items()) {
      if (!valore.is_string()) continue;
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, k.first, nome));
      if (!chiave) continue;
      VLM_ASSEGNA(std::string sopra, etichetta_registro(c, {chiave->tabellaRiferita, valore.get<std::string>()}));
      if (!sopra.empty()) valore = sopra;
    }
    etichetta = entita_etichetta_di(copia);
  }
  if (etichetta.empty()) etichetta = k.second.substr(0, std::min<std::size_t>(8, k.second.size()));
  return etichetta;
}

// Whether the reference `colonna` of the row before the pending commit `local_seq` named a
// row that is gone from this file: its package form then holds null.
// The stored before image of the pending commit `local_seq`, when it holds a JSON object.
Risultato<std::optional<Json>> immagine_prima_leggi(const Connessione& c, std::int64_t local_seq) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT before_json FROM audit_log WHERE local_seq = ?1"));
  VLM_PROVA(s.lega(1, I(local_seq)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<Json>{};
  auto testo = s.testo_opzionale(0);
  if (!testo) return std::optional<Json>{};
  auto grezza = json_leggi(*testo);
  if (!grezza.ok() || !grezza->is_object()) return std::optional<Json>{};
  return std::optional<Json>(std::move(*grezza));
}

Risultato<bool> riferimento_perso(const Connessione& c, std::int64_t local_seq, const std::string& colonna) {
  VLM_ASSEGNA(std::optional<Json> grezza, immagine_prima_leggi(c, local_seq));
  if (!grezza) return false;
  auto it = grezza->find(colonna);
  return it != grezza->end() && !it->is_null();
}

std::vector<FiglioRimosso> spostati_elenca(const std::vector<Spostamento>& spostati) {
  std::vector<FiglioRimosso> out;
  for (const auto& s : spostati) out.push_back({s.record.first, s.record.second, s.etichetta});
  return out;
}

// The image before a pending local delete, in package form, with the references to rows
// that pending deletes removed too: those rows are gone, so the package form holds null
// for them; their global uids are on record in the pending commits that removed them.
Risultato<Json> immagine_eliminata_completa(const Connessione& c, const std::string& entita, std::int64_t local_seq,
                                            Json img) {
  VLM_ASSEGNA(std::optional<Json> grezza, immagine_prima_leggi(c, local_seq));
  if (!grezza) return img;
  for (const auto& [campo, valore] : grezza->items()) {
    if (!valore.is_number_integer()) continue;
    auto it = img.find(campo);
    if (it == img.end() || !it->is_null()) continue;
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, entita, campo));
    if (!chiave) continue;
    VLM_ASSEGNA(Istruzione q, Istruzione::prepara(c,
                                                  "SELECT entity_global_uid FROM audit_log WHERE entity = ?1 AND "
                                                  "entity_id = ?2 AND action = 'delete' AND local_seq IS NOT NULL AND "
                                                  "pushed_in_package IS NULL AND entity_global_uid IS NOT NULL "
                                                  "ORDER BY id DESC LIMIT 1"));
    VLM_PROVA(q.lega(1, T(chiave->tabellaRiferita)));
    VLM_PROVA(q.lega(2, I(valore.get<std::int64_t>())));
    VLM_ASSEGNA(bool trovata, q.passo());
    if (trovata) *it = q.testo(0);
  }
  return img;
}

// Records deleted here (net, and absent now) whose delete would orphan incoming records:
// one "eliminaVsModifica" conflict (deleted by "mio") on the topmost deleted record, naming
// the incoming records beneath it; the conflicts of those records are folded into it.
Esito eliminazioni_locali_rileva(const Connessione& c, const std::vector<RigaPackage>& locali,
                                 const std::vector<RigaPackage>& in_arrivo, ConflittiPull& out) {
  const auto mio = righe_riassumi(locali);
  // Deleted here -> the row as it was before this file's first pending change (none when
  // this file created it).
  std::map<ChiaveRecord, std::optional<Json>> eliminate;
  for (const auto& [k, m] : mio) {
    if (!m.eliminata) continue;
    VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c, k.first, k.second));
    if (rowid) continue;
    eliminate.emplace(k, std::nullopt);
  }
  if (eliminate.empty()) return successo();
  const auto loro = righe_riassumi(in_arrivo);
  for (const auto& r : locali) {
    if (!r.entityGlobalUid) continue;
    auto it = eliminate.find({r.entity, *r.entityGlobalUid});
    if (it == eliminate.end() || it->second.has_value()) continue;
    if (r.before.is_object() && r.action != "create") {
      VLM_ASSEGNA(Json img, immagine_eliminata_completa(c, r.entity, r.localSeq, r.before));
      it->second = std::move(img);
    } else {
      it->second = Json();
    }
  }
  // The deleted record a deleted record went with (its parent through a cascading key).
  std::map<ChiaveRecord, ChiaveRecord> sopra;
  for (const auto& [k, img] : eliminate) {
    if (!img || !img->is_object()) continue;
    VLM_ASSEGNA(auto genitori, genitori_di(c, k.first, *img, true));
    for (const auto& g : genitori)
      if (g != k && eliminate.count(g)) {
        sopra.emplace(k, g);
        break;
      }
  }
  auto radice = [&](ChiaveRecord k) {
    for (std::size_t passi = 0; passi <= sopra.size(); ++passi) {
      auto it = sopra.find(k);
      if (it == sopra.end()) break;
      k = it->second;
    }
    return k;
  };
  // The newest incoming image of each incoming record that is not deleted there.
  std::map<ChiaveRecord, Json> ultime;
  for (const auto& r : in_arrivo)
    if (r.entityGlobalUid && r.after.is_object()) ultime[{r.entity, *r.entityGlobalUid}] = r.after;
  // Orphaned incoming record -> the deleted (or orphaned) record it hangs from.
  std::map<ChiaveRecord, ChiaveRecord> appesi;
  // A record this file holds outside the deleted subtree that the other side moved beneath
  // it -> its column and the record it was moved beneath. It hangs from nothing: when the
  // delete stands it returns to where it is here.
  std::map<ChiaveRecord, RiferimentoGenitore> spostati_in;
  for (bool cambiato = true; cambiato;) {
    cambiato = false;
    for (const auto& [k, l] : loro) {
      if (l.eliminata || appesi.count(k) || spostati_in.count(k)) continue;
      if (eliminate.count(k)) {
        appesi.emplace(k, k);
        cambiato = true;
        continue;
      }
      auto u = ultime.find(k);
      if (u == ultime.end()) continue;
      VLM_ASSEGNA(auto genitori, genitori_con_colonna(c, k.first, u->second, false));
      for (const auto& g : genitori)
        if (eliminate.count(g.genitore) || appesi.count(g.genitore)) {
          VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, k.first, k.second));
          if (qui) {
            // Moved out of it here (the move reaches the hub before the delete), or moved
            // beneath it there.
            if (l.campiCambiati.count(g.colonna)) {
              spostati_in.emplace(k, g);
              cambiato = true;
            }
            break;
          }
          appesi.emplace(k, g.genitore);
          cambiato = true;
          break;
        }
    }
  }
  if (appesi.empty() && spostati_in.empty()) return successo();
  auto radice_di = [&](ChiaveRecord k) {
    for (std::size_t passi = 0; passi <= appesi.size(); ++passi) {
      if (eliminate.count(k)) return radice(k);
      k = appesi.at(k);
    }
    return radice(k);
  };
  std::map<ChiaveRecord, std::vector<ChiaveRecord>> gruppi;
  for (const auto& [k, _] : appesi) gruppi[radice_di(k)].push_back(k);
  for (const auto& [k, g] : spostati_in) {
    const ChiaveRecord r = radice_di(g.genitore);
    gruppi[r];
    Spostamento x;
    x.record = k;
    x.colonna = g.colonna;
    VLM_ASSEGNA(RigaLocale qui, riga_locale_leggi(c, k.first, k.second));
    if (qui.immagine) {
      auto v = qui.immagine->find(g.colonna);
      if (v != qui.immagine->end()) x.ritorno = *v;
    }
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, k.first, g.colonna));
    if (chiave) {
      VLM_ASSEGNA(x.senzaRitorno, ritorno_perso(c, {}, loro, chiave->tabellaRiferita, x.ritorno));
    }
    VLM_ASSEGNA(x.etichetta, etichetta_locale(c, k));
    out.spostatiLoro[r].push_back(std::move(x));
  }
  std::set<ChiaveRecord> piegati;
  for (auto& [r, membri] : gruppi) {
    const auto& base = eliminate.at(r);
    const std::string etichetta =
        entita_etichetta(std::nullopt, base && base->is_object() ? base : std::optional<Json>());
    std::vector<FiglioRimosso> figli;
    for (const auto& k : membri) {
      if (k == r) continue;
      piegati.insert(k);
      auto u = ultime.find(k);
      figli.push_back(
          {k.first, k.second,
           entita_etichetta(std::nullopt, u != ultime.end() ? std::optional<Json>(u->second) : std::nullopt)});
    }
    // Every row the local delete removed beneath the record, each before the rows beneath it.
    std::vector<std::pair<std::size_t, RigaRipristino>> sotto;
    for (const auto& [k, img] : eliminate) {
      if (!img || !img->is_object() || radice(k) != r) continue;
      std::size_t profondita = 0;
      for (ChiaveRecord x = k; sopra.count(x) && profondita <= sopra.size(); x = sopra.at(x)) ++profondita;
      if (k != r) piegati.insert(k);
      sotto.push_back({profondita, {k, *img}});
    }
    std::stable_sort(sotto.begin(), sotto.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ConflittoSync* conflitto = nullptr;
    for (auto& x : out.conflitti)
      if (x.entity == r.first && x.entityGlobalUid == r.second) conflitto = &x;
    if (!conflitto) {
      ConflittoSync x;
      x.entity = r.first;
      x.entityGlobalUid = r.second;
      x.tipo = TipoConflitto::EliminaVsModifica;
      out.conflitti.push_back(std::move(x));
      conflitto = &out.conflitti.back();
    }
    conflitto->tipo = TipoConflitto::EliminaVsModifica;
    conflitto->eliminaMio = true;
    conflitto->righeRimosse = static_cast<std::int64_t>(figli.size());
    conflitto->figli = std::move(figli);
    if (auto sp = out.spostatiLoro.find(r); sp != out.spostatiLoro.end())
      conflitto->spostati = spostati_elenca(sp->second);
    auto& ripristino = out.ripristini[r];
    for (auto& [_, x] : sotto) ripristino.push_back(std::move(x));
    out.orfani.emplace(r, std::move(membri));
    out.etichette.emplace(r, etichetta);
  }
  std::vector<ConflittoSync> restanti;
  for (auto& x : out.conflitti)
    if (!piegati.count({x.entity, x.entityGlobalUid}) || out.orfani.count({x.entity, x.entityGlobalUid}))
      restanti.push_back(std::move(x));
  std::stable_sort(restanti.begin(), restanti.end(), [](const ConflittoSync& a, const ConflittoSync& b) {
    return std::tie(a.entity, a.entityGlobalUid) < std::tie(b.entity, b.entityGlobalUid);
  });
  out.conflitti = std::move(restanti);
  return successo();
}

Risultato<ConflittiPull> eliminazioni_remote_rileva(const Connessione& c, const std::vector<RigaPackage>& locali,
                                                    const std::vector<RigaPackage>& in_arrivo) {
  ConflittiPull out;
  out.conflitti = conflitti_rileva(locali, in_arrivo);
  const auto mio = righe_riassumi(locali);
  std::set<ChiaveRecord> pendenti;
  for (const auto& [k, m] : mio)
    if (!m.eliminata) pendenti.insert(k);
  if (pendenti.empty()) return out;
  const auto loro = righe_riassumi(in_arrivo);
  std::vector<ChiaveRecord> eliminate;
  for (const auto& [k, l] : loro)
    if (l.eliminata) eliminate.push_back(k);
  std::sort(eliminate.begin(), eliminate.end());
  // The first pending row of each record here: a creation makes the record new here.
  std::map<ChiaveRecord, const RigaPackage*> prime_locali;
  for (const auto& r : locali)
    if (r.entityGlobalUid) prime_locali.emplace(ChiaveRecord{r.entity, *r.entityGlobalUid}, &r);
  // Every local row each incoming delete would remove beneath its record. A row that the
  // other side still holds elsewhere (moved beneath the record here, or moved out of it
  // there) is no part of it: the delete leaves it, and what lies beneath it, in place.
  std::map<ChiaveRecord, std::vector<ChiaveRecord>> sotto;
  std::map<ChiaveRecord, std::vector<Spostamento>> spostati_sotto;
  std::set<ChiaveRecord> sotto_altri;
  for (const auto& k : eliminate) {
    VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c, k.first, k.second));
    if (!rowid) continue;
    std::vector<ChiaveRecord> discendenti;
    std::vector<std::pair<Spostamento, std::string>> spostati;  // with the table it returns to
    std::set<std::pair<std::string, std::int64_t>> visti;
    auto resta = [&](const ChiaveEsterna& chiave, const ChiaveRecord& d) -> Risultato<bool> {
      auto l = loro.find(d);
      if (l != loro.end() && l->second.eliminata) return false;  // deleted there too
      auto prima = prime_locali.find(d);
      if (prima != prime_locali.end() && prima->second->action == "create") return false;  // new here
      if (auto m = mio.find(d); m != mio.end() && m->second.campiCambiati.count(chiave.colonna)) {
        // Moved beneath the record here: the other side holds it where it was.
        Spostamento x;
        x.record = d;
        x.colonna = chiave.colonna;
        if (prima != prime_locali.end() && prima->second->before.is_object()) {
          auto v = prima->second->before.find(chiave.colonna);
          if (v != prima->second->before.end()) x.ritorno = *v;
          // The place it was moved from was deleted here since.
          if (x.ritorno.is_null()) {
            VLM_ASSEGNA(x.senzaRitorno, riferimento_perso(c, prima->second->localSeq, chiave.colonna));
          }
        }
        VLM_ASSEGNA(x.etichetta, etichetta_locale(c, d));
        spostati.emplace_back(std::move(x), chiave.tabellaRiferita);
        return true;
      }
      // Moved out of it by the other side, whose move is applied before its delete.
      return l != loro.end() && l->second.campiCambiati.count(chiave.colonna) > 0;
    };
    VLM_PROVA(rimossi_visita(c, k.first, *rowid, resta, visti, discendenti));
    std::set<ChiaveRecord> rimossi(discendenti.begin(), discendenti.end());
    rimossi.insert(k);
    for (auto& [x, tabella] : spostati) {
      if (!x.senzaRitorno) {
        VLM_ASSEGNA(x.senzaRitorno, ritorno_perso(c, rimossi, loro, tabella, x.ritorno));
      }
      spostati_sotto[k].push_back(std::move(x));
    }
    for (const auto& d : discendenti) sotto_altri.insert(d);
    sotto.emplace(k, std::move(discendenti));
  }
  std::set<ChiaveRecord> piegati;
  for (auto& [k, discendenti] : sotto) {
    if (sotto_altri.count(k)) continue;  // beneath another deleted record: decided with it
    std::vector<FiglioRimosso> figli;
    for (const auto& d : discendenti) {
      if (!pendenti.count(d)) continue;
      // Labelled from the row as this file holds it, as its registers and history show it.
      VLM_ASSEGNA(auto rowid_figlio, rowid_da_global_uid(c, d.first, d.second));
      std::optional<Json> immagine;
      if (rowid_figlio) {
        VLM_ASSEGNA(immagine, entita_istantanea(c, d.first, *rowid_figlio));
      }
      figli.push_back({d.first, d.second, entita_etichetta(std::nullopt, immagine)});
    }
    auto spostati = spostati_sotto.find(k);
    const bool con_spostati = spostati != spostati_sotto.end() && !spostati->second.empty();
    if (figli.empty() && !pendenti.count(k) && !con_spostati) continue;  // no unpushed work would go
    for (const auto& d : discendenti) piegati.insert(d);
    ConflittoSync* conflitto = nullptr;
    for (auto& x : out.conflitti)
      if (x.entity == k.first && x.entityGlobalUid == k.second) conflitto = &x;
    if (!conflitto) {
      ConflittoSync x;
      x.entity = k.first;
      x.entityGlobalUid = k.second;
      x.tipo = TipoConflitto::EliminaVsModifica;
      x.eliminaMio = false;
      out.conflitti.push_back(std::move(x));
      conflitto = &out.conflitti.back();
    }
    conflitto->figli = std::move(figli);
    conflitto->righeRimosse = static_cast<std::int64_t>(discendenti.size());
    if (con_spostati) {
      conflitto->spostati = spostati_elenca(spostati->second);
      VLM_ASSEGNA(std::string etichetta, etichetta_locale(c, k));
      out.etichetteLoro.emplace(k, std::move(etichetta));
      out.spostatiQui.emplace(k, std::move(spostati->second));
    }
    out.sottoalberi.emplace(k, std::move(discendenti));
  }
  if (out.sottoalberi.empty()) return out;
  // The conflicts of the records beneath are answered with their parent's.
  std::vector<ConflittoSync> restanti;
  for (auto& x : out.conflitti)
    if (!piegati.count({x.entity, x.entityGlobalUid})) restanti.push_back(std::move(x));
  std::stable_sort(restanti.begin(), restanti.end(), [](const ConflittoSync& a, const ConflittoSync& b) {
    return std::tie(a.entity, a.entityGlobalUid) < std::tie(b.entity, b.entityGlobalUid);
  });
  out.conflitti = std::move(restanti);
  return out;
}

}  // namespace

Risultato<ConflittiPull> conflitti_pull_rileva(const Connessione& c, const std::vector<RigaPackage>& locali,
                                               const std::vector<RigaPackage>& in_arrivo) {
  VLM_ASSEGNA(ConflittiPull out, eliminazioni_remote_rileva(c, locali, in_arrivo));
  VLM_PROVA(eliminazioni_locali_rileva(c, locali, in_arrivo, out));
  return out;
}

EsitoScelte scelte_pull_costruisci(const std::vector<ConflittoSync>& conflitti,
                                   const std::vector<Risoluzione>& risposte,
                                   const std::vector<EntitaEsclusa>& escludi) {
  EsitoScelte out;
  for (const auto& e : escludi) out.scelte.entitaEscluse.insert({e.entity, e.entityGlobalUid});
  std::vector<ChiaveRecord> righe_mie;
  for (const auto& k : conflitti) {
    if (out.scelte.entitaEscluse.count({k.entity, k.entityGlobalUid})) continue;
    const bool con_campo = k.tipo == TipoConflitto::CampoDiverso;
    const Risoluzione* risposta = nullptr;
    for (const auto& r : risposte) {
      if (r.entity != k.entity || r.entityGlobalUid != k.entityGlobalUid) continue;
      if (con_campo ? (r.campo && *r.campo == k.campo) : !r.campo) {
        risposta = &r;
        break;
      }
    }
    if (!risposta) {
      out.irrisolti.push_back(k);
      continue;
    }
    switch (k.tipo) {
      case TipoConflitto::CampoDiverso:
        if (risposta->mio) out.scelte.campiMiei.insert({k.entity, k.entityGlobalUid, k.campo});
        break;
      case TipoConflitto::EliminaVsModifica:
        if (risposta->mio) righe_mie.push_back({k.entity, k.entityGlobalUid});
        break;
      case TipoConflitto::RigaIntera:
      case TipoConflitto::ChiaveDoppia:
        if (risposta->mio)
          righe_mie.push_back({k.entity, k.entityGlobalUid});
        else
          out.scelte.righeLoro.insert({k.entity, k.entityGlobalUid});
        break;
    }
  }
  if (!out.irrisolti.empty()) return out;
  for (auto& k : righe_mie) out.scelte.entitaEscluse.insert(std::move(k));
  return out;
}

// ---------------------------------------------------------------------------------------
// Preview

namespace {

using Etichette = std::unordered_map<std::string, std::string>;

bool campo_nascosto(const std::string& entita, const std::string& campo) {
  static const std::set<std::string> sempre{"id", "global_uid", "created_at", "created_by", "updated_at", "updated_by"};
  if (sempre.count(campo)) return true;
  if (entita == "project" && campo == "sync_secret") return true;
  if (entita == "user_profile" && campo == "password_hash") return true;
  return false;
}

std::string etichetta_di(const Json& img) { return entita_etichetta_di(img); }
std::string etichetta_di(const std::optional<Json>& img) { return img ? entita_etichetta_di(*img) : std::string(); }

// What the labels of a pull read from this file, each record read once: within one read
// transaction a record's label stays what it was at the first look.
struct LettureEtichette {
  explicit LettureEtichette(const Connessione& c) : istantanee(c) {}
  IstantaneeRipetute istantanee;
  std::map<ChiaveRecord, std::string> locali;  // the local record's label; empty when none
};

// A foreign key holding a global uid shows the label of the record it names: the local
// one, else the one arriving in the same pull, else the uid's first 8 characters.
Risultato<Json> valore_visualizza(const Connessione& c, LettureEtichette& letture, const Etichette& etichette,
                                  const std::string& entita, const std::string& campo, const Json& valore) {
  VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, entita, campo));
  if (!chiave || !valore.is_string()) return valore;
  const std::string& uid = valore.get_ref<const std::string&>();
  ChiaveRecord riferito{chiave->tabellaRiferita, uid};
  auto nota = letture.locali.find(riferito);
  if (nota == letture.locali.end()) {
    std::string e;
    VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c, chiave->tabellaRiferita, uid));
    if (rowid) {
      VLM_ASSEGNA(std::optional<Json> img, letture.istantanee.leggi(chiave->tabellaRiferita, *rowid));
      e = etichetta_di(img);
    }
    nota = letture.locali.emplace(std::move(riferito), std::move(e)).first;
  }
  if (!nota->second.empty()) return Json(nota->second);
  if (auto it = etichette.find(uid); it != etichette.end() && !it->second.empty()) return Json(it->second);
  return Json(uid.substr(0, std::min<std::size_t>(8, uid.size())));
}

// The label of a record as a pull shows it. In a package a foreign key holds the global
// uid of the record it names: such members (the "…_id" ones) are first read as that
// record's label, so a proof test is labelled by its SIF's code, never by a raw uid.
Risultato<std::string> etichetta_pull(const Connessione& c, LettureEtichette& letture, const Etichette& etichette,
                                      const std::string& entita, const Json* img) {
  if (!img || !img->is_object()) return std::string();
  // Only the members shown differently are replaced, in a copy made only when there are any.
  std::vector<std::pair<std::string, Json>> mostrati;
  for (const auto& [nome, valore] : img->items()) {
    if (!valore.is_string() || nome.size() < 3 || nome.compare(nome.size() - 3, 3, "_id") != 0) continue;
    VLM_ASSEGNA(Json mostrato, valore_visualizza(c, letture, etichette, entita, nome, valore));
    if (!json_uguali(mostrato, valore)) mostrati.emplace_back(nome, std::move(mostrato));
  }
  if (mostrati.empty()) return etichetta_di(*img);
  Json copia = *img;
  for (auto& [nome, valore] : mostrati) copia[nome] = std::move(valore);
  return etichetta_di(copia);
}

}  // namespace

Risultato<Json> anteprima_pull_calcola(const Connessione& c) {
  // Every read of the preview in one read transaction: SQLite takes and drops the file's
  // lock once, not around each of the per-record reads, and they all see one state.
  VLM_ASSEGNA(Transazione lettura, Transazione::inizia(c, "BEGIN DEFERRED"));
  VLM_ASSEGNA(PreparazionePull prep, pull_prepara(c));
  // Records made on both sides with the same unique key are shown as the one record they
  // become: the local side read from the local record.
  VLM_ASSEGNA(std::vector<Unificazione> unificate, unificazioni_rileva(c, prep.righeLocali, prep.righeIn));
  VLM_PROVA(righe_rinomina(c, prep.righeLocali, unificate));
  VLM_ASSEGNA(ConflittiPull rilevati, conflitti_pull_rileva(c, prep.righeLocali, prep.righeIn));
  conflitti_unificati(rilevati.conflitti, unificate);
  const std::vector<ConflittoSync>& conflitti = rilevati.conflitti;
  std::set<ChiaveRecord> in_conflitto;
  for (const auto& k : conflitti) in_conflitto.insert({k.entity, k.entityGlobalUid});
  // The incoming records a delete made here would orphan are named by its conflict.
  for (const auto& [_, membri] : rilevati.orfani) in_conflitto.insert(membri.begin(), membri.end());
  Etichette etichette;
  for (const auto& r : prep.righeIn)
    if (r.entityGlobalUid && r.after.is_object()) etichette[*r.entityGlobalUid] = etichetta_di(r.after);
  // The rows a delete made here removed are named as they were before it.
  std::map<ChiaveRecord, const Json*> eliminate_qui;
  for (const auto& [_, righe] : rilevati.ripristini)
    for (const auto& x : righe) {
      eliminate_qui.emplace(x.chiave, &x.immagine);
      etichette.emplace(x.chiave.second, etichetta_di(x.immagine));
    }
  std::vector<ChiaveRecord> ordine;
  std::unordered_map<ChiaveRecord, std::vector<const RigaPackage*>, HashChiaveRecord> gruppi;
  for (const auto& r : prep.righeIn) {
    if (!r.entityGlobalUid) continue;
    ChiaveRecord k{r.entity, *r.entityGlobalUid};
    auto [it, nuovo] = gruppi.try_emplace(k);
    if (nuovo) ordine.push_back(k);
    it->second.push_back(&r);
  }
  Json righe = Json::array();
  // The preview writes nothing: references and labels looked up once stand for all its rows.
  GlobaliNoti noti;
  LettureEtichette letture(c);
  const Rinomine rinomine = rinomine_di(unificate);
  for (const auto& k : ordine) {
    const auto& gruppo = gruppi.at(k);
    const bool eliminata = gruppo.back()->action == "delete";
    const Unificazione* unita = unificazione_di(unificate, k.first, k.second);
    VLM_ASSEGNA(RigaLocale locale,
                riga_locale_leggi(c, k.first, unita ? unita->uidMio : k.second, noti, letture.istantanee));
    if (locale.immagine && !rinomine.empty()) VLM_PROVA(immagine_rinomina(c, k.first, *locale.immagine, rinomine));
    const Json* ultima = nullptr;
    for (auto it = gruppo.rbegin(); it != gruppo.rend(); ++it)
      if ((*it)->after.is_object()) {
        ultima = &(*it)->after;
        break;
      }
    std::map<std::string, Json> cambi;
    for (const auto* r : gruppo)
      for (auto& [campo, valore] : riga_modifiche_elenca(*r)) cambi[campo] = std::move(valore);
    Json campi = Json::array();
    if (!eliminata) {
      for (const auto& [campo, dopo] : cambi) {
        if (campo_nascosto(k.first, campo)) continue;
        Json prima(nullptr);
        if (locale.immagine) {
          auto it = locale.immagine->find(campo);
          if (it != locale.immagine->end()) prima = *it;
        }
        if (json_uguali(prima, dopo)) continue;
        Json x = Json::object();
        x["campo"] = campo;
        VLM_ASSEGNA(x["valorePrima"], valore_visualizza(c, letture, etichette, k.first, campo, prima));
        VLM_ASSEGNA(x["valoreDopo"], valore_visualizza(c, letture, etichette, k.first, campo, dopo));
        campi.push_back(std::move(x));
      }
    }
    Json riga = Json::object();
    riga["entity"] = k.first;
    riga["entityGlobalUid"] = k.second;
    const Json* nominata = ultima ? ultima : (locale.immagine ? &*locale.immagine : nullptr);
    if (auto it = eliminate_qui.find(k); !nominata && it != eliminate_qui.end()) nominata = it->second;
    VLM_ASSEGNA(riga["etichetta"], etichetta_pull(c, letture, etichette, k.first, nominata));
    riga["eNuova"] = !locale.rowid && !eliminata;
    riga["eliminata"] = eliminata;
    riga["campi"] = std::move(campi);
    riga["inConflitto"] = in_conflitto.count(k) > 0;
    righe.push_back(std::move(riga));
  }
  // A record deleted here that the incoming rows do not touch still shows its conflict.
  for (const auto& [r, etichetta] : rilevati.etichette) {
    if (gruppi.count(r)) continue;
    Json riga = Json::object();
    riga["entity"] = r.first;
    riga["entityGlobalUid"] = r.second;
    riga["etichetta"] = etichetta;
    riga["eNuova"] = false;
    riga["eliminata"] = false;
    riga["campi"] = Json::array();
    riga["inConflitto"] = true;
    righe.push_back(std::move(riga));
  }
  Json lista_conflitti = Json::array();
  for (const auto& k : conflitti) {
    Json j = conflitto_json(k);
    if (k.tipo == TipoConflitto::CampoDiverso) {
      VLM_ASSEGNA(j["tipo"]["valoreMio"], valore_visualizza(c, letture, etichette, k.entity, k.campo, k.valoreMio));
      VLM_ASSEGNA(j["tipo"]["valoreLoro"], valore_visualizza(c, letture, etichette, k.entity, k.campo, k.valoreLoro));
    }
    lista_conflitti.push_back(std::move(j));
  }
  Json versioni = Json::array();
  std::int64_t pacchetti = 0;
  std::optional<std::int64_t> revisione_hub;
  for (const auto& p : prep.pacchetti) {
    revisione_hub = p.revisione;
    if (p.proprio) continue;  // comes back from this file: nothing to show
    ++pacchetti;
    for (const auto& v : p.firmato.package.versioni) {
      Json x = Json::object();
      x["revisione"] = p.revisione;
      x["versionUid"] = v.versionUid;
      x["autore"] = v.author;
      x["messaggio"] = v.message;
      x["data"] = v.createdAt;
      versioni.push_back(std::move(x));
    }
  }
  VLM_ASSEGNA(std::int64_t non_salvate, modifiche_non_salvate_conta(c));
  Json out = Json::object();
  out["pacchetti"] = pacchetti;
  out["revisioneHub"] = revisione_hub ? Json(*revisione_hub) : Json(nullptr);
  out["versioni"] = std::move(versioni);
  out["righe"] = std::move(righe);
  out["conflitti"] = std::move(lista_conflitti);
  out["modificheNonSalvate"] = non_salvate;
  VLM_PROVA(lettura.conferma());
  return out;
}

// ---------------------------------------------------------------------------------------
// Resolution version

namespace {

std::optional<Json> righe_riapplica(std::optional<Json> stato, const std::vector<const RigaPackage*>& righe) {
  for (const auto* r : righe) {
    if (r->action == "delete") {
      stato.reset();
      continue;
    }
    if (!r->after.is_object()) continue;
    if (!stato) {
      stato = r->after;
      continue;
    }
    for (auto& [campo, valore] : riga_modifiche_elenca(*r)) (*stato)[campo] = std::move(valore);
  }
  return stato;
}

std::optional<Json> campi_aggiornamento_togli(std::optional<Json> img) {
  if (img && img->is_object()) {
    img->erase("updated_at");
    img->erase("updated_by");
  }
  return img;
}

std::vector<const RigaPackage*> righe_entita_filtra(const std::vector<RigaPackage>& righe, const ChiaveRecord& k) {
  std::vector<const RigaPackage*> out;
  for (const auto& r : righe)
    if (r.entityGlobalUid && r.entity == k.first && *r.entityGlobalUid == k.second) out.push_back(&r);
  return out;
}

std::set<ChiaveRecord> righe_chiavi_raccogli(const std::vector<RigaPackage>& righe) {
  std::set<ChiaveRecord> out;
  for (const auto& r : righe)
    if (r.entityGlobalUid) out.insert({r.entity, *r.entityGlobalUid});
  return out;
}

// Foreign keys of a package image back to local ids (a uid without a local row stays).
Risultato<Json> immagine_in_locale(const Connessione& c, const std::string& entita, Json img) {
  for (auto& [campo, valore] : img.items()) {
    if (!valore.is_string()) continue;
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, entita, campo));
    if (!chiave) continue;
    VLM_ASSEGNA(auto id, riferimento_risolvi(c, *chiave, valore.get_ref<const std::string&>()));
    if (id) valore = *id;
  }
  return img;
}

// Writes the time and author of the last change that `img` (package form) holds.
Esito timbri_allinea(const Connessione& c, const std::string& entita, std::int64_t rowid, const Json& img) {
  for (const char* nome : {"updated_at", "updated_by"}) {
    auto it = img.find(nome);
    if (it == img.end()) continue;
    VLM_ASSEGNA(ValoreSql v, valore_colonna_converti(c, entita, nome, *it));
    VLM_PROVA(comando_esegui(c, "UPDATE " + entita + " SET " + identificatore_sql(nome) + " = ?1 WHERE rowid = ?2",
                             {std::move(v), I(rowid)}));
  }
  return successo();
}

// For each record in `prima` whose state now differs from the incoming changes (none for
// the records in `assenti_loro`, and NULL for the references of `nulli_loro` that the
// other side's delete cleared) with the pending local commits replayed over them, one
// commit from that replayed state to the record as it stands, in one version of origin
// 'locale'. Returns 1 when written.
Risultato<std::int64_t> versione_risoluzione_scrivi(
    const Connessione& c, const Attore& attore, const std::map<ChiaveRecord, RigaLocale>& prima,
    const std::vector<RigaPackage>& locali, const std::vector<RigaPackage>& in_arrivo,
    const std::set<ChiaveRecord>& assenti_loro,
    const std::map<ChiaveRecord, std::map<std::string, std::string>>& nulli_loro) {
  std::optional<std::string> versione;
  const std::optional<std::string> autore_uid =
      attore.globalUid.empty() ? std::nullopt : std::optional<std::string>(attore.globalUid);
  for (const auto& [k, riga] : prima) {
    // A record removed on the other side with a deleted parent is absent there.
    std::optional<Json> loro =
        assenti_loro.count(k) ? std::nullopt : righe_riapplica(riga.immagine, righe_entita_filtra(in_arrivo, k));
    // A reference to a record the other side deleted is NULL there.
    if (auto n = nulli_loro.find(k); loro && loro->is_object() && n != nulli_loro.end())
      for (const auto& [colonna, uid] : n->second) {
        auto it = loro->find(colonna);
        if (it != loro->end() && it->is_string() && it->get_ref<const std::string&>() == uid) *it = nullptr;
      }
    const std::optional<Json> atteso = righe_riapplica(loro, righe_entita_filtra(locali, k));
    VLM_ASSEGNA(RigaLocale ora, riga_locale_leggi(c, k.first, k.second));
    std::optional<Json> attuale;
    if (ora.rowid) {
      VLM_ASSEGNA(attuale, entita_istantanea(c, k.first, *ora.rowid));
    }
    const auto a = campi_aggiornamento_togli(atteso);
    const auto b = campi_aggiornamento_togli(ora.immagine);
    if ((!a && !b) || (a && b && json_uguali(*a, *b))) {
      // Equal but for the time and author of the last change: the hub ends with the ones
      // the pending commits carry, and so does this file.
      if (atteso && ora.rowid && ora.immagine && !json_uguali(*atteso, *ora.immagine))
        VLM_PROVA(timbri_allinea(c, k.first, *ora.rowid, *atteso));
      continue;
    }
    std::string azione = attuale ? "update" : "delete";
    std::optional<Json> prima_img;
    if (!atteso) {
      azione = "create";
    } else {
      VLM_ASSEGNA(Json x, immagine_in_locale(c, k.first, *atteso));
      prima_img = std::move(x);
    }
    if (!attuale && !prima_img) continue;  // nothing on either side
    if (!versione) {
      versione = global_uid_nuovo();
      VLM_PROVA(comando_esegui(c,
                               "INSERT INTO version (version_uid, created_at, author, author_global_uid, message, "
                               "origin)\nVALUES (?1, ?2, ?3, ?4, ?5, 'locale')",
                               {T(*versione), T(adesso_testo()), T(attore.nome),
                                autore_uid ? T(*autore_uid) : ValoreSql::nullo(), T("Sync conflict resolution")}));
    }
    const std::int64_t id = ora.rowid.value_or(riga.rowid.value_or(0));
    VLM_PROVA(audit_registra(c, attore.nome, autore_uid, *versione, k.first, id, azione, prima_img, attuale));
  }
  return std::int64_t{versione ? 1 : 0};
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Attachments

namespace {

Esito blob_ricevuto_salva(const Connessione& c, const std::string& hash, const std::string& mime,
                          const std::string& contenuto) {
  if (sha256_hex(contenuto) != hash) return errore_con_testo(Errore("file.hash_mismatch"), "sha256", hash);
  VLM_PROVA(comando_esegui(
      c, "INSERT OR IGNORE INTO blob (sha256, size, mime, content, created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
      {T(hash), I(static_cast<std::int64_t>(contenuto.size())), T(mime), ValoreSql::di_blob(contenuto),
       T(adesso_testo())}));
  return successo();
}

// The mime type and bytes of an attachment kept in the hub database, the connection opened
// on first use; nothing when the hub holds no such attachment.
Risultato<std::optional<std::pair<std::string, std::string>>> blob_hub_db_leggi(std::optional<Connessione>& hub,
                                                                                const std::string& cartella,
                                                                                const std::string& hash) {
  if (!hub) {
    VLM_ASSEGNA(Connessione h, hub_db_apri_lettura(cartella));
    hub = std::move(h);
  }
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(*hub, "SELECT mime, content FROM blob WHERE sha256 = ?1"));
  VLM_PROVA(s.lega(1, T(hash)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<std::pair<std::string, std::string>>{};
  const void* p = sqlite3_column_blob(s.handle(), 1);
  const int n = sqlite3_column_bytes(s.handle(), 1);
  return std::optional<std::pair<std::string, std::string>>(
      std::pair{s.testo(0), std::string(static_cast<const char*>(p), p ? static_cast<std::size_t>(n) : 0)});
}

}  // namespace

Risultato<std::int64_t> allegati_hub_importa(const Connessione& c, const std::string& cartella,
                                             const std::map<std::string, std::string>& nomi) {
  VLM_ASSEGNA(std::vector<std::string> mancanti, blob_referenziati(c));
  std::int64_t copiati = 0;
  std::optional<Connessione> hub;
  for (const auto& hash : mancanti) {
    // Only a well-formed hash names a file or a row; any other value counts as missing.
    if (!hash_valido(hash)) continue;
    VLM_ASSEGNA(std::optional<std::string> contenuto, blob_hub_leggi(cartella, hash));
    if (contenuto) {
      auto it = nomi.find(hash);
      VLM_PROVA(
          blob_ricevuto_salva(c, hash, std::string(mime_da_nome(it != nomi.end() ? it->second : "")), *contenuto));
      ++copiati;
      continue;
    }
    // A damaged hub database is the team's file: its failure names it, not the project.
    auto letto = blob_hub_db_leggi(hub, cartella, hash);
    if (!letto.ok()) return errore_hub_danneggiato(std::move(letto).errore(), cartella);
    if (!*letto) continue;
    VLM_PROVA(blob_ricevuto_salva(c, hash, (*letto)->first, (*letto)->second));
    ++copiati;
  }
  return copiati;
}

// ---------------------------------------------------------------------------------------
// References that a delete cleared

namespace {

// One reference of a row to a record, through a key whose delete sets it to NULL.
struct RiferimentoTolto {
  ChiaveRecord riga;
  std::string colonna;
  ChiaveRecord riferito;
};

// The references that this file's pending deletes of the records in `riportati` cleared:
// the pending commits, saved with such a delete, that set a column of an ON DELETE SET NULL
// key from the deleted row's id to NULL.
Risultato<std::vector<RiferimentoTolto>> riferimenti_tolti_qui(const Connessione& c,
                                                               const std::set<ChiaveRecord>& riportati) {
  std::vector<RiferimentoTolto> out;
  if (riportati.empty()) return out;
  struct Grezza {
    std::string entita, uid, versione;
    std::optional<std::string> prima, dopo;
  };
  std::vector<Grezza> grezze;
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                  "SELECT entity, entity_global_uid, COALESCE(version_uid, ''), "
                                                  "before_json, after_json FROM audit_log WHERE local_seq IS NOT NULL "
                                                  "AND pushed_in_package IS NULL AND action = 'update' AND "
                                                  "entity_global_uid IS NOT NULL ORDER BY local_seq"));
    VLM_PROVA(s.per_riga([&] {
      grezze.push_back({s.testo(0), s.testo(1), s.testo(2), s.testo_opzionale(3), s.testo_opzionale(4)});
    }));
  }
  for (const auto& g : grezze) {
    if (!g.prima || !g.dopo || !tabella_tracciata_verifica(g.entita).ok()) continue;
    auto prima = json_leggi(*g.prima);
    auto dopo = json_leggi(*g.dopo);
    if (!prima.ok() || !dopo.ok() || !prima->is_object() || !dopo->is_object()) continue;
    for (const auto& [campo, valore] : prima->items()) {
      if (!valore.is_number_integer()) continue;
      auto d = dopo->find(campo);
      if (d == dopo->end() || !d->is_null()) continue;
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, g.entita, campo));
      if (!chiave || chiave->suCancellazione != "SET NULL") continue;
      // The delete saved in the same version as the cleared reference removed that row.
      VLM_ASSEGNA(Istruzione q, Istruzione::prepara(c,
                                                    "SELECT entity_global_uid FROM audit_log WHERE entity = ?1 AND "
                                                    "entity_id = ?2 AND action = 'delete' AND local_seq IS NOT NULL "
                                                    "AND pushed_in_package IS NULL AND COALESCE(version_uid, '') = ?3 "
                                                    "AND entity_global_uid IS NOT NULL ORDER BY id DESC LIMIT 1"));
      VLM_PROVA(q.lega(1, T(chiave->tabellaRiferita)));
      VLM_PROVA(q.lega(2, I(valore.get<std::int64_t>())));
      VLM_PROVA(q.lega(3, T(g.versione)));
      VLM_ASSEGNA(bool trovata, q.passo());
      if (!trovata) continue;
      ChiaveRecord riferito{chiave->tabellaRiferita, q.testo(0)};
      if (riportati.count(riferito)) out.push_back({{g.entita, g.uid}, campo, std::move(riferito)});
    }
  }
  return out;
}

// Puts back the references that are still NULL here; the time and author of the last
// change stay, as the delete left them.
Esito riferimenti_ripristina(const Connessione& c, const std::vector<RiferimentoTolto>& riferimenti) {
  for (const auto& x : riferimenti) {
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, x.riga.first, x.colonna));
    if (!chiave) continue;
    VLM_ASSEGNA(auto id, riferimento_risolvi(c, *chiave, x.riferito.second));
    if (!id) continue;
    const std::string colonna = identificatore_sql(x.colonna);
    VLM_PROVA(comando_esegui(
        c, "UPDATE " + x.riga.first + " SET " + colonna + " = ?1 WHERE global_uid = ?2 AND " + colonna + " IS NULL",
        {I(*id), T(x.riga.second)}));
  }
  return successo();
}

// The rows of this file that refer to the records in `tenuti`, through a key whose delete
// sets the reference to NULL: the other side's delete of those records cleared them there.
Risultato<std::vector<RiferimentoTolto>> riferimenti_a(const Connessione& c, const std::set<ChiaveRecord>& tenuti) {
  std::vector<RiferimentoTolto> out;
  if (tenuti.empty()) return out;
  VLM_ASSEGNA(const std::vector<ChiaveEsterna>* chiavi, chiavi_esterne(c));
  for (const auto& k : *chiavi) {
    if (k.suCancellazione != "SET NULL" || !tabella_tracciata_verifica(k.tabella).ok()) continue;
    for (const auto& t : tenuti) {
      if (t.first != k.tabellaRiferita) continue;
      VLM_ASSEGNA(Istruzione s,
                  Istruzione::prepara(c, "SELECT global_uid FROM " + k.tabella + " WHERE " +
                                             identificatore_sql(k.colonna) + " = (SELECT \"id\" FROM " + t.first +
                                             " WHERE global_uid = ?1) AND global_uid IS NOT NULL"));
      VLM_PROVA(s.lega(1, T(t.second)));
      VLM_PROVA(s.per_riga([&] { out.push_back({{k.tabella, s.testo(0)}, k.colonna, t}); }));
    }
  }
  return out;
}

// A moved record that the answers cannot let return to where it was, named with the
// record it was moved beneath.
Errore spostamento_rifiutato(const char* chiave, const Spostamento& x, const std::string& genitore) {
  Errore e(chiave);
  e.imposta("entity", x.record.first);
  e.imposta("entityGlobalUid", x.record.second);
  e.imposta("label", x.etichetta.empty() ? x.record.second.substr(0, std::min<std::size_t>(8, x.record.second.size()))
                                         : x.etichetta);
  e.imposta("parent", genitore);
  return e;
}

// What the answers make of the records moved beneath a deleted record by the side that did
// not delete it. Where the delete stands (taken from the other side, or kept here) each of
// them returns to where it was, never going with the delete: moved here, it is put back
// before the incoming rows are applied (`riportare`); moved there, its reference keeps the
// value it has here. Where the record comes back, the move stands. An answer that would keep
// such a record beneath the deleted one (an exclusion, or the moving side's value taken for
// its reference), or a record whose former place is deleted too, is refused naming it.
struct Ritorni {
  std::vector<const Spostamento*> riportare;
  std::set<ChiaveRecord> leggere;  // for the resolution version
};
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
    VLM_ASSEGNA(ValoreSql v, valore_colonna_converti(c, x->record.first, x->colonna, x->ritorno));
    VLM_PROVA(comando_esegui(
        c, "UPDATE " + x->record.first + " SET " + identificatore_sql(x->colonna) + " = ?1 WHERE global_uid = ?2",
        {std::move(v), T(x->record.second)}));
  }
  return successo();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Pull

Json esito_pull_json(const EsitoPull& e) {
  Json j = Json::object();
  j["pacchettiApplicati"] = e.pacchettiApplicati;
  j["nuovaRevisione"] = e.nuovaRevisione ? Json(*e.nuovaRevisione) : Json(nullptr);
  j["righeApplicate"] = e.righeApplicate;
  j["versioniRisoluzione"] = e.versioniRisoluzione;
  j["verificheNormalizzate"] = e.verificheNormalizzate;
  j["allegatiCopiati"] = e.allegatiCopiati;
  j["conflitti"] = conflitti_json(e.conflitti);
  return j;
}

namespace {

// The commits of a local record that took an incoming record whole are on the hub already
// in the form that counts: they are marked as carried by the last package that brought the
// record, and stay readable in this file's history.
Esito commit_assorbiti_segna(const Connessione& c, const std::vector<PacchettoApplicato>& pacchetti,
                             const std::set<ChiaveRecord>& assorbite) {
  for (const auto& k : assorbite) {
    const std::string* pacchetto = nullptr;
    for (const auto& p : pacchetti) {
      if (p.proprio) continue;
      for (const auto& r : p.firmato.package.righe)
        if (r.entityGlobalUid && r.entity == k.first && *r.entityGlobalUid == k.second)
          pacchetto = &p.firmato.package.meta.packageUid;
    }
    if (!pacchetto) continue;
    VLM_PROVA(comando_esegui(c,
                             "UPDATE audit_log SET pushed_in_package = ?1 WHERE entity = ?2 AND entity_global_uid = ?3 "
                             "AND local_seq IS NOT NULL AND pushed_in_package IS NULL",
                             {T(*pacchetto), T(k.first), T(k.second)}));
  }
  return successo();
}

}  // namespace

Risultato<EsitoPull> pull_applica(const Connessione& c, const Attore& attore, const std::vector<Risoluzione>& risposte,
                                  const std::vector<EntitaEsclusa>& escludi) {
  // Keeping one's own users or roles would write commits that only an administrator may push.
  auto utenti = [](const std::string& e) { return e == "user_profile" || e == "user_role"; };
  bool serve_amministratore = false;
  for (const auto& e : escludi) serve_amministratore = serve_amministratore || utenti(e.entity);
  for (const auto& r : risposte) serve_amministratore = serve_amministratore || (r.mio && utenti(r.entity));
  if (serve_amministratore) VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_AMMINISTRATORE));
  VLM_PROVA(modifiche_assenti_verifica(c));
  {
    VLM_ASSEGNA(std::string cartella, cartella_hub_collegata(c));
    VLM_PROVA(pacchetti_sospesi_risolvi(c, cartella));
    // A package that a holder committed to the hub database but left in "incoming" reaches
    // "applied" here, so that this pull and the others see it. Only a repair: a hub that
    // cannot be repaired now (busy, unreachable) is read as it stands.
    (void)revisione_hub_riallinea(cartella);
  }
  // The local rows are read under the write lock the apply then keeps: one lock for all
  // the reads and writes, and no commit of anyone else between what is read and written.
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c, "BEGIN IMMEDIATE"));
  VLM_ASSEGNA(PreparazionePull prep, pull_prepara(c));
  EsitoPull esito;
  if (prep.pacchetti.empty()) return esito;
  const std::int64_t nuova = prep.pacchetti.back().revisione;
  // A record made here and elsewhere with the same value of a unique key becomes one record
  // under the identity the hub knows: written now, in the transaction that an unanswered
  // conflict rolls back.
  VLM_ASSEGNA(std::vector<Unificazione> unificate, unificazioni_rileva(c, prep.righeLocali, prep.righeIn));
  VLM_PROVA(unificazioni_scrivi(c, unificate));
  VLM_PROVA(righe_rinomina(c, prep.righeLocali, unificate));
  VLM_ASSEGNA(ConflittiPull rilevati, conflitti_pull_rileva(c, prep.righeLocali, prep.righeIn));
  conflitti_unificati(rilevati.conflitti, unificate);
  EsitoScelte scelte = scelte_pull_costruisci(rilevati.conflitti, risposte, escludi);
  if (!scelte.irrisolti.empty()) {
    esito.conflitti = std::move(scelte.irrisolti);
    return esito;
  }
  // Kept ("keep mine", or excluded): the local record's commits carry its content to the
  // hub under the shared identity. Taken, or saying the same: it takes the incoming record
  // whole, and its own commits stay in this file's history without travelling, so that
  // they never write over the record on the hub.
  std::set<ChiaveRecord> assorbite;
  for (const auto& u : unificate) {
    ChiaveRecord k{u.tabella, u.uidLoro};
    if (u.eliminataLoro || scelte.scelte.entitaEscluse.count(k)) continue;
    if (!u.uguali && !scelte.scelte.righeLoro.count(k)) continue;
    assorbite.insert(k);
    scelte.scelte.righeLoro.insert(k);
  }
  if (!assorbite.empty())
    prep.righeLocali.erase(std::remove_if(prep.righeLocali.begin(), prep.righeLocali.end(),
                                          [&](const RigaPackage& r) {
                                            return r.entityGlobalUid && assorbite.count({r.entity, *r.entityGlobalUid});
                                          }),
                           prep.righeLocali.end());
  // A record deleted on the other side, with unpushed work beneath it here, decides for
  // its whole subtree: kept ("keep mine" or excluded), every row beneath it stays too and
  // the resolution version re-creates what the hub lost; taken, the delete removes them
  // all and the resolution version records that. Either way, on the other side these
  // records are gone with their parent.
  std::set<ChiaveRecord> esclusi;
  for (const auto& e : escludi) esclusi.insert({e.entity, e.entityGlobalUid});
  // A record deleted here whose delete would orphan incoming records: kept, they are not
  // applied and the resolution version removes them on the hub too; taken, the record
  // comes back with every row its delete removed, and the incoming records follow.
  // Excluded, it is kept like its own incoming changes; with incoming records beneath it, an
  // exclusion would remove on the hub what another workstation saved: it is refused.
  //
  // A record beneath it (one the delete removed here, or one the hub brings beneath it)
  // cannot be excluded either: whichever the answer for the record, the excluded one could
  // not keep its state here without the hub and the others losing their saved work on it or
  // ending different from this file for good. The exclusion is refused, naming the record.
  std::vector<RigaPackage> ripristino;
  std::set<ChiaveRecord> risolti_qui;
  for (const auto& [r, membri] : rilevati.orfani) {
    const bool con_figli = std::any_of(membri.begin(), membri.end(), [&](const ChiaveRecord& k) { return k != r; }) ||
                           rilevati.spostatiLoro.count(r) > 0;
    if (esclusi.count(r) && con_figli) {
      Errore e("sync.exclusion_orphans");
      e.imposta("entity", r.first);
      e.imposta("entityGlobalUid", r.second);
      e.imposta("label", rilevati.etichette[r]);
      return e;
    }
    std::map<ChiaveRecord, std::optional<Json>> sotto;
    for (const auto& k : membri) sotto.emplace(k, std::nullopt);
    for (const auto& x : rilevati.ripristini[r]) sotto[x.chiave] = x.immagine;
    for (const auto& [k, immagine] : sotto) {
      if (k == r || !esclusi.count(k)) continue;
      std::optional<Json> ultima = immagine;
      for (const auto& riga : prep.righeIn)
        if (riga.entityGlobalUid && riga.entity == k.first && *riga.entityGlobalUid == k.second &&
            riga.after.is_object())
          ultima = riga.after;
      Etichette etichette;
      for (const auto& riga : prep.righeIn)
        if (riga.entityGlobalUid && riga.after.is_object()) etichette[*riga.entityGlobalUid] = etichetta_di(riga.after);
      for (const auto& x : rilevati.ripristini[r]) etichette.emplace(x.chiave.second, etichetta_di(x.immagine));
      LettureEtichette letture(c);
      VLM_ASSEGNA(std::string etichetta, etichetta_pull(c, letture, etichette, k.first, ultima ? &*ultima : nullptr));
      if (etichetta.empty()) etichetta = k.second.substr(0, std::min<std::size_t>(8, k.second.size()));
      Errore e("sync.exclusion_beneath_deleted");
      e.imposta("entity", k.first);
      e.imposta("entityGlobalUid", k.second);
      e.imposta("label", etichetta);
      e.imposta("parent", rilevati.etichette[r]);
      return e;
    }
    if (scelte.scelte.entitaEscluse.count(r)) {
      for (const auto& k : membri) {
        scelte.scelte.entitaEscluse.insert(k);
        risolti_qui.insert(k);
      }
      continue;
    }
    for (const auto& x : rilevati.ripristini[r]) {
      RigaPackage p;
      p.entity = x.chiave.first;
      p.entityGlobalUid = x.chiave.second;
      p.action = "create";
      p.after = x.immagine;
      ripristino.push_back(std::move(p));
      risolti_qui.insert(x.chiave);
    }
  }
  VLM_ASSEGNA(Ritorni ritorni, ritorni_decidi(rilevati, scelte.scelte, esclusi));
  std::set<ChiaveRecord> assenti_loro;
  std::set<ChiaveRecord> tenuti;
  for (const auto& [k, sotto] : rilevati.sottoalberi) {
    const bool tenuto = scelte.scelte.entitaEscluse.count(k) > 0;
    assenti_loro.insert(k);
    if (tenuto) tenuti.insert(k);
    for (const auto& d : sotto) {
      assenti_loro.insert(d);
      if (tenuto) {
        scelte.scelte.entitaEscluse.insert(d);
        tenuti.insert(d);
      }
    }
  }
  // A record brought back by an answer comes back with the references to it that its
  // delete cleared. Deleted here and taken back from the hub: the references this file's
  // delete cleared are put back here, and the resolution version records them. Deleted
  // there and kept here: the other side's delete cleared them on the hub, so the
  // resolution version records them as they stand here, beside the records it re-creates.
  std::set<ChiaveRecord> riportati_qui;
  for (const auto& x : ripristino) riportati_qui.insert({x.entity, *x.entityGlobalUid});
  VLM_ASSEGNA(std::vector<RiferimentoTolto> tolti_qui, riferimenti_tolti_qui(c, riportati_qui));
  VLM_ASSEGNA(std::vector<RiferimentoTolto> tolti_loro, riferimenti_a(c, tenuti));
  std::map<ChiaveRecord, std::map<std::string, std::string>> nulli_loro;
  for (const auto& x : tolti_loro)
    if (!assenti_loro.count(x.riga)) nulli_loro[x.riga][x.colonna] = x.riferito.second;
  // The local rows before the pull: the records both sides touched, except those the user
  // excluded (an excluded record stays as it is here, and nothing is written that would
  // put its untouched local values over the other side's edit), and the subtrees above.
  const std::set<ChiaveRecord> chiavi_in = righe_chiavi_raccogli(prep.righeIn);
  std::set<ChiaveRecord> da_leggere = assenti_loro;
  da_leggere.insert(risolti_qui.begin(), risolti_qui.end());
  for (const auto& x : tolti_qui) da_leggere.insert(x.riga);
  da_leggere.insert(ritorni.leggere.begin(), ritorni.leggere.end());
  for (const auto& [k, _] : nulli_loro) da_leggere.insert(k);
  for (const auto& k : righe_chiavi_raccogli(prep.righeLocali))
    if (chiavi_in.count(k) && !esclusi.count(k)) da_leggere.insert(k);
  std::map<ChiaveRecord, RigaLocale> prima;
  for (const auto& k : da_leggere) {
    VLM_ASSEGNA(RigaLocale r, riga_locale_leggi(c, k.first, k.second));
    prima.emplace(k, std::move(r));
  }
  VLM_PROVA(ritorni_applica(c, ritorni.riportare));
  // Recorded by the resolution version, not as a pulled change.
  if (!ripristino.empty()) VLM_PROVA(righe_applica(c, {}, ripristino, SceltePull{}, false));
  VLM_PROVA(riferimenti_ripristina(c, tolti_qui));
  const std::string ora = adesso_testo();
  for (const auto& p : prep.pacchetti) {
    const Package& pk = p.firmato.package;
    if (p.proprio) {
      // This file's own package: its commits are pushed, the revision is its own.
      VLM_PROVA(comando_esegui(c,
                               "UPDATE sync_package SET hub_revision = ?1, applied_at = COALESCE(applied_at, ?2) WHERE "
                               "package_uid = ?3 AND hub_revision IS NULL",
                               {I(p.revisione), T(ora), T(pk.meta.packageUid)}));
      VLM_PROVA(audit_segna_inviati(c, pk.meta.packageUid, ultimo_seq(pk)));
      continue;
    }
    // The signature names no sender: the authors of user and role changes are checked
    // against this database as the earlier packages left it.
    VLM_PROVA(autori_verifica(c, pk));
    auto applicate = righe_applica(c, pk.versioni, pk.righe, scelte.scelte);
    if (!applicate.ok()) return collisione_nominata(std::move(applicate).errore(), pk, "sync.pull_collides");
    esito.righeApplicate += *applicate;
    ++esito.pacchettiApplicati;
    VLM_PROVA(comando_esegui(c,
                             "INSERT INTO sync_package (package_uid, base_revision, project_fingerprint, "
                             "from_user_global_uid, created_at, content_hash, signature, applied_at, hub_revision) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                             {T(pk.meta.packageUid), I(pk.meta.baseRevision), T(pk.meta.projectFingerprint),
                              pk.meta.fromUserGlobalUid ? T(*pk.meta.fromUserGlobalUid) : ValoreSql::nullo(),
                              T(pk.meta.createdAt), T(p.firmato.contentHash), T(p.firmato.signature), T(ora),
                              I(p.revisione)}));
  }
  VLM_PROVA(commit_assorbiti_segna(c, prep.pacchetti, assorbite));
  VLM_ASSEGNA(esito.versioniRisoluzione,
              versione_risoluzione_scrivi(c, attore, prima, prep.righeLocali, prep.righeIn, assenti_loro, nulli_loro));
  VLM_ASSEGNA(esito.allegatiCopiati, allegati_hub_importa(c, prep.cartella, allegati_riferiti_raccogli(prep.righeIn)));
  VLM_ASSEGNA(esito.verificheNormalizzate, sif::verifiche_sil_ricalcola_corrente(c));
  VLM_PROVA(stato_hub_locale_aggiorna(c, nuova, "last_pull_at"));
  VLM_PROVA(t.conferma());
  esito.nuovaRevisione = nuova;
  return esito;
}

}  // namespace vlm::sync
