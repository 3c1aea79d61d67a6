// What a pull and its preview start from: the packages the hub consolidated since the
// known revision, read and verified in order; this file's unpushed rows with what earlier
// exclusions left for the hub to supply; and the conflicts between the two sides.
#include "preparazione.h"

#include "catene.h"
#include "chiavi_unite.h"
#include "eliminazioni.h"
#include "esclusioni_passate.h"
#include "omonimi.h"
#include "ruoli.h"

#include "core/file.h"
#include "db/progetto.h"
#include "db/storia.h"
#include "db/versioni.h"
#include "sync/collegamento.h"
#include "sync/hub.h"
#include "sync/pacchetto.h"
#include "sync/raccolta.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iterator>
#include <limits>

namespace vlm::sync {

namespace fs = std::filesystem;

namespace {

using namespace parametri;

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

}  // namespace

std::int64_t ultimo_seq(const Package& p) {
  std::int64_t m = 0;
  for (const auto& r : p.righe) m = std::max(m, r.localSeq);
  return m;
}

Risultato<PreparazionePull> pull_prepara(const Connessione& c) {
  VLM_ASSEGNA(std::string cartella, cartella_hub_collegata(c));
  LettoreHub hub(cartella);
  return pull_prepara(c, hub);
}

Risultato<PreparazionePull> pull_prepara(const Connessione& c, LettoreHub& hub) {
  PreparazionePull prep;
  prep.cartella = hub.cartella();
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
  if (coperti == 0) {
    prep.righeLocali = std::move(locali.second);
  } else {
    for (auto& r : locali.second)
      if (r.localSeq > coperti) prep.righeLocali.push_back(std::move(r));
  }
  prep.riepilogoLocali = righe_riassumi(prep.righeLocali);
  // The records the hub holds beneath a delete made here that this file passed by come
  // first, read from the hub, also when no package arrives.
  VLM_ASSEGNA(Richiamati richiamati, richiamati_raccogli(c, hub, prep.righeLocali, prep.riepilogoLocali, prep.righeIn));
  if (!richiamati.righe.empty()) {
    std::move(richiamati.versioni.begin(), richiamati.versioni.end(), std::back_inserter(prep.versioniIn));
    std::move(prep.righeIn.begin(), prep.righeIn.end(), std::back_inserter(richiamati.righe));
    prep.righeIn = std::move(richiamati.righe);
  }
  // So do the records the hub holds with a unique value that pending work here takes.
  VLM_ASSEGNA(Richiamati omonimi,
              omonimi_passati_raccogli(c, hub, prep.righeLocali, prep.riepilogoLocali, prep.righeIn));
  if (!omonimi.righe.empty()) {
    std::move(omonimi.versioni.begin(), omonimi.versioni.end(), std::back_inserter(prep.versioniIn));
    std::move(prep.righeIn.begin(), prep.righeIn.end(), std::back_inserter(omonimi.righe));
    prep.righeIn = std::move(omonimi.righe);
  }
  // So do the users the incoming rows name that this file passed by, where one made here
  // holds the same user id.
  VLM_ASSEGNA(Richiamati utenti, utenti_passati_raccogli(c, hub, prep.righeLocali, prep.righeIn));
  if (!utenti.righe.empty()) {
    std::move(prep.righeIn.begin(), prep.righeIn.end(), std::back_inserter(utenti.righe));
    prep.righeIn = std::move(utenti.righe);
  }
  // So do the deletes the hub holds of records this file kept by an earlier exclusion and
  // that its unpushed work now builds on.
  VLM_ASSEGNA(Richiamati tenuti, tenuti_qui_raccogli(c, hub, prep.righeLocali, prep.righeIn));
  if (!tenuti.righe.empty()) {
    for (const auto& r : tenuti.righe) prep.tenutiQui.insert({r.entity, *r.entityGlobalUid});
    std::move(tenuti.versioni.begin(), tenuti.versioni.end(), std::back_inserter(prep.versioniIn));
    std::move(prep.righeIn.begin(), prep.righeIn.end(), std::back_inserter(tenuti.righe));
    prep.righeIn = std::move(tenuti.righe);
  }
  return prep;
}

Risultato<ConflittiCalcolati> conflitti_calcola(const Connessione& c, LettoreHub& hub, PreparazionePull& prep) {
  ConflittiCalcolati out;
  VLM_ASSEGNA(out.unificate, unificazioni_rileva(c, prep.righeLocali, prep.righeIn, &hub));
  // A record deleted here that an answer may bring back beside a record made here with its
  // key comes from the hub, to meet that record as one made on both sides; each one found
  // may give a record beneath it the identity that leads to the next.
  for (;;) {
    VLM_ASSEGNA(Richiamati riportabili,
                riportabili_omonimi_raccogli(c, hub, prep.righeLocali, prep.righeIn, out.unificate));
    if (riportabili.righe.empty()) break;
    std::move(riportabili.versioni.begin(), riportabili.versioni.end(), std::back_inserter(prep.versioniIn));
    std::move(prep.righeIn.begin(), prep.righeIn.end(), std::back_inserter(riportabili.righe));
    prep.righeIn = std::move(riportabili.righe);
    VLM_ASSEGNA(out.unificate, unificazioni_rileva(c, prep.righeLocali, prep.righeIn, &hub));
  }
  VLM_PROVA(ruoli_unificati_confronta(c, hub, prep.righeLocali, prep.righeIn, out.unificate));
  VLM_PROVA(righe_rinomina(c, prep.righeLocali, out.unificate));
  // The renamed rows name other records: summarised again.
  if (!out.unificate.empty()) prep.riepilogoLocali = righe_riassumi(prep.righeLocali);
  VLM_ASSEGNA(out.rilevati,
              conflitti_pull_rileva(c, prep.righeLocali, prep.riepilogoLocali, prep.righeIn, prep.tenutiQui));
  conflitti_unificati(out.rilevati.conflitti, out.unificate);
  VLM_PROVA(conflitti_chiavi_unite(c, prep.righeLocali, prep.righeIn, out.unificate, out.rilevati));
  VLM_PROVA(conflitti_catene_lega(c, prep.riepilogoLocali, prep.righeIn, out.unificate, out.rilevati.conflitti));
  VLM_PROVA(conflitti_ruoli_rileva(c, hub, prep.righeLocali, prep.righeIn, out.unificate, out.rilevati.conflitti));
  return out;
}

}  // namespace vlm::sync
