// Library exchange archives: export, reading, classification of the archive's devices
// against the open library, and import.
#include "libreria/scambio.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/blob.h"
#include "db/codici.h"
#include "db/memoria_inserimenti.h"
#include "db/valori.h"
#include "libreria/documenti.h"
#include "libreria/righe.h"
#include "zip/scrittore.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <span>
#include <unordered_map>

namespace vlm {

namespace {

// The text of "devices.json" is written straight from the rows, in the layout of
// `contenuto_zip_scrivi` (two spaces a level, named members first, then the data members
// in ascending byte order of name), without a JSON value per row.

void a_capo(std::string& out, int livello) {
  // Two spaces go in per level: members of the root object sit at level 1, devices at 2, their
  // members at 3, component and document records at 4 and the members of those at 5. A record's
  // text is built before its device's, so these levels are fixed numbers in the export.
  out += '\n';
  out.append(static_cast<std::size_t>(2 * livello), ' ');
}

// Opens one more member of an object whose members are at `livello`.
void membro_apri(std::string& out, int livello, bool& primo, std::string_view nome) {
  // `primo` belongs to the object being written: the caller sets it to true after the opening
  // brace and passes the same variable for each member, which puts commas between members only.
  // The text ends with ": ", so the value must be appended before anything else.
  if (!primo) out += ',';
  primo = false;
  a_capo(out, livello);
  json_aggiungi_stringa(out, nome);
  out += ": ";
}

// A text column as the row reader gives it (repaired to UTF-8), trimmed; "" when the
// column holds no text.
std::string testo_colonna_rifilato(const Istruzione& s, int i) {
  // NULL, numbers and blobs all give "", so such a column still produces a string member in the
  // archive. The text is fetched before its byte count, because SQLite may convert the value when
  // the text is requested and the count must describe the converted form.
  if (s.tipo_colonna(i) != SQLITE_TEXT) return "";
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s.handle(), i));
  const std::string_view t(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s.handle(), i)));
  return utf8_valido(t) ? testo_rifilato(t) : testo_rifilato(utf8_ripara(t));
}

// The columns of a statement that a record writes as its data members: those among
// `nomi`, in ascending byte order of name.
struct ColonnaDati {
  // The name is kept along with the index so that it is looked up once per statement and not again
  // for each row.
  std::string nome;
  int indice;
};
std::vector<ColonnaDati> colonne_dati(const Istruzione& s,
                                      std::initializer_list<std::span<const std::string_view>> nomi) {
  std::vector<ColonnaDati> out;
  // The statement decides what is written: a listed name that the table lacks is simply left out,
  // and a column found in no list is not exported as data.
  for (int i : colonne_in_ordine(s, false)) {
    std::string nome = s.nome_colonna(i);
    for (const auto& elenco : nomi)
      if (std::find(elenco.begin(), elenco.end(), nome) != elenco.end()) {
        // The name is moved away here, so the loop over the lists must stop at once. It also means
        // that a name present in two lists is written a single time.
        out.push_back({std::move(nome), i});
        break;
      }
  }
  return out;
}

// Gives -1 when there is no such column. The search runs from the last column back, so with
// repeated names the last one is found: in the components query the alias `device_uid`, which
// follows `c.*`, would win over a table column of that name.
int colonna_indice(const Istruzione& s, std::string_view nome) {
  for (int i = s.colonne() - 1; i >= 0; --i)
    if (s.nome_colonna(i) == nome) return i;
  return -1;
}

// Added to the data members of devices and documents; component records are written without them.
constexpr std::array<std::string_view, 2> COLONNE_TEMPI = {"created_at", "updated_at"};

// The elements of one record array (components or documents) of a device, already
// written at their place in the text, and how many there are.
struct Elementi {
  // Holds the elements with their separating commas but without the brackets, which `array_scrivi`
  // adds. Each element already begins with its own line break and indentation.
  std::string testo;
  std::size_t quanti = 0;
};

// Writes the elements of an array at `livello` (the array's own level) into `out`.
void array_scrivi(std::string& out, int livello, const Elementi* e) {
  // A null pointer stands for a device that has no entry in the map, and is written the same way
  // as an empty list.
  if (!e || e->quanti == 0) {
    out += "[]";
    return;
  }
  out += '[';
  out += e->testo;
  a_capo(out, livello);
  out += ']';
}

}  // namespace

// ---------------------------------------------------------------- export

Risultato<Json> libreria_esporta_zip(const Connessione& c, const std::filesystem::path& destinazione,
                                     const std::filesystem::path& libreria,
                                     const std::optional<std::vector<std::int64_t>>& ids) {
  // The check comes before the writer is created, since creating it already puts a file next to
  // the destination.
  VLM_PROVA(destinazione_non_libreria(destinazione, libreria));
  // The three record counts grow while the devices are written and the file count is set after
  // that, so the manifest can be serialized only once the whole text of the devices exists.
  Manifest m;
  m.formato = std::string(FORMATO_ARCHIVIO_LIBRERIA);
  m.versione_formato = 1;
  m.creato_il = adesso_testo();
  m.versione_app = "0.1.0";
  // The archive is written to a temporary sibling from the start, so a folder that does
  // not exist fails before anything is read.
  VLM_ASSEGNA(ScrittoreZip w,
              ScrittoreZip::crea(destinazione, data_ora_zip_da_testo(m.creato_il).value_or(DataOraZip{})));

  // The export set: the chosen ids and the components of the chosen composites.
  std::set<std::int64_t> insieme;
  // No list of ids means every device, and the set then stays empty and unused. A list that is
  // present but empty is different: it exports no device at all. With the list {7}, where 7 is
  // made of 3 and 5, the set becomes {3, 5, 7}.
  if (ids) {
    insieme.insert(ids->begin(), ids->end());
    VLM_ASSEGNA(Istruzione figli,
                Istruzione::prepara(c, "SELECT device_id FROM library_component WHERE parent_id = ?1"));
    // The loop walks a copy because the set itself grows inside it. Only the chosen ids are
    // expanded, so components are followed one level down and no further.
    const std::set<std::int64_t> scelti = insieme;
    for (std::int64_t id : scelti) {
      VLM_PROVA(figli.lega(1, ValoreSql::di_intero(id)));
      VLM_PROVA(figli.per_riga([&] {
        if (figli.tipo_colonna(0) == SQLITE_INTEGER) insieme.insert(figli.intero(0));
      }));
      // SQLite refuses to bind new values to a statement that has been stepped and not reset, so
      // this must come before the next id is bound.
      VLM_PROVA(figli.reimposta());
    }
  }
  auto esportato = [&](std::int64_t id) { return !ids || insieme.count(id) > 0; };

  // The components and the documents of every device in one reading per table, each
  // element written as soon as it is read, grouped by owner in the order each device
  // lists them.
  std::unordered_map<std::int64_t, Elementi> componenti_di;
  {
    // Local ids mean nothing in another library, so the join brings in the uid of the component's
    // device. The order by `sort_order` and `id` matters beyond appearance: classification
    // compares the archive's list with the stored one position by position, reading the latter in
    // the same order.
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                  "SELECT c.*, d.global_uid AS device_uid FROM library_component c "
                                                  "JOIN library_device d ON d.id = c.device_id "
                                                  "ORDER BY c.parent_id, c.sort_order, c.id"));
    const int padre = colonna_indice(s, "parent_id");
    const int uid = colonna_indice(s, "global_uid");
    const int uid_dispositivo = colonna_indice(s, "device_uid");
    const auto dati = colonne_dati(s, {COLONNE_COMPONENTE});
    VLM_PROVA(s.per_riga([&] {
      // The return leaves only the callback, so it skips this one row and the reading goes on.
      if (s.tipo_colonna(padre) != SQLITE_INTEGER || !esportato(s.intero(padre))) return;
      Elementi& e = componenti_di[s.intero(padre)];
      std::string& out = e.testo;
      if (e.quanti++ > 0) out += ',';
      a_capo(out, 4);
      out += '{';
      bool primo = true;
      membro_apri(out, 5, primo, "global_uid");
      json_aggiungi_stringa(out, testo_colonna_rifilato(s, uid));
      membro_apri(out, 5, primo, "device_uid");
      json_aggiungi_stringa(out, testo_colonna_rifilato(s, uid_dispositivo));
      for (const auto& d : dati) {
        membro_apri(out, 5, primo, d.nome);
        valore_json_aggiungi(out, s, d.indice);
      }
      a_capo(out, 4);
      out += '}';
    }));
  }
  std::unordered_map<std::int64_t, Elementi> documenti_di;
  // The hashes of the contents to be packed. Documents that share a content share one entry: three
  // documents over two different hashes count as 3 documents and 2 files in the manifest.
  std::set<std::string> file;
  {
    VLM_ASSEGNA(Istruzione s,
                Istruzione::prepara(c, "SELECT * FROM library_document ORDER BY device_id, created_at, id"));
    const int dispositivo = colonna_indice(s, "device_id");
    const int uid = colonna_indice(s, "global_uid");
    const int nome = colonna_indice(s, "file_name");
    const int sha = colonna_indice(s, "file_sha256");
    const int dimensione = colonna_indice(s, "file_size");
    const auto dati = colonne_dati(s, {COLONNE_METADATI_DOCUMENTO, COLONNE_TEMPI});
    VLM_PROVA(s.per_riga([&] {
      if (s.tipo_colonna(dispositivo) != SQLITE_INTEGER || !esportato(s.intero(dispositivo))) return;
      Elementi& e = documenti_di[s.intero(dispositivo)];
      std::string& out = e.testo;
      if (e.quanti++ > 0) out += ',';
      a_capo(out, 4);
      out += '{';
      bool primo = true;
      membro_apri(out, 5, primo, "global_uid");
      json_aggiungi_stringa(out, testo_colonna_rifilato(s, uid));
      membro_apri(out, 5, primo, "file_name");
      json_aggiungi_stringa(out, testo_colonna_rifilato(s, nome));
      // Kept in a variable because it serves twice: it is written as a member here and moved into
      // the set of files once the record is complete.
      std::string hash = testo_colonna_rifilato(s, sha);
      membro_apri(out, 5, primo, "file_sha256");
      json_aggiungi_stringa(out, hash);
      membro_apri(out, 5, primo, "file_size");
      // The size is always written as a number: 0 takes its place when the column is missing or
      // does not hold an integer.
      out += std::to_string(dimensione >= 0 && s.tipo_colonna(dimensione) == SQLITE_INTEGER ? s.intero(dimensione)
                                                                                            : std::int64_t{0});
      for (const auto& d : dati) {
        membro_apri(out, 5, primo, d.nome);
        valore_json_aggiungi(out, s, d.indice);
      }
      a_capo(out, 4);
      out += '}';
      file.insert(std::move(hash));
    }));
  }

  // The devices in export order, each written whole from its row.
  std::string testo = "{\n  \"devices\": [";
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT * FROM library_device ORDER BY manufacturer, model, id"));
    const int id_colonna = colonna_indice(s, "id");
    const int uid = colonna_indice(s, "global_uid");
    const auto dati = colonne_dati(s, {COLONNE_DISPOSITIVO_LIBRERIA, COLONNE_TEMPI});
    VLM_PROVA(s.per_riga([&] {
      const std::int64_t id = s.intero(id_colonna);
      if (!esportato(id)) return;
      if (m.dispositivi++ > 0) testo += ',';
      a_capo(testo, 2);
      testo += '{';
      bool primo = true;
      membro_apri(testo, 3, primo, "global_uid");
      json_aggiungi_stringa(testo, testo_colonna_rifilato(s, uid));
      const auto k = componenti_di.find(id);
      // Devices without components or documents have no entry in the maps. Using `find` avoids
      // adding one, and the null pointer leads to an empty array.
      const Elementi* componenti = k == componenti_di.end() ? nullptr : &k->second;
      membro_apri(testo, 3, primo, "components");
      array_scrivi(testo, 3, componenti);
      const auto x = documenti_di.find(id);
      const Elementi* documenti = x == documenti_di.end() ? nullptr : &x->second;
      membro_apri(testo, 3, primo, "documents");
      array_scrivi(testo, 3, documenti);
      for (const auto& d : dati) {
        membro_apri(testo, 3, primo, d.nome);
        valore_json_aggiungi(testo, s, d.indice);
      }
      a_capo(testo, 2);
      testo += '}';
      // Counted per device written, so the manifest's totals agree with the arrays that actually
      // went into the text.
      m.componenti += componenti ? componenti->quanti : 0;
      m.documenti += documenti ? documenti->quanti : 0;
    }));
  }
  // With no device written the closing bracket follows the opening one directly and the text reads
  // `"devices": []`, as `array_scrivi` does for the inner arrays.
  if (m.dispositivi > 0) a_capo(testo, 1);
  testo += "]\n}";
  // The element texts have been copied into `testo`, so they are dropped before the file contents
  // begin to pass through memory.
  componenti_di.clear();
  documenti_di.clear();
  m.file = file.size();

  VLM_PROVA(w.aggiungi("manifest.json", manifest_scrivi(m)));
  VLM_PROVA(w.aggiungi("devices.json", testo));
  // Assigning a new string gives up the buffer, which `clear()` would be free to keep.
  testo = std::string();
  // One content in memory at a time.
  for (const std::string& sha : file) {
    // The entry's name is built from the hash alone, and the import looks the content up under the
    // same "files/" prefix. The file name of a document lives only in its record.
    VLM_ASSEGNA(std::string byte, blob_leggi(c, sha));
    VLM_PROVA(w.aggiungi("files/" + sha, byte));
  }
  // Reached only when every entry has been added; an earlier error returns without closing the
  // archive.
  VLM_PROVA(w.chiudi());
  return manifest_json(m);
}

// ---------------------------------------------------------------- reading

OpzioniLetturaZip opzioni_zip_libreria() { return OpzioniLetturaZip{}; }

// An empty optional means that the archive has no such entry, which callers turn into an error of
// their own, while a failed read comes back as an error. `massimo` limits the size accepted for
// the entry.
Risultato<std::optional<std::string>> zip_voce_leggi(const ArchivioZip& a, std::string_view nome,
                                                     std::uint64_t massimo) {
  return a.leggi_per_nome(nome, massimo);
}

namespace {

// The manifest from its JSON: an object with the eight members (others ignored), or the
// eight values as an array in their order. Nothing when it does not parse.
std::optional<Manifest> manifest_da_json(std::string_view testo) {
  // The order carries meaning: it is the order of the array form, and the code below addresses the
  // values by position, with 0 for the format, 1 for its version, 2 and 3 for the two texts and 4
  // to 7 for the counts. It is static and the options hold a pointer to it.
  static const std::vector<std::string_view> nomi = {"format",  "formatVersion", "createdAt", "appVersion",
                                                     "devices", "components",    "documents", "files"};
  OpzioniLetturaJson o;
  o.unici_alla_radice = &nomi;
  auto j = json_leggi(testo, o);
  if (!j.ok()) return std::nullopt;
  // These point into `j` and are valid only while it lives, so the texts are copied into the
  // manifest before returning.
  std::vector<const Json*> valori;
  if (j->is_object()) {
    for (auto n : nomi) {
      auto it = j->find(n);
      if (it == j->end()) return std::nullopt;
      valori.push_back(&*it);
    }
  } else if (j->is_array() && j->size() == nomi.size()) {
    for (const Json& v : *j) valori.push_back(&v);
  } else {
    return std::nullopt;
  }
  // Accepts an integer from 0 to `massimo`, whether the JSON value holds it as unsigned or as
  // signed. A negative number, a larger one or a floating value such as 1.0 gives nothing, and the
  // whole manifest is then rejected.
  auto intero = [](const Json* v, std::uint64_t massimo) -> std::optional<std::uint64_t> {
    if (v->is_number_unsigned() && v->get<std::uint64_t>() <= massimo) return v->get<std::uint64_t>();
    if (v->is_number_integer() && !v->is_number_unsigned() && v->get<std::int64_t>() >= 0 &&
        static_cast<std::uint64_t>(v->get<std::int64_t>()) <= massimo)
      return static_cast<std::uint64_t>(v->get<std::int64_t>());
    return std::nullopt;
  };
  if (!valori[0]->is_string() || !valori[2]->is_string() || !valori[3]->is_string()) return std::nullopt;
  Manifest m;
  m.formato = valori[0]->get<std::string>();
  m.creato_il = valori[2]->get<std::string>();
  m.versione_app = valori[3]->get<std::string>();
  // The limit is the largest 32-bit unsigned value, so the cast below cannot lose anything:
  // 4294967296 is refused here and does not wrap to 0.
  auto versione = intero(valori[1], 4294967295ull);
  if (!versione) return std::nullopt;
  m.versione_formato = static_cast<std::uint32_t>(*versione);
  // Same order as the last four names, so that position 4 + i fills count i.
  std::uint64_t* conti[] = {&m.dispositivi, &m.componenti, &m.documenti, &m.file};
  for (int i = 0; i < 4; ++i) {
    auto v = intero(valori[4 + i], UINT64_MAX);
    if (!v) return std::nullopt;
    *conti[i] = *v;
  }
  return m;
}

}  // namespace

Risultato<std::pair<Manifest, std::vector<DispositivoZip>>> zip_libreria_leggi(const ArchivioZip& a) {
  // The manifest is judged first, so an archive of another kind or of a newer format is turned
  // away before its device list is read. A missing entry, an unreadable manifest and a foreign
  // format all give the same error.
  VLM_ASSEGNA(auto testo_manifest, zip_voce_leggi(a, "manifest.json", ZIP_JSON_DIMENSIONE_MASSIMA));
  if (!testo_manifest) return errore_zip_non_libreria();
  auto m = manifest_da_json(*testo_manifest);
  if (!m || m->formato != FORMATO_ARCHIVIO_LIBRERIA) return errore_zip_non_libreria();
  // The export writes version 1. Anything above it gets an error of its own that carries the
  // number found.
  if (m->versione_formato > 1) {
    Errore e("library.zip_newer_format");
    e.imposta("version", m->versione_formato);
    return e;
  }
  VLM_ASSEGNA(auto testo_dispositivi, zip_voce_leggi(a, "devices.json", ZIP_JSON_DIMENSIONE_MASSIMA));
  if (!testo_dispositivi) return errore_zip_non_libreria();
  VLM_ASSEGNA(ContenutoZip contenuto, contenuto_zip_leggi(*testo_dispositivi));
  return std::make_pair(std::move(*m), std::move(contenuto.dispositivi));
}

// ---------------------------------------------------------------- classification

Json voce_anteprima_json(const VoceAnteprimaZip& v) {
  // Members without a value are written as null, so each entry has the same members. A local id
  // can appear together with the state "conflict": a matched composite whose components are
  // unusable keeps the id found earlier.
  Json o = json_oggetto();
  o["globalUid"] = v.global_uid;
  o["manufacturer"] = v.manufacturer;
  o["model"] = v.model;
  o["deviceType"] = v.device_type;
  o["isComposite"] = v.composito;
  o["stato"] = v.stato;
  o["motivo"] = v.motivo ? Json(*v.motivo) : Json(nullptr);
  o["idLocale"] = v.id_locale ? Json(*v.id_locale) : Json(nullptr);
  o["campiDiversi"] = Json::array();
  for (const auto& n : v.campi_diversi) o["campiDiversi"].push_back(n);
  o["documenti"] = v.documenti;
  o["documentiNuovi"] = v.documenti_nuovi;
  return o;
}

namespace {

struct SintesiDispositivoLibreria {
  std::int64_t id = 0;
  std::string device_type;
  bool is_composite = false;
};

// `where` becomes part of the SQL text, so it must be a constant condition with the variable parts
// passed through `valori`. Only the first matching row is read.
Risultato<std::optional<SintesiDispositivoLibreria>> sintesi_cerca(const Connessione& c, std::string_view where,
                                                                   const std::vector<ValoreSql>& valori) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT id, device_type, is_composite FROM library_device WHERE " +
                                                       std::string(where)));
  VLM_PROVA(s.lega_tutti(valori));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<SintesiDispositivoLibreria>();
  SintesiDispositivoLibreria x;
  x.id = s.intero(0);
  x.device_type = s.tipo_colonna(1) == SQLITE_TEXT ? s.testo(1) : "";
  // As dati_campo_intero reads the column: an integer, an integral real or a text of one.
  x.is_composite = s.tipo_colonna(2) == SQLITE_INTEGER
                       ? s.intero(2) != 0
                       : dati_campo_intero(Json::object({{"v", valore_in_json(s.valore(2))}}), "v").value_or(0) != 0;
  return std::optional<SintesiDispositivoLibreria>(std::move(x));
}

Risultato<std::optional<SintesiDispositivoLibreria>> cerca_per_uid(const Connessione& c, const std::string& uid) {
  return sintesi_cerca(c, "global_uid = ?1", {ValoreSql::di_testo(uid)});
}

// The whole stored row of the device with that manufacturer and model, read once for
// both the classification and the comparison of its fields.
struct DispositivoTrovato {
  // Derived from `riga`, so both describe the same stored device: the summary serves to choose the
  // state, the row to compare the fields.
  SintesiDispositivoLibreria sintesi;
  Json riga;
};

Risultato<std::optional<DispositivoTrovato>> riga_per_modello(const Connessione& c, const std::string& costruttore,
                                                              const std::string& modello) {
  VLM_PROVA(colonne_libreria_leggi(c, "library_device"));
  VLM_ASSEGNA(std::vector<Json> righe,
              righe_leggi(c, "SELECT * FROM library_device WHERE manufacturer = ?1 AND model = ?2 LIMIT 1",
                          {ValoreSql::di_testo(costruttore), ValoreSql::di_testo(modello)}));
  if (righe.empty()) return std::optional<DispositivoTrovato>();
  DispositivoTrovato t;
  t.riga = std::move(righe.front());
  t.sintesi.id = dati_campo_intero(t.riga, "id").value_or(0);
  const auto tipo = t.riga.find("device_type");
  t.sintesi.device_type = tipo != t.riga.end() && tipo->is_string() ? tipo->get<std::string>() : "";
  t.sintesi.is_composite = dati_campo_intero(t.riga, "is_composite").value_or(0) != 0;
  return std::optional<DispositivoTrovato>(std::move(t));
}

Risultato<std::optional<std::int64_t>> uid_dispositivo_risolvi(
    const Connessione& c, const std::string& uid, const std::unordered_map<std::string, std::int64_t>& mappa) {
  // The map comes first because a device can match by manufacturer and model while its uid
  // differs. If the archive's uid A was matched to local device 12, stored under uid B, a search
  // for A in the library finds nothing, but the map gives 12.
  if (auto it = mappa.find(uid); it != mappa.end()) return std::optional<std::int64_t>(it->second);
  VLM_ASSEGNA(auto s, cerca_per_uid(c, uid));
  if (!s) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(s->id);
}

// A device without the member, or with one that gives no integer, counts as simple.
bool composito_di(const DispositivoZip& d) { return dati_campo_intero(d.dati, "is_composite").value_or(0) != 0; }

}  // namespace

Risultato<std::optional<std::int64_t>> documento_libreria_trova(const Connessione& c, std::int64_t device_id,
                                                                const DocumentoZip& d) {
  // A document matches by uid, on whatever device it is, or by the same device, content and title.
  // The comparison in ORDER BY yields 1 for a uid match and 0 otherwise, so with DESC the uid
  // match is preferred. Callers that modify the row must check its device themselves.
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT id FROM library_document WHERE global_uid = ?1 OR "
                                                "(device_id = ?2 AND file_sha256 = ?3 AND title = ?4) "
                                                "ORDER BY global_uid = ?1 DESC LIMIT 1"));
  VLM_PROVA(
      s.lega_tutti({ValoreSql::di_testo(d.global_uid), ValoreSql::di_intero(device_id),
                    ValoreSql::di_testo(d.file_sha256), ValoreSql::di_testo(json_testo_rifilato(d.dati, "title"))}));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(s.intero(0));
}

Risultato<std::vector<VoceAnteprimaZip>> zip_dispositivi_classifica(const Connessione& c,
                                                                    const std::vector<DispositivoZip>& dispositivi) {
  // Every lookup inside one read transaction: one lock of the file for all of them.
  VLM_ASSEGNA(Transazione lettura, Transazione::inizia(c, "BEGIN DEFERRED"));
  // No schema changes while it runs: each table's columns are read once.
  ColonneTenute colonne(c);
  // Entry i describes device i. The later passes and the import rely on this, so each path through
  // the first pass must add exactly one entry, including the one that stops early on invalid data.
  std::vector<VoceAnteprimaZip> voci;
  voci.reserve(dispositivi.size());
  // Pass 1: each device against the library by manufacturer and model and by uid.
  for (const DispositivoZip& d : dispositivi) {
    VoceAnteprimaZip v;
    v.global_uid = d.global_uid;
    v.manufacturer = json_testo_rifilato(d.dati, "manufacturer");
    v.model = json_testo_rifilato(d.dati, "model");
    v.device_type = json_testo_rifilato(d.dati, "device_type");
    v.composito = composito_di(d);
    v.documenti = v.documenti_nuovi = static_cast<std::int64_t>(d.documenti.size());
    const bool tipo_valido = v.device_type == "input" || v.device_type == "logic" || v.device_type == "output";
    if (v.model.empty() || v.manufacturer.empty() || !tipo_valido || d.global_uid.empty()) {
      v.stato = "conflict";
      v.motivo = "invalid_data";
      voci.push_back(std::move(v));
      continue;
    }
    VLM_ASSEGNA(auto trovato, riga_per_modello(c, v.manufacturer, v.model));
    const SintesiDispositivoLibreria* m = trovato ? &trovato->sintesi : nullptr;
    // Searched even when the model was found, because both answers are needed together. A uid held
    // by a different device is a conflict, whereas a uid unknown to the library still allows a
    // match by model. With neither found, the entry keeps its initial state.
    VLM_ASSEGNA(auto u, cerca_per_uid(c, d.global_uid));
    if (!m) {
      if (u) {
        v.stato = "conflict";
        v.motivo = "uid_in_use";
      }
    } else if (m->device_type != v.device_type) {
      v.stato = "conflict";
      v.motivo = "different_type";
    } else if (u && u->id != m->id) {
      v.stato = "conflict";
      v.motivo = "uid_in_use";
    } else {
      v.stato = "existing";
      v.id_locale = m->id;
      const Json& riga = trovato->riga;
      for (auto col : COLONNE_DISPOSITIVO_LIBRERIA) {
        auto it = d.dati.find(col);
        // A column absent from the archive is not a difference, so an archive with fewer columns
        // does not mark every device as changed. The opposite case, a column the stored row lacks,
        // is compared against null.
        if (it == d.dati.end()) continue;
        auto r = riga.find(col);
        if (!valori_equivalenti(&*it, r == riga.end() ? nullptr : &*r)) v.campi_diversi.emplace_back(col);
      }
      std::int64_t nuovi = 0;
      for (const DocumentoZip& doc : d.documenti) {
        VLM_ASSEGNA(auto documento, documento_libreria_trova(c, m->id, doc));
        if (!documento) ++nuovi;
      }
      v.documenti_nuovi = nuovi;
    }
    voci.push_back(std::move(v));
  }
  // Two devices that would both be created with the same manufacturer and model, or the
  // same uid, would make the whole import fail: the later one is a conflict.
  {
    std::set<std::pair<std::string, std::string>> modelli;
    std::set<std::string> uid;
    for (std::size_t i = 0; i < voci.size(); ++i) {
      VoceAnteprimaZip& v = voci[i];
      // Only devices that would be created can collide with one another. If two new devices share
      // manufacturer and model, the first stays new and the second becomes a conflict.
      if (v.stato != "new") continue;
      const bool uid_pieno = !testo_vuoto(dispositivi[i].global_uid);
      if (!modelli.insert({v.manufacturer, v.model}).second ||
          (uid_pieno && !uid.insert(dispositivi[i].global_uid).second)) {
        v.stato = "conflict";
        v.motivo = "invalid_data";
      }
    }
  }
  // Pass 2: the archive's uids (the earlier device wins) and the matched library ids.
  std::map<std::string, std::size_t> mappa_a;
  std::unordered_map<std::string, std::int64_t> mappa_b;
  for (std::size_t i = 0; i < voci.size(); ++i) {
    mappa_a.emplace(dispositivi[i].global_uid, i);
    if (voci[i].id_locale) mappa_b[voci[i].global_uid] = *voci[i].id_locale;
  }
  // Pass 3: composites need usable components; matched ones compare their lists.
  for (std::size_t i = 0; i < voci.size(); ++i) {
    VoceAnteprimaZip& v = voci[i];
    // This pass changes the state of composites only, and a composite is never a usable component.
    // The outcome for one device therefore does not depend on the order in which the others are
    // visited.
    if (v.stato == "conflict" || !v.composito) continue;
    bool usabili = true;
    for (const ComponenteZip& k : dispositivi[i].componenti) {
      // A device in the archive takes precedence over a library device with the same uid; the
      // library is asked only for uids that the archive does not contain.
      if (auto it = mappa_a.find(k.device_uid); it != mappa_a.end()) {
        const VoceAnteprimaZip& w = voci[it->second];
        if (w.stato == "conflict" || w.composito) usabili = false;
      } else {
        VLM_ASSEGNA(auto s, cerca_per_uid(c, k.device_uid));
        if (!s || s->is_composite) usabili = false;
      }
      if (!usabili) break;
    }
    if (!usabili) {
      v.stato = "conflict";
      v.motivo = "missing_component";
      continue;
    }
    // A composite still to be created has no stored list to compare with.
    if (!v.id_locale) continue;
    VLM_ASSEGNA(std::vector<Json> righe,
                righe_leggi(c, "SELECT * FROM library_component WHERE parent_id = ?1 ORDER BY sort_order, id",
                            {ValoreSql::di_intero(*v.id_locale)}));
    const auto& comp = dispositivi[i].componenti;
    // A different length settles it. Otherwise the lists are compared by position, so the same two
    // components in swapped order count as different.
    bool diverse = righe.size() != comp.size();
    for (std::size_t k = 0; !diverse && k < comp.size(); ++k) {
      VLM_ASSEGNA(auto dev, uid_dispositivo_risolvi(c, comp[k].device_uid, mappa_b));
      // Both sides are optional values. A component that the archive would newly create resolves
      // to nothing here, which differs from any stored id and marks the list as changed.
      if (dev != dati_campo_intero(righe[k], "device_id")) diverse = true;
      for (auto col : COLONNE_COMPONENTE) {
        if (diverse) break;
        auto a = comp[k].dati.find(col);
        auto b = righe[k].find(col);
        // Unlike the device's own fields, a component field missing from the archive takes part in
        // the comparison, as null.
        if (!valori_equivalenti(a == comp[k].dati.end() ? nullptr : &*a, b == righe[k].end() ? nullptr : &*b))
          diverse = true;
      }
    }
    // This is not a column of the device but a marker, which the import looks for to decide
    // whether the component list must be rewritten.
    if (diverse) v.campi_diversi.emplace_back("components");
  }
  VLM_PROVA(lettura.conferma());
  return voci;
}

// Goes through the same opening, reading and classification as the import, which repeats them for
// itself and does not take this result as input.
Risultato<Json> zip_libreria_anteprima(const Connessione& c, const std::filesystem::path& percorso) {
  VLM_ASSEGNA(ArchivioZip a, ArchivioZip::apri(percorso, opzioni_zip_libreria()));
  VLM_ASSEGNA(auto letto, zip_libreria_leggi(a));
  VLM_ASSEGNA(auto voci, zip_dispositivi_classifica(c, letto.second));
  Json o = json_oggetto();
  o["manifest"] = manifest_json(letto.first);
  o["voci"] = Json::array();
  for (const auto& v : voci) o["voci"].push_back(voce_anteprima_json(v));
  return o;
}

// ---------------------------------------------------------------- import

Risultato<std::int64_t> zip_documenti_importa(const Connessione& c, const ArchivioZip& a, std::int64_t device_id,
                                              const std::vector<DocumentoZip>& documenti, bool aggiorna) {
  // Counts documents created. Updating the metadata of an existing one does not raise it.
  std::int64_t aggiunti = 0;
  for (const DocumentoZip& d : documenti) {
    const Json metadati = documento_metadati_estrai(d.dati);
    VLM_ASSEGNA(auto trovato, documento_libreria_trova(c, device_id, d));
    if (trovato) {
      if (!aggiorna) continue;
      VLM_ASSEGNA(Json riga, riga_libreria_leggi(c, "library_document", *trovato));
      // A match by uid may belong to another device, and its document is then left as it is.
      if (dati_campo_intero(riga, "device_id") != device_id) continue;
      bool cambiato = false;
      for (const auto& [k, v] : metadati.items()) {
        auto r = riga.find(k);
        if (!valori_equivalenti(&v, r == riga.end() ? nullptr : &*r)) cambiato = true;
      }
      // Only the metadata are replaced, and only when at least one value differs; the stored
      // content and file name stay.
      if (cambiato) VLM_PROVA(libreria_riga_aggiorna(c, "library_document", *trovato, metadati));
      continue;
    }
    // The name never becomes a path: only its last component is kept, and it must be a
    // kind of file the library accepts.
    const std::string nome(zip_nome_ultimo_componente(d.file_name));
    // The name is checked before the content is read, so a refused kind of file ends the import
    // without unpacking it.
    VLM_PROVA(file_caricabile_verifica(nome, 0));
    VLM_ASSEGNA(auto byte, zip_voce_leggi(a, "files/" + d.file_sha256, FILE_DIMENSIONE_MASSIMA));
    if (!byte) {
      Errore e("library.zip_file_missing");
      e.imposta("name", d.file_name);
      return e;
    }
    // The content is stored first, then the row that refers to it by hash.
    VLM_PROVA(blob_salva_verificato(c, nome, d.file_sha256, *byte));
    VLM_ASSEGNA(std::string uid, uid_globale_scegli(c, "library_document", d.global_uid));
    Json riga = metadati;
    // These members are set after the metadata are copied, so they prevail over any of the same
    // name. The size comes from the bytes actually read, not from the figure in the archive.
    riga["global_uid"] = uid;
    riga["device_id"] = device_id;
    riga["file_name"] = nome;
    riga["file_sha256"] = d.file_sha256;
    riga["file_size"] = static_cast<std::int64_t>(byte->size());
    json_ordina(riga);
    VLM_PROVA(libreria_riga_crea(c, "library_document", std::move(riga)));
    ++aggiunti;
  }
  return aggiunti;
}

Risultato<Json> libreria_importa_zip(const Connessione& c, const std::filesystem::path& percorso, bool aggiorna) {
  VLM_ASSEGNA(ArchivioZip a, ArchivioZip::apri(percorso, opzioni_zip_libreria()));
  VLM_ASSEGNA(auto letto, zip_libreria_leggi(a));
  std::vector<DispositivoZip>& dispositivi = letto.second;
  // This opens and confirms a transaction of its own. It has to finish before the import begins
  // its transaction, because SQLite does not nest BEGIN.
  VLM_ASSEGNA(std::vector<VoceAnteprimaZip> voci, zip_dispositivi_classifica(c, dispositivi));

  std::int64_t creati = 0, aggiornati = 0, saltati = 0, conflitti = 0, documenti = 0;
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c, "BEGIN DEFERRED"));
  // The import changes no schema: each table's columns are read once for all its rows.
  ColonneTenute colonne(c);
  std::vector<std::size_t> ordine(dispositivi.size());
  for (std::size_t i = 0; i < ordine.size(); ++i) ordine[i] = i;
  // Simple devices first, so that every composite finds its components.
  std::vector<char> composito(dispositivi.size());
  // Worked out in advance because the loop below moves the data out of each device, after which
  // the flag could no longer be read from them.
  for (std::size_t i = 0; i < composito.size(); ++i) composito[i] = composito_di(dispositivi[i]);
  // Positions are reordered, not the devices, so each index still fits both `dispositivi` and
  // `voci`. An archive listing a composite and then two simple devices is visited as 1, 2, 0;
  // within each group the archive's order is kept.
  std::stable_partition(ordine.begin(), ordine.end(), [&](std::size_t x) { return !composito[x]; });
  // Local ids by archive uid for the devices created or matched. Conflicting devices are not
  // entered, so a component naming one of them can resolve only through the library.
  std::unordered_map<std::string, std::int64_t> locali;
  // Composites whose component list must be written, as local id and position in the archive. The
  // lists wait until the loop has dealt with all devices and their ids are known.
  std::vector<std::pair<std::int64_t, std::size_t>> in_attesa;
  for (std::size_t i : ordine) {
    // A device's data are read for the last time here: they are moved into its row.
    DispositivoZip& d = dispositivi[i];
    const VoceAnteprimaZip& v = voci[i];
    if (v.stato == "conflict") {
      ++conflitti;
    } else if (v.stato == "new") {
      VLM_ASSEGNA(std::int64_t id,
                  libreria_riga_crea(c, "library_device", dispositivo_riga_nuova(std::move(d.dati)), d.global_uid));
      locali[d.global_uid] = id;
      VLM_ASSEGNA(std::int64_t n, zip_documenti_importa(c, a, id, d.documenti, false));
      documenti += n;
      if (composito[i]) in_attesa.emplace_back(id, i);
      ++creati;
    } else if (!aggiorna) {
      // A skipped device is still registered, since a new composite may use it as a component. Its
      // fields and documents are not touched, not even to add new documents.
      locali[d.global_uid] = *v.id_locale;
      ++saltati;
    } else {
      const std::int64_t id = *v.id_locale;
      locali[d.global_uid] = id;
      const auto& diversi = v.campi_diversi;
      const bool componenti = std::find(diversi.begin(), diversi.end(), "components") != diversi.end();
      // The marker for components is not a column and must not cause an update of the row. With
      // only the marker the test is 1 > 1 and the row is left alone; with the marker and one
      // column it is 2 > 1 and the row is written.
      if (diversi.size() > (componenti ? 1u : 0u))
        VLM_PROVA(libreria_riga_aggiorna(c, "library_device", id, dispositivo_colonne_estrai(std::move(d.dati))));
      VLM_ASSEGNA(std::int64_t n, zip_documenti_importa(c, a, id, d.documenti, true));
      documenti += n;
      if (!diversi.empty() || n > 0)
        ++aggiornati;
      else
        ++saltati;
      if (componenti) in_attesa.emplace_back(id, i);
    }
  }
  for (const auto& [padre, i] : in_attesa) {
    // The list is replaced as a whole and not merged. For a composite just created there is
    // nothing to delete.
    VLM_PROVA(comando_esegui_con_id(c, "DELETE FROM library_component WHERE parent_id = ?1", padre));
    for (const ComponenteZip& k : dispositivi[i].componenti) {
      VLM_ASSEGNA(auto dev, uid_dispositivo_risolvi(c, k.device_uid, locali));
      if (!dev) {
        // Returning here ends the import before the final confirmation of the transaction.
        Errore e("library.zip_component_missing");
        e.imposta("uid", k.device_uid);
        return e;
      }
      // Runs after the delete, when the rows of the old list no longer hold their uids.
      VLM_ASSEGNA(std::string uid, uid_globale_scegli(c, "library_component", k.global_uid));
      Json riga = colonne_estrai(k.dati, COLONNE_COMPONENTE);
      // The links are set from local ids after the archive's columns are copied, because the
      // archive identifies devices by uid only.
      riga["global_uid"] = uid;
      riga["parent_id"] = padre;
      riga["device_id"] = *dev;
      json_ordina(riga);
      VLM_PROVA(libreria_riga_crea(c, "library_component", std::move(riga)));
    }
    // Called once per composite, when its list is complete, so the recalculation does not see a
    // partial one.
    VLM_PROVA(composito_libreria_ricalcola(c, padre));
  }
  VLM_PROVA(t.conferma());
  // Each device falls under exactly one of the first four counts, so their sum is the number of
  // devices in the archive. Documents are counted separately.
  Json o = json_oggetto();
  o["creati"] = creati;
  o["aggiornati"] = aggiornati;
  o["saltati"] = saltati;
  o["conflitti"] = conflitti;
  o["documentiImportati"] = documenti;
  return o;
}

}  // namespace vlm
