// The SIL verifications of the six SIFs (approved for three of them), the change request
// that sends SIF001 through a second verification, and the validations of three SIFs,
// driven through the verification, change and validation workflows and then dated back.
#include "db/entita.h"
#include "passi.h"
#include "registri/moc.h"
#include "sif/flusso_verifica.h"
#include "sif/validazione.h"
#include "sif/verifica.h"

namespace vlm::esempio {

namespace {

// The checklist recorded by the verifier just before an approval.
sif::DatiChecklist checklist_approvazione(const ContestoEsempio& ctx) {
  sif::DatiChecklist k;
  k.probabilistic_constraint_confirmed = true;
  k.probabilistic_constraint_notes =
      ctx.t("PFDavg within the band of the SIL target.", "PFDavg entro la fascia del SIL richiesto.");
  k.architecture_constraint_confirmed = true;
  k.architecture_constraint_notes =
      ctx.t("Route 1H, SFF and HFT of each device checked.", "Route 1H, SFF e HFT di ogni dispositivo controllati.");
  k.device_data_confirmed = true;
  k.device_data_notes = ctx.t("Failure rates from the example device data sheets.",
                              "Tassi di guasto dalle schede tecniche dei dispositivi di esempio.");
  k.assumptions = ctx.t("MTTR 8 h; proof test as per U100-PRO-001; common cause factors as configured.",
                        "MTTR 8 h; prova periodica secondo U100-PRO-001; fattori di causa comune come configurati.");
  k.recommendations = ctx.t("Repeat the verification after any change of devices or test intervals.",
                            "Ripetere la verifica dopo ogni modifica dei dispositivi o degli intervalli di prova.");
  return k;
}

// The checklist of SIF005, left incomplete while the flame detector's manual is awaited.
sif::DatiChecklist checklist_parziale(const ContestoEsempio& ctx) {
  // Fields not assigned here keep the defaults of DatiChecklist, so the architecture and device
  // data checks stay unconfirmed. The SIF005 row then reads 1|0|0 for the three confirmations.
  sif::DatiChecklist k;
  k.probabilistic_constraint_confirmed = true;
  k.probabilistic_constraint_notes = ctx.t("PFH within the SIL 2 band.", "PFH entro la fascia SIL 2.");
  // The device data gets a note without its confirmation flag: the note says what the check is
  // waiting for.
  k.device_data_notes = ctx.t("The safety manual of the flame detector (revision C) is still awaited.",
                              "Il manuale di sicurezza del rivelatore di fiamma (revisione C) è ancora atteso.");
  return k;
}

// The notes of one validation: the six checks, then the comments.
struct TestiValidazione {
  // Rows 0 to 5 follow the order of CONTROLLI and row 6 holds the general comments; column 0 is
  // English, column 1 Italian. A null row among the first six means that the check has not been
  // done.
  const char* testo[7][2];
};

constexpr TestiValidazione VALIDAZIONE_COMPLETA = {{
    {"Logic tested at the integrator's workshop, witnessed.",
     "Logica provata presso l'officina dell'integratore, con testimone."},
    {"Design package checked against the SRS.", "Documentazione di progetto controllata rispetto alla SRS."},
    {"Installation as per loop diagrams.", "Installazione conforme agli schemi di loop."},
    {"Loop checks completed.", "Controlli dei loop completati."},
    {"Initial proof test passed.", "Prima prova periodica superata."},
    {"Response time measured within the SRS limit.", "Tempo di risposta misurato entro il limite della SRS."},
    {"Validation completed before start-up.", "Validazione completata prima dell'avviamento."},
}};

// The three null rows leave commissioning, proof testing and functional testing without a tick,
// date or note. Row 6 must still be filled, because it is read without a null test.
constexpr TestiValidazione VALIDAZIONE_SIF3 = {{
    {"2oo3 voting and diagnostics tested.", "Logica di voto 2oo3 e diagnostica provate."},
    {"Extended model assumptions accepted.", "Ipotesi del modello esteso accettate."},
    {"LT-1101C cable gland to be replaced.", "Pressacavo di LT-1101C da sostituire."},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"Commissioning in progress.", "Messa in servizio in corso."},
}};

// Each name is a column and also the stem of two others: "design_review" gives
// "design_review_date" and "design_review_notes". The order must match both the text rows and the
// date pairs, which are read with the same index.
constexpr const char* CONTROLLI[6] = {"factory_acceptance_test", "design_review", "installation_review",
                                      "commissioning_review",    "proof_testing", "functional_testing"};

// The validation row of a SIF: each check with a date is ticked, dated and noted.
Json validazione_dati(const ContestoEsempio& ctx, const char* sif, const Attore& validatore,
                      const TestiValidazione& testi, const std::pair<int, int> (&date)[6]) {
  Json d{{"sif_id", esempio_id(ctx, sif)},
         {"validated_by", validatore.id},
         {"comments", ctx.t(testi.testo[6][0], testi.testo[6][1])}};
  for (int i = 0; i < 6; ++i) {
    // Only the English text decides whether a check is present. A skipped check adds no key to the
    // row, and its date pair is not read.
    if (!testi.testo[i][0]) continue;
    const std::string colonna = CONTROLLI[i];
    d[colonna] = 1;
    d[colonna + "_date"] = data_relativa(ctx.oggi, date[i].first, date[i].second);
    d[colonna + "_notes"] = ctx.t(testi.testo[i][0], testi.testo[i][1]);
  }
  return d;
}

}  // namespace

// Creates the verification through the workflow and, when an approver is given, has the verifier
// fill in the checklist and the approver sign it. The dates are rewritten at the end, and the id
// of the verification is returned. A null approver leaves it unapproved.
Risultato<std::int64_t> esempio_verifica_registra(ContestoEsempio& ctx, std::string_view sif,
                                                  const Attore& verificatore, const Attore* approvatore, int mesi) {
  const Connessione& c = ctx.conn;
  VLM_ASSEGNA(sif::RisultatoVerifica r, sif::verifica_sil_crea(c, verificatore, esempio_id(ctx, sif)));
  const std::int64_t v = r.verificaId;
  // Months above zero count as 0, so a verification is not dated after today: -27 gives the day 27
  // months back, 2 gives today.
  const std::string giorno = data_relativa(ctx.oggi, mesi < 0 ? mesi : 0, 0);
  Json date{{"verification_date", giorno + "T09:00:00Z"}};
  if (approvatore) {
    VLM_PROVA(sif::verifica_sil_aggiorna(c, verificatore, v, checklist_approvazione(ctx)));
    VLM_PROVA(sif::verifica_sil_approva(c, *approvatore, v, std::nullopt));
    // The approval falls three days after the verification, so with 0 months it would lie in the
    // future. The calls below that pass an approver go back at least three months.
    date["approved_date"] = data_relativa(ctx.oggi, mesi < 0 ? mesi : 0, 3) + "T15:00:00Z";
  }
  // Written after the workflow calls, so that these dates are the ones that remain in the row.
  VLM_PROVA(esempio_modifica_diretta(c, verificatore, "sil_verification", v, date));
  return v;
}

// The order tells the story of SIF001: first verification, change request, new beta factor, second
// verification, closure of the request. The other SIFs follow, and the validations come last,
// since they build on approved verifications.
Esito esempio_verifiche_crea(ContestoEsempio& ctx) {
  const Connessione& c = ctx.conn;
  const Attore& capo = ctx.capo_sis;
  const Attore& verif = ctx.verificatore;
  const Attore& pm = ctx.project_manager;
  const std::int64_t sif1 = esempio_id(ctx, "sif1");
  // Recorded before the beta factor changes, so revision 1 belongs to the old value.
  VLM_PROVA(esempio_verifica_registra(ctx, "sif1", capo, &verif, -27));

  // The project manager writes the row, while requested_by names the verifier as the person who
  // asked for the change.
  VLM_ASSEGNA(
      std::int64_t moc,
      esempio_inserisci(
          c, pm, "modification_request",
          Json{{"title", ctx.t("SIF001: separate impulse lines of PT-1012A/B",
                               "SIF001: linee d'impulso separate per PT-1012A/B")},
               {"description", ctx.t("Relocate PT-1012B on a dedicated tapping and route its cable separately.",
                                     "Spostare PT-1012B su una presa dedicata e posarne il cavo su un percorso "
                                     "separato.")},
               {"reason", ctx.t("FSA stage 2 recommendation: reduce the common cause failures of the sensors.",
                                "Raccomandazione della FSA fase 2: ridurre i guasti di causa comune dei sensori.")},
               {"impact_analysis",
                ctx.t("Common cause factor of the input subsystem from 10 % to 5 %; SIL verification to be repeated; "
                      "no change to the logic.",
                      "Fattore di causa comune del sottosistema di ingresso dal 10 % al 5 %; verifica SIL da "
                      "ripetere; nessuna modifica alla logica.")},
               {"affected_items", "PT-1012B, SIF001, U100-PID-001"},
               {"sif_id", sif1},
               {"lifecycle_phase_to_repeat",
                ctx.t("SIS design (§11), SIL verification", "Progettazione del SIS (§11), verifica SIL")},
               {"requested_by", verif.id},
               {"request_date", data_relativa(ctx.oggi, -27, 5)}}));
  // Makes the request available to esempio_id under this key. Registering the same key twice ends
  // the process.
  ctx.registra("moc1", moc);
  using registri::AzioneMoc;
  // The request goes through analysis, approval and implementation here; its last action, verify,
  // waits until the SIF has been changed and verified again.
  VLM_PROVA(registri::moc_azione_applica(c, capo, moc, AzioneMoc::start_analysis, std::nullopt, ""));
  VLM_PROVA(registri::moc_azione_applica(c, pm, moc, AzioneMoc::approve, std::nullopt, ""));
  VLM_PROVA(registri::moc_azione_applica(c, capo, moc, AzioneMoc::implement, std::nullopt, ""));
  // 0.05 is the 5 % announced in the impact analysis. It must be stored before the next call, so
  // that revision 2 is made on the changed SIF.
  VLM_PROVA(esempio_aggiorna(c, capo, "sif", sif1, Json{{"input_beta_factor", 0.05}}));
  VLM_PROVA(esempio_verifica_registra(ctx, "sif1", capo, &verif, -26));
  // The note cites the approved revision 2, so this action has to follow the second verification.
  VLM_PROVA(registri::moc_azione_applica(
      c, verif, moc, AzioneMoc::verify, std::nullopt,
      ctx.t("Installation inspected on site; revision 2 of the SIL verification approved.",
            "Installazione ispezionata in sito; revisione 2 della verifica SIL approvata.")));
  // Puts the dates in sequence: requested at -27 months plus 5 days, approved at -27 months plus
  // 10 days, implemented at -26 months, the day of the second verification.
  VLM_PROVA(esempio_modifica_diretta(c, pm, "modification_request", moc,
                                     Json{{"approval_date", data_relativa(ctx.oggi, -27, 10)},
                                          {"implementation_date", data_relativa(ctx.oggi, -26, 0)}}));

  VLM_PROVA(esempio_verifica_registra(ctx, "sif2", capo, &verif, -27));
  // The two roles are swapped for this SIF, so verifier and approver are still different people.
  VLM_PROVA(esempio_verifica_registra(ctx, "sif3", verif, &capo, -3));
  VLM_PROVA(esempio_verifica_registra(ctx, "sif4", capo, nullptr, 0));
  // The id is kept because the partial checklist is written to this verification afterwards; with
  // no approver, the call itself records no checklist.
  VLM_ASSEGNA(std::int64_t v5, esempio_verifica_registra(ctx, "sif5", capo, nullptr, -1));
  VLM_PROVA(sif::verifica_sil_aggiorna(c, capo, v5, checklist_parziale(ctx)));
  VLM_PROVA(esempio_verifica_registra(ctx, "sif6", capo, nullptr, -1));
  // The SIF's status is protected against the guarded update, which refuses it: the plain
  // update sets it back, as for the other protected columns of the example.
  VLM_PROVA(esempio_modifica_diretta(c, capo, "sif", esempio_id(ctx, "sif6"), Json{{"status", "design"}}));

  // Pairs of months and days in the order of CONTROLLI. {-24, -20} is 20 days before the point 24
  // months back, so the six checks come before the validation date set below.
  constexpr std::pair<int, int> DATE_COMPLETE[6] = {{-26, 0}, {-27, 0}, {-24, -20}, {-24, -10}, {-24, -5}, {-24, -2}};
  for (const char* sif : {"sif1", "sif2"}) {
    VLM_ASSEGNA(std::int64_t id,
                esempio_inserisci(c, capo, "sil_validation",
                                  validazione_dati(ctx, sif, verif, VALIDAZIONE_COMPLETA, DATE_COMPLETE)));
    // The validation passes through in_progress before completed, one status change at a time, and
    // its date is set back after both.
    VLM_PROVA(sif::validazione_sif_imposta_stato(c, verif, id, "in_progress"));
    VLM_PROVA(sif::validazione_sif_imposta_stato(c, verif, id, "completed"));
    VLM_PROVA(esempio_modifica_diretta(c, verif, "sil_validation", id,
                                       Json{{"validation_date", data_relativa(ctx.oggi, -24, 0)}}));
  }
  // The last three pairs only fill the array: their texts are null, so the loop that builds the
  // row skips them.
  constexpr std::pair<int, int> DATE_SIF3[6] = {{-2, 0}, {-3, 5}, {-1, 0}, {0, 0}, {0, 0}, {0, 0}};
  VLM_ASSEGNA(std::int64_t id3, esempio_inserisci(c, capo, "sil_validation",
                                                  validazione_dati(ctx, "sif3", capo, VALIDAZIONE_SIF3, DATE_SIF3)));
  // The validation of SIF003 stops here, in progress and without a validation date; the outcome of
  // this call is the outcome of the whole step.
  return sif::validazione_sif_imposta_stato(c, capo, id3, "in_progress");
}

}  // namespace vlm::esempio
