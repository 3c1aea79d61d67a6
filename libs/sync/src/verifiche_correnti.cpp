// The current SIL verification revision of each SIF, normalised after a pull, and left to
// the hub's choice where this file's revisions of the SIF are not the hub's.
#include "verifiche_correnti.h"

#include "lettore_hub.h"

#include "sif/verifica_corrente.h"

#include <map>
#include <set>
#include <vector>

namespace vlm::sync {

namespace {

// SIF global uid -> the global uids of its revisions, for the SIFs in `sif`.
Risultato<std::map<std::string, std::set<std::string>>> revisioni_leggi(const Connessione& c,
                                                                        const std::set<std::string>& sif) {
  std::map<std::string, std::set<std::string>> out;
  VLM_ASSEGNA(Istruzione q, Istruzione::prepara(c,
                                                "SELECT s.global_uid, COALESCE(v.global_uid, '') FROM sil_verification "
                                                "v JOIN sif s ON s.id = v.sif_id"));
  VLM_PROVA(q.per_riga([&] {
    std::string s = q.testo(0);
    if (sif.count(s)) out[std::move(s)].insert(q.testo(1));
  }));
  return out;
}

}  // namespace

Risultato<std::int64_t> verifiche_correnti_normalizza(const Connessione& c, LettoreHub& hub) {
  VLM_ASSEGNA(std::vector<sif::CambioCorrente> cambi, sif::verifiche_sil_cambi_corrente(c));
  if (cambi.empty()) return std::int64_t{0};
  std::set<std::string> toccate;
  for (const auto& x : cambi) toccate.insert(x.sif);
  VLM_ASSEGNA(auto qui, revisioni_leggi(c, toccate));
  std::map<std::string, std::set<std::string>> sul_hub;
  {
    VLM_ASSEGNA(const Connessione* h, hub.apri());
    VLM_ASSEGNA(sul_hub, revisioni_leggi(*h, toccate));
  }
  std::vector<sif::CambioCorrente> scritti;
  for (auto& x : cambi)
    if (qui[x.sif] == sul_hub[x.sif]) scritti.push_back(std::move(x));
  VLM_PROVA(sif::verifiche_sil_cambi_scrivi(c, scritti));
  return static_cast<std::int64_t>(scritti.size());
}

}  // namespace vlm::sync
