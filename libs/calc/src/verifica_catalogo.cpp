// The catalogue of reference cases: ids, titles in English and Italian, the
// clauses of the standards, inputs, derivations and expected values. The
// expected numbers are the closed forms of the derivations evaluated in 64-bit
// floating point; the judging tolerance is 1E-9 relative for numbers and 0
// (identical text) for texts.
#include "calc/verifica.h"
#include "calc/verifica_casi.h"

namespace vlm {

namespace {

// Relative, not absolute: for PFD-01 (0.00438) it allows a deviation of about 4.4E-12. Expected
// values therefore need their full digits. The rounded 1.0232E-4 shown in the derivation of PFD-02
// is about 3E-5 away from 1.023168E-4 in relative terms and would not pass.
constexpr double TOLLERANZA_NUMERI = 1e-9;

// The constant texts of one case and its function.
struct TestiCaso {
  // The catalogue fills this struct by position, and six text members stand in a row. Two swapped
  // texts still compile, so a new case must keep this order. The views do not own their
  // characters, which is fine here because the arguments are string literals that last as long as
  // the program.
  std::string_view id;
  std::string_view descrizione;
  // Italian counterpart of the title. The inputs and the derivation have no such pair, so their
  // text is the same in both languages.
  std::string_view descrizioneIt;
  std::string_view riferimento;
  // Describes the inputs for a reader but does not feed the calculation: the case function carries
  // its own numbers. Changing an input means changing both, together with the derivation and the
  // expected value.
  std::string_view ingressi;
  // Shows the closed form with rounded intermediate results. The comparison does not use it; it
  // uses the separate expected value passed to aggiungi.
  std::string_view derivazione;
  AreaVerifica area;
  // Stored in the catalogue without being called, so building the list computes no case. It must
  // match the id beside it, for example caso_pfd_02 with PFD-02, since nothing here checks the
  // pairing.
  FunzioneCaso funzione;
};

// Turns the constant texts plus an expected value into one catalogue entry and appends it, so the
// order of the calls is the order of the cases. The expected value is passed apart from the texts
// because its kind, number or text, decides the tolerance.
void aggiungi(std::vector<CasoVerifica>& casi, const TestiCaso& t, ValoreIngresso atteso) {
  CasoVerifica c;
  c.id = t.id;
  c.descrizione = t.descrizione;
  c.descrizioneIt = t.descrizioneIt;
  c.riferimento = t.riferimento;
  c.ingressi = t.ingressi;
  c.derivazione = t.derivazione;
  // Must come before the next statement, which moves atteso away. A number gets the relative
  // tolerance. A text gets 0, so "SIL 2" has to match character for character.
  c.tolleranza = atteso.numerico() ? TOLLERANZA_NUMERI : 0.0;
  c.atteso = std::move(atteso);
  c.area = t.area;
  c.funzione = t.funzione;
  // The entry is moved because it is not used again, which spares copying its contents into the
  // vector.
  casi.push_back(std::move(c));
}

}  // namespace

// Builds a new list on each call, one aggiungi per case in the order of the areas, and returns it
// after checking its length. The expected values are constants written here, not results of the
// engine, so a change in the engine shows up as a difference instead of moving both sides.
std::vector<CasoVerifica> casi_verifica_catalogo() {
  std::vector<CasoVerifica> c;
  // Room for the whole catalogue is taken at once, so the appends do not reallocate while the
  // number of cases matches the constant.
  c.reserve(NUMERO_CASI_VERIFICA);
  // Laid out by hand: one case per call, each of its texts on a line of its own.
  // clang-format off

  // ---- PFD: PFDavg of MooN groups ----
  aggiungi(c, {"PFD-01", "PFDavg 1oo1", "PFDavg 1oo1", "IEC 61508-6 B.3.2.2.1",
               "λDU = 1.0E-6 /h, T1 = 8760 h",
               "λDU·T1/2 = 1.0E-6 × 8760 / 2 = 4.380E-3",
               AreaVerifica::pfd, caso_pfd_01},
           ValoreIngresso::numero(0.00438));
  // The divisor 3 comes from averaging the product (λt)² over the interval. Multiplying two
  // single-channel averages, (λT1/2)², would give 7.67E-5 and understate the result, because both
  // channels age together from the same test.
  aggiungi(c, {"PFD-02", "PFDavg 1oo2 without common cause", "PFDavg 1oo2 senza cause comuni", "IEC 61508-6 B.3.2.2.2",
               "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0",
               "(λT1)²/3 = 0.01752²/3 = 1.0232E-4",
               AreaVerifica::pfd, caso_pfd_02},
           ValoreIngresso::numero(1.023168E-4));
  // β splits the channel rate: 0.9 of it goes into the squared term and 0.1 into a term that
  // behaves like a single channel. Here 8.2877E-5 is independent and 8.76E-4 common cause, so
  // about 91% of the result comes from β, and the total is over nine times that of PFD-02.
  aggiungi(c, {"PFD-03", "PFDavg 1oo2 with β", "PFDavg 1oo2 con β", "IEC 61508-6 B.3.2.2.2",
               "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0.1",
               "((1−β)λT1)²/3 + βλT1/2 = 0.015768²/3 + 8.76E-4 = 9.5888E-4",
               AreaVerifica::pfd, caso_pfd_03},
           ValoreIngresso::numero(9.58876608E-4));
  // A 2oo2 group needs both channels, so N − M + 1 = 1 failure defeats it. The result is twice
  // that of one channel, 2 × 8.76E-3, and is linear in λT1 instead of quadratic.
  aggiungi(c, {"PFD-04", "PFDavg 2oo2 without common cause", "PFDavg 2oo2 senza cause comuni", "IEC 61508-6 B.3.2.2.3",
               "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0",
               "2·λT1/2 = λT1 = 2.0E-6 × 8760 = 1.752E-2 (either channel failing defeats the group)",
               AreaVerifica::pfd, caso_pfd_04},
           ValoreIngresso::numero(0.01752));
  // β lowers the result here, from 1.752E-2 in PFD-04 to 1.7082E-2. With β = 0 a failure of either
  // channel is counted separately, while the shared 5% is counted once for the pair.
  aggiungi(c, {"PFD-05", "PFDavg 2oo2 with β", "PFDavg 2oo2 con β", "IEC 61508-6 Annex B (MooN, k = 1)",
               "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0.05",
               "2·(1−β)λT1/2 + βλT1/2 = (0.95 + 0.025)·0.01752 = 1.7082E-2 (a common-cause failure counts once)",
               AreaVerifica::pfd, caso_pfd_05},
           ValoreIngresso::numero(0.017082));
  // Two failures out of three defeat the group, and there are three such pairs. The factor 3
  // cancels the divisor of the average, which makes the value exactly three times that of PFD-02.
  aggiungi(c, {"PFD-06", "PFDavg 2oo3 without common cause", "PFDavg 2oo3 senza cause comuni", "IEC 61508-6 B.3.2.2.5",
               "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0",
               "C(3,2)·(λT1)²/3 = (λT1)² = 0.01752² = 3.0695E-4",
               AreaVerifica::pfd, caso_pfd_06},
           ValoreIngresso::numero(3.069504E-4));
  // Only the independent term is multiplied by the three pairs. The common-cause term stays
  // 8.76E-4, the same as for 1oo2 in PFD-03, because one shared failure takes out the whole group
  // whatever its size.
  aggiungi(c, {"PFD-07", "PFDavg 2oo3 with β", "PFDavg 2oo3 con β", "IEC 61508-6 B.3.2.2.5",
               "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0.1",
               "((1−β)λT1)² + βλT1/2 = 0.015768² + 8.76E-4 = 1.1246E-3",
               AreaVerifica::pfd, caso_pfd_07},
           ValoreIngresso::numero(0.001124629824));
  // All three channels must fail, so the average is that of (λt)³ over the interval, which gives
  // the divisor 4. Redundancy without common cause lowers the value from 1.0232E-4 (1oo2) to
  // 1.3444E-6.
  aggiungi(c, {"PFD-08", "PFDavg 1oo3 without common cause", "PFDavg 1oo3 senza cause comuni", "IEC 61508-6 Annex B (1oo3)",
               "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0",
               "(λT1)³/4 = 0.01752³/4 = 1.3444E-6",
               AreaVerifica::pfd, caso_pfd_08},
           ValoreIngresso::numero(1.344442752E-6));
  // The independent term is only 1.1527E-6 against 4.38E-4 of common cause, so β decides almost
  // the whole result. The expected value keeps 17 digits because the cube does not end after a few
  // decimals.
  aggiungi(c, {"PFD-09", "PFDavg 1oo3 with β", "PFDavg 1oo3 con β", "IEC 61508-6 Annex B (1oo3)",
               "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0.05",
               "((1−β)λT1)³/4 + βλT1/2 = 0.016644³/4 + 4.38E-4 = 4.3915E-4",
               AreaVerifica::pfd, caso_pfd_09},
           ValoreIngresso::numero(4.3915269160449595e-4));
  // Two channels must work, so three failures out of four defeat the group. The four possible
  // triples cancel the divisor 4, and the result is four times that of 1oo3 in PFD-08.
  aggiungi(c, {"PFD-10", "PFDavg 2oo4 without common cause", "PFDavg 2oo4 senza cause comuni", "IEC 61508-6 Annex B (MooN, k = 3)",
               "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0",
               "C(4,3)·(λT1)³/4 = (λT1)³ = 0.01752³ = 5.3778E-6",
               AreaVerifica::pfd, caso_pfd_10},
           ValoreIngresso::numero(5.377771008E-6));
  // The independent part is 0.015768³ = 3.9204E-6 and the common-cause part 8.76E-4. The latter
  // equals that of PFD-03 and PFD-07, since λ, T1 and β are the same and the voting does not enter
  // it.
  aggiungi(c, {"PFD-11", "PFDavg 2oo4 with β", "PFDavg 2oo4 con β", "IEC 61508-6 Annex B (MooN, k = 3)",
               "λDU = 2.0E-6 /h, T1 = 8760 h, β = 0.1",
               "C(4,3)·((1−β)λT1)³/4 + βλT1/2 = 0.015768³ + 8.76E-4 = 8.7992E-4",
               AreaVerifica::pfd, caso_pfd_11},
           ValoreIngresso::numero(8.799203950648319e-4));
  // Links two ways of writing the same result: 2 · (T1/2) · (T1/3) = T1²/3, the divisor of the
  // averaged square. In numbers, 0.008322²/3 = 2.3085E-5 plus 2.19E-4 of common cause.
  aggiungi(c, {"PFD-12", "IEC 1oo2 equation, DU terms only", "Equazione IEC 1oo2, solo termini DU", "IEC 61508-6 B.3.2.2.2",
               "λDU = 5.0E-7 /h, λDD = 0, MTTR = 0, T1 = 17520 h, β = 0.05",
               "IEC: 2((1−β)λDU)²·tCE·tGE + βλDU(T1/2 + MTTR), with λDD = 0 and MTTR = 0: tCE = T1/2, tGE = T1/3 → 2.4209E-4",
               AreaVerifica::pfd, caso_pfd_12},
           ValoreIngresso::numero(2.42085228E-4));
  // Here 6 · (T1/2) · (T1/3) = T1², so the IEC form reduces to the one of PFD-07. With (1−β)λT1 =
  // 0.007884 the terms are 6.2157E-5 and 4.38E-4.
  aggiungi(c, {"PFD-13", "IEC 2oo3 equation, DU terms only", "Equazione IEC 2oo3, solo termini DU", "IEC 61508-6 B.3.2.2.5",
               "λDU = 5.0E-7 /h, λDD = 0, MTTR = 0, T1 = 17520 h, β = 0.1",
               "IEC: 6((1−β)λDU)²·tCE·tGE + βλDU(T1/2 + MTTR), with λDD = 0 and MTTR = 0: tCE = T1/2, tGE = T1/3 → 5.0016E-4",
               AreaVerifica::pfd, caso_pfd_13},
           ValoreIngresso::numero(5.00157456E-4));
  // β has to stay 0 in this case. The group formula counts a shared failure once, as PFD-05 shows,
  // so with another β the two sides would differ for a reason unrelated to the DU terms.
  aggiungi(c, {"PFD-14", "IEC 2oo2 equation, DU terms only (β = 0)", "Equazione IEC 2oo2, solo termini DU (β = 0)", "IEC 61508-6 B.3.2.2.3",
               "λDU = 1.0E-6 /h, λDD = 0, MTTR = 0, T1 = 8760 h, β = 0",
               "IEC: 2λD·tCE with tCE = T1/2 → 8.760E-3. The IEC 2oo2 equation has no β term: comparable only with β = 0",
               AreaVerifica::pfd, caso_pfd_14},
           ValoreIngresso::numero(0.00876));
  // The three mean times multiply to T1³/24, and the factor 6 leaves T1³/4, the divisor of PFD-08.
  // The cube contributes 1.4409E-7 and the common cause 2.19E-4.
  aggiungi(c, {"PFD-15", "IEC 1oo3 equation, DU terms only", "Equazione IEC 1oo3, solo termini DU", "IEC 61508-6 Annex B (1oo3)",
               "λDU = 1.0E-6 /h, λDD = 0, MTTR = 0, T1 = 8760 h, β = 0.05",
               "IEC: 6((1−β)λDU)³·tCE·tGE·tG2E + βλDU(T1/2 + MTTR), with λDD = 0 and MTTR = 0: tCE = T1/2, tGE = T1/3, tG2E = T1/4 → 2.1914E-4",
               AreaVerifica::pfd, caso_pfd_15},
           ValoreIngresso::numero(2.19144086450562e-4));

  // ---- PFH: PFH of MooN groups ----
  aggiungi(c, {"PFH-01", "PFH 1oo1", "PFH 1oo1", "IEC 61508-6 B.3.3.2.1",
               "λDU = 1.0E-7 /h",
               "PFH = λDU = 1.0E-7 /h",
               AreaVerifica::pfh, caso_pfh_01},
           ValoreIngresso::numero(1E-7));
  // The exposure time enters whole, not halved: it is the time during which a first failure leaves
  // one channel alone. With only 8 h the independent term is about 0.03% of the result, well above
  // the tolerance of 1E-9, so an error in it is still detected.
  aggiungi(c, {"PFH-02", "PFH 1oo2 with β", "PFH 1oo2 con β", "IEC 61508-6 B.3.3.2.2",
               "λDU = 1.0E-6 /h, β = 0.05, exposure time t = 8 h",
               "2((1−β)λDU)²·t + βλDU = 1.444E-11 + 5.0E-8 = 5.0014E-8 /h",
               AreaVerifica::pfh, caso_pfh_02},
           ValoreIngresso::numero(5.001444E-8));
  // The factor 6 is three channels that can fail first times two that can follow. 1oo2 has 2 × 1 =
  // 2 instead.
  aggiungi(c, {"PFH-03", "PFH 2oo3 with β", "PFH 2oo3 con β", "IEC 61508-6 B.3.3.2.5",
               "λDU = 5.0E-7 /h, β = 0.1, exposure time t = 24 h",
               "6((1−β)λDU)²·t + βλDU = 2.916E-11 + 5.0E-8 = 5.0029E-8 /h",
               AreaVerifica::pfh, caso_pfh_03},
           ValoreIngresso::numero(5.002916E-8));
  // A single failure defeats the group, so there is no waiting time between a first and a second
  // failure. The case function passes the default MTTR only to fill the parameter; the expected
  // value does not depend on it.
  aggiungi(c, {"PFH-04", "PFH 2oo2 without common cause", "PFH 2oo2 senza cause comuni", "IEC 61508-6 B.3.3.2.3",
               "λDU = 1.0E-7 /h, β = 0",
               "2·λDU = 2 × 1.0E-7 = 2.0E-7 /h (either channel failing defeats the group)",
               AreaVerifica::pfh, caso_pfh_04},
           ValoreIngresso::numero(2E-7));
  // The independent term is 2 × (9.0E-8)² × 4388 = 7.1086E-11, added to 1.0E-8 of common cause.
  // The case function receives 4388 h directly; T1 and MTTR are listed only to show where that
  // time comes from.
  aggiungi(c, {"PFH-05", "IEC 1oo2 PFH equation, DU terms only", "Equazione IEC PFH 1oo2, solo termini DU", "IEC 61508-6 B.3.3.2.2",
               "λDU = 1.0E-7 /h, λDD = 0, β = 0.1, T1 = 8760 h, MTTR = 8 h; exposure time entered t = T1/2 + MTTR = 4388 h",
               "IEC: 2((1−β)λDU)²·tCE + βλDU with tCE = T1/2 + MTTR = 4388 h → 1.0071E-8 /h. Velmaro uses the exposure time as entered, so the two agree when t = tCE",
               AreaVerifica::pfh, caso_pfh_05},
           ValoreIngresso::numero(1.00710856E-8));
  // Same rates and exposure time as PFH-05, so only the independent term changes: 2.1326E-10 is
  // three times 7.1086E-11, one share for each pair of channels.
  aggiungi(c, {"PFH-06", "IEC 2oo3 PFH equation, DU terms only", "Equazione IEC PFH 2oo3, solo termini DU", "IEC 61508-6 B.3.3.2.5",
               "λDU = 1.0E-7 /h, λDD = 0, β = 0.1, T1 = 8760 h, MTTR = 8 h; t = 4388 h",
               "IEC: 6((1−β)λDU)²·tCE + βλDU with tCE = T1/2 + MTTR = 4388 h → 1.0213E-8 /h",
               AreaVerifica::pfh, caso_pfh_06},
           ValoreIngresso::numero(1.02132568E-8));

  // ---- SIF: whole SIFs, totals and loop SIL ----
  aggiungi(c, {"SIF-01", "Subsystem 1oo1 from device data", "Sottosistema 1oo1 dai dati del dispositivo", "IEC 61508-6 B.3.2.2.1",
               "1 device λDU = 500 FIT, SIF proof test 12 months",
               "λ = 500 FIT = 5.0E-7 /h, T = 12 × 720 = 8640 h; 5.0E-7 × 8640 / 2 = 2.160E-3",
               AreaVerifica::sif, caso_sif_01},
           ValoreIngresso::numero(0.00216));
  // Logic and output are subsystems without devices, so the SIF total equals the input alone. This
  // checks the path from FIT and months to the group formula: the two terms are 1.8140E-6 and
  // 1.296E-4.
  aggiungi(c, {"SIF-02", "Subsystem 1oo2 from device data", "Sottosistema 1oo2 dai dati dei dispositivi", "IEC 61508-6 B.3.2.2.2",
               "2 devices λDU = 300 FIT, voting 1oo2, β = 0.1, 12 months",
               "λ = 3.0E-7 /h, T = 8640 h: ((1−β)λT)²/3 + βλT/2 = 2.3328E-3²/3 + 1.296E-4 = 1.3141E-4",
               AreaVerifica::sif, caso_sif_02},
           ValoreIngresso::numero(1.3141398528E-4));
  // The voting 1oo1 describes one channel, and both devices belong to it, so their rates add up
  // before the formula is applied. Reading the two devices as two redundant channels would give a
  // far smaller value.
  aggiungi(c, {"SIF-03", "Devices in series (1oo1 with two devices)", "Dispositivi in serie (1oo1 con due dispositivi)", "",
               "2 devices λDU = 300 and 100 FIT, voting 1oo1, β = 0.1 (not applied), 12 months",
               "Series: λ = 300 + 100 = 400 FIT = 4.0E-7 /h; 4.0E-7 × 8640 / 2 = 1.728E-3; β applies only with N > 1",
               AreaVerifica::sif, caso_sif_03},
           ValoreIngresso::numero(0.001728));
  // Of the total, 83% comes from the single output device. The same reference SIF serves SIF-07,
  // SIF-08 and SIF-09, so a change to its data in sif_prova_riferimento affects the expected
  // values of all four cases.
  aggiungi(c, {"SIF-04", "Sum of the three subsystems", "Somma dei tre sottosistemi", "IEC 61511-1 §11.9",
               "Input 1oo2 2 × 300 FIT β 0.1; logic 1oo1 10 FIT; output 1oo1 200 FIT; 12 months",
               "Input 1.3141E-4 + logic 1.0E-8 × 8640 / 2 = 4.32E-5 + output 2.0E-7 × 8640 / 2 = 8.64E-4 → 1.0386E-3",
               AreaVerifica::sif, caso_sif_04},
           ValoreIngresso::numero(0.00103861398528));
  // The case function has to clear the SIF interval, because sif_solo_ingresso sets it to 12
  // months. With 12 months the result would be 4.32E-4, half the expected value, so the case tells
  // which interval was used.
  aggiungi(c, {"SIF-05", "Device proof test interval when the SIF has none", "Intervallo del dispositivo se la SIF non ne ha", "",
               "1 device λDU = 100 FIT, device interval 24 months, SIF interval absent",
               "T = 24 × 720 = 17280 h; 1.0E-7 × 17280 / 2 = 8.640E-4",
               AreaVerifica::sif, caso_sif_05},
           ValoreIngresso::numero(8.64E-4));
  // Exposure time is the 8 h diagnostic interval of the devices, not the 12-month proof test that
  // the SIF also carries; 8640 h would give about 2.516E-8. The case calls sif_calcola in high
  // demand and reads pfhTotale, while the low-demand totals go through caso_pfd_totale.
  aggiungi(c, {"SIF-06", "High demand: sum of subsystem PFH", "Alta domanda: somma delle PFH dei sottosistemi", "IEC 61508-6 B.3.3.2",
               "Input 1oo2 2 × PFH 1.0E-7 /h, β 0.05, diagnostic interval 8 h; logic 1oo1 PFH 2.0E-8 /h",
               "2((1−β)λ)²·t + βλ + λlogic = 1.444E-13 + 5.0E-9 + 2.0E-8 = 2.5000E-8 /h",
               AreaVerifica::sif, caso_sif_06},
           ValoreIngresso::numero(2.50001444E-8));
  // The value lies less than 4% above the lower limit of SIL 2. A slightly smaller PFDavg would
  // land in the SIL 3 band and change the text, so this case reacts to small errors in the total
  // as well as to the choice of the minimum.
  aggiungi(c, {"SIF-07", "Loop SIL limited by probability", "SIL del loop limitato dalla probabilità", "IEC 61511-1 §11.9",
               "SIF of SIF-04 (PFDavg 1.0386E-3), all devices SIL 3",
               "PFDavg 1.0386E-3 in the SIL 2 band (1.0E-3 ≤ PFDavg < 1.0E-2), architectural SIL 3 → loop SIL 2",
               AreaVerifica::sif, caso_sif_07},
           ValoreIngresso::testo("SIL 2"));
  // Reads the constraint from the same evaluation as SIF-07, which reads the level. The word must
  // match what vincolo_testo returns, so renaming that text requires an update here and in SIF-09
  // and SIF-10.
  aggiungi(c, {"SIF-08", "Governing constraint: probability", "Vincolo determinante: probabilità", "",
               "As SIF-07",
               "Probabilistic SIL 2 < architectural SIL 3 → governing constraint probability",
               AreaVerifica::sif, caso_sif_08},
           ValoreIngresso::testo("probability"));
  // The argument 1 of sif_prova_riferimento changes the SIL of the logic device and leaves the
  // rates alone, so PFDavg stays at 1.0386E-3. The separator " / " is added by sil_loop_e_vincolo
  // and is part of the compared text.
  aggiungi(c, {"SIF-09", "Loop SIL limited by architecture", "SIL del loop limitato dall'architettura", "IEC 61508-2 §7.4.4",
               "As SIF-04, logic device SIL 1",
               "Probabilistic SIL 2, architectural SIL = min over devices = 1 → loop SIL 1, governing constraint architecture",
               AreaVerifica::sif, caso_sif_09},
           ValoreIngresso::testo("SIL 1 / architecture"));
  // Equal limits have a word of their own rather than being assigned to one side. The device SIL 2
  // is what creates the tie; with SIL 3 the same PFDavg would make probability the governing
  // constraint.
  aggiungi(c, {"SIF-10", "Governing constraint: tie", "Vincolo determinante: pari", "",
               "1oo1, 500 FIT, 12 months (PFDavg 2.16E-3), device SIL 2",
               "Probabilistic SIL 2 (1.0E-3 ≤ 2.16E-3 < 1.0E-2) = architectural SIL 2 → tie",
               AreaVerifica::sif, caso_sif_10},
           ValoreIngresso::testo("SIL 2 / tie"));

  // ---- UNIT: units and conversions ----
  aggiungi(c, {"UNIT-01", "FIT to 1/h: λD = λDD + λDU", "Da FIT a 1/h: λD = λDD + λDU", "",
               "λDD = 300 FIT, λDU = 100 FIT",
               "(300 + 100) FIT × 1.0E-9 = 4.0E-7 /h",
               AreaVerifica::unita, caso_unit_01},
           ValoreIngresso::numero(4E-7));
  // Uses the dangerous rate of UNIT-01, detected and undetected together. Taking the undetected
  // 100 FIT alone would give 1.0E7 h, four times the expected value.
  aggiungi(c, {"UNIT-02", "MTBF from dangerous failure rate", "MTBF dal tasso di guasto pericoloso", "",
               "λDD = 300 FIT, λDU = 100 FIT",
               "MTBF = 1 / λD = 1 / 4.0E-7 /h = 2.5E6 h",
               AreaVerifica::unita, caso_unit_02},
           ValoreIngresso::numero(2.5E6));
  // The rate used is the one recorded for high demand, and it becomes the PFH by unit conversion
  // alone: no interval enters the result, unlike the PFD cases that follow.
  aggiungi(c, {"UNIT-03", "Device PFH from λDU (high demand) in FIT", "PFH del dispositivo da λDU (alta domanda) in FIT", "",
               "λDU HDM = 50 FIT",
               "PFH = λDU HDM = 50 × 1.0E-9 = 5.0E-8 /h",
               AreaVerifica::unita, caso_unit_03},
           ValoreIngresso::numero(5E-8));
  // The month has 30 days, so three years count 25920 h and not 26280 h. With calendar years the
  // result would be 1.314E-3, about 1.4% higher and far outside the tolerance. The PFD group cases
  // use 8760 h because they pass hours directly.
  aggiungi(c, {"UNIT-04", "Months to hours (30-day month)", "Da mesi a ore (mese di 30 giorni)", "",
               "λDU = 100 FIT, interval 36 months",
               "36 × 30 × 24 = 25920 h; 1.0E-7 × 25920 / 2 = 1.296E-3",
               AreaVerifica::unita, caso_unit_04},
           ValoreIngresso::numero(0.001296));
  // A missing interval is not an error and does not count as zero: it is replaced by 12 months.
  // The result is therefore one third of that of UNIT-04, which has the same rate and 36 months.
  aggiungi(c, {"UNIT-05", "Device PFD with the default 12-month interval", "PFD del dispositivo con l'intervallo predefinito di 12 mesi", "",
               "λDU = 100 FIT, interval absent",
               "No interval: 12 months; 12 × 30 × 24 = 8640 h; 1.0E-7 × 8640 / 2 = 4.320E-4",
               AreaVerifica::unita, caso_unit_05},
           ValoreIngresso::numero(4.32E-4));

  // ---- BAND: SIL bands ----
  aggiungi(c, {"BAND-01", "PFDavg 0.1: above the SIL 1 band (upper limit excluded)", "PFDavg 0,1: sopra la banda SIL 1 (limite superiore escluso)", "IEC 61508-1 Table 2",
               "PFDavg = 1.0E-1, low demand",
               "SIL 1 is 1E-2 ≤ PFDavg < 1E-1",
               AreaVerifica::bande, caso_band_01},
           ValoreIngresso::testo("SIL 0"));
  // Together with BAND-01 this fixes the shape of a band: lower limit included, upper limit
  // excluded. A value on a border therefore belongs to the lower SIL of its two neighbours, here
  // SIL 1 and not SIL 2.
  aggiungi(c, {"BAND-02", "PFDavg 0.01: SIL 1 lower limit included", "PFDavg 0,01: limite inferiore SIL 1 incluso", "IEC 61508-1 Table 2",
               "PFDavg = 1.0E-2",
               "SIL 1 is 1E-2 ≤ PFDavg < 1E-1: the lower limit belongs to the band",
               AreaVerifica::bande, caso_band_02},
           ValoreIngresso::testo("SIL 1"));
  // Lies 0.1% below the border tested by BAND-02, so the pair pins the change from SIL 1 to SIL 2
  // from both sides.
  aggiungi(c, {"BAND-03", "PFDavg just below 0.01", "PFDavg appena sotto 0,01", "IEC 61508-1 Table 2",
               "PFDavg = 9.99E-3",
               "SIL 2 is 1E-3 ≤ PFDavg < 1E-2: 9.99E-3 lies inside it",
               AreaVerifica::bande, caso_band_03},
           ValoreIngresso::testo("SIL 2"));
  // Checks the border between SIL 3 and SIL 4 in the same way. Excluding the lower limit would
  // turn this result into SIL 4.
  aggiungi(c, {"BAND-04", "PFDavg 1E-4: SIL 3 lower limit", "PFDavg 1E-4: limite inferiore SIL 3", "IEC 61508-1 Table 2",
               "PFDavg = 1.0E-4",
               "SIL 3 is 1E-4 ≤ PFDavg < 1E-3: the lower limit belongs to the band",
               AreaVerifica::bande, caso_band_04},
           ValoreIngresso::testo("SIL 3"));
  // Counterpart of BAND-04 just under the border. The two together show that the change happens at
  // 1E-4 itself.
  aggiungi(c, {"BAND-05", "PFDavg just below 1E-4", "PFDavg appena sotto 1E-4", "IEC 61508-1 Table 2",
               "PFDavg = 9.99E-5",
               "SIL 4 is 1E-5 ≤ PFDavg < 1E-4: 9.99E-5 lies inside it",
               AreaVerifica::bande, caso_band_05},
           ValoreIngresso::testo("SIL 4"));
  // The last band is open downwards: a value smaller than its lower limit keeps SIL 4 instead of
  // being reported as outside the bands.
  aggiungi(c, {"BAND-06", "PFDavg below the SIL 4 band", "PFDavg sotto la banda SIL 4", "",
               "PFDavg = 5.0E-6",
               "Below 1E-5 the tool reports SIL 4 (no higher level exists)",
               AreaVerifica::bande, caso_band_06},
           ValoreIngresso::testo("SIL 4"));
  // Also shows that the demand mode selects the table. The same number read as a PFDavg in low
  // demand would be the lower limit of SIL 4, the opposite end of the scale.
  aggiungi(c, {"BAND-07", "PFH 1E-5: above the SIL 1 band", "PFH 1E-5: sopra la banda SIL 1", "IEC 61508-1 Table 3",
               "PFH = 1.0E-5 /h, high demand",
               "SIL 1 is 1E-6 ≤ PFH < 1E-5 /h: the upper limit is excluded, so no SIL",
               AreaVerifica::bande, caso_band_07},
           ValoreIngresso::testo("SIL 0"));
  // The included lower limit of BAND-02, now on the hourly scale. Read as a PFDavg, 1.0E-6 would
  // give SIL 4 as in BAND-06.
  aggiungi(c, {"BAND-08", "PFH 1E-6: SIL 1 lower limit included", "PFH 1E-6: limite inferiore SIL 1 incluso", "IEC 61508-1 Table 3",
               "PFH = 1.0E-6 /h",
               "SIL 1 is 1E-6 ≤ PFH < 1E-5 /h: the lower limit belongs to the band",
               AreaVerifica::bande, caso_band_08},
           ValoreIngresso::testo("SIL 1"));
  // Forms a pair with BAND-10 around the border between SIL 3 and SIL 4 for high demand, as
  // BAND-04 and BAND-05 do for low demand.
  aggiungi(c, {"BAND-09", "PFH 1E-8: SIL 3 lower limit", "PFH 1E-8: limite inferiore SIL 3", "IEC 61508-1 Table 3",
               "PFH = 1.0E-8 /h",
               "SIL 3 is 1E-8 ≤ PFH < 1E-7 /h: the lower limit belongs to the band",
               AreaVerifica::bande, caso_band_09},
           ValoreIngresso::testo("SIL 3"));
  // A value 0.1% under the border of BAND-09 must already give the higher level.
  aggiungi(c, {"BAND-10", "PFH just below 1E-8", "PFH appena sotto 1E-8", "IEC 61508-1 Table 3",
               "PFH = 9.99E-9 /h",
               "SIL 4 is 1E-9 ≤ PFH < 1E-8 /h: 9.99E-9 lies inside it",
               AreaVerifica::bande, caso_band_10},
           ValoreIngresso::testo("SIL 4"));
  // Goes the other way, from a SIL to a probability, so the expected value is a number and is
  // judged with the relative tolerance. The figure returned is the excluded end of the band: a
  // PFDavg equal to it would be SIL 2.
  aggiungi(c, {"BAND-11", "Target failure measure for SIL 3, low demand", "Misura target per SIL 3 in bassa domanda", "IEC 61508-1 Table 2",
               "SIL 3, low demand",
               "Upper limit of the SIL 3 band: 1E-3",
               AreaVerifica::bande, caso_band_11},
           ValoreIngresso::numero(0.001));

  // ---- ARCH: architectural constraints and composite devices ----
  aggiungi(c, {"ARCH-01", "Type A, HFT 0, SFF 59.9%", "Tipo A, HFT 0, SFF 59.9%", "IEC 61508-2 Table 2",
               "Type A, Route 1H, HFT 0, SFF = 59.9%",
               "Table 2, row SFF < 60%, column HFT 0 → SIL 1",
               AreaVerifica::architettura, caso_arch_01},
           ValoreIngresso::testo("SIL 1"));
  // ARCH-01 to ARCH-24 walk through both tables cell by cell: type A before type B, HFT 0, 1, 2
  // within a type, and SFF 59.9%, 60%, 90%, 99% within an HFT. The last three values sit exactly
  // on the start of a row, so they also check that this limit is included.
  aggiungi(c, {"ARCH-02", "Type A, HFT 0, SFF 60%", "Tipo A, HFT 0, SFF 60%", "IEC 61508-2 Table 2",
               "Type A, Route 1H, HFT 0, SFF = 60%",
               "Table 2, row 60% ≤ SFF < 90%, column HFT 0 → SIL 2",
               AreaVerifica::architettura, caso_arch_02},
           ValoreIngresso::testo("SIL 2"));
  aggiungi(c, {"ARCH-03", "Type A, HFT 0, SFF 90%", "Tipo A, HFT 0, SFF 90%", "IEC 61508-2 Table 2",
               "Type A, Route 1H, HFT 0, SFF = 90%",
               "Table 2, row 90% ≤ SFF < 99%, column HFT 0 → SIL 3",
               AreaVerifica::architettura, caso_arch_03},
           ValoreIngresso::testo("SIL 3"));
  // The result stays at SIL 3, as in ARCH-03: for type A with HFT 0 the last row brings no further
  // gain. A rule that added one level per row would give SIL 4 here.
  aggiungi(c, {"ARCH-04", "Type A, HFT 0, SFF 99%", "Tipo A, HFT 0, SFF 99%", "IEC 61508-2 Table 2",
               "Type A, Route 1H, HFT 0, SFF = 99%",
               "Table 2, row SFF ≥ 99%, column HFT 0 → SIL 3",
               AreaVerifica::architettura, caso_arch_04},
           ValoreIngresso::testo("SIL 3"));
  // Restarts the SFF sequence with one tolerated fault. Compared with ARCH-01, the extra fault
  // raises the result by one level.
  aggiungi(c, {"ARCH-05", "Type A, HFT 1, SFF 59.9%", "Tipo A, HFT 1, SFF 59.9%", "IEC 61508-2 Table 2",
               "Type A, Route 1H, HFT 1, SFF = 59.9%",
               "Table 2, row SFF < 60%, column HFT 1 → SIL 2",
               AreaVerifica::architettura, caso_arch_05},
           ValoreIngresso::testo("SIL 2"));
  aggiungi(c, {"ARCH-06", "Type A, HFT 1, SFF 60%", "Tipo A, HFT 1, SFF 60%", "IEC 61508-2 Table 2",
               "Type A, Route 1H, HFT 1, SFF = 60%",
               "Table 2, row 60% ≤ SFF < 90%, column HFT 1 → SIL 3",
               AreaVerifica::architettura, caso_arch_06},
           ValoreIngresso::testo("SIL 3"));
  aggiungi(c, {"ARCH-07", "Type A, HFT 1, SFF 90%", "Tipo A, HFT 1, SFF 90%", "IEC 61508-2 Table 2",
               "Type A, Route 1H, HFT 1, SFF = 90%",
               "Table 2, row 90% ≤ SFF < 99%, column HFT 1 → SIL 4",
               AreaVerifica::architettura, caso_arch_07},
           ValoreIngresso::testo("SIL 4"));
  // SIL 4 is already reached at 90% in ARCH-07, and the level does not go beyond it.
  aggiungi(c, {"ARCH-08", "Type A, HFT 1, SFF 99%", "Tipo A, HFT 1, SFF 99%", "IEC 61508-2 Table 2",
               "Type A, Route 1H, HFT 1, SFF = 99%",
               "Table 2, row SFF ≥ 99%, column HFT 1 → SIL 4",
               AreaVerifica::architettura, caso_arch_08},
           ValoreIngresso::testo("SIL 4"));
  aggiungi(c, {"ARCH-09", "Type A, HFT 2, SFF 59.9%", "Tipo A, HFT 2, SFF 59.9%", "IEC 61508-2 Table 2",
               "Type A, Route 1H, HFT 2, SFF = 59.9%",
               "Table 2, row SFF < 60%, column HFT 2 → SIL 3",
               AreaVerifica::architettura, caso_arch_09},
           ValoreIngresso::testo("SIL 3"));
  // With two tolerated faults SIL 4 is reached at 60%, so ARCH-10, ARCH-11 and ARCH-12 share one
  // result although they come from three different rows.
  aggiungi(c, {"ARCH-10", "Type A, HFT 2, SFF 60%", "Tipo A, HFT 2, SFF 60%", "IEC 61508-2 Table 2",
               "Type A, Route 1H, HFT 2, SFF = 60%",
               "Table 2, row 60% ≤ SFF < 90%, column HFT 2 → SIL 4",
               AreaVerifica::architettura, caso_arch_10},
           ValoreIngresso::testo("SIL 4"));
  aggiungi(c, {"ARCH-11", "Type A, HFT 2, SFF 90%", "Tipo A, HFT 2, SFF 90%", "IEC 61508-2 Table 2",
               "Type A, Route 1H, HFT 2, SFF = 90%",
               "Table 2, row 90% ≤ SFF < 99%, column HFT 2 → SIL 4",
               AreaVerifica::architettura, caso_arch_11},
           ValoreIngresso::testo("SIL 4"));
  aggiungi(c, {"ARCH-12", "Type A, HFT 2, SFF 99%", "Tipo A, HFT 2, SFF 99%", "IEC 61508-2 Table 2",
               "Type A, Route 1H, HFT 2, SFF = 99%",
               "Table 2, row SFF ≥ 99%, column HFT 2 → SIL 4",
               AreaVerifica::architettura, caso_arch_12},
           ValoreIngresso::testo("SIL 4"));
  // First cell of Table 3 and the one among the 24 that allows no SIL. The expected text is "not
  // allowed" and not "SIL 0", so the case function has to report this outcome in its own words.
  aggiungi(c, {"ARCH-13", "Type B, HFT 0, SFF 59.9%", "Tipo B, HFT 0, SFF 59.9%", "IEC 61508-2 Table 3",
               "Type B, Route 1H, HFT 0, SFF = 59.9%",
               "Table 3, row SFF < 60%, column HFT 0 (type B with HFT 0 needs SFF ≥ 60%)",
               AreaVerifica::architettura, caso_arch_13},
           ValoreIngresso::testo("not allowed"));
  // At the same SFF and HFT type A gets SIL 2 (ARCH-02). Type B stays one level lower in this row.
  aggiungi(c, {"ARCH-14", "Type B, HFT 0, SFF 60%", "Tipo B, HFT 0, SFF 60%", "IEC 61508-2 Table 3",
               "Type B, Route 1H, HFT 0, SFF = 60%",
               "Table 3, row 60% ≤ SFF < 90%, column HFT 0 → SIL 1",
               AreaVerifica::architettura, caso_arch_14},
           ValoreIngresso::testo("SIL 1"));
  aggiungi(c, {"ARCH-15", "Type B, HFT 0, SFF 90%", "Tipo B, HFT 0, SFF 90%", "IEC 61508-2 Table 3",
               "Type B, Route 1H, HFT 0, SFF = 90%",
               "Table 3, row 90% ≤ SFF < 99%, column HFT 0 → SIL 2",
               AreaVerifica::architettura, caso_arch_15},
           ValoreIngresso::testo("SIL 2"));
  // At SFF 99% and HFT 0 both types get SIL 3, since type A does not gain from this row (ARCH-04).
  // The two tables therefore cannot be derived from each other by subtracting one level
  // everywhere.
  aggiungi(c, {"ARCH-16", "Type B, HFT 0, SFF 99%", "Tipo B, HFT 0, SFF 99%", "IEC 61508-2 Table 3",
               "Type B, Route 1H, HFT 0, SFF = 99%",
               "Table 3, row SFF ≥ 99%, column HFT 0 → SIL 3",
               AreaVerifica::architettura, caso_arch_16},
           ValoreIngresso::testo("SIL 3"));
  aggiungi(c, {"ARCH-17", "Type B, HFT 1, SFF 59.9%", "Tipo B, HFT 1, SFF 59.9%", "IEC 61508-2 Table 3",
               "Type B, Route 1H, HFT 1, SFF = 59.9%",
               "Table 3, row SFF < 60%, column HFT 1 → SIL 1",
               AreaVerifica::architettura, caso_arch_17},
           ValoreIngresso::testo("SIL 1"));
  aggiungi(c, {"ARCH-18", "Type B, HFT 1, SFF 60%", "Tipo B, HFT 1, SFF 60%", "IEC 61508-2 Table 3",
               "Type B, Route 1H, HFT 1, SFF = 60%",
               "Table 3, row 60% ≤ SFF < 90%, column HFT 1 → SIL 2",
               AreaVerifica::architettura, caso_arch_18},
           ValoreIngresso::testo("SIL 2"));
  aggiungi(c, {"ARCH-19", "Type B, HFT 1, SFF 90%", "Tipo B, HFT 1, SFF 90%", "IEC 61508-2 Table 3",
               "Type B, Route 1H, HFT 1, SFF = 90%",
               "Table 3, row 90% ≤ SFF < 99%, column HFT 1 → SIL 3",
               AreaVerifica::architettura, caso_arch_19},
           ValoreIngresso::testo("SIL 3"));
  // Type B gains a level in this row, from SIL 3 in ARCH-19, and reaches the same SIL 4 as type A.
  aggiungi(c, {"ARCH-20", "Type B, HFT 1, SFF 99%", "Tipo B, HFT 1, SFF 99%", "IEC 61508-2 Table 3",
               "Type B, Route 1H, HFT 1, SFF = 99%",
               "Table 3, row SFF ≥ 99%, column HFT 1 → SIL 4",
               AreaVerifica::architettura, caso_arch_20},
           ValoreIngresso::testo("SIL 4"));
  aggiungi(c, {"ARCH-21", "Type B, HFT 2, SFF 59.9%", "Tipo B, HFT 2, SFF 59.9%", "IEC 61508-2 Table 3",
               "Type B, Route 1H, HFT 2, SFF = 59.9%",
               "Table 3, row SFF < 60%, column HFT 2 → SIL 2",
               AreaVerifica::architettura, caso_arch_21},
           ValoreIngresso::testo("SIL 2"));
  aggiungi(c, {"ARCH-22", "Type B, HFT 2, SFF 60%", "Tipo B, HFT 2, SFF 60%", "IEC 61508-2 Table 3",
               "Type B, Route 1H, HFT 2, SFF = 60%",
               "Table 3, row 60% ≤ SFF < 90%, column HFT 2 → SIL 3",
               AreaVerifica::architettura, caso_arch_22},
           ValoreIngresso::testo("SIL 3"));
  aggiungi(c, {"ARCH-23", "Type B, HFT 2, SFF 90%", "Tipo B, HFT 2, SFF 90%", "IEC 61508-2 Table 3",
               "Type B, Route 1H, HFT 2, SFF = 90%",
               "Table 3, row 90% ≤ SFF < 99%, column HFT 2 → SIL 4",
               AreaVerifica::architettura, caso_arch_23},
           ValoreIngresso::testo("SIL 4"));
  aggiungi(c, {"ARCH-24", "Type B, HFT 2, SFF 99%", "Tipo B, HFT 2, SFF 99%", "IEC 61508-2 Table 3",
               "Type B, Route 1H, HFT 2, SFF = 99%",
               "Table 3, row SFF ≥ 99%, column HFT 2 → SIL 4",
               AreaVerifica::architettura, caso_arch_24},
           ValoreIngresso::testo("SIL 4"));
  // The grid cases test the start of a row; this one tests its end. 89.9% must stay in the row of
  // 60%, so rounding the SFF to whole percent before the lookup would give 90% and SIL 3.
  aggiungi(c, {"ARCH-25", "Type A, HFT 0, SFF just below the next row (89.9%)", "Tipo A, HFT 0, SFF appena sotto la riga successiva (89.9%)", "IEC 61508-2 Table 2",
               "Type A, Route 1H, HFT 0, SFF = 89.9%",
               "Table 2, row 60% ≤ SFF < 90% (89.9% is below 90%), column HFT 0 → SIL 2",
               AreaVerifica::architettura, caso_arch_25},
           ValoreIngresso::testo("SIL 2"));
  // The same check at the 99% border: rounding 98.9% up would give SIL 4 instead of SIL 3.
  aggiungi(c, {"ARCH-26", "Type B, HFT 1, SFF just below the next row (98.9%)", "Tipo B, HFT 1, SFF appena sotto la riga successiva (98.9%)", "IEC 61508-2 Table 3",
               "Type B, Route 1H, HFT 1, SFF = 98.9%",
               "Table 3, row 90% ≤ SFF < 99% (98.9% is below 99%), column HFT 1 → SIL 3",
               AreaVerifica::architettura, caso_arch_26},
           ValoreIngresso::testo("SIL 3"));
  // Has the same inputs and result as ARCH-21. If this cell of the table changes, both expected
  // texts have to change together.
  aggiungi(c, {"ARCH-27", "Type B, HFT 2, SFF just below the next row (59.9%)", "Tipo B, HFT 2, SFF appena sotto la riga successiva (59.9%)", "IEC 61508-2 Table 3",
               "Type B, Route 1H, HFT 2, SFF = 59.9%",
               "Table 3, row SFF < 60% (59.9% is below 60%), column HFT 2 → SIL 2",
               AreaVerifica::architettura, caso_arch_27},
           ValoreIngresso::testo("SIL 2"));
  aggiungi(c, {"ARCH-28", "Type A, HFT 0, SFF not recorded", "Tipo A, HFT 0, SFF non registrata", "IEC 61508-2 Table 2",
               "Type A, Route 1H, HFT 0, SFF absent",
               "Without SFF the most severe row applies (SFF < 60%): Table 2, column HFT 0",
               AreaVerifica::architettura, caso_arch_28},
           ValoreIngresso::testo("SIL 1"));
  // A missing SFF gives the result of 59.9%, here that of ARCH-09. The absent value is replaced by
  // the lowest row and not reported as an error.
  aggiungi(c, {"ARCH-29", "Type A, HFT 2, SFF not recorded", "Tipo A, HFT 2, SFF non registrata", "IEC 61508-2 Table 2",
               "Type A, Route 1H, HFT 2, SFF absent",
               "Without SFF the most severe row applies (SFF < 60%): Table 2, column HFT 2 → SIL 3",
               AreaVerifica::architettura, caso_arch_29},
           ValoreIngresso::testo("SIL 3"));
  // The lowest row of type B with HFT 0 allows no SIL, so leaving out the SFF is enough to make
  // the element not allowed, as in ARCH-13. For type A the same omission still leaves SIL 1
  // (ARCH-28).
  aggiungi(c, {"ARCH-30", "Type B, HFT 0, SFF not recorded", "Tipo B, HFT 0, SFF non registrata", "IEC 61508-2 Table 3",
               "Type B, Route 1H, HFT 0, SFF absent",
               "Without SFF the most severe row applies (SFF < 60%): Table 3, column HFT 0 → not allowed",
               AreaVerifica::architettura, caso_arch_30},
           ValoreIngresso::testo("not allowed"));
  // One tolerated fault makes the missing SFF acceptable for type B up to SIL 1, the result of
  // ARCH-17.
  aggiungi(c, {"ARCH-31", "Type B, HFT 1, SFF not recorded", "Tipo B, HFT 1, SFF non registrata", "IEC 61508-2 Table 3",
               "Type B, Route 1H, HFT 1, SFF absent",
               "Without SFF the most severe row applies (SFF < 60%): Table 3, column HFT 1 → SIL 1",
               AreaVerifica::architettura, caso_arch_31},
           ValoreIngresso::testo("SIL 1"));
  // On this route neither the SFF nor a table row appears among the inputs: the level follows from
  // the HFT and the demand mode. ARCH-32 to ARCH-34 raise the HFT from 0 to 2 in low demand and
  // gain one level each time.
  aggiungi(c, {"ARCH-32", "Route 2H, HFT 0, low demand", "Route 2H, HFT 0, bassa domanda", "IEC 61508-2 §7.4.4.3.1",
               "Route 2H, HFT 0, low demand",
               "Route 2H: HFT 0 allows SIL 2 in low demand (SIL 3 needs HFT 1, SIL 4 needs HFT 2) → SIL 2",
               AreaVerifica::architettura, caso_arch_32},
           ValoreIngresso::testo("SIL 2"));
  aggiungi(c, {"ARCH-33", "Route 2H, HFT 1, low demand", "Route 2H, HFT 1, bassa domanda", "IEC 61508-2 §7.4.4.3.1",
               "Route 2H, HFT 1, low demand",
               "Route 2H: SIL 3 needs HFT 1 (SIL 4 needs HFT 2) → SIL 3",
               AreaVerifica::architettura, caso_arch_33},
           ValoreIngresso::testo("SIL 3"));
  aggiungi(c, {"ARCH-34", "Route 2H, HFT 2, low demand", "Route 2H, HFT 2, bassa domanda", "IEC 61508-2 §7.4.4.3.1",
               "Route 2H, HFT 2, low demand",
               "Route 2H: SIL 4 needs HFT 2 → SIL 4",
               AreaVerifica::architettura, caso_arch_34},
           ValoreIngresso::testo("SIL 4"));
  // Same HFT as ARCH-32 but one level lower, because of the demand mode alone. The SIL capability
  // is set to 4 so that it cannot be the value that limits the result.
  aggiungi(c, {"ARCH-35", "Route 2H, HFT 0, high demand", "Route 2H, HFT 0, alta domanda", "IEC 61508-2 §7.4.4.3.1",
               "Route 2H, HFT 0, SIL capability 4, high demand",
               "SIL 2 in high demand or continuous mode needs HFT 1: with HFT 0 at most SIL 1",
               AreaVerifica::architettura, caso_arch_35},
           ValoreIngresso::testo("SIL 1"));
  // With HFT 1 the demand mode makes no difference: the level equals that of ARCH-33 in low
  // demand. The capability of 4 again leaves the route as the limit.
  aggiungi(c, {"ARCH-36", "Route 2H, HFT 1, high demand", "Route 2H, HFT 1, alta domanda", "IEC 61508-2 §7.4.4.3.1",
               "Route 2H, HFT 1, SIL capability 4, high demand",
               "Route 2H with HFT 1 allows SIL 3 in any mode: min(SIL capability 4, SIL 3) = 3",
               AreaVerifica::architettura, caso_arch_36},
           ValoreIngresso::testo("SIL 3"));
  // The device record does not know the demand mode of the SIF that uses it, so the stored level 2
  // is too high for high demand. The further limit comes from the SIF calculation: min(3, 2) = 2
  // for the device, then 1 for the loop.
  aggiungi(c, {"ARCH-37", "Loop architectural SIL with a Route 2H HFT 0 device in high demand", "SIL architetturale del loop con un dispositivo Route 2H HFT 0 in alta domanda", "IEC 61508-2 §7.4.4.3.1",
               "High demand SIF, logic 1oo1: Route 2H device, HFT 0, SIL capability 3, SIL from SFF 2",
               "The device keeps SIL 2 from SFF (low demand value); the SIF calculation in high demand limits it to SIL 1",
               AreaVerifica::architettura, caso_arch_37},
           ValoreIngresso::testo("SIL 1"));
  // Two independent limits apply to a device and the smaller one counts, so a high capability does
  // not make up for a low SFF.
  aggiungi(c, {"ARCH-38", "Device SIL = min(SIL capability, SIL from SFF)", "SIL del dispositivo = min(capacità SIL, SIL da SFF)", "",
               "SIL capable 3, SIL from SFF 2",
               "min(SIL capable 3, SIL from SFF 2) = 2",
               AreaVerifica::architettura, caso_arch_38},
           ValoreIngresso::testo("SIL 2"));
  // The value 0 stands for "not allowed" and takes part in the minimum like any other level, which
  // is how it overrides the capability. It is then shown as a text, not as "SIL 0".
  aggiungi(c, {"ARCH-39", "Device with SIL from SFF not allowed", "Dispositivo con SIL da SFF non ammesso", "IEC 61508-2 Table 3",
               "SIL capable 3, SIL from SFF 0 (not allowed)",
               "A not-allowed architecture cannot be compensated by the SIL capability: min(3, 0) = 0",
               AreaVerifica::architettura, caso_arch_39},
           ValoreIngresso::testo("not allowed"));
  // Detected dangerous failures count in the numerator, so only λDU lowers the fraction. Without
  // λDD the numerator would be 80 and the result 0.154. The value is a fraction between 0 and 1,
  // while the table cases quote the SFF in percent.
  aggiungi(c, {"ARCH-40", "SFF of a device from its failure rates", "SFF di un dispositivo dai suoi tassi di guasto", "IEC 61508-4 §3.6.15",
               "λSD = 0, λSU = 80, λDD = 400, λDU = 40 FIT",
               "(λSD + λSU + λDD) / (λSD + λSU + λDD + λDU) = (0 + 80 + 400) / 520 = 0.92308",
               AreaVerifica::architettura, caso_arch_40},
           ValoreIngresso::numero(0.9230769230769231));
  // The rates are added over the elements first and the ratio is taken once. Averaging the two
  // separate fractions, 200/360 = 0.556 and 300/410 = 0.732, would give 0.644 instead.
  aggiungi(c, {"ARCH-41", "SFF of a composite device (elements in series)", "SFF di un dispositivo composito (elementi in serie)", "IEC 61508-4 §3.6.15",
               "Element 1: λSU = 200, λDU = 160 FIT; element 2: λSD = 10, λSU = 250, λDD = 40, λDU = 110 FIT; quantity 1, 1oo1",
               "Totals λSD 10, λSU 450, λDD 40, λDU 270: (10 + 450 + 40) / 770 = 0.64935 (safe undetected failures included)",
               AreaVerifica::architettura, caso_arch_41},
           ValoreIngresso::numero(0.6493506493506493));
  // Each element is looked up with its own SFF and the weakest one sets the SIL. The compared text
  // joins type, HFT and SIL, so an error in one of the three makes the case fail.
  aggiungi(c, {"ARCH-42", "Composite device of type A elements only", "Dispositivo composito di soli elementi di tipo A", "IEC 61508-2 §7.4.4.2.3, Table 2",
               "Elements in series, 1oo1: type A SFF 86%, type A SFF 95%",
               "Table 2, column HFT 0: type A 86% (row 60% ≤ SFF < 90%) → SIL 2, type A 95% (row 90% ≤ SFF < 99%) → SIL 3; minimum SIL 2, all elements type A, HFT 0",
               AreaVerifica::architettura, caso_arch_42},
           ValoreIngresso::testo("type A, HFT 0, SIL 2"));
  // Type and SIL follow different rules: one type B element is enough to make the whole type B,
  // while the SIL is the minimum of the separate lookups. Looking up the composite as a single
  // element would be another calculation.
  aggiungi(c, {"ARCH-43", "Composite device limited by a type B element", "Dispositivo composito limitato da un elemento di tipo B", "IEC 61508-2 §7.4.4.2.3, Tables 2 and 3",
               "Elements in series, 1oo1: type A SFF 95%, type B SFF 70%",
               "Type A 95%: Table 2, column HFT 0 → SIL 3; type B 70%: Table 3, row 60% ≤ SFF < 90%, column HFT 0 → SIL 1; minimum SIL 1, one type B element makes the composite type B",
               AreaVerifica::architettura, caso_arch_43},
           ValoreIngresso::testo("type B, HFT 0, SIL 1"));
  // The same type B element with 70% gave SIL 1 in ARCH-43; doubling it raises its column to HFT 1
  // and its level to SIL 2. The composite still has HFT 0, because the type A element in series
  // has no redundancy.
  aggiungi(c, {"ARCH-44", "Composite device with a 1oo2 element", "Dispositivo composito con un elemento 1oo2", "IEC 61508-2 §7.4.4.2.3/§7.4.4.2.4, Table 3",
               "Type A SFF 95% 1oo1 in series with two type B SFF 70% elements in 1oo2",
               "The 1oo2 element has HFT 0 + (2 − 1) = 1: Table 3, row 60% ≤ SFF < 90%, column HFT 1 → SIL 2; type A 95% → SIL 3; minimum SIL 2; HFT of the composite = minimum = 0",
               AreaVerifica::architettura, caso_arch_44},
           ValoreIngresso::testo("type B, HFT 0, SIL 2"));
  // The limit of ARCH-37 has to reach through the composite to the element inside it. The stored
  // low-demand level is 2 and the capability 3, so neither would give the expected SIL 1 without
  // the check on the demand mode.
  aggiungi(c, {"ARCH-45", "Composite device with a Route 2H HFT 0 element in high demand", "Dispositivo composito con un elemento Route 2H HFT 0 in alta domanda", "IEC 61508-2 §7.4.4.3.1",
               "High demand SIF, output 1oo1: composite of a Route 2H element (1oo1) and a type A SFF 95% element, SIL capability 3",
               "Low demand: min(SIL 2 for Route 2H with HFT 0, SIL 3) = 2; in high demand the Route 2H element with HFT 0 allows at most SIL 1, and so does the composite",
               AreaVerifica::architettura, caso_arch_45},
           ValoreIngresso::testo("SIL 1"));

  // ---- LOPA: LOPA arithmetic ----
  aggiungi(c, {"LOPA-01", "Mitigated event frequency", "Frequenza mitigata dell'evento", "IEC 61511-3 Annex F",
               "f0 = 0.1 /yr, IPL PFD 0.1 and 0.01",
               "f_mitigated = f0 × PFD1 × PFD2 = 0.1 × 0.1 × 0.01 = 1.0E-4 /yr",
               AreaVerifica::lopa, caso_lopa_01},
           ValoreIngresso::numero(1.0000000000000002e-4));
  // The expected value is not a plain 1000 because the divisor is the floating-point product of
  // LOPA-01, 1.0000000000000002E-4. The difference is far below the tolerance, so 1000 would pass
  // as well.
  aggiungi(c, {"LOPA-02", "Risk reduction achieved by the IPLs", "Riduzione del rischio ottenuta dagli IPL", "",
               "f0 = 0.1 /yr, IPL PFD 0.1 and 0.01",
               "RRF = f0 / f_mitigated = 0.1 / 1.0E-4 = 1000",
               AreaVerifica::lopa, caso_lopa_02},
           ValoreIngresso::numero(999.9999999999999));
  // Multiplied in the order written, the product is 1.0000000000000002E-4, a hair above the
  // target. The expected "acceptable" therefore needs a comparison that absorbs rounding. The SIL
  // 0 after the separator says that no SIF is required.
  aggiungi(c, {"LOPA-03", "Risk exactly at the target is acceptable", "Rischio esattamente al target accettabile", "",
               "f0 = 0.1 /yr, IPL PFD 0.1 and 0.01, target 1.0E-4 /yr",
               "f_mitigated = 1.0E-4 ≤ target 1.0E-4 → acceptable, no SIF needed",
               AreaVerifica::lopa, caso_lopa_03},
           ValoreIngresso::testo("acceptable / SIL 0"));
  // The target is divided by the frequency left after the existing layer, 0.1 /yr, and not by the
  // initial 1 /yr. Using the latter would give 1.0E-5 and ask for ten times too much reduction.
  aggiungi(c, {"LOPA-04", "Additional PFD required", "PFD aggiuntiva richiesta", "IEC 61511-1 §9.2",
               "f0 = 1 /yr, IPL PFD 0.1, target 1.0E-5 /yr",
               "f_mitigated = 1 × 0.1 = 0.1 /yr above the target; PFD = target / f_mitigated = 1.0E-5 / 0.1 = 1.0E-4",
               AreaVerifica::lopa, caso_lopa_04},
           ValoreIngresso::numero(1E-4));
  // The quotient of LOPA-04 falls exactly on a band limit. A value that came out just below 1E-4
  // would give SIL 4, so this case depends on how the border is handled.
  aggiungi(c, {"LOPA-05", "Required SIL at the SIL 3 lower limit", "SIL richiesto al limite inferiore di SIL 3", "IEC 61511-1 §9.2",
               "Required PFD = 1.0E-4 (LOPA-04)",
               "1E-4 ≤ PFD < 1E-3 → SIL 3 (the lower limit belongs to the band)",
               AreaVerifica::lopa, caso_lopa_05},
           ValoreIngresso::testo("SIL 3"));
  // A value well inside a band, away from the limits that LOPA-05 and LOPA-07 test. It runs the
  // chain from frequency to SIL: the remaining reduction is 0.05 / 0.001 = 50 times.
  aggiungi(c, {"LOPA-06", "Required SIL 1", "SIL 1 richiesto", "",
               "f0 = 0.5 /yr, IPL PFD 0.1, target 1.0E-3 /yr",
               "f_mitigated = 0.5 × 0.1 = 0.05 /yr; PFD = 1.0E-3 / 0.05 = 0.02; 1E-2 ≤ PFD < 1E-1 → SIL 1",
               AreaVerifica::lopa, caso_lopa_06},
           ValoreIngresso::testo("SIL 1"));
  // 0.1 is the excluded upper limit of SIL 1, so the result agrees with BAND-01. SIL 0 here means
  // that no SIF is needed, not that one has failed its target.
  aggiungi(c, {"LOPA-07", "Required PFD 0.1: no SIF", "PFD richiesta 0,1: nessuna SIF", "",
               "Required PFD = 0.1",
               "PFD ≥ 0.1 → other layers suffice, SIL 0",
               AreaVerifica::lopa, caso_lopa_07},
           ValoreIngresso::testo("SIL 0"));
  // Checks a value of the default table, not a calculation. If the default for severity 4 is
  // changed, this constant has to follow.
  aggiungi(c, {"LOPA-08", "Default tolerable frequency for severity 4", "Frequenza tollerabile predefinita per severità 4", "",
               "Severity 4",
               "Default table: S4 → 1E-4 /yr",
               AreaVerifica::lopa, caso_lopa_08},
           ValoreIngresso::numero(1E-4));

  // ---- RISK: default risk matrix ----
  aggiungi(c, {"RISK-01", "Risk matrix: severity 5, likelihood 5", "Matrice di rischio: severità 5, probabilità 5", "",
               "S = 5, L = 5",
               "Default risk matrix, row 5 (severity), column 5 (likelihood): very_high, target SIL 4",
               AreaVerifica::rischio, caso_risk_01},
           ValoreIngresso::testo("very_high / SIL 4"));
  // Opposite corner to RISK-01. The two corners together would reveal a matrix stored in reverse
  // order, but not swapped axes, since row and column are equal in both.
  aggiungi(c, {"RISK-02", "Risk matrix: severity 1, likelihood 1", "Matrice di rischio: severità 1, probabilità 1", "",
               "S = 1, L = 1",
               "Default risk matrix, row 1 (severity), column 1 (likelihood): low, target SIL 0",
               AreaVerifica::rischio, caso_risk_02},
           ValoreIngresso::testo("low / SIL 0"));
  // Centre of the matrix, again with equal row and column. The text joins the risk level and the
  // target SIL, and both must match.
  aggiungi(c, {"RISK-03", "Risk matrix: severity 3, likelihood 3", "Matrice di rischio: severità 3, probabilità 3", "",
               "S = 3, L = 3",
               "Default risk matrix, row 3 (severity), column 3 (likelihood): medium, target SIL 2",
               AreaVerifica::rischio, caso_risk_03},
           ValoreIngresso::testo("medium / SIL 2"));
  // Row and column differ here, so swapping severity and likelihood would read another cell. The
  // SIL is the same as in RISK-03 while the level is high instead of medium, which shows that the
  // SIL does not follow from the level alone.
  aggiungi(c, {"RISK-04", "Risk matrix: severity 2, likelihood 5", "Matrice di rischio: severità 2, probabilità 5", "",
               "S = 2, L = 5",
               "Default risk matrix, row 2 (severity), column 5 (likelihood): high, target SIL 2",
               AreaVerifica::rischio, caso_risk_04},
           ValoreIngresso::testo("high / SIL 2"));
  // The second cell off the diagonal, with the larger index on the severity side. Its level is
  // medium as in RISK-03 but its SIL is 1, not 2.
  aggiungi(c, {"RISK-05", "Risk matrix: severity 4, likelihood 1", "Matrice di rischio: severità 4, probabilità 1", "",
               "S = 4, L = 1",
               "Default risk matrix, row 4 (severity), column 1 (likelihood): medium, target SIL 1",
               AreaVerifica::rischio, caso_risk_05},
           ValoreIngresso::testo("medium / SIL 1"));

  // ---- HFT: minimum hardware fault tolerance and its check ----
  aggiungi(c, {"HFT-01", "Minimum HFT, SIL 1", "HFT minima, SIL 1", "IEC 61511-1 §11.4",
               "SIL 1, high demand",
               "SIL 1 in either demand mode → HFT 0",
               AreaVerifica::conformita, caso_hft_01},
           ValoreIngresso::testo("0"));
  // The HFT is compared as text, so the tolerance is 0 and the digit must match exactly. This case
  // and HFT-03 differ only in the demand mode.
  aggiungi(c, {"HFT-02", "Minimum HFT, SIL 2 low demand", "HFT minima, SIL 2 in bassa domanda", "IEC 61511-1 §11.4",
               "SIL 2, low demand",
               "SIL 2 low demand → HFT 0",
               AreaVerifica::conformita, caso_hft_02},
           ValoreIngresso::testo("0"));
  // SIL 2 is the level at which the demand mode changes the requirement: one tolerated fault here,
  // none in HFT-02.
  aggiungi(c, {"HFT-03", "Minimum HFT, SIL 2 high demand", "HFT minima, SIL 2 in alta domanda", "IEC 61511-1 §11.4",
               "SIL 2, high demand",
               "SIL 2 high demand or continuous → HFT 1",
               AreaVerifica::conformita, caso_hft_03},
           ValoreIngresso::testo("1"));
  // Low demand is chosen on purpose: the relief that SIL 2 has in this mode must not carry over to
  // SIL 3.
  aggiungi(c, {"HFT-04", "Minimum HFT, SIL 3", "HFT minima, SIL 3", "IEC 61511-1 §11.4",
               "SIL 3, low demand",
               "SIL 3 → HFT 1",
               AreaVerifica::conformita, caso_hft_04},
           ValoreIngresso::testo("1"));
  aggiungi(c, {"HFT-05", "Minimum HFT, SIL 4", "HFT minima, SIL 4", "IEC 61511-1 §11.4",
               "SIL 4, high demand",
               "SIL 4 → HFT 2",
               AreaVerifica::conformita, caso_hft_05},
           ValoreIngresso::testo("2"));
  // The requirement of HFT-04 applied to a whole subsystem. The HFT comes from the voting, 3 − 2 =
  // 1, and equality is enough to comply.
  aggiungi(c, {"HFT-06", "HFT check: 2oo3 for SIL 3", "Controllo HFT: 2oo3 per SIL 3", "IEC 61511-1 §11.4",
               "SIL 3 target, low demand, input 2oo3 with 3 devices",
               "2oo3 tolerates N − M = 1 fault: HFT 1 ≥ 1 required for SIL 3 → compliant",
               AreaVerifica::conformita, caso_hft_06},
           ValoreIngresso::testo("ok"));
  // Two ways of complying are tried and both have to fail for this result. Device SIL 2 is chosen
  // so that the alternative falls short too; otherwise the missing redundancy alone would not
  // decide the outcome. The text is the status code of the check, which is in Italian.
  aggiungi(c, {"HFT-07", "HFT check: 1oo1 for SIL 3 with SIL 2 device", "Controllo HFT: 1oo1 per SIL 3 con dispositivo SIL 2", "IEC 61511-1 §11.4; IEC 61508-2 §7.4.4",
               "SIL 3 target, input 1oo1, device SIL 2 (capability and SFF)",
               "HFT 0 < 1 required, and the IEC 61508-2 alternative gives only SIL 2 < 3 → not compliant",
               AreaVerifica::conformita, caso_hft_07},
           ValoreIngresso::testo("non_conforme"));

  // ---- SC: systematic capability check ----
  aggiungi(c, {"SC-01", "Systematic capability equal to the target SIL", "Capacità sistematica pari al SIL target", "IEC 61508-2 §7.4.2.2; IEC 61511-1 §11.5",
               "SIL 3 target, device SC 3",
               "SC 3 ≥ target SIL 3 → compliant",
               AreaVerifica::conformita, caso_sc_01},
           ValoreIngresso::testo("ok"));
  // A missing value gives a third outcome, between compliant and not compliant, because the data
  // alone cannot decide. Treating the absence as SC 0 would wrongly give "non_conforme".
  aggiungi(c, {"SC-02", "Systematic capability not recorded", "Capacità sistematica non registrata", "IEC 61511-1 §11.5.3",
               "SIL 2 target, device SC absent",
               "No SC: prior use may apply, to be verified",
               AreaVerifica::conformita, caso_sc_02},
           ValoreIngresso::testo("da_verificare"));
  // The shortfall is a single level, which redundancy could make up for. The 1oo1 voting excludes
  // that, so the case separates the rule with HFT 0 from the rule with a higher HFT.
  aggiungi(c, {"SC-03", "Systematic capability below the target SIL, single element", "Capacità sistematica inferiore al SIL target, elemento singolo", "IEC 61508-2 §7.4.2.2",
               "SIL 3 target, input 1oo1, device SC 2",
               "SC 2 < SIL 3, and a 1oo1 subsystem has HFT 0, so an SC one level lower cannot be accepted → not compliant",
               AreaVerifica::conformita, caso_sc_03},
           ValoreIngresso::testo("non_conforme"));

  // ---- EXT: extended calculation model ----
  aggiungi(c, {"EXT-01", "Extended model 1oo1 with detected failures and MTTR", "Modello esteso 1oo1 con guasti rilevati e MTTR", "IEC 61508-6 B.3.2.2.1",
               "λDU = 1.0E-6 /h, λDD = 5.0E-6 /h, MTTR = 8 h, T1 = MT = 8760 h, PTC 100%",
               "λDU·T1/2 + λDD·MTTR = 4.38E-3 + 4.0E-5 = 4.420E-3",
               AreaVerifica::esteso, caso_ext_01},
           ValoreIngresso::numero(0.00442));
  // The expected value is that of PFD-03: where the extended model has nothing to add, it must
  // agree with the simple group formula. The case function also passes an MTTR of 8 h, which has
  // no effect because there are no detected failures to repair.
  aggiungi(c, {"EXT-02", "Extended model 1oo2, full proof test coverage, MT = T", "Modello esteso 1oo2, copertura completa del proof test, MT = T", "IEC 61508-6 B.3.2.2.2",
               "λDU = 2.0E-6 /h, λDD = 0, β = 0.1, PTC 100%, T1 = MT = 8760 h",
               "With PTC 100%, λDD = 0 and MT = T1 the average equals ((1−β)λT1)²/3 + βλT1/2 = 0.015768²/3 + 8.76E-4 = 9.5888E-4",
               AreaVerifica::esteso, caso_ext_02},
           ValoreIngresso::numero(9.58876608E-4));
  // The same agreement for three channels, with the value of PFD-09. If the simple formula
  // changes, both pairs of cases have to be revised together.
  aggiungi(c, {"EXT-03", "Extended model 1oo3, full proof test coverage, MT = T", "Modello esteso 1oo3, copertura completa del proof test, MT = T", "IEC 61508-6 Annex B (1oo3)",
               "λDU = 2.0E-6 /h, λDD = 0, β = 0.05, PTC 100%, T1 = MT = 8760 h",
               "With PTC 100%, λDD = 0 and MT = T1 the average equals ((1−β)λT1)³/4 + βλT1/2 = 0.016644³/4 + 4.38E-4 = 4.3915E-4",
               AreaVerifica::esteso, caso_ext_03},
           ValoreIngresso::numero(4.3915269160449595e-4));
  // The 10% that the test does not find weighs more than the 90% it finds, 4.380E-3 against
  // 3.942E-3, because it builds up over ten years instead of one. With full coverage the result
  // would be 4.38E-3.
  aggiungi(c, {"EXT-04", "Extended model 1oo1, proof test coverage 90%, mission time 10 years", "Modello esteso 1oo1, copertura del proof test 90%, tempo di missione 10 anni", "IEC 61508-6 Annex B",
               "λDU = 1.0E-6 /h, PTC = 90%, T1 = 8760 h, MT = 87600 h",
               "Covered part restarts at each test, the rest grows over the mission: PTC·λ·T1/2 + (1−PTC)·λ·MT/2 = 3.942E-3 + 4.380E-3 = 8.322E-3",
               AreaVerifica::esteso, caso_ext_04},
           ValoreIngresso::numero(0.008322));
  // Puts three effects in one channel. The uncovered share is 0.4 × 2.0E-6 × 13140 = 1.0512E-2,
  // the largest part. Detected failures count for the repair time only, which is why a rate half
  // as large as λDU adds no more than 2.4E-5.
  aggiungi(c, {"EXT-05", "Extended model 1oo1, PTC 60%, mission time 3 years, detected failures", "Modello esteso 1oo1, PTC 60%, tempo di missione 3 anni, guasti rilevati", "IEC 61508-6 Annex B",
               "λDU = 2.0E-6 /h, λDD = 1.0E-6 /h, MTTR = 24 h, PTC = 60%, T1 = 8760 h, MT = 26280 h",
               "PTC·λDU·T1/2 + (1−PTC)·λDU·MT/2 + λDD·MTTR = 5.256E-3 + 1.0512E-2 + 2.4E-5 = 1.5792E-2",
               AreaVerifica::esteso, caso_ext_05},
           ValoreIngresso::numero(0.015792));
  // Detected failures matter in three places: in the first factor, in tCE and in the common-cause
  // part. The independent term is 2 × 2.25E-6 × 4.5E-7 × 882.4 = 1.7869E-9 and the common cause
  // 2.0E-7 + 5.0E-8. Here tCE is short because four fifths of the dangerous failures are detected
  // and last 8 h.
  aggiungi(c, {"EXT-06", "Extended model PFH 1oo2 against the IEC equation (β_D = β)", "PFH 1oo2 del modello esteso contro l'equazione IEC (β_D = β)", "IEC 61508-6 B.3.3.2.2",
               "λDU = 5.0E-7 /h, λDD = 2.0E-6 /h, β = β_D = 0.1, MTTR = 8 h, MRT = 0, T1 = MT = 8760 h",
               "IEC: 2((1−β_D)λDD + (1−β)λDU)·(1−β)λDU·tCE + β_D·λDD + β·λDU, tCE = (λDU/λD)·T1/2 + (λDD/λD)·MTTR = 882.4 h → 2.5179E-7 /h",
               AreaVerifica::esteso, caso_ext_06},
           ValoreIngresso::numero(2.5178686E-7));
  // Adding λDD would give 1.3E-6 /h. The PFD of EXT-01 does count detected failures, through the
  // repair time, so the two measures treat λDD differently for a single channel.
  aggiungi(c, {"EXT-07", "Extended model PFH 1oo1: detected failures lead to the safe state", "PFH 1oo1 del modello esteso: i guasti rilevati portano allo stato sicuro", "IEC 61508-6 B.3.3.2.1",
               "λDU = 3.0E-7 /h, λDD = 1.0E-6 /h",
               "PFH = λDU = 3.0E-7 /h (λDD does not contribute)",
               AreaVerifica::esteso, caso_ext_07},
           ValoreIngresso::numero(3E-7));

  // ---- SPUR: spurious trip rate ----
  aggiungi(c, {"SPUR-01", "Spurious trip rate 1oo1", "Frequenza di intervento spurio 1oo1", "",
               "λS = 2.0E-6 /h",
               "STR = λS = 2.0E-6 /h",
               AreaVerifica::spurio, caso_spur_01},
           ValoreIngresso::numero(2E-6));
  // For spurious trips the voting works the other way round: M channels have to fail safe, so 1oo2
  // trips with one. The rate is nearly twice that of a single channel, and β lowers it slightly
  // because a shared failure counts once.
  aggiungi(c, {"SPUR-02", "Spurious trip rate 1oo2", "Frequenza di intervento spurio 1oo2", "",
               "λS = 2.0E-6 /h, β = 0.1",
               "Either channel failing safe trips: 2(1−β)λS + βλS = 3.6E-6 + 2.0E-7 = 3.8E-6 /h",
               AreaVerifica::spurio, caso_spur_02},
           ValoreIngresso::numero(3.8E-6));
  // Two channels must agree to trip, so a single safe failure is not enough. Compared with SPUR-02
  // the rate falls about 19 times, and nearly all of what remains is the common-cause part,
  // 2.0E-7.
  aggiungi(c, {"SPUR-03", "Spurious trip rate 2oo2", "Frequenza di intervento spurio 2oo2", "",
               "λS = 2.0E-6 /h, β = 0.1, MTTR = 8 h",
               "One channel fails safe (rate 2λ) while the other is already tripped (probability λ·MTTR): 2((1−β)λS)²·MTTR + βλS = 2.0005E-7 /h",
               AreaVerifica::spurio, caso_spur_03},
           ValoreIngresso::numero(2.0005184E-7));
  // Same number of trips needed as in SPUR-03 but three pairs to choose from, so the independent
  // term is three times larger: 1.5552E-10 against 5.184E-11.
  aggiungi(c, {"SPUR-04", "Spurious trip rate 2oo3", "Frequenza di intervento spurio 2oo3", "",
               "λS = 2.0E-6 /h, β = 0.1, MTTR = 8 h",
               "A second of 3 channels fails safe while one is already tripped: 6((1−β)λS)²·MTTR + βλS = 1.5552E-10 + 2.0E-7 = 2.0016E-7 /h",
               AreaVerifica::spurio, caso_spur_04},
           ValoreIngresso::numero(2.0015552E-7));
  // The independent term is only 1.1197E-15, about 5.6E-9 of the total. That is still above the
  // relative tolerance of 1E-9, so the case would notice if the term were missing. It is also why
  // the expected value needs all its digits.
  aggiungi(c, {"SPUR-05", "Spurious trip rate 3oo3", "Frequenza di intervento spurio 3oo3", "",
               "λS = 2.0E-6 /h, β = 0.1, MTTR = 8 h",
               "Last of 3 channels fails (rate 3λ) with the other two already tripped ((λ·MTTR)²): 3((1−β)λS)³·MTTR² + βλS = 2.0000E-7 /h",
               AreaVerifica::spurio, caso_spur_05},
           ValoreIngresso::numero(2.0000000111974398e-7));
  // The change to a yearly rate uses 8760 h, while proof-test months count 720 h each: twelve of
  // those would give 5.184E-3. The device also has a λDU of 100 FIT, which does not enter, because
  // an undetected dangerous failure causes no trip.
  aggiungi(c, {"SPUR-06", "SIF spurious trip rate per year, detected failures trip", "Frequenza spuria della SIF all'anno, i guasti rilevati fanno intervenire", "",
               "Input 1oo1: λSD = 200, λSU = 100, λDD = 300 FIT",
               "λS = λSD + λSU + λDD = 200 + 100 + 300 = 600 FIT = 6.0E-7 /h; 6.0E-7 × 8760 = 5.256E-3 /yr",
               AreaVerifica::spurio, caso_spur_06},
           ValoreIngresso::numero(0.005256));
  // The flag is off, so the 500 FIT of detected failures are left out; including them would double
  // λS to 1000 FIT. The hourly rate is 2.916E-11 + 5.0E-8 = 5.002916E-8, then multiplied by 8760.
  // The MTTR is set on the SIF, not passed to the group directly.
  aggiungi(c, {"SPUR-07", "SIF spurious trip rate 2oo3, detected failures do not trip", "Frequenza spuria della SIF 2oo3, i guasti rilevati non fanno intervenire", "",
               "Input 2oo3: 3 × (λSD = 300, λSU = 200, λDD = 500 FIT), β = 0.1, MTTR = 24 h",
               "λS = 300 + 200 = 500 FIT = 5.0E-7 /h; (6((1−β)λS)²·MTTR + βλS) × 8760 = 4.3826E-4 /yr",
               AreaVerifica::spurio, caso_spur_07},
           ValoreIngresso::numero(4.382554416E-4));

  // Compares the length only, so adding or removing a case requires changing NUMERO_CASI_VERIFICA
  // as well. The calls above add up to 129. Ids, order and the pairing of texts with functions are
  // not examined here.
  if (c.size() != NUMERO_CASI_VERIFICA) invariante_violata("catalogo dei casi di verifica incompleto");
  // clang-format on
  return c;
}

}  // namespace vlm
