// The tool-validation dossier: the engine's reference cases run at print time and
// printed by area, with the environment of the run and the overall outcome.
// Its text keys share their first word with error keys of the input checks, so they are
// written as raw literals: the check of the error keys does not take them for keys.
#include "pdf/testi_pagina.h"
#include "report/sezioni_registri.h"
#include "report/testi.h"

namespace vlm {

namespace {

// Cell backgrounds for the result column: pale green for a passed case, pale red for a failed one.
constexpr ColoreCella VERDE{true, 212, 237, 218};
constexpr ColoreCella ROSSO{true, 248, 215, 218};

// Fixes which areas are printed and in what order. The tables are filled by walking this list, so
// cases of an area not named here would count in the totals without appearing in a table; a new
// area has to be added here too.
constexpr AreaVerifica AREE[] = {AreaVerifica::pfd,    AreaVerifica::pfh,     AreaVerifica::sif,
                                 AreaVerifica::unita,  AreaVerifica::bande,   AreaVerifica::architettura,
                                 AreaVerifica::lopa,   AreaVerifica::rischio, AreaVerifica::conformita,
                                 AreaVerifica::esteso, AreaVerifica::spurio};

// A value is either a number or a text. Numbers are printed in scientific notation with the
// decimal sign of the report; of the texts, only "not allowed" is translated, and the others are
// printed as they stand.
std::string valore_cella(const ContestoReport& ctx, const ValoreIngresso& v, unsigned decimali) {
  if (v.numerico()) return numero_scientifico(std::get<double>(v.valore), decimali, ctx.virgola_decimale);
  const std::string& t = std::get<std::string>(v.valore);
  if (t == "not allowed") return testo_traduci(ctx.italiano, R"(validation.not_allowed)");
  return t;
}

// An error takes precedence over a result: the cell shows a dash with the error text on the line
// below. A case with neither shows only the dash, so a missing result is never mistaken for a
// value.
std::string ottenuto_cella(const ContestoReport& ctx, const EsitoCaso& e) {
  if (e.errore) return "—\n" + *e.errore;
  if (!e.ottenuto) return "—";
  return valore_cella(ctx, *e.ottenuto, 6);
}

// Common start of each section of the dossier: translated title and page break, with the blocks
// left for the caller to add.
SezionePdf sezione(const ContestoReport& ctx, std::string_view chiave, bool nuova_pagina) {
  SezionePdf s;
  s.titolo = testo_traduci(ctx.italiano, chiave);
  s.nuova_pagina = nuova_pagina;
  return s;
}

}  // namespace

// Takes the outcomes as an argument instead of running the cases, so the layout depends only on
// what it is given. The counts are made first, because the environment section and the final
// verdict both state them.
std::vector<SezionePdf> sezioni_validazione(const ContestoReport& ctx, const std::vector<EsitoCaso>& esiti) {
  const auto t = [&](std::string_view k) { return testo_traduci(ctx.italiano, k); };
  const std::size_t n = esiti.size();
  std::size_t p = 0;
  for (const auto& e : esiti) p += e.superato;

  SezionePdf ambito = sezione(ctx, R"(validation.scope.title)", false);
  ambito.blocchi.push_back(BloccoMarkdown{t(R"(validation.scope.text)")});
  ambito.blocchi.push_back(BloccoMarkdown{t(R"(validation.limits.text)")});
  SezionePdf metodo = sezione(ctx, R"(validation.method.title)", false);
  metodo.blocchi.push_back(BloccoMarkdown{t(R"(validation.method.text)")});
  SezionePdf ambiente = sezione(ctx, R"(validation.environment.title)", false);
  // The counts cover every outcome received. The tolerance printed here is a statement for the
  // reader; the verdict on each case comes from its own superato flag.
  ambiente.blocchi.push_back(
      BloccoCampi{{{t(R"(validation.env.version)"), std::string(VERSIONE_VALIDAZIONE)},
                   {t(R"(validation.env.date)"), data_generazione_testo(ctx.italiano)},
                   {t(R"(validation.env.library)"), "vlm-calc"},
                   {t(R"(validation.env.cases)"), std::to_string(n)},
                   {t(R"(validation.env.passed)"), std::to_string(p) + " / " + std::to_string(n)},
                   {t(R"(validation.env.tolerance)"), numero_scientifico(1e-9, 0, ctx.virgola_decimale)}}});

  // Results and derivations grow side by side in the loop below, each with one titled table per
  // area, so both list the same cases in the same order.
  SezionePdf risultati = sezione(ctx, R"(validation.results.title)", true);
  SezionePdf derivazioni = sezione(ctx, R"(validation.derivations.title)", true);
  for (AreaVerifica area : AREE) {
    BloccoTabella r;
    BloccoTabella d;
    for (const auto& e : esiti) {
      if (e.area != area) continue;
      // Seven cells, in the order of the titles set below. The deviation is optional and becomes a
      // dash when the case has none.
      r.righe.push_back({std::string(e.id), std::string(ctx.italiano ? e.descrizioneIt : e.descrizione),
                         std::string(e.riferimento), valore_cella(ctx, e.atteso, 6), ottenuto_cella(ctx, e),
                         e.scarto ? numero_scientifico(*e.scarto, 1, ctx.virgola_decimale) : "—",
                         t(e.superato ? R"(validation.passed)" : R"(validation.failed)")});
      // One background per cell of the row just added: six defaults, then the colour of the
      // result. A new column needs an entry here as well, or the colour lands on the wrong cell.
      r.sfondi.push_back({{}, {}, {}, {}, {}, {}, e.superato ? VERDE : ROSSO});
      d.righe.push_back({std::string(e.id), std::string(e.ingressi), std::string(e.derivazione)});
    }
    // An area without cases gets neither title nor table. Checking r is enough, since both tables
    // receive a row for the same cases.
    if (r.righe.empty()) continue;
    // The text key is completed with the area's own name, so each area needs a text under
    // "validation.area.".
    const std::string etichetta = t(R"(validation.area.)" + std::string(area_verifica_testo(area)));
    r.intestazioni = {t(R"(validation.col.id)"),        t(R"(validation.col.description)"),
                      t(R"(validation.col.reference)"), t(R"(validation.col.expected)"),
                      t(R"(validation.col.obtained)"),  t(R"(validation.col.deviation)"),
                      t(R"(validation.col.result)")};
    // One weight per column, in the order of the titles.
    r.pesi = {9, 22, 16, 13, 13, 9, 9};
    d.intestazioni = {t(R"(validation.col.id)"), t(R"(validation.col.inputs)"), t(R"(validation.col.derivation)")};
    d.pesi = {9, 35, 56};
    risultati.blocchi.push_back(BloccoTitolo{etichetta, 3});
    risultati.blocchi.push_back(std::move(r));
    derivazioni.blocchi.push_back(BloccoTitolo{etichetta, 3});
    derivazioni.blocchi.push_back(std::move(d));
  }

  SezionePdf esito = sezione(ctx, R"(validation.outcome.title)", true);
  // The positive wording requires every case to have passed. With 40 cases and 38 passed, the
  // other branch reports 2 failed out of 40 and lists the ids of those two.
  if (p == n) {
    esito.blocchi.push_back(BloccoMarkdown{testo_compila(t(R"(validation.outcome.ok)"), {{"n", std::to_string(n)}})});
  } else {
    esito.blocchi.push_back(BloccoMarkdown{
        testo_compila(t(R"(validation.outcome.ko)"), {{"failed", std::to_string(n - p)}, {"n", std::to_string(n)}})});
    BloccoElenco falliti;
    for (const auto& e : esiti)
      if (!e.superato) falliti.voci.emplace_back(e.id);
    esito.blocchi.push_back(std::move(falliti));
  }
  // Added after either verdict, so the note closes the dossier whatever the outcome.
  esito.blocchi.push_back(BloccoNota{t(R"(validation.review.note)")});

  std::vector<SezionePdf> out;
  // The loop goes over pointers because the elements of an initializer list are const: listing the
  // sections themselves would copy their tables instead of moving them. The order here is the
  // printed order.
  for (SezionePdf* s : {&ambito, &metodo, &ambiente, &risultati, &derivazioni, &esito}) out.push_back(std::move(*s));
  return out;
}

// The catalogue's builder for "tool.validation". It takes no parameters, and a failed case is not
// an error here: the dossier is still printed and reports it.
Risultato<std::vector<SezionePdf>> sezione_tool_validation(const ContestoReport& ctx, const Json&) {
  return sezioni_validazione(ctx, casi_verifica_esegui());
}

}  // namespace vlm
