// The synchronisation operations behind the commands: push with its consolidation under
// the hub lock, publish, connect and clone, and the repairs of what a killed holder left.
#include "sync/orchestrazione.h"

#include "aggiunte_hub.h"
#include "esclusioni_passate.h"
#include "lettore_hub.h"
#include "omonimi.h"
#include "ruoli.h"

#include "core/file.h"
#include "core/ganci_prova.h"
#include "core/tempo.h"
#include "core/testo.h"
#include "db/blob.h"
#include "db/file_verificati.h"
#include "db/progetto.h"
#include "db/storia.h"
#include "db/utenti.h"
#include "db/versioni.h"
#include "sync/applica.h"
#include "sync/autori.h"
#include "sync/hub.h"
#include "sync/pacchetto.h"
#include "sync/raccolta.h"
#include "sync/unici.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <set>

namespace vlm::sync {

namespace fs = std::filesystem;

namespace {

using namespace parametri;
ValoreSql TO(const std::optional<std::string>& s) { return s ? T(*s) : ValoreSql::nullo(); }

std::string testo_di(const fs::path& p) { return utf8_ripara(p.string()); }

bool file_regolare_senza_link(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool qualcosa_esiste(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// Records the hub database just placed by a publish; a failure only costs a check later.
void hub_pubblicato_registra(const fs::path& db) {
  auto c = Connessione::apri(nome_per_sqlite(db), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  if (!c.ok()) return;
  auto id = identita_file_db_leggi(*c, db);
  auto segni = controllo_aggiunte_hub().segni(*c);
  if (id.ok()) identita_registra(*id, db, segni.ok() ? *segni : std::vector<std::int64_t>{});
}

Errore rifiuto_push(std::int64_t base, std::int64_t hub) {
  Errore e("sync.push_rejected");
  e.imposta("base", base);
  e.imposta("hub", hub);
  return e;
}

fs::path claim_percorso(const std::string& cartella, std::int64_t revisione) {
  return fs::path(cartella) / HUB_APPLICATI / (revisione_dieci_cifre(revisione) + ".claim");
}

// Under the lock, before anything else: a holder that committed to the hub database and
// then failed (or died) before moving its package file or writing the state file left
// them behind the database; its claim, and the claims of holders that never committed,
// are cleared.
Esito hub_riallinea(const std::string& cartella, const Connessione& hub) {
  VLM_ASSEGNA(StatoHub stato, stato_hub_leggi(cartella));
  VLM_ASSEGNA(std::optional<std::int64_t> rev_db, revisione_db_leggi(hub));
  const fs::path dir(cartella);
  if (rev_db) {
    VLM_ASSEGNA(Istruzione s,
                Istruzione::prepara(hub,
                                    "SELECT package_uid, hub_revision FROM sync_package WHERE "
                                    "base_revision IS NOT NULL AND hub_revision >= ?1 ORDER BY hub_revision"));
    VLM_PROVA(s.lega(1, I(std::min(stato.revision, *rev_db))));
    VLM_PROVA(s.per_riga([&]() -> Esito {
      const std::string uid = s.testo(0);
      const fs::path destinazione = dir / HUB_APPLICATI / nome_applicato(s.intero(1), uid);
      const fs::path origine = dir / HUB_IN_ARRIVO / (uid + ".json");
      if (qualcosa_esiste(destinazione) || !file_regolare_senza_link(origine)) return successo();
      VLM_PROVA(cartella_crea(dir / HUB_APPLICATI));
      VLM_ASSEGNA(bool spostato, file_sposta_senza_sostituire(origine, destinazione));
      (void)spostato;
      return successo();
    }));
    if (*rev_db > stato.revision) VLM_PROVA(stato_hub_scrivi(cartella, *rev_db));
  }
  if (DIR* d = ::opendir((dir / HUB_APPLICATI).c_str())) {
    std::vector<std::string> claim;
    while (dirent* e = ::readdir(d)) {
      std::string nome = e->d_name;
      if (nome.size() > 6 && nome.compare(nome.size() - 6, 6, ".claim") == 0) claim.push_back(nome);
    }
    ::closedir(d);
    for (const auto& nome : claim) {
      auto rev = testo_in_intero(std::string_view(nome).substr(0, nome.size() - 6));
      bool registrata = false;
      if (rev) {
        VLM_ASSEGNA(std::int64_t n,
                    intero_seleziona(hub, "SELECT COUNT(*) FROM sync_package WHERE hub_revision = ?1", {I(*rev)}));
        registrata = n > 0;
      }
      if (!registrata) ::unlink((dir / HUB_APPLICATI / nome).c_str());
    }
  }
  return successo();
}

}  // namespace

// A holder that committed to the hub database and then could not write the state file (or
// died) left the file behind the database: it is brought up to the database before the
// early check of a push, so that the pusher whose own state write failed is not refused
// by its own package.
namespace {

// The same, with the hub database already open for reading as `hub_lettura`.
Risultato<std::int64_t> revisione_hub_riallinea_con(const std::string& cartella, const Connessione& hub_lettura) {
  VLM_ASSEGNA(StatoHub stato, stato_hub_leggi(cartella));
  VLM_ASSEGNA(std::optional<std::int64_t> rev_db, revisione_db_leggi(hub_lettura));
  if (!rev_db || *rev_db <= stato.revision) return stato.revision;
  VLM_ASSEGNA(BloccoHub blocco, hub_blocca(cartella));
  VLM_ASSEGNA(Connessione hub, hub_db_apri(cartella));
  VLM_PROVA(hub_riallinea(cartella, hub));
  VLM_ASSEGNA(StatoHub dopo, stato_hub_leggi(cartella));
  return dopo.revision;
}

}  // namespace

Risultato<std::int64_t> revisione_hub_riallinea(const std::string& cartella) {
  LettoreHub hub(cartella);
  return revisione_hub_riallinea(hub);
}

Risultato<std::int64_t> revisione_hub_riallinea(LettoreHub& hub) {
  auto aperta = hub.apri();
  if (!aperta.ok()) return std::move(aperta).errore();
  return revisione_hub_riallinea_con(hub.cartella(), **aperta);
}

namespace {

// An active user (by global uid) of the hub database with a role.
Risultato<bool> utente_abilitato(const Connessione& hub, const std::optional<std::string>& global_uid) {
  if (!global_uid) return false;
  VLM_ASSEGNA(std::int64_t n, intero_seleziona(hub,
                                               "SELECT COUNT(*) FROM user_profile u JOIN user_role r ON "
                                               "r.user_profile_id = u.id WHERE u.global_uid = ?1 AND u.active = 1",
                                               {T(*global_uid)}));
  return n > 0;
}

// A delete removes on the hub only what the package itself deletes: a row that goes with
// its parent although the pushing file never deleted it (it excluded the row from a pull)
// is another workstation's saved work, and the push is refused naming it. A row whose own
// members name nothing (a comment of an SRS) is named by the record it belongs to, which
// went with the same delete or is still on the hub.
Esito rimozioni_verifica(const Connessione& hub, const Package& p, std::int64_t ultimo_audit) {
  std::set<std::pair<std::string, std::string>> eliminate;
  for (const auto& r : p.righe)
    if (r.action == "delete" && r.entityGlobalUid) eliminate.insert({r.entity, *r.entityGlobalUid});
  if (eliminate.empty()) return successo();
  struct Rimossa {
    std::string entita, uid;
    std::optional<Json> prima;
  };
  std::vector<Rimossa> rimosse;
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(hub,
                                                  "SELECT entity, COALESCE(entity_global_uid, ''), before_json FROM "
                                                  "audit_log WHERE id > ?1 AND action = 'delete' ORDER BY id"));
    VLM_PROVA(s.lega(1, I(ultimo_audit)));
    VLM_PROVA(s.per_riga([&] {
      std::optional<Json> prima;
      if (auto testo = s.testo_opzionale(2)) {
        auto j = json_leggi(*testo);
        if (j.ok() && j->is_object()) prima = std::move(*j);
      }
      rimosse.push_back({s.testo(0), s.testo(1), std::move(prima)});
    }));
  }
  // The label of the row the hub's key `chiave` names by `id`: gone with this delete, or here.
  auto etichetta_riferita = [&](const ChiaveEsterna& chiave, const Json& id) -> Risultato<std::string> {
    for (const auto& x : rimosse)
      if (x.entita == chiave.tabellaRiferita && x.prima && json_uguali(x.prima->value("id", Json()), id))
        return entita_etichetta_di(*x.prima);
    VLM_ASSEGNA(Istruzione q,
                Istruzione::prepara(hub, "SELECT rowid FROM " + chiave.tabellaRiferita + " WHERE \"id\" = ?1"));
    VLM_PROVA(q.lega(1, I(id.get<std::int64_t>())));
    VLM_ASSEGNA(bool trovata, q.passo());
    if (!trovata) return std::string();
    VLM_ASSEGNA(std::optional<Json> img, entita_istantanea(hub, chiave.tabellaRiferita, q.intero(0)));
    return entita_etichetta(std::nullopt, img);
  };
  for (const auto& x : rimosse) {
    if (eliminate.count({x.entita, x.uid})) continue;
    std::string etichetta = entita_etichetta(std::nullopt, x.prima);
    if (etichetta.empty() && x.prima) {
      for (const auto& [campo, valore] : x.prima->items()) {
        if (!valore.is_number_integer()) continue;
        VLM_ASSEGNA(auto chiave, chiave_esterna_trova(hub, x.entita, campo));
        if (!chiave || chiave->suCancellazione != "CASCADE") continue;
        VLM_ASSEGNA(etichetta, etichetta_riferita(*chiave, valore));
        if (!etichetta.empty()) break;
      }
    }
    if (etichetta.empty()) etichetta = x.uid.substr(0, std::min<std::size_t>(8, x.uid.size()));
    Errore e("sync.delete_removes_saved");
    e.imposta("entity", x.entita);
    e.imposta("entityGlobalUid", x.uid);
    e.imposta("label", etichetta);
    return e;
  }
  return successo();
}

Esito allegati_importa(const Connessione& hub, const std::string& cartella, const std::vector<RigaPackage>& righe) {
  for (const auto& [hash, nome] : allegati_riferiti_raccogli(righe)) {
    VLM_ASSEGNA(bool presente, blob_esiste(hub, hash));
    if (presente) continue;
    VLM_ASSEGNA(std::optional<std::string> contenuto, blob_hub_leggi(cartella, hash));
    if (!contenuto) continue;
    VLM_PROVA(blob_salva_verificato(hub, nome, hash, *contenuto));
  }
  return successo();
}

}  // namespace

// Users and roles change only by the hand of someone who is an active administrator of
// the hub as the package's earlier versions leave it.
Esito autori_verifica(const Connessione& hub, const Package& p) {
  VLM_ASSEGNA(AutoritaUtenti autorita, AutoritaUtenti::leggi(hub));
  const auto rifiuti = autori_rifiutati(autorita, p.versioni, p.righe);
  if (!rifiuti.empty()) return cambio_vietato(p.meta.packageUid, rifiuti.front().entita);
  return successo();
}

Json esito_push_json(const EsitoPush& e) {
  Json j = Json::object();
  j["inviato"] = e.inviato;
  j["nuovaRevisione"] = e.nuovaRevisione ? Json(*e.nuovaRevisione) : Json(nullptr);
  j["versioni"] = e.versioni;
  j["righe"] = e.righe;
  j["allegati"] = e.allegati;
  j["accantonate"] = accantonate_json(e.accantonate);
  return j;
}

Risultato<std::int64_t> hub_consolida_pacchetto(const std::string& cartella, const std::string& package_uid,
                                                const PacchettoScritto* proprio) {
  const fs::path dir(cartella);
  const fs::path in_arrivo = dir / HUB_IN_ARRIVO / (package_uid + ".json");
  VLM_ASSEGNA(BloccoHub blocco, hub_blocca(cartella));
  std::optional<fs::path> claim;
  bool confermato = false;
  std::int64_t nuova = 0;
  auto r = [&]() -> Esito {
    VLM_ASSEGNA(Connessione hub, hub_db_apri(cartella));
    VLM_ASSEGNA(const std::int64_t versione_aperta, intero_seleziona(hub, "PRAGMA data_version"));
    pausa_prova("hub");
    // The rows are applied with the same few statements per table and column set.
    hub.cache_abilita();
    VLM_PROVA(hub_riallinea(cartella, hub));
    VLM_ASSEGNA(std::string byte, file_hub_leggi(in_arrivo, HUB_PACCHETTO_BYTE_MASSIMI));
    std::optional<PackageFirmato> letto;
    if (!proprio || !proprio->pacchetto || sha256_esadecimale(byte) != proprio->impronta_file) {
      auto da_file = pacchetto_leggi(byte);
      if (!da_file.ok()) return errore_con_testo(Errore("sync.malformed_package"), "package", package_uid);
      letto = std::move(*da_file);
    }
    const PackageFirmato& f = letto ? *letto : *proprio->pacchetto;
    const std::int64_t base = f.package.meta.baseRevision;
    VLM_ASSEGNA(std::string segreto, sync_secret_leggi(hub));
    VLM_ASSEGNA(std::string impronta, sync_fingerprint_leggi(hub));
    VLM_PROVA(pacchetto_verifica(f, segreto, impronta));
    VLM_ASSEGNA(StatoHub stato, stato_hub_leggi(cartella));
    VLM_ASSEGNA(std::optional<std::int64_t> rev_db, revisione_db_leggi(hub));
    const std::int64_t revisione = std::max(stato.revision, rev_db.value_or(std::numeric_limits<std::int64_t>::min()));
    if (base != revisione) return rifiuto_push(base, revisione);
    VLM_PROVA(autori_verifica(hub, f.package));
    // The next revision is claimed by name before anything is written: two holders
    // never both commit it.
    VLM_PROVA(cartella_crea(dir / HUB_APPLICATI));
    const fs::path cp = claim_percorso(cartella, base + 1);
    auto reclamato = file_nuovo_crea(cp, MODO_FILE_GRUPPO);
    if (!reclamato.ok()) return errore_io_percorso(cp, reclamato.errore());
    if (!*reclamato) return Errore("sync.hub_busy");
    claim = cp;
    VLM_ASSEGNA(Transazione t, Transazione::inizia(hub, "BEGIN IMMEDIATE"));
    VLM_ASSEGNA(std::int64_t ultimo_audit, intero_seleziona(hub, "SELECT COALESCE(MAX(id), 0) FROM audit_log", {}));
    // A row that would hold a unique key another record holds on the hub: the pushing file
    // has not pulled that record yet, and must, to answer the conflict.
    auto applicate = righe_applica(hub, f.package.versioni, f.package.righe, SceltePull{});
    if (!applicate.ok())
      return collisione_nominata(hub, std::move(applicate).errore(), f.package.righe, "sync.push_collides");
    VLM_PROVA(rimozioni_verifica(hub, f.package, ultimo_audit));
    VLM_PROVA(allegati_importa(hub, cartella, f.package.righe));
    VLM_ASSEGNA(bool pusher_ok, utente_abilitato(hub, f.package.meta.fromUserGlobalUid));
    if (!pusher_ok) return cambio_vietato(package_uid, "user_profile");
    // The revision lives in the hub database: the package's row is committed only while
    // no package holds a later revision than its base.
    VLM_ASSEGNA(std::int64_t dopo,
                intero_seleziona(hub, "SELECT COUNT(*) FROM sync_package WHERE hub_revision > ?1", {I(base)}));
    if (dopo > 0) {
      VLM_ASSEGNA(auto attuale, revisione_db_leggi(hub));
      return rifiuto_push(base, attuale.value_or(base));
    }
    const std::string ora = adesso_testo();
    VLM_PROVA(comando_esegui(hub,
                             "INSERT INTO sync_package (package_uid, base_revision, project_fingerprint, "
                             "from_user_global_uid, created_at, content_hash, signature, applied_at, hub_revision) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                             {T(package_uid), I(base), T(f.package.meta.projectFingerprint),
                              TO(f.package.meta.fromUserGlobalUid), T(f.package.meta.createdAt), T(f.contentHash),
                              T(f.signature), T(ora), I(base + 1)}));
    blocco.sospensione_prova();
    // A holder whose lock was taken over writes nothing.
    VLM_PROVA(blocco.verifica());
    VLM_PROVA(t.conferma());
    confermato = true;
    nuova = base + 1;
    // The hub as this push left it, checked when opened and written by no one else since,
    // needs no whole-file check at the next push from this workstation.
    auto pulita = identita_pulita_leggi(hub, dir / HUB_DB, versione_aperta);
    if (pulita.ok() && *pulita) {
      // With the marks of this state: the next consolidation here reads only what the
      // others add after them.
      auto segni = controllo_aggiunte_hub().segni(hub);
      identita_registra(**pulita, dir / HUB_DB, segni.ok() ? *segni : std::vector<std::int64_t>{});
    }
    return successo();
  }();
  if (!r.ok()) {
    if (claim) ::unlink(claim->c_str());
    if (!confermato) ::unlink(in_arrivo.c_str());
    return std::move(r).errore();
  }
  // The hub database holds the package: a failure from here on is mended by the next
  // holder of the lock, which brings "applied" and the state file up to the database.
  auto spostato = file_sposta_senza_sostituire(in_arrivo, dir / HUB_APPLICATI / nome_applicato(nuova, package_uid));
  if (spostato.ok() && *spostato) (void)stato_hub_scrivi(cartella, nuova);
  if (claim) ::unlink(claim->c_str());
  return nuova;
}

namespace {

// The largest localSeq of a package written by this file, from its file in the hub, taken
// only when the file's content still has the hash this file recorded for it.
std::optional<std::int64_t> ultimo_seq_dal_file(const std::string& cartella, const std::string& uid, std::int64_t rev,
                                                const std::string& hash) {
  const fs::path dir(cartella);
  for (const fs::path& p : {dir / HUB_APPLICATI / nome_applicato(rev, uid), dir / HUB_IN_ARRIVO / (uid + ".json")}) {
    auto byte = file_hub_leggi(p, HUB_PACCHETTO_BYTE_MASSIMI);
    if (!byte.ok()) continue;
    auto f = pacchetto_leggi(*byte);
    if (!f.ok() || f->package.meta.packageUid != uid) continue;
    if (sha256_esadecimale(pacchetto_serializza(f->package)) != hash) continue;
    std::int64_t m = 0;
    for (const auto& r : f->package.righe) m = std::max(m, r.localSeq);
    return m;
  }
  return std::nullopt;
}

}  // namespace

Esito pacchetti_sospesi_risolvi(const Connessione& c, const std::string& cartella) {
  LettoreHub hub(cartella);
  return pacchetti_sospesi_risolvi(c, hub);
}

Esito pacchetti_sospesi_risolvi(const Connessione& c, LettoreHub& lettore) {
  const std::string& cartella = lettore.cartella();
  struct Sospeso {
    std::string uid;
    std::string creato;
    std::string hash;
  };
  std::vector<Sospeso> sospesi;
  {
    VLM_ASSEGNA(Istruzione s,
                Istruzione::prepara(c,
                                    "SELECT package_uid, created_at, content_hash FROM sync_package WHERE "
                                    "hub_revision IS NULL AND base_revision IS NOT NULL ORDER BY id"));
    VLM_PROVA(s.per_riga([&] { sospesi.push_back({s.testo(0), s.testo(1), s.testo(2)}); }));
  }
  if (sospesi.empty()) return successo();
  VLM_ASSEGNA(const Connessione* aperta, lettore.apri());
  const Connessione& hub = *aperta;
  for (const auto& p : sospesi) {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(hub,
                                                  "SELECT hub_revision FROM sync_package WHERE package_uid = ?1 AND "
                                                  "hub_revision IS NOT NULL"));
    VLM_PROVA(s.lega(1, T(p.uid)));
    VLM_ASSEGNA(bool accolto, s.passo());
    if (!accolto) {
      // The hub never got it (and never will: its file is gone or is removed now).
      ::unlink((fs::path(cartella) / HUB_IN_ARRIVO / (p.uid + ".json")).c_str());
      VLM_PROVA(comando_esegui(c, "DELETE FROM sync_package WHERE package_uid = ?1", {T(p.uid)}));
      continue;
    }
    const std::int64_t rev = s.intero(0);
    std::optional<std::int64_t> ultimo = ultimo_seq_dal_file(cartella, p.uid, rev, p.hash);
    VLM_PROVA(transazione_esegui(c, "BEGIN IMMEDIATE", [&]() -> Esito {
      std::int64_t limite = 0;
      if (ultimo) {
        limite = *ultimo;
      } else {
        // Without the file: the commits saved before the package was made.
        VLM_ASSEGNA(limite, intero_seleziona(c,
                                             "SELECT COALESCE(MAX(local_seq), 0) FROM audit_log WHERE local_seq IS NOT "
                                             "NULL AND pushed_in_package IS NULL AND ts <= ?1",
                                             {T(p.creato)}));
      }
      VLM_PROVA(comando_esegui(c, "UPDATE sync_package SET hub_revision = ?1, applied_at = ?2 WHERE package_uid = ?3",
                               {I(rev), T(adesso_testo()), T(p.uid)}));
      VLM_PROVA(audit_segna_inviati(c, p.uid, limite));
      VLM_ASSEGNA(std::int64_t nota, revisione_nota_leggi(c));
      if (rev == nota + 1) VLM_PROVA(stato_hub_locale_aggiorna(c, rev, "last_push_at"));
      return successo();
    }));
  }
  return successo();
}

namespace {

// A record made here with the unique key of a hub record that this file passed by (excluded
// from a pull) takes that record's identity before the push, as a pull would have made it:
// this file's content then reaches the hub as a change of that record, instead of a second
// record that the hub cannot hold.
// `hub`: the push's reader of the hub database.
Esito omonimi_unifica(const Connessione& c, LettoreHub& hub, Package& p) {
  VLM_ASSEGNA(std::vector<RigaPackage> omonimi, omonimi_hub_leggi(c, hub, p.righe));
  std::vector<Unificazione> unificate;
  if (!omonimi.empty()) {
    VLM_ASSEGNA(unificate, unificazioni_rileva(c, p.righe, omonimi));
  }
  const bool utenti_fatti = std::any_of(p.righe.begin(), p.righe.end(), [](const RigaPackage& r) {
    return r.entity == "user_profile" && r.action == "create";
  });
  if (unificate.empty() && !utenti_fatti) return successo();
  // A user made here that the hub holds under its identity keeps this file's roles whole.
  bool ruoli_tolti = false;
  VLM_PROVA(transazione_esegui(c, "BEGIN IMMEDIATE", [&]() -> Esito {
    VLM_PROVA(unificazioni_scrivi(c, unificate));
    VLM_ASSEGNA(const Connessione* h, hub.apri());
    VLM_ASSEGNA(ruoli_tolti, ruoli_fatti_qui_allinea(c, *h));
    return successo();
  }));
  if (unificate.empty() && !ruoli_tolti) return successo();
  VLM_ASSEGNA(auto raccolte, righe_locali_raccogli(c));
  p.versioni = std::move(raccolte.first);
  p.righe = std::move(raccolte.second);
  return successo();
}

}  // namespace

namespace {

// The versions whose user or role change the hub would refuse are set aside, so that the
// rest of the work goes on; the package is collected again without them.
// `hub`: the hub database, open for reading.
Risultato<std::vector<VersioneAccantonata>> versioni_rifiutate_accantona(const Connessione& c, const Connessione& hub,
                                                                         Package& p) {
  VLM_ASSEGNA(std::vector<VersioneAccantonata> accantonate, accantonamenti_esegui(c, hub, p.versioni, p.righe));
  VLM_ASSEGNA(bool trattenute, riferimenti_accantonati_trattieni(c, hub, p.righe));
  if (accantonate.empty() && !trattenute) return accantonate;
  VLM_ASSEGNA(auto raccolte, righe_locali_raccogli(c));
  p.versioni = std::move(raccolte.first);
  p.righe = std::move(raccolte.second);
  return accantonate;
}

}  // namespace

Risultato<EsitoPush> sync_push_esegui(const Connessione& c, const std::optional<std::string>& utente_global_uid) {
  VLM_ASSEGNA(std::string cartella, cartella_hub_collegata(c));
  VLM_ASSEGNA(auto raccolte, righe_locali_raccogli(c));
  if (raccolte.second.empty()) return EsitoPush{};
  VLM_ASSEGNA(std::int64_t sospesi, intero_seleziona(c,
                                                     "SELECT COUNT(*) FROM sync_package WHERE hub_revision IS NULL "
                                                     "AND base_revision IS NOT NULL"));
  // The hub database is opened once for the push's reads of it, and closed before the
  // package goes to the hub.
  std::optional<LettoreHub> lettore;
  lettore.emplace(cartella);
  VLM_PROVA(pacchetti_sospesi_risolvi(c, *lettore));
  VLM_ASSEGNA(std::int64_t nota, revisione_nota_leggi(c));
  if (sospesi > 0) {
    // Resolving may have marked commits pushed: collect again. With no package pending
    // nothing was resolved and the rows collected stand.
    VLM_ASSEGNA(raccolte, righe_locali_raccogli(c));
    if (raccolte.second.empty()) return EsitoPush{};
  }
  Package p;
  p.meta.packageUid = global_uid_nuovo();
  VLM_ASSEGNA(p.meta.projectFingerprint, sync_fingerprint_leggi(c));
  p.meta.baseRevision = nota;
  p.meta.fromUserGlobalUid = utente_global_uid;
  p.meta.createdAt = adesso_testo();
  p.meta.schemaVersion = 1;
  // Every collected commit is marked pushed with the package, also those that the order
  // of sending leaves out.
  std::int64_t ultimo = 0;
  for (const auto& r : raccolte.second) ultimo = std::max(ultimo, r.localSeq);
  p.versioni = std::move(raccolte.first);
  p.righe = std::move(raccolte.second);
  EsitoPush esito;
  {
    VLM_ASSEGNA(const Connessione* hub, lettore->apri());
    VLM_ASSEGNA(std::int64_t revisione_hub, lettore->nomina(revisione_hub_riallinea_con(cartella, *hub)));
    if (revisione_hub != nota) return rifiuto_push(nota, revisione_hub);
    VLM_ASSEGNA(esito.accantonate, versioni_rifiutate_accantona(c, *hub, p));
    if (p.righe.empty()) return esito;
    VLM_PROVA(pusher_accantonato_verifica(c, *hub, utente_global_uid, p.righe));
    VLM_PROVA(tenuti_qui_verifica(c, *lettore, p.righe));
    VLM_PROVA(omonimi_unifica(c, *lettore, p));
    VLM_PROVA(pusher_abilitato_verifica(c, *hub, utente_global_uid, p.righe));
  }
  lettore.reset();
  for (const auto& [hash, nome] : allegati_riferiti_raccogli(p.righe)) {
    if (blob_hub_esiste(cartella, hash)) continue;
    VLM_ASSEGNA(bool presente, blob_esiste(c, hash));
    if (!presente || !hash_valido(hash)) continue;
    VLM_ASSEGNA(std::string contenuto, blob_leggi(c, hash));
    VLM_PROVA(blob_hub_scrivi(cartella, hash, contenuto));
    ++esito.allegati;
  }
  VLM_ASSEGNA(std::string segreto, sync_secret_leggi(c));
  const std::string uid = p.meta.packageUid;
  esito.versioni = static_cast<std::int64_t>(p.versioni.size());
  esito.righe = static_cast<std::int64_t>(p.righe.size());
  PackageFirmato f = pacchetto_firma(std::move(p), segreto);
  const auto& m = f.package.meta;
  // Pending until the hub answers: recorded before the file is written.
  VLM_PROVA(comando_esegui(c,
                           "INSERT INTO sync_package (package_uid, base_revision, project_fingerprint, "
                           "from_user_global_uid, created_at, content_hash, signature, applied_at, hub_revision) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, NULL)",
                           {T(uid), I(m.baseRevision), T(m.projectFingerprint), TO(m.fromUserGlobalUid), T(m.createdAt),
                            T(f.contentHash), T(f.signature)}));
  PacchettoScritto proprio{&f, {}};
  auto scritto = pacchetto_scrivi(cartella, f, &proprio.impronta_file);
  if (!scritto.ok()) {
    (void)comando_esegui(c, "DELETE FROM sync_package WHERE package_uid = ?1", {T(uid)});
    return std::move(scritto).errore();
  }
  auto rev = hub_consolida_pacchetto(cartella, uid, &proprio);
  if (!rev.ok()) {
    // Settles the pending record now when the hub can tell; otherwise the next push does.
    (void)pacchetti_sospesi_risolvi(c, cartella);
    return errore_hub_danneggiato(std::move(rev).errore(), cartella);
  }
  VLM_PROVA(transazione_esegui(c, "BEGIN IMMEDIATE", [&]() -> Esito {
    VLM_PROVA(comando_esegui(c, "UPDATE sync_package SET applied_at = ?1, hub_revision = ?2 WHERE package_uid = ?3",
                             {T(adesso_testo()), I(*rev), T(uid)}));
    VLM_PROVA(audit_segna_inviati(c, uid, ultimo));
    VLM_PROVA(stato_hub_locale_aggiorna(c, *rev, "last_push_at"));
    return successo();
  }));
  esito.inviato = true;
  esito.nuovaRevisione = *rev;
  return esito;
}

namespace {

// The hub carries every password hash: no active account may still open with the initial
// password.
Esito password_iniziali_assenti_verifica(const Connessione& c) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT user_uid, password_hash FROM user_profile WHERE active = 1 AND "
                                                "password_hash IS NOT NULL ORDER BY id"));
  const std::string iniziale = password_iniziale_amministratore();
  return s.per_riga([&]() -> Esito {
    if (password_verifica(iniziale, s.testo(1)))
      return errore_con_stringa(Errore("sync.initial_password"), "user", s.testo(0));
    return successo();
  });
}

// What a killed publish of an earlier version left in the hub folder (".<uuid>.tmp", with
// its journal): it holds every password hash and the project's secret.
void pubblicazioni_abbandonate_rimuovi(const fs::path& dir) {
  file_abbandonati_rimuovi(dir, [](std::string_view nome) {
    if (nome.size() != 1 + 36 + 4 || nome.front() != '.' || nome.substr(37) != ".tmp") return false;
    for (std::size_t i = 1; i < 37; ++i) {
      const char ch = nome[i];
      const bool trattino = i == 9 || i == 14 || i == 19 || i == 24;
      if (trattino ? ch != '-' : !((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
    }
    return true;
  });
}

// Undoes the genesis row `genesi`, the pushed marks and the link of a publish that failed
// or lost: the link this file had before (`collegamento`) comes back.
Esito genesi_annulla(const Connessione& c, const std::string& genesi, const std::optional<StatoHubLocale>& collegamento,
                     const std::string& impronta) {
  return transazione_esegui(c, "BEGIN IMMEDIATE", [&]() -> Esito {
    VLM_PROVA(
        comando_esegui(c, "UPDATE audit_log SET pushed_in_package = NULL WHERE pushed_in_package = ?1", {T(genesi)}));
    VLM_PROVA(comando_esegui(c, "DELETE FROM sync_package WHERE package_uid = ?1", {T(genesi)}));
    if (collegamento) {
      VLM_PROVA(comando_esegui(c,
                               "UPDATE hub_sync_state SET hub_folder = ?1, last_known_hub_revision = ?2 WHERE "
                               "project_fingerprint = ?3",
                               {TO(collegamento->hub_folder), I(collegamento->last_known_hub_revision), T(impronta)}));
    } else {
      VLM_PROVA(comando_esegui(c, "DELETE FROM hub_sync_state WHERE project_fingerprint = ?1", {T(impronta)}));
    }
    return successo();
  });
}

// Every attachment of the project into the hub's attachment folder, but those already there.
Esito allegati_pubblica(const Connessione& c, const std::string& cartella) {
  std::vector<std::string> hash;
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT sha256 FROM blob"));
    VLM_PROVA(s.per_riga([&] { hash.push_back(s.testo(0)); }));
  }
  for (const auto& h : hash) {
    if (!hash_valido(h) || blob_hub_esiste(cartella, h)) continue;
    VLM_ASSEGNA(std::string contenuto, blob_leggi(c, h));
    VLM_PROVA(blob_hub_scrivi(cartella, h, contenuto));
  }
  return successo();
}

}  // namespace

Risultato<StatoSync> sync_pubblica_esegui(const Connessione& c, const std::optional<std::string>& utente_global_uid,
                                          const std::string& cartella) {
  VLM_PROVA(modifiche_assenti_verifica(c));
  VLM_PROVA(password_iniziali_assenti_verifica(c));
  VLM_ASSEGNA(std::optional<StatoHubLocale> collegamento, stato_hub_locale_leggi(c));
  if (collegamento && collegamento->hub_folder &&
      file_regolare_senza_link(fs::path(*collegamento->hub_folder) / HUB_DB))
    return errore_con_stringa(Errore("sync.already_connected"), "path", *collegamento->hub_folder);
  const fs::path dir(cartella);
  VLM_PROVA(cartella_crea(dir));
  if (qualcosa_esiste(dir / HUB_DB)) return errore_con_stringa(Errore("sync.hub_exists"), "path", cartella);
  pubblicazioni_abbandonate_rimuovi(dir);
  const std::string genesi = global_uid_nuovo();
  const std::string ora = adesso_testo();
  VLM_ASSEGNA(std::string impronta, sync_fingerprint_leggi(c));
  VLM_PROVA(transazione_esegui(c, "BEGIN IMMEDIATE", [&]() -> Esito {
    VLM_PROVA(
        comando_esegui(c,
                       "INSERT INTO sync_package (package_uid, base_revision, project_fingerprint, "
                       "from_user_global_uid, created_at,\n                                   content_hash, "
                       "signature, applied_at, hub_revision)\n         VALUES (?1, NULL, ?2, ?3, ?4, '', '', ?4, 0)",
                       {T(genesi), T(impronta), TO(utente_global_uid), T(ora)}));
    VLM_PROVA(audit_segna_inviati(c, genesi, std::numeric_limits<std::int64_t>::max()));
    VLM_PROVA(collegamento_scrivi(c, cartella, 0));
    return successo();
  }));
  auto annulla = [&] { return genesi_annulla(c, genesi, collegamento, impronta); };
  // The hub database holds every password hash and the project's secret: it is built,
  // cleaned and checked in the program's private folder, its owner's alone, so that a
  // kill leaves nothing of it on the team's medium (the start-up clears the private
  // folder); only the finished file is copied into the hub folder, through a sibling that
  // is the team's (owner and group) and is put in place without replacing anything.
  std::optional<FileInCorso> in_corso;
  auto costruzione = file_in_costruzione_percorso(dir / HUB_DB);
  struct Pulizia {
    fs::path p;
    ~Pulizia() {
      if (p.empty()) return;
      for (const char* coda : {"", "-journal", "-wal", "-shm"}) ::unlink((p.string() + coda).c_str());
    }
  } pulizia;
  Esito costruito = [&]() -> Esito {
    VLM_PROVA(costruzione);
    VLM_ASSEGNA(in_corso, FileInCorso::crea(*costruzione));
    pulizia.p = *costruzione;
    // VACUUM INTO fills the empty file and keeps its mode.
    VLM_PROVA(comando_esegui(c, "VACUUM INTO ?1", {T(costruzione->string())}));
    VLM_ASSEGNA(Connessione copia,
                Connessione::apri(costruzione->string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX));
    VLM_PROVA(copia.esegui("DELETE FROM login_attempt; DELETE FROM document_access; DELETE FROM dirty_entity;"));
    return integrita_verifica(copia, *costruzione);
  }();
  if (!costruito.ok()) {
    VLM_PROVA(annulla());
    return std::move(costruito).errore();
  }
  // Held until the state file is written: two publishers never both create a hub here.
  auto blocco = hub_blocca(cartella);
  if (!blocco.ok()) {
    VLM_PROVA(annulla());
    return std::move(blocco).errore();
  }
  auto collocato = qualcosa_esiste(dir / HUB_DB)
                       ? Risultato<bool>(false)
                       : file_copia_colloca_senza_sostituire(*costruzione, dir / HUB_DB, ".tmp", MODO_FILE_GRUPPO);
  if (!collocato.ok() || !*collocato) {
    VLM_PROVA(annulla());
    if (!collocato.ok()) return std::move(collocato).errore();
    return errore_con_stringa(Errore("sync.hub_exists"), "path", cartella);
  }
  // The hub database in place is a byte-for-byte copy of the file checked whole above, and
  // nobody writes it while the lock is held: it is recorded as this program left it, so the
  // first push from this workstation needs no whole-file check either.
  hub_pubblicato_registra(dir / HUB_DB);
  for (auto sotto : {HUB_IN_ARRIVO, HUB_APPLICATI, HUB_BLOBS}) VLM_PROVA(cartella_crea(dir / sotto));
  VLM_PROVA(stato_hub_scrivi(cartella, 0));
  blocco->rilascia();
  VLM_PROVA(allegati_pubblica(c, cartella));
  return sync_stato_leggi(c);
}

Risultato<StatoSync> sync_collega_esegui(const Connessione& c, const std::string& cartella) {
  VLM_ASSEGNA(StatoHub stato, stato_hub_leggi(cartella));
  (void)stato;
  {
    auto aperto = hub_db_apri_lettura(cartella);
    if (!aperto.ok()) return errore_hub_danneggiato(std::move(aperto).errore(), cartella);
    Connessione hub = std::move(aperto).valore();
    VLM_ASSEGNA(std::string impronta_hub, sync_fingerprint_leggi(hub));
    VLM_ASSEGNA(std::string impronta, sync_fingerprint_leggi(c));
    if (impronta_hub != impronta) return Errore("sync.wrong_project");
    // A copy made before the hub was published holds the same fingerprint but not the
    // hub's history: it must be cloned instead.
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(hub,
                                                  "SELECT package_uid FROM sync_package WHERE base_revision IS NULL "
                                                  "AND hub_revision IS NOT NULL ORDER BY id DESC LIMIT 1"));
    VLM_ASSEGNA(bool riga, s.passo());
    if (!riga) return Errore("sync.not_from_hub");
    VLM_ASSEGNA(std::int64_t n,
                intero_seleziona(c, "SELECT COUNT(*) FROM sync_package WHERE package_uid = ?1", {T(s.testo(0))}));
    if (n == 0) return Errore("sync.not_from_hub");
  }
  VLM_PROVA(collegamento_registra(c, cartella));
  return sync_stato_leggi(c);
}

Esito sync_clona_esegui(const std::string& cartella, const fs::path& destinazione) {
  if (qualcosa_esiste(destinazione))
    return errore_con_stringa(Errore("project.file_exists"), "path", testo_di(destinazione));
  VLM_ASSEGNA(StatoHub prima, stato_hub_leggi(cartella));
  (void)prima;
  const fs::path cartella_dest = destinazione.parent_path().empty() ? fs::path(".") : destinazione.parent_path();
  // The copy holds the hub's secret and every password hash: it is built and made this
  // workstation's in the program's private folder, its owner's alone, and only the
  // finished file reaches the destination's folder, through a temporary sibling put in
  // place without replacing anything. What killed clones left in either folder goes
  // first (".<name>.tmp" is the name earlier versions built under).
  const std::string nome_antico = "." + testo_di(destinazione.filename()) + ".tmp";
  file_abbandonati_rimuovi(cartella_dest, [&](std::string_view nome) { return nome == nome_antico; });
  VLM_ASSEGNA(const fs::path temporaneo, file_in_costruzione_percorso(destinazione));
  struct Pulizia {
    const fs::path& p;
    bool attiva = false;
    ~Pulizia() {
      if (!attiva) return;
      for (const char* coda : {"", "-journal", "-wal", "-shm"}) ::unlink((p.string() + coda).c_str());
    }
  } pulizia{temporaneo};
  std::int64_t revisione = 0;
  // Held until the end, connections included.
  std::optional<FileInCorso> in_corso;
  {
    VLM_ASSEGNA(BloccoHub blocco, hub_blocca(cartella));
    VLM_ASSEGNA(in_corso, FileInCorso::crea(temporaneo));
    pulizia.attiva = true;
    // SQLite's online backup: a consistent copy of a live database, whatever its journal,
    // from a hub database whose schema was checked first.
    VLM_ASSEGNA(Connessione hub, hub_db_apri_lettura(cartella));
    VLM_ASSEGNA(Connessione copia, Connessione::apri(temporaneo.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX));
    sqlite3_backup* b = sqlite3_backup_init(copia.handle(), "main", hub.handle(), "main");
    if (!b) return errore_da_sqlite(copia.handle(), sqlite3_errcode(copia.handle()));
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) return errore_da_sqlite(GuastoSqlite{true, rc, std::string(sqlite3_errstr(rc))});
    // Nothing of the hub's is unsaved here. Cleared before the copy opens as a project: what
    // the opening recomputes (a composite device that follows its components, where one
    // workstation changed the device and another its components) is this workstation's
    // unsaved change, to be saved and pushed like any other.
    VLM_PROVA(copia.esegui("DELETE FROM dirty_entity;"));
    VLM_ASSEGNA(StatoHub stato, stato_hub_leggi(cartella));
    // The revision the copy reflects, from the copy's own record.
    VLM_ASSEGNA(std::optional<std::int64_t> rev_copia, revisione_db_leggi(copia));
    revisione = std::max(stato.revision, rev_copia.value_or(std::numeric_limits<std::int64_t>::min()));
  }
  {
    VLM_ASSEGNA(Connessione nuova, progetto_apri_db(temporaneo));
    VLM_PROVA(nuova.esegui("DELETE FROM hub_sync_state;"));
    VLM_PROVA(collegamento_scrivi(nuova, cartella, revisione));
  }  // closed: every byte is in the file before it is copied
  auto collocato = file_copia_colloca_senza_sostituire(temporaneo, destinazione, ".tmp");
  if (!collocato.ok()) return errore_io_percorso(destinazione, collocato.errore());
  if (!*collocato) return errore_con_stringa(Errore("project.file_exists"), "path", testo_di(destinazione));
  return successo();
}

}  // namespace vlm::sync
