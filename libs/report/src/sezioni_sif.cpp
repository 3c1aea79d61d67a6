/*
 * Builds the printed pages of the `sif` records, one section per record, out of its stored fields,
 * the linked matrix, a fresh calculation, the current verification, the validations and the proof
 * tests. `sezione_sif_report` reads the rows and runs the calculation; `blocchi_calcolo` lays the
 * result out, with text helpers that turn result structures into translated sentences and blocks.
 * Stored figures and recalculated ones appear side by side, so their labels name the source. The
 * helpers keep no state: language, decimal sign and connection come from `ContestoReport`. An
 * empty text or list from a warning helper means that its table is left out.
 */
#include "core/json.h"
#include "core/testo.h"
#include "db/entita.h"
#include "pdf/testi_pagina.h"
#include "report/sezioni.h"
#include "report/testi.h"
#include "sif/stato_sif.h"
#include "sif/verifica.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

namespace vlm {

namespace {

// Both colours serve the check outcomes, the target cell, the checklist and the proof tests, so a
// change here recolours all of them alike.
constexpr ColoreCella SUPERATO{true, 212, 237, 218};
constexpr ColoreCella FALLITO{true, 248, 215, 218};

// A stored flag passes only as the integer 1.
bool flag_superato(const Json& riga, std::string_view nome) {
  // A member that is not there counts as not passed. The float test comes before the conversion,
  // so a stored 1.0 fails as well, whatever `intero_json` would make of it.
  const Json* v = json_membro(riga, nome);
  return v && !v->is_number_float() && intero_json(*v) == 1;
}

// The enum's own text ends the translation key, so a subsystem added to the enum needs a
// `label.subsystem.` entry spelled the same way.
std::string sottosistema_chiave(Sottosistema s) { return "label.subsystem." + std::string(sottosistema_testo(s)); }

// Compares with the ASCII digits directly, which does not depend on the locale and also holds for
// the bytes of a UTF-8 dash, negative where `char` is signed and outside what `std::isdigit`
// accepts.
bool cifra(char c) { return c >= '0' && c <= '9'; }

// Moves `i` past the digits from there; false when there are none.
bool cifre_salta(std::string_view t, std::size_t& i) {
  // Kept to tell "no digit here" from "some digits read". On false, `i` is still where it was.
  const std::size_t inizio = i;
  while (i < t.size() && cifra(t[i])) ++i;
  return i > inizio;
}

// A number as the engine writes it into a finding's parameters (12.5, 0.0301, 1.00e-06),
// in the report language's form with as many decimals as the engine wrote: 1,00E-06 and
// 0,0301 in Italian, 1.00E-06 and 0.0301 in English, as the screens show them. Any other
// text (a voting, a dash, a reference to a standard) comes back as it is.
std::string numero_motore_testo(const std::string& testo, bool virgola) {
  const std::string_view t = testo;
  // Only a minus may lead. Text that starts with a plus or a decimal point finds no digit at the
  // next step and is returned unchanged.
  std::size_t i = t.starts_with('-') ? 1 : 0;
  if (!cifre_salta(t, i)) return testo;
  unsigned decimali = 0;
  if (i < t.size() && t[i] == '.') {
    // The start lies past the point, so the distance covered is the number of decimals: in "12.5"
    // `inizio` is 3 and `i` ends at 4, giving 1. A point without digits after it, as in "12.",
    // makes the text no number.
    const std::size_t inizio = ++i;
    if (!cifre_salta(t, i)) return testo;
    decimali = static_cast<unsigned>(i - inizio);
  }
  bool esponente = false;
  // The exponent has to be complete, with digits after its optional sign, or the text comes back
  // as typed. Its presence also picks the output form: "1.00e-06" stays scientific with 2
  // decimals, instead of being written as a plain 0.00.
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!cifre_salta(t, i)) return testo;
    esponente = true;
  }
  // Converts only when the scan reached the end. In "1oo2" it stops at index 1, on the letter, so
  // the voting is returned whole and not cut to 1. The `size()` test has to stay ahead of the
  // conversion for this to hold.
  const std::optional<double> x = i == t.size() ? testo_in_reale(t) : std::nullopt;
  if (!x) return testo;
  return esponente ? numero_scientifico(*x, decimali, virgola) : numero_formatta_pdf(*x, decimali, virgola);
}

}  // namespace

// An outcome without a case of its own gets a value-initialised cell, the same that the tables
// here use for their uncoloured columns.
ColoreCella colore_esito(EsitoControllo e) {
  switch (e) {
    case EsitoControllo::ok: return SUPERATO;
    case EsitoControllo::avviso: return {true, 255, 243, 205};
    case EsitoControllo::non_conforme: return FALLITO;
    default: return {};
  }
}

// Compares the enumerators by their numeric value, so `EsitoControllo` must list them from the
// mildest to the gravest; reordering the enum would change the overall outcome printed. The search
// starts at `ok`, which is also the answer for an empty list.
EsitoControllo esito_peggiore(const std::vector<const Controllo*>& controlli) {
  EsitoControllo peggiore = EsitoControllo::ok;
  for (const Controllo* c : controlli) peggiore = std::max(peggiore, c->esito);
  return peggiore;
}

std::string esito_testo(const ContestoReport& ctx, EsitoControllo e) {
  return testo_traduci(ctx.italiano, "compliance.result." + std::string(esito_controllo_testo(e)));
}

// Tells apart checks that share a code. The systematic capability check is named after its device,
// as in "title — name (tag)"; other checks take the name of their subsystem, when they have one.
std::string controllo_titolo(const ContestoReport& ctx, const Controllo& c) {
  const std::string t = testo_traduci(ctx.italiano, "compliance.check." + c.codice);
  if (c.codice == "capacita_sistematica") {
    const auto disp = c.parametri.find("dispositivo");
    // The parameters may lack the device or the tag, so both are looked up with `find`. With
    // neither of them the bare title is returned, without a dangling dash.
    std::string d = disp == c.parametri.end() ? "" : disp->second;
    if (const auto tag = c.parametri.find("tag"); tag != c.parametri.end() && !testo_vuoto(tag->second))
      d += " (" + testo_rifilato(tag->second) + ")";
    return d.empty() ? t : t + " — " + d;
  }
  if (c.sottosistema) {
    const std::string s = testo_traduci(ctx.italiano, sottosistema_chiave(*c.sottosistema));
    // The dash is added only if the subsystem has a translated name; otherwise the title alone
    // goes out.
    if (!s.empty()) return t + " — " + s;
  }
  return t;
}

// Fills the translated sentence of the check with its parameters. Each one becomes a placeholder
// under its own name, so the names used by the engine and those written in the translations have
// to agree.
std::string controllo_messaggio(const ContestoReport& ctx, const Controllo& c) {
  Segnaposti coppie;
  for (const auto& [nome, valore] : c.parametri) {
    // A device's name and tag stay as typed; the engine's figures take the language's form.
    if (nome == "modo")
      coppie.emplace_back(nome, etichetta_enum(ctx.italiano, "sif", "demand_mode", valore));
    else if (nome == "dispositivo" || nome == "tag")
      coppie.emplace_back(nome, valore);
    else
      coppie.emplace_back(nome, numero_motore_testo(valore, ctx.virgola_decimale));
  }
  // The sentence is chosen by `messaggio`, not by `codice`: the title and the message of one check
  // may therefore come from unrelated keys.
  std::string m = testo_compila(testo_traduci(ctx.italiano, "compliance.msg." + c.messaggio), coppie);
  // Compared as text, because the parameters are strings. The second sentence is added when the
  // parameter is there and is not exactly "0".
  if (const auto interno = c.parametri.find("hftInterno"); interno != c.parametri.end() && interno->second != "0") {
    // The sentence names the voting itself ("1oo2"); `hftVoting` is only the fault
    // tolerance that the voting gives, a number.
    const auto voting = c.parametri.find("voting");
    m += " " +
         testo_compila(testo_traduci(ctx.italiano, "label.calc.hft_internal"),
                       {{"voting", voting == c.parametri.end() ? "" : voting->second}, {"interno", interno->second}});
  }
  return m;
}

// One row per check, in the order given. The pointers are dereferenced without a test, so none may
// be null, and the checks have to live until the call returns; the table keeps texts only.
BloccoPdf tabella_controlli(const ContestoReport& ctx, const std::vector<const Controllo*>& controlli) {
  const bool it = ctx.italiano;
  BloccoTabella t;
  t.intestazioni = {testo_traduci(it, "label.check"), testo_traduci(it, "label.reference"),
                    testo_traduci(it, "label.result"), testo_traduci(it, "label.detail")};
  t.pesi = {26, 16, 12, 46};
  for (const Controllo* c : controlli) {
    t.righe.push_back(
        {controllo_titolo(ctx, *c), c->riferimento, esito_testo(ctx, c->esito), controllo_messaggio(ctx, *c)});
    // One background row goes with each text row, cell by cell. The third cell is the outcome:
    // moving that column means moving the colour too.
    t.sfondi.push_back({{}, {}, colore_esito(c->esito), {}});
  }
  return t;
}

// The result goes in brackets after the label of a stored figure, through `etichetta_con_fonte`.
// Without a current revision the text says that the figures are not verified, and no revision
// number is read.
std::string figure_verificate_testo(const ContestoReport& ctx, const std::optional<Json>& revisione) {
  if (!revisione) return testo_traduci(ctx.italiano, "label.figures_not_verified");
  return testo_compila(testo_traduci(ctx.italiano, "label.figures_verified"),
                       {{"rev", valore_testo(*revisione, "revision_number")}});
}

// Takes the label by value and moves it into the first concatenation, so that a temporary passed
// by the caller lends its buffer instead of being copied.
std::string etichetta_con_fonte(std::string etichetta, const std::string& fonte) {
  return std::move(etichetta) + " (" + fonte + ")";
}

// Explains why no SIL is claimed, from the two lists of the incompleteness: subsystems without
// devices and devices without a datum. Callers are expected to ask only when something is
// incomplete; with both lists empty the sentence would name nothing.
std::string nessun_sil_testo(const ContestoReport& ctx, const sif::Incompletezza& incompleta) {
  const bool it = ctx.italiano;
  std::string nomi;
  for (Sottosistema s : incompleta.senzaDispositivi) {
    if (!nomi.empty()) nomi += ", ";
    nomi += testo_traduci(it, sottosistema_chiave(s));
  }
  // With empty subsystems alone their names go straight into the sentence. As soon as one datum is
  // missing, the other sentence is used and the empty subsystems become its first part.
  if (incompleta.datiMancanti.empty())
    return testo_compila(testo_traduci(it, "label.no_sil_claimed"), {{"subsystems", nomi}});
  // Parts are joined by "; " since the first may itself contain a comma-separated list: two empty
  // subsystems and one missing datum read as "A, B" in one part, then the device in the next.
  std::string parti =
      nomi.empty() ? "" : testo_compila(testo_traduci(it, "label.without_devices"), {{"subsystems", nomi}});
  for (const sif::DatoMancante& m : incompleta.datiMancanti)
    parti += (parti.empty() ? "" : "; ") +
             testo_compila(testo_traduci(it, "label.missing_datum"),
                           {{"field", etichetta_campo(it, "device", m.campo)},
                            {"device", m.dispositivo},
                            {"subsystem", testo_traduci(it, sottosistema_chiave(m.sottosistema))}});
  return testo_compila(testo_traduci(it, "label.no_sil_missing_data"), {{"data", parti}});
}

namespace {
// A whole number without decimals, else with `decimali`: the interface writes them so.
std::string numero_intero_o(double x, unsigned decimali, bool virgola) {
  // The test for a whole number is exact: 12.0 gives "12" and 12.5 with one decimal gives "12.5"
  // or "12,5". A computed value a hair off 440 would print as 440 with a zero decimal, so round it
  // first, as `ore_testo` does.
  return numero_formatta_pdf(x, std::floor(x) == x ? 0 : decimali, virgola);
}
// Hours as the report writes them: whole hours without decimals, else one.
std::string ore_testo(double ore, bool virgola) {
  // Rounded to the tenth first, so that 439.99999999999994 reads 440.
  return numero_intero_o(std::round(ore * 10) / 10, 1, virgola);
}
}  // namespace

namespace {

// Two figures side by side, each with as many decimals (2 to 6) as they need to read apart.
std::pair<std::string, std::string> figure_distinte(double a, double b, bool virgola) {
  // Compares the written forms, not the numbers. 1.234E-07 and 1.231E-07 both read 1.23E-07 with 2
  // decimals, so both are written with 3. Equal values stay at 2; values that differ only beyond
  // the sixth decimal still come out alike, as the loop ends there.
  unsigned d = 2;
  while (d < 6 && a != b && numero_scientifico(a, d, virgola) == numero_scientifico(b, d, virgola)) ++d;
  return {numero_scientifico(a, d, virgola), numero_scientifico(b, d, virgola)};
}

// Hours to be typed back into a field: without thousands separators.
std::string ore_da_digitare(double ore, bool virgola) {
  // Removes the sign that is not the decimal one: with a decimal comma "1.234,5" becomes "1234,5",
  // with a decimal point "1,234.5" becomes "1234.5". Erasing the other sign would multiply the
  // value by ten.
  std::string t = numero_intero_o(ore, 1, virgola);
  std::erase(t, virgola ? '.' : ',');
  return t;
}

// "IEC 61508-6 B.3.3.2.2", or the pattern of the annex carried over to a voting it lacks.
std::string fonte_norma(bool it, const std::string& clausola, const std::string& voting, bool alta) {
  // A known clause is quoted alone, and `voting` and `alta` are then not used. An empty clause is
  // the mark of a voting without a formula of its own, and the two matter only in that case.
  if (!clausola.empty())
    return testo_compila(testo_traduci(it, "label.calc.pfh_exposure_clause"), {{"clause", clausola}});
  return testo_compila(testo_traduci(it, "label.calc.pfh_exposure_no_clause"),
                       {{"clause", alta ? "B.3.3.2" : "B.3.2.2"}, {"voting", voting}});
}

// What the program's figure of a redundant subsystem takes as one mean channel, whatever
// SIL it reads: unlike proof-test intervals behind a mean, more channels than the voting.
void canali_mediati_testi(const ContestoReport& ctx, const Valutazione& r, std::vector<std::string>& out) {
  // Appends to `out` and never clears it, so the caller decides where these rows stand. The two
  // conditions are independent: one entry of `canali` may add a row for its intervals and another
  // for its extra channels, in that order, or none.
  const bool it = ctx.italiano;
  const bool v = ctx.virgola_decimale;
  const auto ore = [&](double x) { return ore_testo(x, v) + " h"; };
  for (const CanaliMediati& c : r.avvisi.canali) {
    const std::string sottosistema = testo_traduci(it, sottosistema_chiave(c.sottosistema));
    if (c.intervalliDiversi)
      out.push_back(testo_compila(testo_traduci(it, r.modalitaDomanda == ModalitaDomanda::high
                                                        ? "label.calc.standard_mean_interval_high"
                                                        : "label.calc.standard_mean_interval"),
                                  {{"subsystem", sottosistema},
                                   {"voting", c.voting},
                                   {"min", ore(c.intervalloMinimoOre)},
                                   {"max", ore(c.intervalloMassimoOre)},
                                   {"mean", ore(c.intervalloMedioOre)}}));
    if (c.oltreVoting)
      out.push_back(
          testo_compila(testo_traduci(it, "label.calc.standard_beyond_voting"), {{"subsystem", sottosistema},
                                                                                 {"voting", c.voting},
                                                                                 {"channels", std::to_string(c.canali)},
                                                                                 {"n", std::to_string(c.n)}}));
  }
}

}  // namespace

// Composes one long sentence from fragments built beforehand: the down times, the model, the
// advice. A fragment that does not apply stays an empty string, so its placeholder is still
// filled.
std::string esposizione_pfh_testo(const ContestoReport& ctx, const EsposizionePfhBreve& e) {
  const bool it = ctx.italiano;
  const bool v = ctx.virgola_decimale;
  // The number of times picks the template: one time fills `t_ce`, two fill `t_ce` and `t_ge`, and
  // from three on they are counted and listed. With none, the whole passage on down times is left
  // empty.
  const std::size_t n = e.tempiStandardOre.size();
  std::string tempi;
  if (n == 1) {
    tempi = testo_compila(testo_traduci(it, "label.calc.pfh_exposure_times_2"),
                          {{"t_ce", ore_testo(e.tempiStandardOre[0], v)}});
  } else if (n == 2) {
    tempi =
        testo_compila(testo_traduci(it, "label.calc.pfh_exposure_times_3"),
                      {{"t_ce", ore_testo(e.tempiStandardOre[0], v)}, {"t_ge", ore_testo(e.tempiStandardOre[1], v)}});
  } else if (n > 2) {
    // Separated by "; " because a comma may be the decimal sign: "12,5 h; 8 h" stays readable
    // where "12,5 h, 8 h" would not.
    std::string elenco;
    for (double x : e.tempiStandardOre) elenco += (elenco.empty() ? "" : "; ") + ore_testo(x, v);
    tempi = testo_compila(testo_traduci(it, "label.calc.pfh_exposure_times_n"),
                          {{"k", std::to_string(n)}, {"times", elenco}});
  }
  const std::string fuori_servizio = n == 0 ? std::string()
                                            : testo_compila(testo_traduci(it, "label.calc.pfh_exposure_down"),
                                                            {{"times", tempi},
                                                             {"t1", ore_testo(e.intervalloTestOre, v)},
                                                             {"mttr", ore_testo(e.mttrOre, v)}});
  // The extended model has a text without a figure; any other model is described by the exposure T
  // that it used.
  const std::string modello =
      e.modello == ModelloCalcolo::extended
          ? testo_traduci(it, "label.calc.pfh_exposure_extended")
          : testo_compila(testo_traduci(it, "label.calc.pfh_exposure_t"), {{"t", ore_testo(e.esposizioneOre, v)}});
  // Exactly one advice results. An equivalent exposure, when there is one, is suggested as a value
  // to type; the reason `oltre_intervallo` then takes precedence and replaces it; without a value
  // the remaining reasons choose between the extended model's text and that of the voting.
  std::string consiglio;
  if (e.esposizioneEquivalenteOre)
    consiglio = testo_compila(testo_traduci(it, e.lambdaDdOra > 0 ? "label.calc.pfh_exposure_advice_detected"
                                                                  : "label.calc.pfh_exposure_advice"),
                              {{"t_equivalent", ore_da_digitare(*e.esposizioneEquivalenteOre, v)}});
  // Computed before the advice is finished, because the text for `oltre_intervallo` quotes the
  // standard's figure and must show the same decimals as the main sentence.
  const auto [programma, standard] = figure_distinte(e.pfhProgramma, e.pfhStandard, v);
  if (e.motivo == MotivoSenzaEsposizione::oltre_intervallo)
    consiglio = testo_compila(testo_traduci(it, "label.calc.pfh_exposure_no_t_beyond"),
                              {{"t1", ore_testo(e.intervalloTestOre, v)},
                               {"pfh_standard", standard + " 1/h"},
                               {"sil_standard", std::to_string(e.silStandard)}});
  else if (!e.esposizioneEquivalenteOre)
    consiglio = testo_traduci(it, e.motivo == MotivoSenzaEsposizione::esteso ? "label.calc.pfh_exposure_no_t_extended"
                                                                             : "label.calc.pfh_exposure_no_t_voting");
  // The clause is always asked for high demand, hence the fixed `true`: the figures compared here
  // are PFH.
  return testo_compila(testo_traduci(it, "label.calc.pfh_exposure"),
                       {{"subsystem", testo_traduci(it, sottosistema_chiave(e.sottosistema))},
                        {"voting", e.voting},
                        {"pfh", programma + " 1/h"},
                        {"sil", std::to_string(e.silProgramma)},
                        {"model", modello},
                        {"source", fonte_norma(it, e.clausola, e.voting, true)},
                        {"pfh_standard", standard + " 1/h"},
                        {"sil_standard", std::to_string(e.silStandard)},
                        {"lambda_du", numero_scientifico(e.lambdaDuOra, 2, v)},
                        {"lambda_dd", numero_scientifico(e.lambdaDdOra, 2, v)},
                        {"beta", numero_formatta_pdf(e.beta, 3, v)},
                        {"beta_d", numero_formatta_pdf(e.betaD, 3, v)},
                        {"down", fuori_servizio},
                        {"advice", consiglio}});
}

// Rows come out from the general to the particular: whole SIF, single subsystems, assumption on
// detected failures, averaged channels. An empty vector tells `blocchi_calcolo` to print no table.
std::vector<std::string> confronto_norma_testi(const ContestoReport& ctx, const Valutazione& r) {
  std::vector<std::string> out;
  const bool it = ctx.italiano;
  const bool v = ctx.virgola_decimale;
  const bool alta = r.modalitaDomanda == ModalitaDomanda::high;
  const auto& c = r.avvisi.norma;
  // Without a comparison with the standard the averaged channels are still reported, since they
  // are worth saying whatever SIL results. Returning an empty list here would lose them.
  if (!c) {
    canali_mediati_testi(ctx, r, out);
    return out;
  }
  // Trimmed so that a metric without a unit leaves no blank at the end of its figure.
  const auto unita = [&](const std::string& x) { return testo_rifilato(x + " " + r.unitaMetrica); };
  const auto [programma, standard] = figure_distinte(c->valoreProgramma, c->valoreNorma, v);
  out.push_back(
      testo_compila(testo_traduci(it, "label.calc.standard_sif"), {{"metric", r.etichettaMetrica},
                                                                   {"value", unita(programma)},
                                                                   {"sil", std::to_string(c->silProgramma)},
                                                                   {"value_standard", unita(standard)},
                                                                   {"sil_standard", std::to_string(c->silNorma)}}));
  for (const SottosistemaNorma& s : c->sottosistemi) {
    // The decimals are chosen again for each subsystem, so one close pair does not lengthen the
    // figures of the other rows.
    const auto [p, n] = figure_distinte(s.valoreProgramma, s.valoreNorma, v);
    std::string riga = testo_compila(testo_traduci(it, "label.calc.standard_subsystem"),
                                     {{"subsystem", testo_traduci(it, sottosistema_chiave(s.sottosistema))},
                                      {"voting", s.voting},
                                      {"value", unita(p)},
                                      {"value_standard", unita(n)},
                                      {"source", fonte_norma(it, s.clausola, s.voting, alta)}});
    // At most one of these two remarks is added. A series group takes precedence, and its own
    // intervals are then not mentioned even if the flag is set.
    if (s.gruppoInSerie)
      riga += " " + testo_compila(testo_traduci(it, "label.calc.standard_series_group"), {{"voting", s.voting}});
    else if (s.intervalliPropri)
      riga += " " + testo_traduci(it, "label.calc.standard_own_intervals");
    // Independent of the remark above: the composite devices are added to the same row, with the
    // text for the demand mode at hand.
    if (!s.compositiPerRiga.empty()) {
      std::string nomi;
      for (const std::string& nome : s.compositiPerRiga) nomi += (nomi.empty() ? "" : ", ") + nome;
      riga += " " + testo_compila(testo_traduci(it, alta ? "label.calc.standard_composite_rows_high"
                                                         : "label.calc.standard_composite_rows_low"),
                                  {{"devices", nomi}});
    }
    out.push_back(std::move(riga));
  }
  // With detected failures the assumption stands on its own (`ipotesi_rilevati_testo`).
  if (!alta && !r.avvisi.rilevati)
    out.push_back(testo_compila(testo_traduci(it, c->guastiRilevatiContati ? "label.calc.standard_detected_counted"
                                                                           : "label.calc.standard_detected_trip"),
                                {{"mttr", ore_testo(c->mttrOre, v)}}));
  canali_mediati_testi(ctx, r, out);
  return out;
}

// Both figures go to the text whichever assumption was used; `contati` only picks the sentence
// that says which one the comparison rests on. An empty string means that there is nothing to
// state, and the caller then omits the table.
std::string ipotesi_rilevati_testo(const ContestoReport& ctx, const Valutazione& r) {
  const auto& i = r.avvisi.rilevati;
  if (!i) return {};
  const bool v = ctx.virgola_decimale;
  const auto [intervento, contati] = figure_distinte(i->valoreNormaIntervento, i->valoreNormaContati, v);
  return testo_compila(testo_traduci(ctx.italiano, i->contati ? "label.calc.detected_assumption_counted"
                                                              : "label.calc.detected_assumption_trip"),
                       {{"mttr", ore_testo(i->mttrOre, v)},
                        {"value_trip", intervento},
                        {"sil_trip", std::to_string(i->silNormaIntervento)},
                        {"value_counted", contati},
                        {"sil_counted", std::to_string(i->silNormaContati)}});
}

// Lists each assumption of the simplified model that the data contradict, then sets the extended
// model's figure beside the simplified one. Without such a comparison the list is empty and no
// table is printed.
std::vector<std::string> confronto_esteso_testi(const ContestoReport& ctx, const Valutazione& r) {
  std::vector<std::string> out;
  const auto& c = r.avvisi.esteso;
  if (!c) return out;
  const bool it = ctx.italiano;
  const bool v = ctx.virgola_decimale;
  // Remembers whether some contradicted assumption concerns something other than detected
  // failures. Only then does the closing row on the mission time have a subject.
  bool copertura = false;
  for (const IpotesiContraddetta& i : c->ipotesi) {
    const bool rilevati = i.ipotesi == IpotesiSemplificato::guasti_rilevati;
    copertura = copertura || !rilevati;
    std::string dispositivi;
    for (const auto& [nome, valore] : i.dispositivi)
      dispositivi += (dispositivi.empty() ? "" : "; ") +
                     testo_compila(testo_traduci(it, rilevati ? "label.calc.assumption_detected_device"
                                                              : "label.calc.assumption_coverage_device"),
                                   {{"device", nome}, {"value", numero_intero_o(valore, rilevati ? 2 : 1, v)}});
    out.push_back(
        testo_compila(testo_traduci(it, rilevati ? "label.calc.assumption_detected" : "label.calc.assumption_coverage"),
                      {{"subsystem", testo_traduci(it, sottosistema_chiave(i.sottosistema))},
                       {"voting", i.voting},
                       {"devices", dispositivi}}));
  }
  // Always 2 decimals here, unlike the comparison with the standard, which widens its figures
  // until they differ.
  const auto figura = [&](double x) { return testo_rifilato(numero_scientifico(x, 2, v) + " " + r.unitaMetrica); };
  // An incomplete SIF has no figure of its own, by either model.
  const bool figura_propria = sif::sottosistemi_vuoti(r).empty();
  // The valuation's own metric fills the simplified placeholders, next to the extended one. A
  // complete SIF without an extended figure gets a sentence saying so; an incomplete SIF gets
  // neither row.
  if (figura_propria && c->valoreMetrica)
    out.push_back(testo_compila(testo_traduci(it, "label.calc.assumptions_extended"),
                                {{"metric", r.etichettaMetrica},
                                 {"value", figura(*c->valoreMetrica)},
                                 {"sil", std::to_string(c->silProbabilistico)},
                                 {"value_simplified", figura(r.valoreMetrica)},
                                 {"sil_simplified", std::to_string(r.silProbabilistico)}}));
  else if (figura_propria)
    out.push_back(testo_traduci(it, "label.calc.assumptions_no_extended"));
  // Printed when the coverage matters and no mission time was declared; it does not depend on
  // whether the SIF has a figure of its own.
  if (copertura && !c->tempoMissioneDichiarato) out.push_back(testo_traduci(it, "label.calc.assumptions_no_mission"));
  return out;
}

// Collects the figures common to both models first, then those that exist only if the extended
// model or the spurious-trip calculation produced them. `alta` must match the mode of the
// calculation, as it selects which of the two metrics is read.
BloccoValori valori_sottosistema(const ContestoReport& ctx, const RisultatoSottosistema& s, bool alta) {
  const bool it = ctx.italiano;
  const bool v = ctx.virgola_decimale;
  const std::string x = alta ? "PFH" : "PFD";
  const std::string nome_sottosistema = testo_traduci(it, sottosistema_chiave(s.sottosistema));
  BloccoValori valori;
  auto& c = valori.coppie;
  c.push_back({"M / N", std::to_string(s.m) + " / " + std::to_string(s.n)});
  // Printed as the engine gives it; the label recalls the relation. For 2oo3 it is 3−2+1 = 2.
  c.push_back({"k = N−M+1", std::to_string(s.kPfh)});
  c.push_back({"β", numero_formatta_pdf(s.beta, 3, v)});
  // A device without its failure rate leaves the subsystem without a figure of its own.
  const bool figura = !sif::sottosistema_senza_figura(s);
  c.push_back({"λDU [1/h]", figura ? numero_scientifico(s.lambdaDuOra, 2, v) : "—"});
  c.push_back({x + " " + nome_sottosistema,
               figura ? numero_scientifico(alta ? s.pfhSottosistema : s.pfdSottosistema, 2, v) : "—"});
  // The mark "(= T)" tells a mission time taken from the test interval from one that was declared.
  if (const auto& e = s.esteso) {
    c.push_back({testo_traduci(it, "label.calc.mission_time"),
                 numero_formatta_pdf(e->tempoMissioneOre, 0, v) + " h" + (e->tempoMissioneDichiarato ? "" : " (= T)")});
    c.push_back({"MTTR [h]", numero_formatta_pdf(e->mttrOre, 1, v)});
    c.push_back({"β_D", numero_formatta_pdf(e->betaD, 3, v)});
    c.push_back({testo_traduci(it, "label.calc.ptc"), numero_formatta_pdf(e->coperturaProofTestMedia, 1, v) + " %"});
    c.push_back({"λDD [1/h]", numero_scientifico(e->lambdaDdOra, 2, v)});
  }
  if (const auto& sp = s.spurio) {
    c.push_back({"λS [1/h]", numero_scientifico(sp->lambdaSOra, 2, v)});
    c.push_back({testo_traduci(it, "label.calc.str_hour"), numero_scientifico(sp->strOra, 2, v)});
  }
  return valori;
}

namespace {

// Devices, values and formula of one subsystem.
void blocchi_sottosistema(const ContestoReport& ctx, const RisultatoSottosistema& s, bool alta,
                          std::vector<BloccoPdf>& out) {
  const bool it = ctx.italiano;
  const bool v = ctx.virgola_decimale;
  const std::string x = alta ? "PFH" : "PFD";
  const std::string nome_sottosistema = testo_traduci(it, sottosistema_chiave(s.sottosistema));
  out.push_back(BloccoTitolo{nome_sottosistema + " — " + s.voting, 3});
  // The title is already out at this point, so a subsystem without devices still appears in the
  // print, with a note in place of its tables.
  if (!s.disponibile || s.dispositivi.empty()) {
    out.push_back(BloccoNota{testo_traduci(it, "label.no_items")});
    return;
  }
  // The fifth and sixth columns change with the demand mode, in the headings and again in the rows
  // below: exposure hours and PFH, or T and PFD. The two choices have to be changed together, or
  // figures would stand under the wrong heading.
  BloccoTabella t;
  t.intestazioni = {testo_traduci(it, "label.device"),
                    testo_traduci(it, "label.tag"),
                    testo_traduci(it, "label.quantity"),
                    "λDU [FIT]",
                    alta ? testo_traduci(it, "label.exposure_hours") : "T [h]",
                    x};
  t.pesi = {30, 18, 8, 14, 12, 18};
  // An empty rate is no rate of 0: it shows as missing.
  for (const auto& d : s.dispositivi)
    t.righe.push_back({d.nome, d.tag, std::to_string(d.quantita),
                       d.datoMancante ? "—" : numero_formatta_pdf(d.lambdaDuFit, 2, v),
                       numero_formatta_pdf(alta ? d.intervalloDiagnosticoOreHdm : d.intervalloTestOre, 0, v),
                       d.datoMancante ? "—" : numero_scientifico(alta ? d.pfhDispositivo : d.pfdDispositivo, 2, v)});
  out.push_back(std::move(t));

  out.push_back(valori_sottosistema(ctx, s, alta));

  // Nor has it a formula written out with numbers.
  if (const auto& f = alta ? s.espansionePfh : s.espansionePfd; f && !sif::sottosistema_senza_figura(s)) {
    // First the symbolic formula, then the same total with its numbers as a note. Both come from
    // the expansion for the demand mode, and are skipped if the engine gave none.
    out.push_back(BloccoParagrafo{{FrammentoTesto{x + " = ", true}, FrammentoTesto{f->totaleSimbolica}}});
    out.push_back(BloccoNota{f->totaleNumerica});
  }
}

// Steps of the calculation made for the print: subsystems, results, findings.
void blocchi_calcolo(const ContestoReport& ctx, const Json& sif, const sif::AnteprimaSif& a,
                     std::vector<BloccoPdf>& out) {
  // The mode and the model are read from the valuation, not from the stored record, so that the
  // labels agree with the figures just calculated.
  const bool it = ctx.italiano;
  const bool v = ctx.virgola_decimale;
  const Valutazione& r = a.valutazione;
  const bool alta = r.modalitaDomanda == ModalitaDomanda::high;
  // Goes through pointers, so the three results are not copied; the order is that of the signal,
  // input to output.
  for (const RisultatoSottosistema* s : {&r.ingresso, &r.logica, &r.uscita}) blocchi_sottosistema(ctx, *s, alta, out);

  out.push_back(BloccoTitolo{testo_traduci(it, "label.results"), 3});
  const bool esteso = r.modello == ModelloCalcolo::extended;
  BloccoCampi risultati;
  risultati.coppie.push_back({testo_traduci(it, "label.calc.model"),
                              etichetta_enum(it, "sif", "pfd_model", esteso ? "extended" : "simplified")});
  // The engine always gives the spurious-trip result of the whole SIF.
  const SpurioSif& sp = r.spurio;
  // When the spurious-trip rate cannot be computed, a text takes the place of both figures, per
  // year and per hour.
  risultati.coppie.push_back(
      {testo_traduci(it, "label.calc.str"), sp.calcolabile ? numero_scientifico(sp.totaleAnno, 2, v) + " /a (" +
                                                                 numero_scientifico(sp.totaleOra, 2, v) + " 1/h)"
                                                           : testo_traduci(it, "label.calc.str_not_computable")});
  risultati.coppie.push_back({etichetta_campo(it, "sif", "detected_failures_trip"),
                              testo_traduci(it, sp.guastiRilevatiIntervento ? "label.yes" : "label.no")});
  out.push_back(std::move(risultati));
  out.push_back(BloccoNota{testo_traduci(it, esteso ? "label.calc.extended_note" : "label.calc.simplified_note")});
  // Where the PFH of redundant channels flatters: one amber cell per subsystem.
  for (const EsposizionePfhBreve& e : r.avvisi.esposizioni) {
    // A table of its own for each exposure, while the other warnings below share one table with a
    // row each.
    BloccoTabella avviso;
    avviso.intestazioni = {testo_traduci(it, "label.calc.pfh_exposure_title")};
    avviso.righe.push_back({esposizione_pfh_testo(ctx, e)});
    avviso.sfondi.push_back({colore_esito(EsitoControllo::avviso)});
    out.push_back(std::move(avviso));
  }
  // Where the program's figure reads a better SIL than the standard's: both, with both SILs.
  if (const std::vector<std::string> righe = confronto_norma_testi(ctx, r); !righe.empty()) {
    BloccoTabella avviso;
    avviso.intestazioni = {testo_traduci(it, "label.calc.standard_title")};
    for (const std::string& riga : righe) {
      avviso.righe.push_back({riga});
      avviso.sfondi.push_back({colore_esito(EsitoControllo::avviso)});
    }
    out.push_back(std::move(avviso));
  }
  // In low demand with detected failures: which assumption on them the comparison used.
  if (std::string riga = ipotesi_rilevati_testo(ctx, r); !riga.empty()) {
    // No backgrounds are given, so this row stays uncoloured among the amber ones: it states an
    // assumption and gives no warning.
    BloccoTabella ipotesi;
    ipotesi.intestazioni = {testo_traduci(it, "label.calc.detected_title")};
    ipotesi.righe.push_back({std::move(riga)});
    out.push_back(std::move(ipotesi));
  }
  // Where the data entered lie outside the simplified model: one amber cell per place
  // and the extended model's figure for the same SIF.
  if (const std::vector<std::string> righe = confronto_esteso_testi(ctx, r); !righe.empty()) {
    BloccoTabella avviso;
    avviso.intestazioni = {testo_traduci(it, "label.calc.assumptions_title")};
    for (const std::string& riga : righe) {
      avviso.righe.push_back({riga});
      avviso.sfondi.push_back({colore_esito(EsitoControllo::avviso)});
    }
    out.push_back(std::move(avviso));
  }

  BloccoTabella sil;
  // Headings, weights, the row and its backgrounds each have seven entries in the same order; a
  // column added or moved has to be changed in all four.
  sil.intestazioni = {etichetta_con_fonte(r.etichettaMetrica, testo_traduci(it, "label.figures_current")),
                      testo_traduci(it, "label.required_range"),
                      etichetta_campo(it, "sil_verification", "sil_by_probability"),
                      etichetta_campo(it, "sil_verification", "sil_architecture"),
                      testo_traduci(it, "label.sil_loop"),
                      etichetta_campo(it, "sil_verification", "governing_constraint"),
                      testo_traduci(it, "label.target_met")};
  sil.pesi = {16, 20, 12, 12, 10, 16, 10};
  // Three cases: no architectural SIL leaves the dash, 0 reads as not allowed, and any other value
  // is written as "SIL n".
  std::string architetturale = "—";
  // The key of a validation text is written raw, so the check of error keys passes it by.
  if (r.silArchitetturale)
    architetturale = *r.silArchitetturale == 0 ? testo_traduci(it, R"(validation.sil_not_allowed)")
                                               : "SIL " + std::to_string(*r.silArchitetturale);
  // A target that is not there is not met, nor failed: a dash without colour.
  // A SIF with an empty subsystem claims no SIL and meets no target, whatever its loop SIL.
  const std::vector<Sottosistema> vuoti = sif::sottosistemi_vuoti(r);
  const auto obiettivo = json_intero(sif, "sil_target");
  std::string raggiunto = "—";
  ColoreCella colore_raggiunto{};
  if (obiettivo || !vuoti.empty()) {
    // The order of the two tests matters. The block is entered with a target or with an empty
    // subsystem, so `obiettivo` may hold nothing; in that case `vuoti` is not empty, and `&&`
    // stops before the dereference. With target 2, a loop SIL of 2 or 3 meets it and 1 does not.
    const bool si = vuoti.empty() && static_cast<std::int64_t>(r.silLoop) >= *obiettivo;
    raggiunto = testo_traduci(it, si ? "label.yes" : "label.no");
    colore_raggiunto = si ? SUPERATO : FALLITO;
  }
  // Nor has it a figure of its own: the metric, the SILs and the governing constraint of
  // the subsystems there are are not the SIF's.
  if (vuoti.empty()) {
    sil.righe.push_back(
        {testo_rifilato(numero_scientifico(r.valoreMetrica, 2, v) + " " + r.unitaMetrica), r.intervalloRichiesto,
         "SIL " + std::to_string(r.silProbabilistico), architetturale, "SIL " + std::to_string(r.silLoop),
         etichetta_enum(it, "sil_verification", "governing_constraint", vincolo_testo(r.vincoloDeterminante)),
         raggiunto});
  } else {
    // The required range is still printed, since it is no result of the calculation; the metric
    // and the constraint become dashes and the three SIL cells say that the SIF is incomplete.
    const std::string incompleta = sif::stato_sif_incompleta(it);
    sil.righe.push_back({"—", r.intervalloRichiesto, incompleta, incompleta, incompleta, "—", raggiunto});
  }
  // The fifth cell is the loop SIL: its own colour when the SIF is complete, the colour of a
  // failure otherwise.
  sil.sfondi.push_back({{}, {}, {}, {}, vuoti.empty() ? colore_sil(r.silLoop) : FALLITO, {}, colore_raggiunto});
  out.push_back(std::move(sil));
  if (!vuoti.empty()) out.push_back(BloccoNota{nessun_sil_testo(ctx, sif::incompletezza(r))});

  const auto& controlli = a.conformita.controlli;
  // Without checks the print ends here, with no heading and no overall outcome; `esito_peggiore`
  // would otherwise report an empty list as passed.
  if (controlli.empty()) return;
  out.push_back(BloccoTitolo{testo_traduci(it, "label.compliance_checks"), 3});
  std::vector<const Controllo*> tutti;
  // Pointers into the list of checks, taken by reference: the list must not change or go away
  // until the table below is built.
  for (const auto& c : controlli) tutti.push_back(&c);
  out.push_back(
      BloccoCampi{{{testo_traduci(it, "label.compliance_overall"), esito_testo(ctx, esito_peggiore(tutti))}}});
  out.push_back(tabella_controlli(ctx, tutti));
  out.push_back(BloccoNota{testo_traduci(it, "label.compliance_note")});
}

}  // namespace

// Entry point for this section of the report. The names of users and hazards are loaded once,
// ahead of the loop, and then looked up by id for each SIF.
Risultato<std::vector<SezionePdf>> sezione_sif_report(const ContestoReport& ctx, const Json& params) {
  const bool it = ctx.italiano;
  VLM_ASSEGNA(auto righe, righe_da_parametro(ctx.connessione, "sif", params, "sif"));
  VLM_ASSEGNA(MappaId utenti, nomi_utenti(ctx.connessione));
  VLM_ASSEGNA(MappaId pericoli, etichette_per_id(ctx.connessione, "hazard", {"hazard_id", "title"}));
  std::vector<SezionePdf> out;
  // With no SIF to print, a single section with a note is returned, so the report still shows that
  // the chapter was asked for.
  if (righe.empty()) {
    SezionePdf s;
    s.titolo = testo_traduci(it, "section.sif.report");
    s.blocchi.push_back(BloccoNota{testo_traduci(it, "label.no_items")});
    out.push_back(std::move(s));
    return out;
  }
  for (const auto& sif : righe) {
    SezionePdf s;
    s.titolo = valore_testo(sif, "sif_id") + " — " + valore_testo(sif, "title");
    s.nuova_pagina = true;
    // A reference into `s`, filled step by step in the order of the printed page. It must not be
    // used once `s` is moved into `out` at the end of the loop.
    auto& b = s.blocchi;
    b.push_back(
        BloccoRiquadri{{{etichetta_campo(it, "sif", "sif_id"), valore_testo(sif, "sif_id")},
                        {etichetta_campo(it, "sif", "sil_target"), sil_testo(json_membro(sif, "sil_target"))},
                        {etichetta_campo(it, "sif", "demand_mode"), cella_testo(ctx, "sif", sif, "demand_mode")},
                        {etichetta_campo(it, "sif", "status"), cella_testo(ctx, "sif", sif, "status")}}});
    // Taken from the stored record, because it chooses between the stored columns `pfh_total` and
    // `pfd_total`. The calculation further down uses the mode of its own valuation.
    const bool alta = valore_testo(sif, "demand_mode") == "high";
    const std::int64_t sif_id = json_intero(sif, "id").value_or(0);
    // The results stored on the SIF are those of its current verification revision, and
    // say so; the SIL achieved carries the SIF's standing (changed since that revision,
    // incomplete), and a revision whose calculation had an empty subsystem claims no SIL.
    VLM_ASSEGNA(const std::optional<Json> corrente, sif::verifica_corrente_di_sif(ctx.connessione, sif_id));
    // Kept as a result and not unwrapped: a calculation that fails must not stop the report. The
    // stored data are printed all the same, and the error key appears in the calculation chapter.
    auto calcolo = sif::sif_valutazione_completa(ctx.connessione, sif_id);
    // A null pointer says that there is no fresh valuation to compare with the revision. Otherwise
    // it points into `calcolo`, which lives until the end of this iteration.
    const sif::StatoSif stato = sif::stato_sif_da(calcolo.ok() ? &calcolo->valutazione : nullptr, corrente);
    const sif::Incompletezza& incompleta_verificata = stato.incompletaVerificata;
    const bool vuoti_verificati = !incompleta_verificata.vuota();
    // Held back until the stored figures have been added to it below. `std::get` throws if the
    // block is of another kind, so `blocco_campi` has to yield a `BloccoCampi`.
    BloccoPdf requisiti = blocco_campi(ctx, "sif", sif, {"proof_test_interval", "rrf_required"});
    const std::string verificata = figure_verificate_testo(ctx, corrente);
    for (std::string_view col : {"sil_achieved", alta ? "pfh_total" : "pfd_total", "rrf_achieved"}) {
      std::string valore = cella_testo(ctx, "sif", sif, col);
      // An incomplete revision claims no SIL, and its metric and RRF (those of the
      // subsystems with devices alone) are not the SIF's.
      if (col == "sil_achieved")
        valore = sif::stato_sif_con_segno(vuoti_verificati ? std::string() : std::move(valore), stato, it);
      else if (vuoti_verificati && !valore.empty())
        valore = "—";
      if (valore.empty()) continue;
      std::get<BloccoCampi>(requisiti).coppie.push_back(
          {etichetta_con_fonte(etichetta_campo(it, "sif", col), verificata), std::move(valore)});
    }
    b.push_back(std::move(requisiti));
    if (vuoti_verificati) b.push_back(BloccoNota{nessun_sil_testo(ctx, incompleta_verificata)});
    for (auto& x : campi_testo_blocchi(ctx, "sif", sif, {"description"})) b.push_back(std::move(x));

    // The matrix the SIF comes from. A reference to a matrix that is gone prints
    // nothing; any other failure to read it stops the report.
    if (const auto id_matrice = json_intero(sif, "ce_matrix_id")) {
      auto letta = entita_carica(ctx.connessione, "ce_matrix", *id_matrice);
      if (!letta.ok() && letta.errore().key() != "db.not_found") return letta.errore();
      if (letta.ok()) {
        const Json& m = *letta;
        b.push_back(BloccoTitolo{testo_traduci(it, "entity.ce_matrix"), 2});
        BloccoPdf campi = blocco_campi(ctx, "ce_matrix", m,
                                       {"matrix_id", "sil_target", "response_time_required", "proof_test_interval"});
        // A hazard that is not in the map adds no row; the raw id is not printed in its place.
        if (const auto h = json_intero(m, "hazard_id"))
          if (const auto trovato = pericoli.find(*h); trovato != pericoli.end())
            std::get<BloccoCampi>(campi).coppie.push_back(
                {etichetta_campo(it, "ce_matrix", "hazard_id"), trovato->second});
        b.push_back(std::move(campi));
        for (auto& x : campi_testo_blocchi(ctx, "ce_matrix", m,
                                           {"cause_description", "effect_description", "consequence_if_no_action",
                                            "safe_state_description"}))
          b.push_back(std::move(x));
      }
    }

    b.push_back(BloccoTitolo{testo_traduci(it, "label.architecture_calculation"), 2});
    {
      // A failure leaves a note with the error key under the heading, and the report goes on with
      // the verification.
      if (!calcolo.ok()) {
        b.push_back(BloccoNota{testo_traduci(it, "label.calculation_unavailable") + ": " + calcolo.errore().key()});
      } else {
        b.push_back(BloccoNota{testo_traduci(it, "label.figures_current_note")});
        // The revision number is read from `corrente`, so this note presupposes a current
        // revision: `modificata` means changed since that one.
        if (stato.modificata)
          b.push_back(BloccoNota{testo_compila(testo_traduci(it, "label.figures_changed"),
                                               {{"rev", valore_testo(*corrente, "revision_number")}})});
        blocchi_calcolo(ctx, sif, *calcolo, b);
      }
    }

    // Asks for the rows marked as current for this SIF; if there are several, only the first one
    // returned is printed.
    VLM_ASSEGNA(auto verifiche,
                elenco_filtrato(ctx.connessione, "sil_verification", {{"is_current", 1}, {"sif_id", id_riga(sif)}}));
    b.push_back(BloccoTitolo{testo_traduci(it, "label.current_verification"), 2});
    if (verifiche.empty()) {
      b.push_back(BloccoNota{testo_traduci(it, "label.no_items")});
    } else {
      const Json& v = verifiche.front();
      BloccoPdf campi =
          blocco_campi(ctx, "sil_verification", v,
                       {"revision_number", "verification_date", "verification_method", "approved", "approved_date"});
      // The approver is stored as an id. Without one, or with an id that no user has, the row is
      // left out.
      if (const auto u = json_intero(v, "approved_by"))
        if (const auto trovato = utenti.find(*u); trovato != utenti.end())
          std::get<BloccoCampi>(campi).coppie.push_back(
              {etichetta_campo(it, "sil_verification", "approved_by"), trovato->second});
      b.push_back(std::move(campi));
      BloccoTabella lista;
      lista.intestazioni = {testo_traduci(it, "section.checklist"), testo_traduci(it, "label.confirmed"),
                            testo_traduci(it, "common.notes")};
      lista.pesi = {40, 12, 48};
      // Each pair joins a confirmation flag with the column of its notes, and gives one row of the
      // checklist.
      for (auto [flag, note] : {std::pair{"probabilistic_constraint_confirmed", "probabilistic_constraint_notes"},
                                std::pair{"architecture_constraint_confirmed", "architecture_constraint_notes"},
                                std::pair{"device_data_confirmed", "device_data_notes"}}) {
        lista.righe.push_back({etichetta_campo(it, "sil_verification", flag),
                               cella_testo(ctx, "sil_verification", v, flag), valore_testo(v, note)});
        // A flag that is missing or not yet confirmed is coloured like a failed one: the checklist
        // knows no neutral state.
        lista.sfondi.push_back({{}, flag_superato(v, flag) ? SUPERATO : FALLITO, {}});
      }
      b.push_back(std::move(lista));
      for (auto& x : campi_testo_blocchi(ctx, "sil_verification", v, {"assumptions", "limitations", "recommendations"}))
        b.push_back(std::move(x));
    }

    VLM_ASSEGNA(auto validazioni, elenco_filtrato(ctx.connessione, "sil_validation", {{"sif_id", id_riga(sif)}}));
    VLM_ASSEGNA(auto prove, elenco_filtrato(ctx.connessione, "proof_test", {{"sif_id", id_riga(sif)}}));
    // Both lists are read before the heading is written, so that it does not stand alone when
    // there are neither validations nor tests.
    if (!validazioni.empty() || !prove.empty()) {
      b.push_back(BloccoTitolo{testo_traduci(it, "label.validation_and_tests"), 2});
      if (!validazioni.empty()) {
        // The same list gives the headings and the cells of each row, which keeps them aligned
        // when a column is added or moved.
        const std::vector<std::string_view> colonne = {
            "status",        "validation_date",    "design_review",    "installation_review", "commissioning_review",
            "proof_testing", "functional_testing", "validation_result"};
        BloccoTabella t;
        for (auto c : colonne) t.intestazioni.push_back(etichetta_campo(it, "sil_validation", c));
        for (const auto& r : validazioni) {
          std::vector<std::string> celle;
          for (auto c : colonne) celle.push_back(cella_testo(ctx, "sil_validation", r, c));
          t.righe.push_back(std::move(celle));
        }
        b.push_back(std::move(t));
      }
      if (!prove.empty()) {
        const std::vector<std::string_view> colonne = {"test_date",
                                                       "next_test_date",
                                                       "test_result",
                                                       "sensor_trigger_test_ok",
                                                       "final_element_trigger_test_ok",
                                                       "loop_sicurezza_test_ok"};
        BloccoTabella t;
        for (auto c : colonne) t.intestazioni.push_back(etichetta_campo(it, "proof_test", c));
        for (const auto& r : prove) {
          std::vector<std::string> celle;
          // Sized on the columns, so each cell has a background, uncoloured unless set below.
          std::vector<ColoreCella> sfondi(colonne.size());
          for (auto c : colonne) celle.push_back(cella_testo(ctx, "proof_test", r, c));
          // Index 2 is the place of `test_result` in `colonne`; if the columns are reordered, it
          // has to follow. A test without a result is coloured as failed, since only the integer 1
          // passes.
          sfondi[2] = flag_superato(r, "test_result") ? SUPERATO : FALLITO;
          t.righe.push_back(std::move(celle));
          t.sfondi.push_back(std::move(sfondi));
        }
        b.push_back(std::move(t));
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace vlm
