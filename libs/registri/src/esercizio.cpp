/*
 * Computes the operating statistics of SIFs over a period: demands, trips, bypasses and device
 * failures, with yearly rates compared to the SRS targets and observed dangerous undetected rates
 * compared to the design ones. registri_leggi reads the registers once into a map keyed by SIF id;
 * statistiche_sif then counts from that memory and goes back to the database only for device data.
 * Without a start date the earliest dated record of the SIF opens the period, so the registers
 * must be read before the period is known. Nothing is written.
 */
#include "registri/esercizio.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/codici.h"
#include "db/entita.h"
#include "db/valori.h"
#include "registri/comuni.h"

#include <fmt/format.h>

#include <map>
#include <tuple>

namespace vlm::registri {

namespace {

using Giorno = std::int64_t;  // days since 1970-01-01

// Whole days turn periods and comparisons into integer arithmetic: 1970-01-02 is 1.
Giorno giorno_di(std::chrono::year_month_day d) { return std::chrono::sys_days(d).time_since_epoch().count(); }

// The date of a stored text by its first ten characters; nothing for NULL or no date.
std::optional<Giorno> giorno_memorizzato(const Istruzione& s, int i) {
  if (s.nulla(i)) return std::nullopt;
  auto d = data_testo_leggi(s.testo(i));
  if (!d) return std::nullopt;
  return giorno_di(*d);
}

bool vuoto_o_nullo(const Istruzione& s, int i) { return s.nulla(i) || s.testo(i).empty(); }

// A stored value of a type the column cannot hold ends the computation.
Errore errore_tipo(const Istruzione& s, int i) {
  // The table is indexed by SQLite's type codes, from 1 for integer to 5 for null; index 0 gives a
  // blank name to a code outside that range.
  static constexpr const char* TIPI[] = {"", "Integer", "Real", "Text", "Blob", "Null"};
  const int t = s.tipo_colonna(i);
  return errore_accesso(fmt::format("Invalid column type {} at index: {}, name: {}", TIPI[t >= 1 && t <= 5 ? t : 0], i,
                                    s.nome_colonna(i)));
}

Risultato<std::optional<double>> reale_colonna(const Istruzione& s, int i) {
  // Integers are widened, since a whole number may be stored as one; NULL means no value, while
  // text or a blob ends the computation.
  switch (s.tipo_colonna(i)) {
    case SQLITE_NULL: return std::optional<double>{};
    case SQLITE_INTEGER: return std::optional<double>{static_cast<double>(s.intero(i))};
    case SQLITE_FLOAT: return std::optional<double>{s.reale(i)};
    default: return errore_tipo(s, i);
  }
}

Risultato<std::optional<std::int64_t>> intero_colonna(const Istruzione& s, int i) {
  if (s.nulla(i)) return std::optional<std::int64_t>{};
  // Stricter than reale_colonna: a real such as 3.0 is an error and is not converted.
  if (s.tipo_colonna(i) != SQLITE_INTEGER) return errore_tipo(s, i);
  return std::optional<std::int64_t>{s.intero(i)};
}

// `altro` takes the event types that registri_leggi does not list: they are counted nowhere but
// can still set the start of the period.
enum class TipoEvento : std::uint8_t { altro, domanda, spurio, manuale, prova };

struct Domanda {
  Giorno giorno;
  TipoEvento tipo;
  bool successo;
};

// Dangerous or safe, detected or undetected. registri_leggi gives `su` to any text other than
// those of the first three modes.
enum class Modo : std::uint8_t { dd, du, sd, su };

struct Guasto {
  std::optional<std::int64_t> dispositivo;
  std::string tag;
  Giorno giorno;
  Modo modo;
  bool aperto;
};

// `aperto` is kept apart from `fine`: an end date that is present but unreadable leaves `fine`
// without a value, yet the bypass is no longer open.
struct Bypass {
  std::optional<Giorno> inizio;
  std::optional<Giorno> fine;
  std::optional<Giorno> prevista;
  bool aperto;
};

// No value means that the SRS sets no target, and the matching comparison in statistiche_sif stays
// false.
struct Obiettivi {
  std::optional<double> domanda;
  std::optional<double> spurio;
};

// What the registers hold for one SIF, read once for every SIF selected.
struct DatiSif {
  std::vector<Domanda> domande;
  std::vector<Guasto> guasti;  // in ascending failure id
  std::vector<Bypass> bypass;
  std::optional<Giorno> primo;  // earliest dated record (validations and proof tests included)
  Obiettivi obiettivi;
};

// Keeps the minimum; a record without a readable date takes no part.
void primo_aggiorna(DatiSif& d, std::optional<Giorno> g) {
  if (g && (!d.primo || *g < *d.primo)) d.primo = g;
}

// A NULL parameter makes `?1 IS NULL` true in the statements, so one SQL text serves both a single
// SIF and the whole register.
ValoreSql filtro_sif(std::optional<std::int64_t> sif) { return sif ? ValoreSql::di_intero(*sif) : ValoreSql::nullo(); }

// Runs a statement over the rows of the SIF (all SIFs without one); `riga` gets the
// SIF id read from column 0 and the statement.
Esito righe_scorri(const Connessione& c, std::string_view sql, std::optional<std::int64_t> sif,
                   const std::function<Esito(std::int64_t, const Istruzione&)>& riga) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, sql));
  VLM_PROVA(s.lega(1, filtro_sif(sif)));
  VLM_PROVA(s.per_riga([&]() -> Esito {
    VLM_ASSEGNA(auto id, intero_colonna(s, 0));
    // A row tied to no SIF belongs to no statistics and is skipped; a sif_id that is not an
    // integer stops the scan with an error.
    if (!id) return successo();
    VLM_PROVA(riga(*id, s));
    return successo();
  }));
  return successo();
}

Risultato<std::map<std::int64_t, DatiSif>> registri_leggi(const Connessione& c, std::optional<std::int64_t> sif,
                                                          bool serve_inizio) {
  std::map<std::int64_t, DatiSif> dati;
  VLM_PROVA(
      righe_scorri(c, "SELECT sif_id, event_date, event_type, outcome FROM sif_demand WHERE ?1 IS NULL OR sif_id = ?1",
                   sif, [&](std::int64_t id, const Istruzione& s) -> Esito {
                     auto g = giorno_memorizzato(s, 1);
                     // An undated event cannot be placed in a period, so it is dropped before it
                     // creates an entry for the SIF.
                     if (!g) return successo();
                     const std::string tipo = s.testo(2);
                     TipoEvento t = tipo == "real_demand"     ? TipoEvento::domanda
                                    : tipo == "spurious_trip" ? TipoEvento::spurio
                                    : tipo == "manual_trip"   ? TipoEvento::manuale
                                    : tipo == "test"          ? TipoEvento::prova
                                                              : TipoEvento::altro;
                     DatiSif& d = dati[id];
                     d.domande.push_back(Domanda{*g, t, s.testo(3) == "success"});
                     primo_aggiorna(d, g);
                     return successo();
                   }));
  // Ordered by id so that the tag shown for a group, the first one met that is not empty, does not
  // depend on the order in which rows happen to be read.
  VLM_PROVA(righe_scorri(c,
                         "SELECT sif_id, device_id, tag_number, detected_date, failure_mode, closed_date FROM "
                         "sif_failure WHERE ?1 IS NULL OR sif_id = ?1 ORDER BY id",
                         sif, [&](std::int64_t id, const Istruzione& s) -> Esito {
                           VLM_ASSEGNA(auto dispositivo, intero_colonna(s, 1));
                           auto g = giorno_memorizzato(s, 3);
                           if (!g) return successo();
                           const std::string modo = s.testo(4);
                           Modo m = modo == "dangerous_detected"     ? Modo::dd
                                    : modo == "dangerous_undetected" ? Modo::du
                                    : modo == "safe_detected"        ? Modo::sd
                                                                     : Modo::su;
                           DatiSif& d = dati[id];
                           d.guasti.push_back(Guasto{dispositivo, s.testo(2), *g, m, vuoto_o_nullo(s, 5)});
                           primo_aggiorna(d, g);
                           return successo();
                         }));
  VLM_PROVA(righe_scorri(
      c, "SELECT sif_id, start_date, planned_end_date, end_date FROM sif_bypass WHERE ?1 IS NULL OR sif_id = ?1", sif,
      [&](std::int64_t id, const Istruzione& s) -> Esito {
        DatiSif& d = dati[id];
        // The members go start, end, planned end, while the columns go start, planned end, end:
        // hence the indexes 1, 3, 2.
        Bypass b{giorno_memorizzato(s, 1), giorno_memorizzato(s, 3), giorno_memorizzato(s, 2), vuoto_o_nullo(s, 3)};
        d.bypass.push_back(b);
        primo_aggiorna(d, b.inizio);
        return successo();
      }));
  // These records serve only to find the first date, so they are skipped when the caller gave a
  // start. Without them a SIF validated in January with its first demand in June would begin its
  // period in June and show too high a rate.
  if (serve_inizio) {
    auto data_prima = [&](std::int64_t id, const Istruzione& s) -> Esito {
      primo_aggiorna(dati[id], giorno_memorizzato(s, 1));
      return successo();
    };
    VLM_PROVA(righe_scorri(c,
                           "SELECT sif_id, validation_date FROM sil_validation WHERE (?1 IS NULL OR sif_id = ?1) AND "
                           "status = 'completed' AND validation_date IS NOT NULL",
                           sif, data_prima));
    VLM_PROVA(righe_scorri(
        c, "SELECT sif_id, test_date FROM proof_test WHERE (?1 IS NULL OR sif_id = ?1) AND test_date IS NOT NULL", sif,
        data_prima));
  }
  VLM_PROVA(righe_scorri(c,
                         "SELECT sif_id, demand_rate, max_spurious_trip_rate FROM srs WHERE ?1 IS NULL OR sif_id = ?1",
                         sif, [&](std::int64_t id, const Istruzione& s) -> Esito {
                           VLM_ASSEGNA(auto domanda, reale_colonna(s, 1));
                           VLM_ASSEGNA(auto spurio, reale_colonna(s, 2));
                           dati[id].obiettivi = Obiettivi{domanda, spurio};
                           return successo();
                         }));
  return dati;
}

// Manufacturer and model joined and trimmed, and the design lambda DU, of a device.
Esito dispositivo_completa(const Connessione& c, std::int64_t sif, GuastiDispositivo& g) {
  {
    VLM_ASSEGNA(Istruzione s,
                Istruzione::prepara(c, "SELECT manufacturer, model, lambda_du FROM device WHERE id = ?1"));
    VLM_PROVA(s.lega(1, ValoreSql::di_intero(*g.deviceId)));
    VLM_ASSEGNA(bool r, s.passo());
    if (r) {
      // Trimming also removes the joining space when manufacturer or model is blank.
      g.dispositivo = testo_rifilato(s.testo(0) + " " + s.testo(1));
      VLM_ASSEGNA(g.lambdaDuProgetto, reale_colonna(s, 2));
    }
  }
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT COALESCE(SUM(quantity), 0) FROM sif_device WHERE "
                                                "sif_id = ?1 AND device_id = ?2"));
  VLM_PROVA(s.lega_tutti({ValoreSql::di_intero(sif), ValoreSql::di_intero(*g.deviceId)}));
  VLM_ASSEGNA(bool r, s.passo());
  if (r) {
    VLM_ASSEGNA(auto q, intero_colonna(s, 0));
    g.quantita = q.value_or(0);
  }
  // The quantity divides the observed rate, so it is at least 1: a device with failures but no
  // link to the SIF sums to 0 and would otherwise cause a division by zero.
  if (g.quantita < 1) g.quantita = 1;
  return successo();
}

// When `dato` is absent, `d` must have been read with `serve_inizio` set, since d.primo then opens
// the period; both callers pass `!dal` for this.
Risultato<StatisticheEsercizio> statistiche_sif(const Connessione& c, const Json& sif, const DatiSif& d,
                                                std::optional<std::chrono::year_month_day> dato,
                                                std::chrono::year_month_day al, Giorno oggi) {
  StatisticheEsercizio st;
  st.sifId = dati_campo_intero(sif, "id").value_or(0);
  st.codice = json_testo_rifilato(sif, "sif_id");
  st.titolo = json_testo_rifilato(sif, "title");
  st.demandMode = json_testo_rifilato(sif, "demand_mode");
  st.al = al;
  const Giorno fine = giorno_di(al);
  std::optional<Giorno> inizio = dato ? std::optional<Giorno>(giorno_di(*dato)) : d.primo;
  if (inizio) st.dal = std::chrono::year_month_day(std::chrono::sys_days(std::chrono::days(*inizio)));
  const Giorno giorni = inizio ? fine - *inizio : 0;
  // Rates need at least one day between the two ends; otherwise they stay without a value and
  // their comparisons false. The first record can also lie after `al`, which makes `giorni`
  // negative.
  const bool valido = inizio && giorni > 0;
  // Both end days count, although the length of the period is their difference.
  auto nel_periodo = [&](Giorno g) { return (!inizio || g >= *inizio) && g <= fine; };

  for (const Domanda& x : d.domande) {
    if (!nel_periodo(x.giorno)) continue;
    switch (x.tipo) {
      case TipoEvento::domanda:
        ++st.domandeReali;
        if (!x.successo) ++st.domandeFallite;
        break;
      case TipoEvento::spurio: ++st.interventiSpuri; break;
      case TipoEvento::manuale: ++st.interventiManuali; break;
      case TipoEvento::prova: ++st.prove; break;
      case TipoEvento::altro: break;
    }
  }
  if (valido) {
    // From 2022-01-01 to 2024-01-01 there are 730 days, about 1.9986 years; 3 real demands then
    // give about 1.501 a year, above a target of 1.0.
    st.anni = static_cast<double>(giorni) / 365.25;
    st.frequenzaDomanda = static_cast<double>(st.domandeReali) / *st.anni;
    st.frequenzaSpuria = static_cast<double>(st.interventiSpuri) / *st.anni;
  }
  st.domandaSrs = d.obiettivi.domanda;
  st.spurioSrs = d.obiettivi.spurio;
  // `valido` stands first because the rates are dereferenced without a further check. The
  // comparison is strict: a rate equal to its target does not exceed it.
  st.domandaSuperata = valido && st.domandaSrs && *st.frequenzaDomanda > *st.domandaSrs;
  st.spurioSuperato = valido && st.spurioSrs && *st.frequenzaSpuria > *st.spurioSrs;
  // The low demand limit is one demand a year; a blank mode is checked too, as only "high" is
  // exempt.
  st.oltreBassaDomanda = valido && st.demandMode != "high" && *st.frequenzaDomanda > 1.0;

  for (const Bypass& b : d.bypass) {
    // Counts a bypass that overlaps the period, even one begun before it; one without a readable
    // start is left out.
    if (b.inizio && *b.inizio <= fine && (!b.fine || !inizio || *b.fine >= *inizio)) ++st.bypass;
    // Open bypasses are counted whatever the period, and lateness is judged against today rather
    // than `al`: one planned to end today is not yet overdue.
    if (b.aperto) {
      ++st.bypassAttivi;
      if (b.prevista && *b.prevista < oggi) ++st.bypassScaduti;
    }
  }

  // Groups without a device first, by trimmed tag; then devices by id.
  std::map<std::tuple<int, std::int64_t, std::string>, GuastiDispositivo> gruppi;
  for (const Guasto& x : d.guasti) {
    if (!nel_periodo(x.giorno)) continue;
    // Failures without a device are merged by tag, so " PT-1" and "PT-1" share a group. With a
    // device the tag stays out of the key, and one device recorded under two tags remains one
    // group.
    auto chiave = x.dispositivo ? std::make_tuple(1, *x.dispositivo, std::string())
                                : std::make_tuple(0, std::int64_t{0}, testo_rifilato(x.tag));
    auto [it, nuovo] = gruppi.try_emplace(std::move(chiave));
    GuastiDispositivo& g = it->second;
    if (nuovo) {
      g.deviceId = x.dispositivo;
      g.tag = x.tag;
    }
    switch (x.modo) {
      case Modo::dd: ++g.dangerousDetected; break;
      case Modo::du: ++g.dangerousUndetected; break;
      case Modo::sd: ++g.safeDetected; break;
      case Modo::su: ++g.safeUndetected; break;
    }
    if (x.aperto) ++g.aperti;
    if (g.tag.empty()) g.tag = x.tag;
  }
  for (auto& [chiave, g] : gruppi) {
    if (g.deviceId) {
      VLM_PROVA(dispositivo_completa(c, st.sifId, g));
      // anni × 8766 hours is the number of days × 24: the unit-hours of the period.
      if (valido)
        g.lambdaDuOsservato = static_cast<double>(g.dangerousUndetected) * 1e9 /
                              (static_cast<double>(g.quantita) * static_cast<double>(giorni) * 24.0);
      // One undetected failure among 2 devices over 730 days gives 1e9 / (2 × 730 × 24), about
      // 28539 per 1e9 hours. Without a design value or a valid period nothing is exceeded.
      g.lambdaDuSuperato = g.lambdaDuOsservato && g.lambdaDuProgetto && *g.lambdaDuOsservato > *g.lambdaDuProgetto;
    }
    st.guasti.push_back(std::move(g));
  }
  return st;
}

Risultato<std::optional<std::chrono::year_month_day>> data_filtro(const std::optional<std::string>& testo,
                                                                  std::string_view campo) {
  // A blank filter is the same as none; other text must be a date, or the error names the filter.
  if (!testo || testo_vuoto(*testo)) return std::optional<std::chrono::year_month_day>{};
  VLM_ASSEGNA(auto d, data_campo_leggi(campo, *testo));
  return std::optional<std::chrono::year_month_day>{d};
}

// In the JSON, null tells a figure that is not available from one that is 0.
Json numero_o_nullo(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

std::chrono::year_month_day data_oggi_utc() {
  auto d = data_testo_leggi(data_oggi());
  if (!d) invariante_violata("data_oggi non è una data");
  return *d;
}

Risultato<std::vector<StatisticheEsercizio>> esercizio_statistiche_calcola(const Connessione& c,
                                                                           const FiltroEsercizio& filtro) {
  VLM_ASSEGNA(auto dal, data_filtro(filtro.dal, "dal"));
  VLM_ASSEGNA(auto al_dato, data_filtro(filtro.al, "al"));
  const auto oggi = data_oggi_utc();
  const auto al = al_dato.value_or(oggi);
  // Equal dates pass: the period then has zero days, so the events of that day are counted but no
  // rate is given.
  if (dal && std::chrono::sys_days(*dal) > std::chrono::sys_days(al))
    return errore_con_testo(errore_con_testo(Errore("validation.date_order"), "field", "al"), "after", "dal");
  std::vector<Json> sif;
  if (filtro.sifId) {
    VLM_ASSEGNA(Json riga, entita_carica(c, "sif", *filtro.sifId));
    sif.push_back(std::move(riga));
  } else {
    VLM_ASSEGNA(sif, entita_elenca(c, "sif", nullptr));
  }
  std::vector<StatisticheEsercizio> out;
  if (sif.empty()) return out;
  // One read serves the whole list, so the register queries do not grow with the number of SIFs.
  VLM_ASSEGNA(auto dati, registri_leggi(c, filtro.sifId, !dal));
  // Stands in for a SIF with no records: its counts are zero and, without `dal`, its period has no
  // start.
  const DatiSif vuoti;
  for (const Json& riga : sif) {
    auto it = dati.find(dati_campo_intero(riga, "id").value_or(0));
    VLM_ASSEGNA(StatisticheEsercizio st,
                statistiche_sif(c, riga, it == dati.end() ? vuoti : it->second, dal, al, giorno_di(oggi)));
    out.push_back(std::move(st));
  }
  return out;
}

Risultato<StatisticheEsercizio> esercizio_sif_statistiche(const Connessione& c, const Json& sif,
                                                          std::optional<std::chrono::year_month_day> dal,
                                                          std::chrono::year_month_day al) {
  const std::int64_t id = dati_campo_intero(sif, "id").value_or(0);
  // Unlike esercizio_statistiche_calcola, the order of the dates is not checked here: a start
  // after `al` makes the days negative, so no rate is given.
  VLM_ASSEGNA(auto dati, registri_leggi(c, id, !dal));
  const DatiSif vuoti;
  auto it = dati.find(id);
  return statistiche_sif(c, sif, it == dati.end() ? vuoti : it->second, dal, al, giorno_di(data_oggi_utc()));
}

Json guasti_dispositivo_json(const GuastiDispositivo& g) {
  Json j = json_oggetto();
  j["deviceId"] = g.deviceId ? Json(*g.deviceId) : Json(nullptr);
  j["dispositivo"] = g.dispositivo;
  j["tag"] = g.tag;
  j["quantita"] = g.quantita;
  j["dangerousDetected"] = g.dangerousDetected;
  j["dangerousUndetected"] = g.dangerousUndetected;
  j["safeDetected"] = g.safeDetected;
  j["safeUndetected"] = g.safeUndetected;
  j["aperti"] = g.aperti;
  j["lambdaDuProgetto"] = numero_o_nullo(g.lambdaDuProgetto);
  j["lambdaDuOsservato"] = numero_o_nullo(g.lambdaDuOsservato);
  j["lambdaDuSuperato"] = g.lambdaDuSuperato;
  return j;
}

Json statistiche_esercizio_json(const StatisticheEsercizio& s) {
  Json j = json_oggetto();
  j["sifId"] = s.sifId;
  j["codice"] = s.codice;
  j["titolo"] = s.titolo;
  j["demandMode"] = s.demandMode;
  j["dal"] = s.dal ? Json(data_iso(*s.dal)) : Json(nullptr);
  j["al"] = data_iso(s.al);
  j["anni"] = numero_o_nullo(s.anni);
  j["domandeReali"] = s.domandeReali;
  j["domandeFallite"] = s.domandeFallite;
  j["interventiSpuri"] = s.interventiSpuri;
  j["interventiManuali"] = s.interventiManuali;
  j["prove"] = s.prove;
  j["frequenzaDomanda"] = numero_o_nullo(s.frequenzaDomanda);
  j["frequenzaSpuria"] = numero_o_nullo(s.frequenzaSpuria);
  j["domandaSrs"] = numero_o_nullo(s.domandaSrs);
  j["spurioSrs"] = numero_o_nullo(s.spurioSrs);
  j["domandaSuperata"] = s.domandaSuperata;
  j["spurioSuperato"] = s.spurioSuperato;
  j["oltreBassaDomanda"] = s.oltreBassaDomanda;
  j["bypass"] = s.bypass;
  j["bypassAttivi"] = s.bypassAttivi;
  j["bypassScaduti"] = s.bypassScaduti;
  Json guasti = Json::array();
  for (const auto& g : s.guasti) guasti.push_back(guasti_dispositivo_json(g));
  j["guasti"] = std::move(guasti);
  return j;
}

}  // namespace vlm::registri
