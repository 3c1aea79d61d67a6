// The SIF workbook, with a fresh SIL calculation on each SIF's sheet, and the SRS workbook.
#include "cartelle.h"
#include "core/json.h"
#include "db/cascata.h"
#include "db/entita.h"
#include "pdf/testi_pagina.h"
#include "report/sezioni.h"
#include "report/testi.h"
#include "sif/stato_sif.h"
#include "sif/verifica.h"

#include <map>
#include <set>

namespace vlm {

namespace {

std::string sil(int n) { return "SIL " + std::to_string(n); }

// A report text whose key begins like the validation error keys; it is no error.
constexpr std::string_view TESTO_SIL_NON_AMMESSO =
    "validation"
    ".sil_not_allowed";

// The PFD total applies except in high demand, the PFH total only there.
bool colonna_sif_applicabile(const Json& sif, std::string_view colonna) {
  // Only the exact text "high" counts as high demand. A missing or different demand_mode keeps the
  // PFD column and drops the PFH one.
  const bool alta = valore_testo(sif, "demand_mode") == "high";
  if (colonna == "pfd_total") return !alta;
  if (colonna == "pfh_total") return alta;
  return true;
}

// The results a verification writes back to the SIF row.
bool colonna_risultato(std::string_view colonna) {
  // The targets, such as sil_target and rrf_required, stay out of this list: they are inputs, so
  // they never get the "verified" label, the incomplete mark or the dash that the callers give to
  // results.
  return colonna == "sil_achieved" || colonna == "pfd_total" || colonna == "pfh_total" || colonna == "rrf_achieved" ||
         colonna == "spurious_trip_rate";
}

// Index 0 is the input, 1 the logic and every other value the output, the same order as CHIAVI
// below. The reference points into v, so v must outlive it.
const RisultatoSottosistema& sottosistema_di(const Valutazione& v, int i) {
  return i == 0 ? v.ingresso : i == 1 ? v.logica : v.uscita;
}

// Each row has ten cells in the order of intestazioni_architettura in foglio_sif_scrivi; a cell
// added or moved here needs the same change there.
std::vector<std::vector<std::string>> righe_sottosistemi_sif(const Valutazione& v, bool it) {
  static const char* const CHIAVI[] = {"label.subsystem.input", "label.subsystem.logic", "label.subsystem.output"};
  std::vector<std::vector<std::string>> out;
  for (int i = 0; i < 3; ++i) {
    const RisultatoSottosistema& s = sottosistema_di(v, i);
    // A subsystem that is not available gets no row at all, so the table can have fewer than three
    // rows. The label still fits, because it is chosen by i and not by the row's position.
    if (!s.disponibile) continue;
    // A device without its failure rate leaves the subsystem without a figure of its own.
    const bool figura = !sif::sottosistema_senza_figura(s);
    auto scientifico = [&](double x) { return figura ? numero_scientifico(x, 2, it) : std::string("—"); };
    // Only λDU, PFD and PFH pass through the dash rule, since they depend on the failure rate.
    // Voting, M, N, k, β and the test interval are printed even when the subsystem has no figure.
    out.push_back({testo_traduci(it, CHIAVI[i]), s.voting, std::to_string(s.m), std::to_string(s.n),
                   std::to_string(s.kPfh), numero_formatta_pdf(s.beta, 3, it), scientifico(s.lambdaDuOra),
                   numero_formatta_pdf(s.intervalloTestOre, 0, it), scientifico(s.pfdSottosistema),
                   scientifico(s.pfhSottosistema)});
  }
  return out;
}

// Rows of all devices, subsystem by subsystem, with seven cells in the order of
// intestazioni_dispositivi. The figures come from the calculation, while the systematic capability
// is looked up among the conformity checks of the same preview.
std::vector<std::vector<std::string>> righe_dispositivi_sif(const sif::AnteprimaSif& a, bool it) {
  std::vector<std::vector<std::string>> out;
  for (int i = 0; i < 3; ++i) {
    const RisultatoSottosistema& s = sottosistema_di(a.valutazione, i);
    for (std::size_t k = 0; k < s.dispositivi.size(); ++k) {
      const RigaDispositivo& d = s.dispositivi[k];
      std::string sc;
      for (const Controllo& ctl : a.conformita.controlli) {
        // A check belongs to this device when its code, its subsystem and its index all agree. The
        // index is the device's position within its own subsystem, counted from 0: the second
        // logic device matches only a logic check with index 1.
        if (ctl.codice != "capacita_sistematica" || ctl.sottosistema != s.sottosistema ||
            ctl.indiceDispositivo != static_cast<std::int64_t>(k))
          continue;
        // The first matching check decides, even when it carries no "sc" parameter; the cell is
        // then left empty, as it is when no check matches.
        if (const auto p = ctl.parametri.find("sc"); p != ctl.parametri.end()) sc = p->second;
        break;
      }
      // An empty rate is no rate of 0: the device has no figures.
      auto scientifico = [&](double x) { return d.datoMancante ? std::string("—") : numero_scientifico(x, 2, it); };
      out.push_back({d.nome, d.tag, std::to_string(d.quantita),
                     d.datoMancante ? "—" : numero_formatta_pdf(d.lambdaDuFit, 2, it), scientifico(d.pfdDispositivo),
                     scientifico(d.pfhDispositivo), sc});
    }
  }
  return out;
}

}  // namespace

// Writes one list sheet and then one sheet for each SIF. Everything about the SIFs' standing is
// gathered first, because both the list and the single sheets need it, and both pass stored
// results through risultato_verificato.
Esito foglio_sif_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json& params) {
  const Connessione& c = ctx.connessione;
  const bool it = ctx.italiano;
  VLM_ASSEGNA(auto sifs, righe_da_parametro(c, "sif", params, "sif"));
  // The order here also fixes the order of the widths given to the list sheet below: sixteen
  // columns, sixteen widths.
  const std::vector<std::string_view> colonne{"sif_id",        "title",
                                              "status",        "demand_mode",
                                              "sil_target",    "sil_achieved",
                                              "pfd_total",     "pfh_total",
                                              "rrf_required",  "rrf_achieved",
                                              "input_voting",  "logic_voting",
                                              "output_voting", "proof_test_interval",
                                              "pfd_model",     "spurious_trip_rate"};
  // The current verification revision and the fresh calculation of each SIF, and its
  // standing: the results stored on the SIF are its revision's figures and say so, and
  // a changed or incomplete SIF is marked beside its SIL achieved.
  std::vector<std::optional<Json>> correnti;
  // The calculations stay wrapped in their Risultato, so one that failed is kept and looked at
  // later instead of ending the export here. correnti, calcoli and stati all run parallel to sifs
  // and are read with the same index.
  std::vector<Risultato<sif::AnteprimaSif>> calcoli;
  std::vector<sif::StatoSif> stati;
  for (const Json& s : sifs) {
    // An error of sif_corrente itself does end the export, unlike a failed calculation carried
    // inside attuale.calcolo.
    VLM_ASSEGNA(sif::SifCorrente attuale, sif::sif_corrente(c, id_intero(s).value_or(0)));
    calcoli.push_back(std::move(attuale.calcolo));
    stati.push_back(std::move(attuale.stato));
    correnti.push_back(std::move(attuale.revisione));
  }
  // The map holds pointers into stati, so it is filled only after the last push_back: a vector
  // that grows may move its elements and leave the pointers dangling. stati must not change size
  // from here on.
  std::map<std::int64_t, const sif::StatoSif*> stato_di;
  for (std::size_t i = 0; i < sifs.size(); ++i) stato_di[id_intero(sifs[i]).value_or(0)] = &stati[i];
  // An incomplete revision claims no SIL, and its metric and RRF (those of the subsystems
  // with devices alone) are not the SIF's.
  auto risultato_verificato = [&](const Json& r, std::string_view col, std::string valore) {
    // Columns that are not results pass through unchanged, so the callers can send every column
    // here.
    if (!colonna_risultato(col)) return valore;
    // at() throws for an unknown id, so r must be one of the rows in sifs, from which the map was
    // built with the same fallback of 0.
    const sif::StatoSif& stato = *stato_di.at(id_intero(r).value_or(0));
    const bool vuota = !stato.incompletaVerificata.vuota();
    // The SIL cell always goes through the marking, even with an empty value, so that the SIF's
    // standing shows where no SIL can be claimed.
    if (col == "sil_achieved") return sif::stato_sif_con_segno(vuota ? std::string() : std::move(valore), stato, it);
    // An empty value stays empty instead of becoming a dash. The PFH total of a low demand SIF is
    // blank because it does not apply, and a dash would read as a missing figure.
    return vuota && !valore.empty() ? std::string("—") : valore;
  };
  // Applicability is settled before the standing: a total that does not apply arrives as an empty
  // text and leaves as one. The table keeps the blank cell because its columns are common to all
  // SIFs.
  auto regola = [&](const Json& r, std::string_view col) {
    return risultato_verificato(r, col,
                                colonna_sif_applicabile(r, col) ? cella_testo(ctx, "sif", r, col) : std::string());
  };
  std::vector<std::string> intestazioni = etichette_campi(ctx, "sif", colonne);
  for (std::size_t i = 0; i < colonne.size(); ++i)
    if (colonna_risultato(colonne[i]))
      intestazioni[i] = etichetta_con_fonte(intestazioni[i], testo_traduci(it, "label.verified"));
  VLM_PROVA(tabella_foglio_scrivi(cartella, "SIF List", intestazioni, righe_testi(sifs, colonne, regola),
                                  {12, 35, 14, 14, 9, 9, 12, 12, 12, 12, 10, 10, 10, 10, 14, 14}));

  // These headings must keep the order in which righe_sottosistemi_sif fills its cells, and the
  // list after them that of righe_dispositivi_sif.
  const std::vector<std::string> intestazioni_architettura{
      testo_traduci(it, "label.subsystem"), "Voting", "M", "N", "k", "β", "λDU [1/h]", "T [h]", "PFD", "PFH"};
  const std::vector<std::string> intestazioni_dispositivi{testo_traduci(it, "label.device"),
                                                          testo_traduci(it, "label.tag"),
                                                          testo_traduci(it, "label.quantity"),
                                                          "λDU [FIT]",
                                                          "PFD",
                                                          "PFH",
                                                          etichetta_campo(it, "device", "systematic_capability")};
  for (std::size_t n = 0; n < sifs.size(); ++n) {
    const Json& s = sifs[n];
    // Unlike the list, a SIF's own sheet leaves out the total that does not apply, so the set of
    // fields is built anew for each SIF.
    std::vector<std::string_view> campi_colonne;
    for (std::string_view col : colonne)
      if (colonna_sif_applicabile(s, col)) campi_colonne.push_back(col);
    for (std::string_view col : {"description", "input_beta_factor", "logic_beta_factor", "output_beta_factor"})
      campi_colonne.push_back(col);
    // The mission time, repair time and βD fields are shown only for the extended model; with
    // another pfd_model the sheet does not mention them.
    if (valore_testo(s, "pfd_model") == "extended")
      for (std::string_view col : {"mission_time_years", "mttr_hours", "input_beta_d", "logic_beta_d", "output_beta_d"})
        campi_colonne.push_back(col);
    // At this point campi[i] is the field of campi_colonne[i], and the loop below relies on it.
    // Further fields may only be appended after that loop.
    std::vector<CampoScheda> campi = coppie_campo_valore(ctx, "sif", s, campi_colonne);
    const std::string verificata = figure_verificate_testo(ctx, correnti[n]);
    for (std::size_t i = 0; i < campi_colonne.size(); ++i) {
      if (!colonna_risultato(campi_colonne[i])) continue;
      // Here the sheet has room for the reason, so it replaces the short mark that the list shows
      // for an incomplete revision.
      if (campi_colonne[i] == "sil_achieved" && !stati[n].incompletaVerificata.vuota()) {
        // The reason says it is incomplete; the change since the revision follows.
        campi[i].valore = nessun_sil_testo(ctx, stati[n].incompletaVerificata);
        if (const std::string m = sif::stato_sif_modificata(stati[n], it); !m.empty()) campi[i].valore += " · " + m;
      } else
        campi[i].valore = risultato_verificato(s, campi_colonne[i], std::move(campi[i].valore));
      // Each stored result names its source in the label, because fields of the fresh calculation
      // follow on the same sheet and may carry different figures.
      campi[i].etichetta = etichetta_con_fonte(std::move(campi[i].etichetta), verificata);
    }

    std::vector<SezioneScheda> sezioni;
    // A calculation that fails leaves the sheet without its results; the export goes on.
    // Data the engine needs are missing: the sheet says what the SIF lacks, and no figure.
    const auto& anteprima = calcoli[n];
    if (!anteprima.ok()) {
      const std::string attuale = testo_traduci(it, "label.figures_current");
      // Without a verification revision there is nothing to compare with, so the field is left
      // out. With no fresh figures in this branch, the answer comes from the SIF's standing.
      if (correnti[n])
        campi.push_back({testo_traduci(it, "label.changed_since_verification"),
                         testo_traduci(it, stati[n].modificata ? "label.yes" : "label.no")});
      // Two cases share this field: with nothing listed as missing the calculation's own error is
      // explained, otherwise the missing data are named.
      campi.push_back({etichetta_con_fonte(testo_traduci(it, "label.sil_loop"), attuale),
                       stati[n].incompleta.vuota() ? calcolo_non_disponibile_testo(ctx, anteprima.errore())
                                                   : nessun_sil_testo(ctx, stati[n].incompleta)});
    } else {
      const Valutazione& v = anteprima->valutazione;
      const std::string attuale = testo_traduci(it, "label.figures_current");
      // Adds a field of the fresh calculation, with the "current" source in its label to tell it
      // from the verified results above.
      auto campo_attuale = [&](std::string etichetta, std::string valore) {
        campi.push_back({etichetta_con_fonte(std::move(etichetta), attuale), std::move(valore)});
      };
      // Here fresh figures exist, so the answer comes from comparing them with the revision's
      // figures, not from the modificata flag used when the calculation failed.
      if (correnti[n])
        campi.push_back({testo_traduci(it, "label.changed_since_verification"),
                         testo_traduci(it, sif::figure_diverse(v, *correnti[n]) ? "label.yes" : "label.no")});
      // An incomplete SIF (a subsystem without devices, a device without a needed failure
      // rate) has no figure of its own and claims no SIL, whatever the engine's figures.
      const sif::Incompletezza& incompleta = stati[n].incompleta;
      const std::string testo_incompleta = sif::stato_sif_incompleta(it);
      campo_attuale(v.etichettaMetrica, incompleta.vuota() ? numero_scientifico(v.valoreMetrica, 2, it) : "—");
      // The required range is no result of the calculation's figures, so it carries no source
      // label and is shown for an incomplete SIF too.
      campi.push_back({testo_traduci(it, "label.required_range"), v.intervalloRichiesto});
      campo_attuale(etichetta_campo(it, "sil_verification", "sil_by_probability"),
                    incompleta.vuota() ? sil(v.silProbabilistico) : testo_incompleta);
      std::string architetturale;
      // Three cases: no value leaves the text empty, and scheda_foglio_scrivi then writes no row;
      // 0 becomes the "not allowed" text; 2 becomes "SIL 2".
      if (v.silArchitetturale)
        architetturale =
            *v.silArchitetturale == 0 ? testo_traduci(it, TESTO_SIL_NON_AMMESSO) : sil(*v.silArchitetturale);
      campo_attuale(etichetta_campo(it, "sil_verification", "sil_architecture"),
                    incompleta.vuota() ? architetturale : testo_incompleta);
      campo_attuale(testo_traduci(it, "label.sil_loop"),
                    incompleta.vuota() ? sil(v.silLoop) : nessun_sil_testo(ctx, incompleta));
      // This field depends on calcolabile alone, and the completeness of the SIF is not consulted.
      // The rate is per year, hence the "/a".
      campo_attuale(testo_traduci(it, "label.calc.str"), v.spurio.calcolabile
                                                             ? numero_scientifico(v.spurio.totaleAnno, 2, it) + " /a"
                                                             : testo_traduci(it, "label.calc.str_not_computable"));
      // The third member, true, marks the field as a warning: scheda_foglio_scrivi gives it the
      // warning format and a taller row. The detected failures' text further down goes without it
      // and looks like a plain field.
      for (const EsposizionePfhBreve& e : v.avvisi.esposizioni)
        campi.push_back({testo_traduci(it, "label.calc.pfh_exposure_title"), esposizione_pfh_testo(ctx, e), true});
      for (std::string& riga : confronto_norma_testi(ctx, v))
        campi.push_back({testo_traduci(it, "label.calc.standard_title"), std::move(riga), true});
      if (std::string riga = ipotesi_rilevati_testo(ctx, v); !riga.empty())
        campi.push_back({testo_traduci(it, "label.calc.detected_title"), std::move(riga)});
      for (std::string& riga : confronto_esteso_testi(ctx, v))
        campi.push_back({testo_traduci(it, "label.calc.assumptions_title"), std::move(riga), true});
      sezioni.push_back({testo_traduci(it, "label.architecture_calculation"), intestazioni_architettura,
                         righe_sottosistemi_sif(v, it)});
      sezioni.push_back(
          {testo_traduci(it, "label.device"), intestazioni_dispositivi, righe_dispositivi_sif(*anteprima, it)});
    }
    const std::string codice = valore_testo(s, "sif_id");
    // The SIF's code is only the wished sheet name. Characters that Excel refuses are replaced and
    // a repeated code gets a number, while the title keeps the code as it is.
    VLM_PROVA(scheda_foglio_scrivi(cartella, codice, codice + " — " + valore_testo(s, "title"), campi, sezioni));
  }
  return successo();
}

// Writes one list sheet and one sheet for each SRS. Both take their cells from cella_srs, so a
// reference reads the same in the list and on the single sheet.
Esito foglio_srs_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json& params) {
  const Connessione& c = ctx.connessione;
  VLM_ASSEGNA(auto srs, righe_da_parametro(c, "srs", params, "srs"));
  VLM_ASSEGNA(MappaId codici, etichette_per_id(c, "sif", {"sif_id"}));
  // The columns that name a user (reviewer, approver, implementer …) show the user's name,
  // never the row id.
  VLM_ASSEGNA(MappaId utenti, nomi_utenti(c));
  VLM_ASSEGNA(const std::vector<ChiaveEsterna>* chiavi, chiavi_esterne(c));
  // The transparent comparator std::less<> lets count() take the string_view of a column name
  // without building a string for each cell.
  std::set<std::string, std::less<>> colonne_utente;
  for (const ChiaveEsterna& k : *chiavi)
    if (k.tabella == "srs" && k.tabellaRiferita == "user_profile") colonne_utente.insert(k.colonna);
  // The columns that hold an id are answered from the maps first; only the others reach
  // cella_testo. An id that is missing from its map gives an empty cell.
  auto cella_srs = [&](const Json& r, std::string_view col) {
    if (col == "sif_id") return testo_da_mappa(codici, r, col);
    if (colonne_utente.count(col)) return testo_da_mappa(utenti, r, col);
    return cella_testo(ctx, "srs", r, col);
  };
  const std::vector<std::string_view> colonne{
      "document_number",           "revision",           "title", "sif_id", "status", "sil_requirement", "pfd_target",
      "response_time_requirement", "proof_test_interval"};
  VLM_PROVA(tabella_foglio_scrivi(cartella, "SRS List", etichette_campi(ctx, "srs", colonne),
                                  righe_testi(srs, colonne, cella_srs), {20, 8, 35, 12, 12, 8, 12, 12, 10}));

  // The single sheets take their fields from the table's own columns, so a column added to srs
  // appears there without a change here. The list above keeps its fixed nine.
  VLM_ASSEGNA(auto colonne_tabella, tabella_colonne(c, "srs"));
  std::vector<std::string> campi_colonne;
  for (const auto& col : colonne_tabella) {
    const std::string& n = col.nome;
    // Only the row's identity and bookkeeping columns are left out.
    if (n == "id" || n == "global_uid" || n == "created_at" || n == "updated_at" || n == "created_by" ||
        n == "updated_by")
      continue;
    campi_colonne.push_back(n);
  }
  for (const Json& r : srs) {
    std::vector<CampoScheda> campi;
    campi.reserve(campi_colonne.size());
    // Empty fields are added too; scheda_foglio_scrivi skips them, so a half-filled SRS gives a
    // short sheet without gaps.
    for (const std::string& col : campi_colonne)
      campi.push_back({etichetta_campo(ctx.italiano, "srs", col), cella_srs(r, col)});
    const std::string numero = valore_testo(r, "document_number");
    VLM_PROVA(scheda_foglio_scrivi(cartella, numero, numero + " — " + valore_testo(r, "title"), campi, {}));
  }
  return successo();
}

}  // namespace vlm
