/*
 * Serves the commands on the device library, a database file apart from the project: choosing it,
 * listing and editing devices, components and documents, exchanging CSV and zip archives, and
 * carrying devices into a project. A library handler reads its arguments, stops at a.fine() if one
 * was refused, and only then opens the library at the path held in the preferences. The last group
 * also needs the open project, so it takes a project context before anything else is opened.
 * Exports check that the destination is not the library in use before they replace a file.
 */
#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/file_esterno.h"
#include "app/stato.h"
#include "calc/composito.h"
#include "core/file.h"
#include "core/json.h"
#include "db/blob.h"
#include "libreria/csv.h"
#include "libreria/dispositivi.h"
#include "libreria/documenti.h"
#include "libreria/file.h"
#include "libreria/progetto.h"
#include "libreria/righe.h"
#include "libreria/scambio.h"
#include "sif/dispositivi.h"

namespace vlm {

namespace {

// Library commands need no project and no sign-in: the library file has no users.
// Each opens the library at the current path for its own duration.
Risultato<ConnessioneLibreria> libreria_apri(StatoApp& s) { return libreria_apri_db(libreria_percorso(s)); }

// Shared by libreria_info and libreria_scegli, so both answer with the same shape. A path on Linux
// is a string of bytes that need not be valid UTF-8, while JSON text must be, hence the repair;
// the repaired text is for display and may differ from the real path.
Json info_libreria_json(const std::filesystem::path& percorso, std::int64_t dispositivi) {
  Json r = json_oggetto();
  r["percorso"] = utf8_ripara(percorso.string());
  r["dispositivi"] = dispositivi;
  return r;
}

Risultato<Json> libreria_info(StatoApp& s, Argomenti& a) {
  VLM_PROVA(a.fine());
  // The path is taken once and used for both the opening and the answer, so the count belongs to
  // the file named even if another command changes the preference meanwhile.
  const std::filesystem::path percorso = libreria_percorso(s);
  VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri_db(percorso));
  VLM_ASSEGNA(std::int64_t n, libreria_conta_dispositivi(c));
  return info_libreria_json(percorso, n);
}

// A file name without extension (no "." after its first character) gets ".vlmlib".
std::filesystem::path libreria_estensione(const std::string& percorso) {
  const std::filesystem::path p(percorso);
  const std::string nome = p.filename().string();
  // The search starts at index 1, so a leading dot does not count: "valves" becomes
  // "valves.vlmlib" and ".valves" becomes ".valves.vlmlib", while "valves.db" keeps its own
  // extension. Only the file name is searched, so a dot in a folder name has no effect.
  if (nome.find('.', 1) == std::string::npos) return std::filesystem::path(percorso + ".vlmlib");
  return p;
}

Risultato<Json> libreria_scegli(StatoApp& s, Argomenti& a) {
  const std::string testo = a.percorso("percorso");
  VLM_PROVA(a.fine());
  const std::filesystem::path percorso = libreria_estensione(testo);
  // The file is opened and counted before the preference changes: a path that cannot be opened as
  // a library leaves the current choice untouched.
  VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri_db(percorso));
  VLM_ASSEGNA(std::int64_t n, libreria_conta_dispositivi(c));
  // Empty when no library had been chosen; putting the empty value back restores that state too.
  std::optional<std::filesystem::path> precedente;
  {
    // The lock covers only the swap in memory and is released before the save, which works on the
    // shared state again.
    std::lock_guard<std::mutex> l(s.blocco_preferenze);
    precedente = s.preferenze_correnti.libreria;
    s.preferenze_correnti.libreria = percorso;
  }
  Esito salvato = preferenze_salva(s);
  if (!salvato.ok()) {
    // The choice is refused as a whole: the library in use stays the one stored.
    std::lock_guard<std::mutex> l(s.blocco_preferenze);
    // Only this member goes back, so a language or theme changed by another command in the
    // meantime is kept.
    s.preferenze_correnti.libreria = precedente;
    return salvato.errore();
  }
  return info_libreria_json(percorso, n);
}

Risultato<Json> libreria_elenco(StatoApp& s, Argomenti& a) {
  // A member of the wrong type makes the whole filter unreadable (members of other
  // names are ignored).
  std::optional<Json> f = a.oggetto_opzionale("filtro");
  // Members not given keep the defaults of FiltroLibreria, so no filter at all and an empty object
  // list the same rows.
  FiltroLibreria filtro;
  if (f) {
    if (auto it = f->find("ricerca"); it != f->end()) {
      if (!it->is_string())
        a.rifiuta("filtro", descrizione_tipo_errato(*it, "a string"));
      else
        filtro.ricerca = it->get<std::string>();
    }
    // Null is accepted here and means no type filter; for `ricerca` and `soloSemplici` a null is
    // refused as a wrong type.
    if (auto it = f->find("tipo"); it != f->end() && !it->is_null()) {
      if (!it->is_string())
        a.rifiuta("filtro", descrizione_tipo_errato(*it, "a string"));
      else
        filtro.tipo = it->get<std::string>();
    }
    if (auto it = f->find("soloSemplici"); it != f->end()) {
      if (!it->is_boolean())
        a.rifiuta("filtro", descrizione_tipo_errato(*it, "a boolean"));
      else
        filtro.soloSemplici = it->get<bool>();
    }
  }
  // Wrong members found above were only recorded; this is where they end the command, before the
  // library is opened.
  VLM_PROVA(a.fine());
  VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri(s));
  VLM_ASSEGNA(std::vector<Json> righe, dispositivi_libreria_elenca(c, filtro));
  // Built as an array from the start, so a list without rows is answered as [] and not as null.
  Json r = Json::array();
  for (Json& x : righe) r.push_back(std::move(x));
  return r;
}

Risultato<Json> libreria_leggi(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  VLM_PROVA(a.fine());
  VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri(s));
  // The table name is fixed here: an id is looked up among devices, not among components.
  return riga_libreria_leggi(c, "library_device", id);
}

// Makes the create handler for one table, so devices and components share the same steps. The
// lambda keeps a string_view, not a copy of the name, and lives on after this call: the argument
// must outlive the registered command, as the string literals used at registration do.
FunzioneComando crea_in(std::string_view tabella) {
  return [tabella](StatoApp& s, Argomenti& a) -> Risultato<Json> {
    // Taken as a value of any type; its shape and members are left to libreria_riga_crea_comando.
    const Json dati = a.valore("dati");
    VLM_PROVA(a.fine());
    VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri(s));
    return libreria_riga_crea_comando(c, tabella, dati);
  };
}

// The counterpart of crea_in for updates, with the same rule on the lifetime of `tabella`. The id
// is a row of that table, so the same number names different rows in the two commands made from
// it.
FunzioneComando aggiorna_in(std::string_view tabella) {
  return [tabella](StatoApp& s, Argomenti& a) -> Risultato<Json> {
    const std::int64_t id = a.intero("id");
    const Json dati = a.valore("dati");
    VLM_PROVA(a.fine());
    VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri(s));
    return libreria_riga_aggiorna_comando(c, tabella, id, dati);
  };
}

Risultato<Json> libreria_elimina(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  VLM_PROVA(a.fine());
  VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri(s));
  // The deletion gives no value back, so success is answered with null.
  VLM_PROVA(libreria_dispositivo_elimina(c, id));
  return Json(nullptr);
}

Risultato<Json> libreria_componenti(StatoApp& s, Argomenti& a) {
  const std::int64_t padre = a.intero("padre");
  VLM_PROVA(a.fine());
  VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri(s));
  return libreria_componenti_elenca(c, padre);
}

Risultato<Json> libreria_dettaglio(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  VLM_PROVA(a.fine());
  VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri(s));
  // Works on the library's own rows; dispositivo_dettaglio_composito_cmd gives the detail of a
  // device in the project.
  return libreria_dettaglio_composito(c, id);
}

Risultato<Json> libreria_componente_elimina_cmd(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  VLM_PROVA(a.fine());
  VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri(s));
  VLM_PROVA(libreria_componente_elimina(c, id));
  return Json(nullptr);
}

// ---------------------------------------------------------------- documents

Risultato<Json> libreria_documenti(StatoApp& s, Argomenti& a) {
  const std::int64_t device_id = a.intero("deviceId");
  VLM_PROVA(a.fine());
  VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri(s));
  return libreria_documenti_elenca(c, device_id);
}

// The file is read before the library is opened: a regular file only, refused above
// 200 MiB before any byte is read.
Risultato<Json> libreria_documento_carica_cmd(StatoApp& s, Argomenti& a) {
  const std::int64_t device_id = a.intero("deviceId");
  const std::string percorso = a.percorso("percorso");
  const Json dati = a.valore("dati");
  VLM_PROVA(a.fine());
  // The document's name comes from the path and is passed apart from `dati`, the caller's other
  // fields.
  const std::string nome = nome_file_di(percorso);
  // The whole content is held in memory. Reading it first means a missing or oversized file ends
  // the command without the library being opened.
  VLM_ASSEGNA(std::string contenuto, file_leggi_limitato(percorso, FILE_DIMENSIONE_MASSIMA));
  VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri(s));
  return libreria_documento_carica(c, device_id, nome, contenuto, dati);
}

Risultato<Json> libreria_documento_aggiorna_cmd(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const Json dati = a.valore("dati");
  VLM_PROVA(a.fine());
  VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri(s));
  // Takes only an id and fields: replacing the content of a stored document is not part of this
  // command.
  return libreria_documento_aggiorna(c, id, dati);
}

Risultato<Json> libreria_documento_elimina_cmd(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  VLM_PROVA(a.fine());
  VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri(s));
  VLM_PROVA(libreria_documento_elimina(c, id));
  return Json(nullptr);
}

// Written to a temporary sibling and renamed into place: a failure leaves the old file.
Risultato<Json> libreria_documento_esporta_cmd(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const std::string percorso = a.percorso("percorso");
  VLM_PROVA(a.fine());
  // One copy of the path serves both the opening and the check below, so the file protected is the
  // one the document was read from.
  const std::filesystem::path libreria = libreria_percorso(s);
  VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri_db(libreria));
  VLM_ASSEGNA(auto file, documento_libreria_esporta(c, id));
  // Has to come before the write: renaming the export onto the library file would replace the
  // whole library with one document.
  VLM_PROVA(destinazione_non_libreria(percorso, libreria));
  // What killed exports left beside the destination goes with this one.
  VLM_PROVA(file_esporta_atomico(percorso, file.second));
  return Json(nullptr);
}

Risultato<Json> libreria_documento_apri_cmd(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  VLM_PROVA(a.fine());
  VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri(s));
  // The pair holds the name and the content. Opening needs both, whereas the export above uses
  // only the content because the caller chose the destination name.
  VLM_ASSEGNA(auto file, documento_libreria_esporta(c, id));
  VLM_PROVA(file_apri_esterno(file.first, file.second));
  return Json(nullptr);
}

// ---------------------------------------------------------------- CSV

// The whole text is made first and then written to a temporary sibling renamed into
// place: a failure leaves the old file as it was.
Risultato<Json> libreria_esporta_csv(StatoApp& s, Argomenti& a) {
  const std::string percorso = a.percorso("percorso");
  VLM_PROVA(a.fine());
  const std::filesystem::path libreria = libreria_percorso(s);
  VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri_db(libreria));
  // Checked before the text is built, so a forbidden destination costs no pass over the devices.
  VLM_PROVA(destinazione_non_libreria(percorso, libreria));
  VLM_ASSEGNA(auto testo, libreria_csv_testo(c));
  VLM_PROVA(file_esporta_atomico(percorso, testo.first));
  // The first half of the pair is the text written to the file; the second is the command's
  // answer, given only once the file is in place.
  return Json(testo.second);
}

Risultato<Json> libreria_importa_csv(StatoApp& s, Argomenti& a) {
  const std::string percorso = a.percorso("percorso");
  VLM_PROVA(a.fine());
  VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri(s));
  // A file above CSV_DIMENSIONE_MASSIMA is refused, which bounds the memory used, as the text is
  // then parsed whole.
  VLM_ASSEGNA(std::string testo, file_leggi_limitato(percorso, CSV_DIMENSIONE_MASSIMA));
  return csv_libreria_importa(c, testo);
}

// ---------------------------------------------------------------- exchange archives

// The archive goes to a temporary sibling created before any device is read and renamed
// into place at the end: a failure leaves the old file as it was.
Risultato<Json> libreria_esporta_zip_cmd(StatoApp& s, Argomenti& a) {
  const std::string percorso = a.percorso("percorso");
  // The optional keeps a missing list apart from an empty one, and the difference is passed on to
  // the export.
  const std::optional<std::vector<std::int64_t>> ids = a.interi_opzionali("ids");
  VLM_PROVA(a.fine());
  const std::filesystem::path libreria = libreria_percorso(s);
  VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri_db(libreria));
  // The export gets the library's path as well as its connection, because the destination check
  // needs the path and is not made in this handler.
  return libreria_esporta_zip(c, percorso, libreria, ids);
}

Risultato<Json> libreria_anteprima_zip_cmd(StatoApp& s, Argomenti& a) {
  const std::string percorso = a.percorso("percorso");
  VLM_PROVA(a.fine());
  VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri(s));
  // The classification runs the same few lookups for every device of the archive.
  c.cache_abilita();
  // Takes the same archive path as the import but no `modo`, as it is asked for before that choice
  // is made.
  return zip_libreria_anteprima(c, percorso);
}

Risultato<Json> libreria_importa_zip_cmd(StatoApp& s, Argomenti& a) {
  const std::string percorso = a.percorso("percorso");
  const std::string modo = a.testo("modo");
  // Compared exactly, so "Update" is refused. The test is skipped when an argument has already
  // failed, since `modo` may then hold no real value and a second message would hide the first
  // cause.
  if (!a.fallito() && modo != "skip" && modo != "update")
    a.rifiuta("modo", "unknown variant `" + modo + "`, expected `skip` or `update`");
  VLM_PROVA(a.fine());
  VLM_ASSEGNA(ConnessioneLibreria c, libreria_apri(s));
  // The import runs the same few lookups and inserts for every device of the archive.
  c.cache_abilita();
  // Past a.fine() only the two accepted words remain, so a false flag here can only mean "skip".
  return libreria_importa_zip(c, percorso, modo == "update");
}

// ---------------------------------------------------------------- project devices

// The project context comes first, then the library; the roles are checked by the work
// itself before any project write.
Risultato<Json> dispositivo_da_libreria_cmd(StatoApp& s, Argomenti& a) {
  // The library device is named by its uid, a text, and not by its row id; the id answered below
  // is the one the project work returns.
  const std::string uid = a.testo("libraryUid");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_ASSEGNA(ConnessioneLibreria lib, libreria_apri(s));
  VLM_ASSEGNA(std::int64_t id, dispositivo_da_libreria(ctx.conn, lib, ctx.attore, uid));
  return Json(id);
}

Risultato<Json> dispositivo_aggiorna_da_libreria_cmd(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  // The arguments are not closed with a.fine() in this group: `a` goes to the project context,
  // which must succeed before the library is opened.
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_ASSEGNA(ConnessioneLibreria lib, libreria_apri(s));
  // Both connections are passed, project first; `id` is the project's device, and the library
  // device it came from is found by the work itself.
  VLM_PROVA(dispositivo_aggiorna_da_libreria(ctx.conn, lib, ctx.attore, id));
  return Json(nullptr);
}

Risultato<Json> dispositivo_confronta_libreria_cmd(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  // A comparison changes nothing in the project, so a read context is taken and no actor is passed
  // on.
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  VLM_ASSEGNA(ConnessioneLibreria lib, libreria_apri(s));
  return dispositivo_confronta_libreria(ctx.conn, lib, id);
}

Risultato<Json> dispositivo_importa_documenti_cmd(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_ASSEGNA(ConnessioneLibreria lib, libreria_apri(s));
  // The answer is whatever the copy reports, unlike the update above, which answers null.
  return documenti_libreria_copia(ctx.conn, lib, ctx.attore, id);
}

Risultato<Json> dispositivo_dettaglio_composito_cmd(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  // The library is not opened: the components are those stored in the project, so the detail does
  // not depend on which library is chosen.
  VLM_ASSEGNA(std::optional<AggregatoComposito> aggregato, sif::dispositivo_aggrega_componenti(ctx.conn, id));
  // A device with no aggregate is a normal answer, null, and not an error.
  if (!aggregato) return Json(nullptr);
  return aggregato_composito_in_json(*aggregato);
}

}  // namespace

// Some command names differ from their handlers, as with libreria_dettaglio_composito, so a
// handler has to be traced from this list. The argument names given here must match those the
// handler reads.
void comandi_libreria_registra() {
  comando_registra("libreria_info", {}, libreria_info);
  comando_registra("libreria_scegli", {"percorso"}, libreria_scegli);
  comando_registra("libreria_elenco", {{"filtro", {"ricerca", "tipo", "soloSemplici"}}}, libreria_elenco);
  comando_registra("libreria_leggi", {"id"}, libreria_leggi);
  // crea_in runs once, now, and the handler it returns is what gets registered; line pairs such as
  // this one and the component's differ only in the table name.
  comando_registra("libreria_crea", {"dati"}, crea_in("library_device"));
  comando_registra("libreria_aggiorna", {"id", "dati"}, aggiorna_in("library_device"));
  comando_registra("libreria_elimina", {"id"}, libreria_elimina);
  comando_registra("libreria_componenti", {"padre"}, libreria_componenti);
  comando_registra("libreria_dettaglio_composito", {"id"}, libreria_dettaglio);
  comando_registra("libreria_componente_crea", {"dati"}, crea_in("library_component"));
  comando_registra("libreria_componente_aggiorna", {"id", "dati"}, aggiorna_in("library_component"));
  comando_registra("libreria_componente_elimina", {"id"}, libreria_componente_elimina_cmd);
  comando_registra("libreria_documenti", {"deviceId"}, libreria_documenti);
  comando_registra("libreria_documento_carica", {"deviceId", "percorso", "dati"}, libreria_documento_carica_cmd);
  comando_registra("libreria_documento_aggiorna", {"id", "dati"}, libreria_documento_aggiorna_cmd);
  comando_registra("libreria_documento_elimina", {"id"}, libreria_documento_elimina_cmd);
  comando_registra("libreria_documento_esporta", {"id", "percorso"}, libreria_documento_esporta_cmd);
  comando_registra("libreria_documento_apri", {"id"}, libreria_documento_apri_cmd);
  comando_registra("libreria_esporta_csv", {"percorso"}, libreria_esporta_csv);
  comando_registra("libreria_importa_csv", {"percorso"}, libreria_importa_csv);
  comando_registra("libreria_esporta_zip", {"percorso", "ids"}, libreria_esporta_zip_cmd);
  comando_registra("libreria_anteprima_zip", {"percorso"}, libreria_anteprima_zip_cmd);
  comando_registra("libreria_importa_zip", {"percorso", "modo"}, libreria_importa_zip_cmd);
  comando_registra("dispositivo_da_libreria", {"libraryUid"}, dispositivo_da_libreria_cmd);
  comando_registra("dispositivo_aggiorna_da_libreria", {"id"}, dispositivo_aggiorna_da_libreria_cmd);
  comando_registra("dispositivo_confronta_libreria", {"id"}, dispositivo_confronta_libreria_cmd);
  comando_registra("dispositivo_importa_documenti", {"id"}, dispositivo_importa_documenti_cmd);
  comando_registra("dispositivo_dettaglio_composito", {"id"}, dispositivo_dettaglio_composito_cmd);
}

}  // namespace vlm
