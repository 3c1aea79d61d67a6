// Conflicts between this workstation's unpushed commits and the incoming rows: a pure
// computation over two lists of package rows.
#include "sync/conflitti.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace vlm::sync {

// The hash of the second part is mixed with shifted bits of the first before the xor, so the order
// of the parts matters: a plain xor would give (x, y) and (y, x) the same value, and 0 whenever
// both parts are equal.
std::size_t HashChiaveRecord::operator()(const ChiaveRecord& k) const noexcept {
  const std::size_t a = std::hash<std::string>{}(k.first);
  return a ^ (std::hash<std::string>{}(k.second) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

// A member missing from `dopo` counts as unchanged, one missing from `prima` as changed.
bool membro_cambiato(const Json& prima, const Json& dopo, const std::string& nome) {
  auto diverso = [&](const char* m) {
    auto d = dopo.find(m);
    if (d == dopo.end()) return false;
    auto p = prima.find(m);
    return p == prima.end() || !json_uguali(*p, *d);
  };
  // The two stamps travel as a pair: if `updated_at` went from 1 to 2 while `updated_by` stayed
  // "a", asking about `updated_by` still answers true, provided `dopo` holds it.
  if (nome == "updated_at" || nome == "updated_by")
    return dopo.contains(nome) && (diverso("updated_at") || diverso("updated_by"));
  return diverso(nome.c_str());
}

// Without a before image (a creation) every member of `after` is listed; without an after image (a
// delete) the list is empty. Sorting by name makes the result independent of the member order in
// the image.
std::vector<std::pair<std::string, Json>> riga_modifiche_elenca(const RigaPackage& r) {
  std::vector<std::pair<std::string, Json>> out;
  if (!r.after.is_object()) return out;
  const bool con_prima = r.before.is_object();
  for (const auto& [nome, valore] : r.after.items()) {
    if (con_prima && !membro_cambiato(r.before, r.after, nome)) continue;
    out.emplace_back(nome, valore);
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

namespace {

// The summary of the records of `righe` that `tenuta` keeps; a record's summary depends on
// its own rows alone.
template <typename Filtro>
Riepiloghi righe_riassumi_se(const std::vector<RigaPackage>& righe, Filtro tenuta) {
  Riepiloghi m;
  for (const auto& r : righe) {
    // A row without a global uid cannot be matched with the other side, so it enters no summary.
    if (!r.entityGlobalUid) continue;
    ChiaveRecord k{r.entity, *r.entityGlobalUid};
    if (!tenuta(k)) continue;
    RiepilogoEntita& s = m[std::move(k)];
    // Approval is sticky and reads both images: a record approved before the change stays approved
    // here even if a row withdraws the approval.
    s.approvata = s.approvata || riga_approvata(r.entity, r.before) || riga_approvata(r.entity, r.after);
    if (r.action == "delete") {
      // Members gathered from earlier rows are kept; `conflitti_rileva` tests `eliminata` before
      // it looks at them.
      s.eliminata = true;
      continue;
    }
    // A row that carries the record's image after its delete brings it back, as the apply
    // writes it: a change saved on a record another workstation deleted, kept by its answer,
    // travels as an update after that delete.
    if (r.action == "create" || r.after.is_object()) s.eliminata = false;
    // The members `riga_modifiche_elenca` lists, read in place: the two images of one row
    // hold their members in one order, so each is looked for first where the other stands.
    if (!r.after.is_object()) continue;
    const auto& dopo = r.after.get_ref<const Json::object_t&>();
    const Json::object_t* prima = r.before.is_object() ? &r.before.get_ref<const Json::object_t&>() : nullptr;
    std::size_t i = 0;
    for (auto it = dopo.begin(); it != dopo.end(); ++it, ++i) {
      const auto& [nome, valore] = *it;
      // These members never enter the summary, else two edits of one record would nearly always
      // clash on their stamps alone.
      if (nome == "updated_at" || nome == "updated_by" || nome == "global_uid") continue;
      if (prima) {
        // The same position is tried first, with its bound checked because `prima` may be shorter;
        // the search by name is the fallback when the orders differ.
        auto b = i < prima->size() && (prima->begin() + static_cast<std::ptrdiff_t>(i))->first == nome
                     ? prima->begin() + static_cast<std::ptrdiff_t>(i)
                     : prima->find(nome);
        if (b != prima->end() && json_uguali(b->second, valore)) continue;
      }
      // Later rows overwrite earlier ones, so `righe` must be in commit order. A value changed
      // from A to B and then back to A stays listed, with A.
      s.campiCambiati[nome] = valore;
    }
  }
  return m;
}

}  // namespace

Riepiloghi righe_riassumi(const std::vector<RigaPackage>& righe) {
  return righe_riassumi_se(righe, [](const ChiaveRecord&) { return true; });
}

namespace {
// A member changed on one side alone counts as different; the whole-row check of approved records
// relies on this.
bool campo_differisce(const RiepilogoEntita& a, const RiepilogoEntita& b, const std::string& campo) {
  auto ia = a.campiCambiati.find(campo);
  auto ib = b.campiCambiati.find(campo);
  if (ia == a.campiCambiati.end() && ib == b.campiCambiati.end()) return false;
  if (ia == a.campiCambiati.end() || ib == b.campiCambiati.end()) return true;
  return !json_uguali(ia->second, ib->second);
}
}  // namespace

// An image that is not an object, such as the missing side of a creation or a delete, is never
// approved.
bool riga_approvata(std::string_view entita, const Json& immagine) {
  if (!immagine.is_object()) return false;
  if (entita == "srs") {
    auto it = immagine.find("status");
    return it != immagine.end() && it->is_string() && (*it == "approved" || *it == "implemented");
  }
  if (entita == "sil_verification") {
    auto it = immagine.find("approved");
    // The integer test comes first, so a JSON `true` does not count as approval.
    return it != immagine.end() && it->is_number_integer() && json_uguali(*it, Json(1));
  }
  return false;
}

std::vector<ConflittoSync> conflitti_rileva(const std::vector<RigaPackage>& locali,
                                            const std::vector<RigaPackage>& in_arrivo) {
  return conflitti_rileva(righe_riassumi(locali), in_arrivo);
}

// Takes the local summary ready made, so a caller that already holds it need not build it again.
std::vector<ConflittoSync> conflitti_rileva(const Riepiloghi& mio, const std::vector<RigaPackage>& in_arrivo) {
  // Only the records both sides changed can conflict: the incoming ones are summarised
  // for those alone.
  const auto loro = righe_riassumi_se(in_arrivo, [&](const ChiaveRecord& k) { return mio.count(k) > 0; });
  std::vector<ChiaveRecord> comuni;
  for (const auto& [k, _] : mio)
    if (loro.count(k)) comuni.push_back(k);
  // The hash map has no fixed iteration order; sorting the keys gives the same conflicts in the
  // same order on each run.
  std::sort(comuni.begin(), comuni.end());
  std::vector<ConflittoSync> out;
  for (const auto& k : comuni) {
    const RiepilogoEntita& m = mio.at(k);
    const RiepilogoEntita& l = loro.at(k);
    ConflittoSync base;
    base.entity = k.first;
    base.entityGlobalUid = k.second;
    // Both sides reached the same result, so there is nothing to decide.
    if (m.eliminata && l.eliminata) continue;
    // A delete conflicts with whatever else the other side did to the record, even if its summary
    // lists no changed member.
    if (m.eliminata || l.eliminata) {
      base.tipo = TipoConflitto::EliminaVsModifica;
      base.eliminaMio = m.eliminata;
      out.push_back(std::move(base));
      continue;
    }
    const bool approvata = m.approvata || l.approvata;
    // An approved record is decided as a whole: if this side changed `title` and the other
    // `status`, the two edits do not overlap, yet both names go into one conflict. If either side
    // has no changed members, the loop below finds nothing to report.
    if (approvata && !m.campiCambiati.empty() && !l.campiCambiati.empty()) {
      std::set<std::string> campi;
      for (const auto* s : {&m, &l})
        for (const auto& [campo, _] : s->campiCambiati)
          if (campo_differisce(m, l, campo)) campi.insert(campo);
      // Both sides made the same changes with the same values.
      if (campi.empty()) continue;
      base.tipo = TipoConflitto::RigaIntera;
      base.campiSovrapposti.assign(campi.begin(), campi.end());
      out.push_back(std::move(base));
      continue;
    }
    // For other records each member is judged alone: one changed on a single side, or set to equal
    // values on both, raises no conflict, so one record can yield several conflicts or none.
    for (const auto& [campo, valore] : m.campiCambiati) {
      auto it = l.campiCambiati.find(campo);
      if (it == l.campiCambiati.end() || json_uguali(valore, it->second)) continue;
      ConflittoSync c = base;
      c.tipo = TipoConflitto::CampoDiverso;
      c.campo = campo;
      c.valoreMio = valore;
      c.valoreLoro = it->second;
      out.push_back(std::move(c));
    }
  }
  return out;
}

namespace {
// Records named beside a conflict (those a delete removes, those moved beneath it).
Json record_json(const std::vector<FiglioRimosso>& record) {
  Json out = Json::array();
  for (const auto& f : record) {
    Json x = Json::object();
    x["entity"] = f.entity;
    x["entityGlobalUid"] = f.entityGlobalUid;
    x["etichetta"] = f.etichetta;
    out.push_back(std::move(x));
  }
  return out;
}
}  // namespace

// The sort is stable because one record can have several conflicts, which share the same key and
// must keep the order they were found in.
void conflitti_ordina(std::vector<ConflittoSync>& conflitti) {
  std::stable_sort(conflitti.begin(), conflitti.end(), [](const ConflittoSync& a, const ConflittoSync& b) {
    return std::tie(a.entity, a.entityGlobalUid) < std::tie(b.entity, b.entityGlobalUid);
  });
}

// The outer `tipo` is itself an object whose inner `tipo` names the kind; the members beside that
// name depend on the kind.
Json conflitto_json(const ConflittoSync& c) {
  Json t = Json::object();
  switch (c.tipo) {
    case TipoConflitto::CampoDiverso:
      t["tipo"] = "campoDiverso";
      t["campo"] = c.campo;
      t["valoreMio"] = c.valoreMio;
      t["valoreLoro"] = c.valoreLoro;
      break;
    case TipoConflitto::EliminaVsModifica:
      t["tipo"] = "eliminaVsModifica";
      t["latoElimina"] = c.eliminaMio ? "mio" : "loro";
      // `righeRimosse` governs both members, so `figli` is left out when the count is 0;
      // `spostati` is written independently of it.
      if (c.righeRimosse > 0) {
        t["figli"] = record_json(c.figli);
        t["righeRimosse"] = c.righeRimosse;
      }
      if (!c.spostati.empty()) t["spostati"] = record_json(c.spostati);
      break;
    case TipoConflitto::RigaIntera:
      t["tipo"] = "rigaIntera";
      t["campiSovrapposti"] = c.campiSovrapposti;
      break;
    case TipoConflitto::ChiaveDoppia:
      t["tipo"] = "chiaveDoppia";
      t["campiChiave"] = c.campiChiave;
      t["etichettaMia"] = c.etichettaMia;
      // Left out, rather than written as null, when there is no label.
      if (c.etichettaAltro) t["etichettaAltro"] = *c.etichettaAltro;
      break;
    case TipoConflitto::RuoliUtente:
      t["tipo"] = "ruoliUtente";
      t["ruoliMiei"] = c.ruoliMiei;
      t["ruoliLoro"] = c.ruoliLoro;
      break;
  }
  Json j = Json::object();
  j["entity"] = c.entity;
  j["entityGlobalUid"] = c.entityGlobalUid;
  j["tipo"] = std::move(t);
  return j;
}

Json conflitti_json(const std::vector<ConflittoSync>& c) {
  // Starting from an explicit array makes an empty list come out as `[]` and not null.
  Json a = Json::array();
  for (const auto& x : c) a.push_back(conflitto_json(x));
  return a;
}

}  // namespace vlm::sync
