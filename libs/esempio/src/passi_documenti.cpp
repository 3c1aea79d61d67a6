// The document register of the example: three categories, eight controlled documents with
// their subtype rows, links and (for six of them) a file, carried through the document
// workflow to their statuses, and the distribution of the two procedures.
#include "core/decimale.h"
#include "db/blob.h"
#include "documenti/documenti_controllati.h"
#include "passi.h"

#include <map>

namespace vlm::esempio {

// Builds a sample document register through the same insert and workflow calls for each document,
// driven by constant tables. The entry point stores the categories, then prepares every file
// content in memory, one CSV read back from the database and the rest generated as PDFs. It then
// walks the document table, joining each row with its extra columns, subtype row and link ids, and
// moves it through the workflow until its target status is reached. String keys tie the tables
// together, and ids pass through the shared context, so the SIF, hazard and matrix data must exist
// beforehand. The distributions come last because they look up ids registered in the loop.
Risultato<std::string> esempio_lista_io_csv(const Connessione& c) {
  std::string csv = "matrix;io_type;tag;model;signal;trip_condition;trip_value;units;action\n";
  // The select order must match the header line above and the index test in the loop: trip_value
  // is column 6 counting from 0. The inner join leaves out I/O rows without a matrix, and the
  // ORDER BY keeps the rows in a stable order by matrix, type and tag.
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT m.matrix_id, i.io_type, i.tag_number, i.model, "
                                                "i.signal_type, i.trip_condition, i.trip_value, i.units, "
                                                "i.action_type\nFROM ce_io i JOIN ce_matrix m ON m.id = "
                                                "i.matrix_id ORDER BY m.matrix_id, i.io_type, i.tag_number"));
  // The lambda runs once for each row, so an empty result leaves the header line alone.
  VLM_PROVA(s.per_riga([&] {
    for (int i = 0; i < 9; ++i) {
      // The separator goes before every field but the first, so nine fields give eight semicolons
      // and no trailing one.
      if (i) csv += ';';
      // The trip value is read as a number and formatted by reale_decimale_testo. NULL is tested
      // first, so an input or output without a trip value gives an empty field and the later
      // columns keep their places.
      if (i == 6)
        csv += s.nulla(6) ? std::string() : reale_decimale_testo(s.reale(6));
      else
        csv += s.testo(i);
    }
    csv += '\n';
  }));
  return csv;
}

namespace {

// The chiave is used only to match Documento::categoria in memory and is not stored; nome holds
// the English text first and the Italian second.
struct Categoria {
  const char* chiave;
  const char* nome[2];
  const char* colore;
};

// The position in this array becomes display_order, so reordering the entries changes the stored
// order: "ing" gets 0, "om" 1 and "fornitori" 2.
constexpr Categoria CATEGORIE[] = {
    {"ing", {"Engineering", "Ingegneria"}, "#2563eb"},
    {"om", {"Operation & maintenance", "Esercizio e manutenzione"}, "#16a34a"},
    {"fornitori", {"Vendor documents", "Documenti dei fornitori"}, "#9333ea"},
};

// The table names a role because the real actors are known only at run time, from the context;
// attore_di makes the translation.
enum class Autore { se1, se2, pm };

// One row of the register. The categoria must match a key in CATEGORIE, and file must match a name
// in PDF_CAMPIONE or the generated CSV. The stato is the status to reach: the loop tests for
// "draft", "review" and "active", and any other text ends after approval.
struct Documento {
  const char* chiave;
  const char* numero;
  const char* tipo;
  const char* categoria;
  Autore autore;
  const char* stato;
  const char* file;  // nullptr: none
  // Both lists hold context keys, not database ids; ids() resolves them when the document is
  // inserted, so the SIF and hazards must have been registered by then.
  std::vector<const char*> sif;
  std::vector<const char*> pericoli;
  const char* titolo[2];
  const char* descrizione[2];
};

// Must stay above DOCUMENTI. Both are initialised at run time in order of definition within the
// file, and the rows below copy this vector; placed after them, it would still be empty when
// copied.
const std::vector<const char*> TUTTE_SIF = {"sif1", "sif2", "sif3", "sif4", "sif5", "sif6"};

const Documento DOCUMENTI[] = {
    {"doc.pro1",
     "U100-PRO-001",
     "procedure",
     "om",
     Autore::se1,
     "active",
     "U100-PRO-001.pdf",
     {"sif1", "sif2"},
     {"hz1", "hz2"},
     {"Proof test procedure — SIF001 and SIF002", "Procedura di prova periodica — SIF001 e SIF002"},
     {"Step-by-step proof test of the high pressure and high-high level trips.",
      "Prova periodica passo per passo dei blocchi di alta pressione e di altissimo livello."}},
    {"doc.pro2",
     "U100-PRO-002",
     "procedure",
     "om",
     Autore::pm,
     "approved",
     nullptr,
     TUTTE_SIF,
     {},
     {"SIS bypass and override procedure", "Procedura di bypass e inibizione del SIS"},
     {"Authorisation, compensating measures and maximum duration of bypasses.",
      "Autorizzazione, misure compensative e durata massima dei bypass."}},
    {"doc.iol",
     "U100-IOL-001",
     "io_list",
     "ing",
     Autore::se1,
     "approved",
     "U100-IOL-001.csv",
     TUTTE_SIF,
     {},
     {"SIS safety I/O list", "Elenco I/O di sicurezza del SIS"},
     {"The safety-related inputs and outputs of the cause and effect matrices.",
      "Gli ingressi e le uscite di sicurezza delle matrici causa-effetto."}},
    {"doc.cert",
     "U100-CERT-001",
     "certificate",
     "fornitori",
     Autore::se2,
     "active",
     "U100-CERT-001.pdf",
     {"sif1"},
     {},
     {"SIL certificate — PT-S2 pressure transmitter", "Certificato SIL — trasmettitore di pressione PT-S2"},
     {"A fictitious certificate for the example project.", "Un certificato fittizio per il progetto di esempio."}},
    {"doc.man",
     "U100-MAN-001",
     "manual",
     "fornitori",
     Autore::se1,
     "approved",
     "U100-MAN-001.pdf",
     TUTTE_SIF,
     {},
     {"Safety manual — LS-1oo2D logic solver", "Manuale di sicurezza — sistema logico LS-1oo2D"},
     {"Conditions of use, diagnostics and proof test of the logic solver.",
      "Condizioni d'uso, diagnostica e prova periodica del sistema logico."}},
    {"doc.pid",
     "U100-PID-001",
     "drawing",
     "ing",
     Autore::se1,
     "review",
     "U100-PID-001.pdf",
     {"sif1", "sif4"},
     {"hz1", "hz4"},
     {"P&ID compressor K-100 discharge", "P&ID mandata del compressore K-100"},
     {"Revision C with the separate tapping of PT-1012B (MOC-001).",
      "Revisione C con la presa separata di PT-1012B (MOC-001)."}},
    {"doc.rep",
     "U100-REP-001",
     "report",
     "ing",
     Autore::se1,
     "approved",
     "U100-REP-001.pdf",
     {"sif1", "sif2", "sif3"},
     {"hz1", "hz2", "hz3", "hz4", "hz5", "hz6"},
     {"HAZOP and LOPA report — Unit 100", "Rapporto HAZOP e LOPA — Unità 100"},
     {"Hazard and risk assessment with SIL allocation.",
      "Valutazione dei pericoli e dei rischi con allocazione del SIL."}},
    {"doc.cal",
     "U100-CAL-001",
     "calculation",
     "ing",
     Autore::se2,
     "draft",
     nullptr,
     TUTTE_SIF,
     {},
     {"SIL verification report — SIF001 to SIF006", "Rapporto di verifica SIL — da SIF001 a SIF006"},
     {"To be issued from the SIF report of Velmaro.", "Da emettere dal rapporto SIF di Velmaro."}},
};

// The columns given to one document beyond the common ones.
Json colonne_proprie(const ContestoEsempio& ctx, std::string_view chiave) {
  // The keys returned here are merged over the common columns, so a name present in both would
  // take the value from here.
  if (chiave == "doc.pro1")
    return {{"is_controlled", 1},
            {"review_frequency", 24},
            {"next_review_date", data_relativa(ctx.oggi, 1, 10)},
            {"effective_date", data_relativa(ctx.oggi, -24, 0)}};
  if (chiave == "doc.pro2")
    return {{"is_controlled", 1}, {"review_frequency", 36}, {"next_review_date", data_relativa(ctx.oggi, 14, 0)}};
  if (chiave == "doc.iol" || chiave == "doc.rep") return {{"is_controlled", 1}};
  // These two dates repeat the offsets of valid_until and issue_date in the certificate's subtype
  // row; change them together, or the document and its certificate will disagree.
  if (chiave == "doc.cert")
    return {{"expiry_date", data_relativa(ctx.oggi, 1, 15)}, {"effective_date", data_relativa(ctx.oggi, -34, 0)}};
  // An empty object rather than null, because the caller passes the result to update() and expects
  // to merge nothing. doc.man, doc.pid and doc.cal end here.
  return Json::object();
}

// The subtype row of a document; null for none.
Json sottotipo(const ContestoEsempio& ctx, std::string_view chiave) {
  // The step numbers run on across three columns: 1 to 3 in preparation, 4 to 6 in execution, 7
  // and 8 in completion. Adding a step means renumbering the later columns, in both languages.
  if (chiave == "doc.pro1")
    return {{"procedure_type", "testing"},
            {"purpose", ctx.t("Detect the dangerous undetected failures of SIF001 and SIF002.",
                              "Rilevare i guasti pericolosi non rilevati di SIF001 e SIF002.")},
            {"scope", "SIF001, SIF002"},
            {"responsibilities", ctx.t("The maintenance supervisor performs the test; the SIS lead reviews the record.",
                                       "Il supervisore di manutenzione esegue la prova; il responsabile SIS "
                                       "controlla la registrazione.")},
            {"safety_precautions", ctx.t("Unit in recycle; bypass only one channel at a time.",
                                         "Unità in ricircolo; bypass di un solo canale alla volta.")},
            {"ppe_requirements",
             ctx.t("Flame-retardant clothing, H2S monitor.", "Indumenti ignifughi, rilevatore di H2S.")},
            {"preparation_steps", ctx.t("1. Issue the permit to work.\n2. Inform the control room.\n3. Connect the "
                                        "pressure calibrator.",
                                        "1. Emettere il permesso di lavoro.\n2. Informare la sala controllo.\n3. "
                                        "Collegare il calibratore di pressione.")},
            {"execution_steps", ctx.t("4. Raise the pressure to the trip value on each transmitter.\n5. Check the "
                                      "closing time of SDV-1014.\n6. Check the opening of the breaker.",
                                      "4. Portare la pressione al valore di blocco su ogni trasmettitore.\n5. "
                                      "Controllare il tempo di chiusura di SDV-1014.\n6. Controllare l'apertura "
                                      "dell'interruttore.")},
            {"completion_steps", ctx.t("7. Remove the bypasses.\n8. Record the results in Velmaro.",
                                       "7. Rimuovere i bypass.\n8. Registrare i risultati in Velmaro.")},
            {"equipment_required", ctx.t("Pressure calibrator, stopwatch.", "Calibratore di pressione, cronometro.")},
            {"competency_requirements",
             ctx.t("Instrument technician trained on the SIS.", "Tecnico strumentista addestrato sul SIS.")},
            {"training_frequency", 24}};
  if (chiave == "doc.pro2")
    return {{"procedure_type", "operating"},
            {"purpose", ctx.t("Control bypasses and overrides of SIF.", "Controllare bypass e inibizioni delle SIF.")},
            {"scope", ctx.t("All SIF of Unit 100.", "Tutte le SIF dell'unità 100.")},
            {"responsibilities", ctx.t("The shift supervisor authorises up to 8 h, the operations manager beyond.",
                                       "Il capoturno autorizza fino a 8 h, il responsabile di esercizio oltre.")}};
  if (chiave == "doc.iol")
    return {{"list_type", "safety_io"},
            {"system_description", "SIS-LS-01 / BMS-LS-02"},
            {"hardware_platform", "LS-1oo2D"},
            {"software_version", "SIS-U100 1.0"}};
  if (chiave == "doc.cert")
    return {{"certificate_type", "sil_certificate"},
            {"certificate_number", "EX-PT-S2-0001"},
            {"issuing_authority", "Ardesia Certification Body (fictitious)"},
            {"issue_date", data_relativa(ctx.oggi, -34, 0)},
            {"valid_until", data_relativa(ctx.oggi, 1, 15)},
            {"scope_of_certificate", "SIL 2 capable, HFT 0, Route 1H"},
            {"standards_referenced", "IEC 61508-2, IEC 61508-3"},
            {"manufacturer", "Generic"},
            {"model_numbers", "PT-S2"}};
  if (chiave == "doc.man")
    return {{"manual_type", "user"},     {"equipment_covered", "SIS-LS-01, BMS-LS-02"},
            {"manufacturer", "Generic"}, {"model_number", "LS-1oo2D"},
            {"manual_version", "C"},     {"language", ctx.t("English", "Italiano")}};
  if (chiave == "doc.pid")
    return {{"drawing_type", "pid"},      {"drawing_scale", "NTS"},    {"sheet_size", "A1"},
            {"area_covered", "Unit 100"}, {"system_covered", "K-100"}, {"discipline", ctx.t("Process", "Processo")}};
  // doc.rep and doc.cal reach this point, so they are inserted with a null "sottotipo".
  return nullptr;
}

// The nome is both the key under which the content is stored and the name that Documento::file
// refers to. Each pair in righe is one line of the PDF, English first.
struct FileCampione {
  const char* nome;
  const char* titolo[2];
  std::vector<std::pair<const char*, const char*>> righe;
};

// The I/O list is absent here because its content comes from the database, not from fixed text.
const FileCampione PDF_CAMPIONE[] = {
    {"U100-PRO-001.pdf",
     {"U100-PRO-001 Proof test procedure (example)", "U100-PRO-001 Procedura di prova periodica (esempio)"},
     {{"1. Issue the permit to work and inform the control room.",
       "1. Emettere il permesso di lavoro e informare la sala controllo."},
      {"2. Bypass one channel at a time with the keyswitch.",
       "2. Mettere in bypass un canale alla volta con il selettore a chiave."},
      {"3. Apply the trip pressure and verify the logic solver input.",
       "3. Applicare la pressione di blocco e verificare l'ingresso del sistema logico."},
      {"4. Verify closure of SDV-1014 within 3 s and opening of K-100-M.",
       "4. Verificare la chiusura di SDV-1014 entro 3 s e l'apertura di K-100-M."},
      {"5. Remove all bypasses and record the results.", "5. Rimuovere tutti i bypass e registrare i risultati."}}},
    {"U100-CERT-001.pdf",
     {"SIL certificate EX-PT-S2-0001 (fictitious)", "Certificato SIL EX-PT-S2-0001 (fittizio)"},
     {{"Product: Generic PT-S2 pressure transmitter.", "Prodotto: trasmettitore di pressione Generic PT-S2."},
      {"Systematic capability SC 2; SIL 2 capable with HFT 0.", "Capacità sistematica SC 2; idoneo SIL 2 con HFT 0."},
      {"This document is part of the Velmaro example and has no validity.",
       "Questo documento fa parte dell'esempio di Velmaro e non ha alcuna validità."}}},
    {"U100-MAN-001.pdf",
     {"Safety manual LS-1oo2D (example extract)", "Manuale di sicurezza LS-1oo2D (estratto di esempio)"},
     {{"Use only certified function blocks for safety logic.",
       "Usare solo blocchi funzione certificati per la logica di sicurezza."},
      {"Proof test interval of the logic solver: 10 years.",
       "Intervallo di prova periodica del sistema logico: 10 anni."},
      {"A detected internal fault switches to the 1oo1D mode with alarm.",
       "Un guasto interno rilevato porta al modo 1oo1D con allarme."}}},
    {"U100-PID-001.pdf",
     {"P&ID U100-PID-001 rev. C (placeholder sheet)", "P&ID U100-PID-001 rev. C (foglio segnaposto)"},
     {{"K-100 discharge line with PT-1012A, PT-1012B, SDV-1014 and PSV-1015.",
       "Linea di mandata di K-100 con PT-1012A, PT-1012B, SDV-1014 e PSV-1015."},
      {"Drawing content omitted in the example.", "Contenuto del disegno omesso nell'esempio."}}},
    {"U100-REP-001.pdf",
     {"HAZOP and LOPA report U100-REP-001 (summary)", "Rapporto HAZOP e LOPA U100-REP-001 (sintesi)"},
     {{"Study HAZOP-U100, three nodes, seven deviations recorded.",
       "Studio HAZOP-U100, tre nodi, sette deviazioni registrate."},
      {"LOPA-001 and LOPA-003 require SIL 2, LOPA-002 and LOPA-004 SIL 1.",
       "LOPA-001 e LOPA-003 richiedono SIL 2, LOPA-002 e LOPA-004 SIL 1."},
      {"The detailed worksheets are kept in Velmaro.", "I fogli di lavoro dettagliati sono conservati in Velmaro."}}},
};

// Any value other than se1 and se2 falls through to the project manager, so a new Autore entry
// needs its own case here and a look at the choice of reviewer in the loop.
const Attore& attore_di(const ContestoEsempio& ctx, Autore a) {
  return a == Autore::se1 ? ctx.capo_sis : a == Autore::se2 ? ctx.verificatore : ctx.project_manager;
}

// Keeps the order of the keys. Starting from Json::array() makes an empty list come out as []
// instead of null, as for the hazards of doc.pro2.
Json ids(const ContestoEsempio& ctx, const std::vector<const char*>& chiavi) {
  Json a = Json::array();
  for (const char* k : chiavi) a.push_back(esempio_id(ctx, k));
  return a;
}

}  // namespace

// Needs the actors and the language choice set in the context, and adds the id of each new
// document to it.
Esito esempio_documenti_crea(ContestoEsempio& ctx) {
  const Connessione& c = ctx.conn;
  const Attore& pm = ctx.project_manager;
  // The transparent comparator std::less<> lets find() take a plain C string without building a
  // std::string for each lookup.
  std::map<std::string, std::int64_t, std::less<>> categorie;
  // The bound is written by hand and must follow the size of CATEGORIE; a category left out would
  // make the lookup below fail for its documents.
  for (int i = 0; i < 3; ++i) {
    const Categoria& k = CATEGORIE[i];
    VLM_ASSEGNA(
        std::int64_t id,
        esempio_inserisci(c, pm, "document_category",
                          Json{{"name", ctx.t(k.nome[0], k.nome[1])}, {"color_code", k.colore}, {"display_order", i}}));
    categorie.emplace(k.chiave, id);
  }

  // All contents are ready before the first document is inserted, so the loop only has to look
  // them up by name.
  std::map<std::string, std::string, std::less<>> file;
  VLM_ASSEGNA(file["U100-IOL-001.csv"], esempio_lista_io_csv(c));
  for (const FileCampione& f : PDF_CAMPIONE) {
    std::vector<std::string> righe;
    // Here "it" is the Italian text of the pair, not an iterator.
    for (const auto& [en, it] : f.righe) righe.emplace_back(ctx.t(en, it));
    file[f.nome] = pdf_campione_crea(ctx.t(f.titolo[0], f.titolo[1]), righe);
  }

  // Review and approval share the first offset, -25, and differ in the second, 2 against 5, so the
  // review comes before the approval and both follow the revision_date offset of -25 and 0.
  const std::string data_revisione = data_relativa(ctx.oggi, -25, 2);
  const std::string data_approvazione = data_relativa(ctx.oggi, -25, 5);
  for (const Documento& d : DOCUMENTI) {
    const auto categoria = categorie.find(d.categoria);
    // A missing category can only come from a mismatch between the two constant tables, so it is
    // treated as a broken invariant and not returned as an error.
    if (categoria == categorie.end()) invariante_violata("example document category");
    Json documento{{"document_number", d.numero},
                   {"title", ctx.t(d.titolo[0], d.titolo[1])},
                   {"document_type", d.tipo},
                   {"category_id", categoria->second},
                   {"description", ctx.t(d.descrizione[0], d.descrizione[1])},
                   {"keywords", "Unit 100, SIS"},
                   {"revision_date", data_relativa(ctx.oggi, -25, 0)},
                   {"owner_id", pm.id},
                   {"confidentiality_level", "internal"}};
    // Must come before documento is moved into dati, which leaves it unusable for further changes.
    documento.update(colonne_proprie(ctx, d.chiave));
    const Json dati{{"documento", std::move(documento)},
                    {"sif", ids(ctx, d.sif)},
                    {"hazard", ids(ctx, d.pericoli)},
                    {"sottotipo", sottotipo(ctx, d.chiave)}};
    std::optional<FileLocale> allegato;
    // at() throws if the name was never prepared, so a misspelt file name in the table stops the
    // run instead of attaching an empty file. The optional lives until the end of the iteration,
    // which keeps the pointer passed to the insertion valid.
    if (d.file) allegato = FileLocale{d.file, file.at(d.file)};
    const Attore& autore = attore_di(ctx, d.autore);
    VLM_ASSEGNA(std::int64_t id, documento_inserisci(c, autore, dati, allegato ? &*allegato : nullptr));
    // Registered before the status checks, so a document that stops early, such as the draft
    // doc.cal, can still be found by its key.
    ctx.registra(d.chiave, id);
    // As a string_view the status is compared by its text; comparing the raw pointers would
    // compare addresses.
    const std::string_view stato = d.stato;
    if (stato == "draft") continue;
    VLM_PROVA(documento_azione_applica(c, autore, id, AzioneDocumento::submit_review, ""));
    // The reviewer always differs from the author: documents by se2, who maps to verificatore, go
    // to capo_sis, and those by se1 or pm go to verificatore. For example, doc.cert is written by
    // verificatore and reviewed by capo_sis.
    const Attore& revisore = d.autore == Autore::se2 ? ctx.capo_sis : ctx.verificatore;
    VLM_PROVA(documento_azione_applica(c, revisore, id, AzioneDocumento::review, ctx.t("Checked.", "Controllato.")));
    // The review action has already been applied here, so doc.pid stops with its review recorded
    // but without approval.
    if (stato == "review") continue;
    VLM_PROVA(documento_azione_applica(c, pm, id, AzioneDocumento::approve,
                                       ctx.t("Approved for use.", "Approvato per l'uso.")));
    // The workflow calls take no date, so the example dates are written directly to the row once
    // the approval is done. The six documents that get this far share the same two dates.
    VLM_PROVA(esempio_modifica_diretta(c, pm, "document", id,
                                       Json{{"review_date", data_revisione}, {"approval_date", data_approvazione}}));
    // Only doc.pro1 and doc.cert take this last step; the other four stay approved.
    if (stato == "active") VLM_PROVA(documento_azione_applica(c, pm, id, AzioneDocumento::activate, ""));
  }

  // The confirmed case: receipt was required and given, with a receipt_date whose second offset is
  // 2 against 0 for the distribution.
  VLM_PROVA(esempio_inserisci(c, pm, "document_distribution",
                              Json{{"document_id", esempio_id(ctx, "doc.pro1")},
                                   {"recipient_id", ctx.membro_team.id},
                                   {"distribution_date", data_relativa(ctx.oggi, -24, 0)},
                                   {"distribution_method", "print"},
                                   {"receipt_required", 1},
                                   {"receipt_confirmed", 1},
                                   {"receipt_date", data_relativa(ctx.oggi, -24, 2)}}));
  // The open case: receipt is required, but receipt_confirmed and receipt_date are not supplied,
  // so the two rows show both situations for the same recipient.
  VLM_PROVA(esempio_inserisci(c, pm, "document_distribution",
                              Json{{"document_id", esempio_id(ctx, "doc.pro2")},
                                   {"recipient_id", ctx.membro_team.id},
                                   {"distribution_date", data_relativa(ctx.oggi, -24, 0)},
                                   {"distribution_method", "portal"},
                                   {"receipt_required", 1}}));
  return successo();
}

}  // namespace vlm::esempio
