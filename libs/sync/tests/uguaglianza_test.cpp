// The rule a pull ends by, judged record by record over the two rows: as the hub holds it,
// this workstation's own work, an exclusion kept as it is here, or a breach.
#include "sync/uguaglianza.h"

#include <gtest/gtest.h>

namespace vlm::sync {
namespace {

// Base row of the cases: most change one field of it, so the expected field list names just that
// one. The case that sets it against a row holding only global_uid expects the other three names,
// so a field added here changes that list too.
const Json RIGA = Json{{"global_uid", "u1"}, {"title", "Titolo"}, {"node_id", "n3"}, {"updated_at", "t1"}};

// Works on a copy, so RIGA stays as it is for the next case. An existing field is overwritten and
// a new one added; nullptr stores a JSON null, which leaves the field present, unlike a missing
// one.
Json con(const char* campo, Json valore) {
  Json j = RIGA;
  j[campo] = std::move(valore);
  return j;
}

// The field names are compared as an ordered vector, so a case must list them in sorted order:
// node_id before title.
struct Caso {
  const char* nome;
  RecordAllaFine record;
  ClasseRecord classe;
  Scarto scarto;
  std::vector<std::string> campi;
};

// An empty optional means the row is absent on that side. The defaults describe a record that was
// here before and is neither own work nor excluded, so losing it is a breach. The four flags are
// positional and swap without a compile error.
RecordAllaFine record(std::optional<Json> qui, std::optional<Json> hub, std::set<std::string> campi, bool tutti = false,
                      bool proprio = false, bool escluso = false, bool era_qui = true) {
  RecordAllaFine r;
  r.qui = std::move(qui);
  r.hub = std::move(hub);
  r.campi = std::move(campi);
  // With this set the field set may stay empty: a changed title is then reported, while without it
  // {"node_id"} alone lets the same change pass.
  r.tutti = tutti;
  r.proprio = proprio;
  r.escluso = escluso;
  // Decides the excluded records with no row here: never arrived (false) is still Escluso, lost
  // since (true) is Violato.
  r.eraQui = era_qui;
  return r;
}

// Leaves every flag at its default, so a Proprio result can come only from the explained fields.
// They must cover the whole difference: node_id explained but title not gives Violato, with both
// listed.
RecordAllaFine spiegato(Json qui, Json hub, std::set<std::string> campi, std::set<std::string> spiegati) {
  RecordAllaFine r = record(std::move(qui), std::move(hub), std::move(campi));
  r.campiSpiegati = std::move(spiegati);
  return r;
}

// Field names are expected only when both rows exist; a missing row leaves the list empty. Own
// work outranks exclusion, and 1 against 1.0 counts as a difference although the numbers are
// equal.
TEST(Uguaglianza, OgniRecordHaUnaClasse) {
  const std::vector<Caso> casi = {
      {"assente da entrambe le parti",
       record(std::nullopt, std::nullopt, {}),
       ClasseRecord::ComeHub,
       Scarto::Nessuno,
       {}},
      {"uguale nei campi scritti", record(RIGA, RIGA, {"title"}), ClasseRecord::ComeHub, Scarto::Nessuno, {}},
      // Only what the pull wrote is compared: an earlier exclusion's value elsewhere stands.
      {"diverso fuori dai campi scritti",
       record(con("title", "Mio"), RIGA, {"node_id"}),
       ClasseRecord::ComeHub,
       Scarto::Nessuno,
       {}},
      {"fatto dal pull: tutti i campi",
       record(con("title", "Mio"), RIGA, {}, true),
       ClasseRecord::Violato,
       Scarto::Valori,
       {"title"}},
      {"campo mancante da una parte",
       record(RIGA, Json{{"global_uid", "u1"}}, {}, true),
       ClasseRecord::Violato,
       Scarto::Valori,
       {"node_id", "title", "updated_at"}},
      {"un intero non è un reale",
       record(con("title", 1), con("title", 1.0), {"title"}),
       ClasseRecord::Violato,
       Scarto::Valori,
       {"title"}},
      {"perso qui", record(std::nullopt, RIGA, {}), ClasseRecord::Violato, Scarto::MancaQui, {}},
      {"rimasto solo qui", record(RIGA, std::nullopt, {}), ClasseRecord::Violato, Scarto::MancaHub, {}},
      {"lavoro proprio",
       record(con("title", "Mio"), RIGA, {"title"}, false, true),
       ClasseRecord::Proprio,
       Scarto::Valori,
       {"title"}},
      {"eliminato qui, da inviare",
       record(std::nullopt, RIGA, {}, false, true),
       ClasseRecord::Proprio,
       Scarto::MancaQui,
       {}},
      {"escluso e rimasto",
       record(con("node_id", "n3"), con("node_id", "n4"), {"node_id"}, false, false, true),
       ClasseRecord::Escluso,
       Scarto::Valori,
       {"node_id"}},
      {"escluso e mai arrivato",
       record(std::nullopt, RIGA, {}, true, false, true, false),
       ClasseRecord::Escluso,
       Scarto::MancaQui,
       {}},
      // The shape the rule was written for: excluded, then gone with the parent it kept.
      {"escluso e perso con il genitore",
       record(std::nullopt, RIGA, {"node_id"}, false, false, true, true),
       ClasseRecord::Violato,
       Scarto::MancaQui,
       {}},
      // A reference a delete not pushed yet cleared here alone: the deleted record explains it.
      {"riferimento spiegato dal record che nomina",
       spiegato(con("node_id", nullptr), RIGA, {"node_id"}, {"node_id"}),
       ClasseRecord::Proprio,
       Scarto::Valori,
       {"node_id"}},
      {"spiegato solo in parte",
       spiegato(con("node_id", nullptr), con("title", "Altro"), {"node_id", "title"}, {"node_id"}),
       ClasseRecord::Violato,
       Scarto::Valori,
       {"node_id", "title"}},
      {"escluso, il proprio prevale",
       record(std::nullopt, RIGA, {}, false, true, true, true),
       ClasseRecord::Proprio,
       Scarto::MancaQui,
       {}},
  };
  for (const auto& k : casi) {
    // The expectations don't stop the loop, so one run reports every failing case, told apart by
    // its name.
    const Giudizio g = record_giudica(k.record);
    EXPECT_EQ(g.classe, k.classe) << k.nome;
    EXPECT_EQ(g.scarto, k.scarto) << k.nome;
    EXPECT_EQ(g.campi, k.campi) << k.nome;
  }
}

// Comparing the dumped text fixes the order of the keys as well as their names, and shows that an
// empty field list is written as [] rather than left out.
TEST(Uguaglianza, RiparatoInJson) {
  RecordRiparato r{"hazop_entry", "u1", "Deviazione 2", Scarto::MancaQui, {}};
  EXPECT_EQ(
      record_riparato_json(r).dump(),
      R"({"entity":"hazop_entry","entityGlobalUid":"u1","etichetta":"Deviazione 2","scarto":"mancaQui","campi":[]})");
  r.scarto = Scarto::Valori;
  r.campi = {"node_id"};
  EXPECT_EQ(record_riparato_json(r)["scarto"], "valori");
  EXPECT_EQ(record_riparato_json(r)["campi"], Json::array({"node_id"}));
  // Compares characters, not pointers; Nessuno must give an empty string, since a null pointer
  // would fail here.
  EXPECT_STREQ(scarto_testo(Scarto::MancaHub), "mancaHub");
  EXPECT_STREQ(scarto_testo(Scarto::Nessuno), "");
}

}  // namespace
}  // namespace vlm::sync
