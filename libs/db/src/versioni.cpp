#include "db/versioni.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/identificatori.h"
#include "db/registro.h"
#include "db/valori.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>

namespace vlm {

namespace {

constexpr const char* REDATTO = "<redacted>";

bool colonna_segreta(std::string_view tabella, std::string_view colonna) {
  return (tabella == "project" && colonna == "sync_secret") ||
         (tabella == "user_profile" && colonna == "password_hash");
}

// The global identifier a snapshot carries, when it is a text.
std::optional<std::string> global_uid_di(const Json& istantanea) {
  if (!istantanea.is_object()) return std::nullopt;
  auto it = istantanea.find("global_uid");
  if (it == istantanea.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

ValoreSql testo_o_nullo(std::optional<std::string> t) {
  return t ? ValoreSql::di_testo(std::move(*t)) : ValoreSql::nullo();
}

// A snapshot as the log stores it: its text, and the global identifier it carries.
struct Immagine {
  std::string testo;
  std::optional<std::string> global_uid;
};

Immagine immagine_di(const Json& istantanea) { return {istantanea_testo(istantanea), global_uid_di(istantanea)}; }

// True when `t` is a flat object exactly as istantanea_testo writes the value json_leggi
// reads from it: no white space, members in strictly ascending byte order of name (names
// without escapes), texts with only the writer's escapes, integers of at most 18 digits
// (no "-0"), reals in their shortest form, no nested values. Such a text (every text this
// program stored) is kept as it stands; another writer's is read and written again. Sets
// `global_uid` to the text of that member.
bool immagine_in_forma(std::string_view t, std::optional<std::string>& global_uid) {
  if (t.size() < 2 || t.front() != '{' || t.back() != '}' || !utf8_valido(t)) return false;
  const std::size_t n = t.size();
  std::size_t i = 1;
  // A text from its opening quote: `grezzo` is what stands between the quotes.
  auto testo = [&](std::string_view& grezzo, bool& con_escape) {
    if (t[i] != '"') return false;
    const std::size_t inizio = ++i;
    con_escape = false;
    while (i < n) {
      const auto c = static_cast<unsigned char>(t[i]);
      if (c == '"') {
        grezzo = t.substr(inizio, i - inizio);
        ++i;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        ++i;
        continue;
      }
      con_escape = true;
      if (i + 1 >= n) return false;
      const char e = t[i + 1];
      if (e == '"' || e == '\\' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
        i += 2;
        continue;
      }
      // The other control characters only, as a 'u' escape of four lower-case hex digits.
      if (e != 'u' || i + 6 > n || t[i + 2] != '0' || t[i + 3] != '0' || (t[i + 4] != '0' && t[i + 4] != '1'))
        return false;
      const char h = t[i + 5];
      const int basso = h >= '0' && h <= '9' ? h - '0' : (h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1);
      if (basso < 0) return false;
      const int codice = (t[i + 4] - '0') * 16 + basso;
      if (codice == '\b' || codice == '\f' || codice == '\n' || codice == '\r' || codice == '\t') return false;
      i += 6;
    }
    return false;
  };
  auto numero = [&] {
    const std::size_t inizio = i;
    while (i < n &&
           ((t[i] >= '0' && t[i] <= '9') || t[i] == '-' || t[i] == '+' || t[i] == '.' || t[i] == 'e' || t[i] == 'E'))
      ++i;
    const std::string_view x = t.substr(inizio, i - inizio);
    if (x.find_first_of(".eE") == std::string_view::npos) {
      const std::string_view cifre = x.substr(x.front() == '-' ? 1 : 0);
      if (cifre.empty() || cifre.size() > 18 || cifre.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
      return cifre.front() != '0' || (cifre.size() == 1 && x.front() != '-');
    }
    double d = 0;
    const auto r = std::from_chars(x.data(), x.data() + x.size(), d);
    return r.ec == std::errc() && r.ptr == x.data() + x.size() && std::isfinite(d) && json_numero_testo(d) == x;
  };
  std::optional<std::string> uid;
  if (n == 2) {
    global_uid = std::nullopt;
    return true;
  }
  std::string_view precedente;
  for (bool primo = true;; primo = false) {
    std::string_view nome;
    bool con_escape = false;
    if (!testo(nome, con_escape) || con_escape || (!primo && !(precedente < nome))) return false;
    precedente = nome;
    if (t[i] != ':') return false;
    ++i;
    const char c = t[i];
    if (c == '"') {
      std::string_view v;
      if (!testo(v, con_escape)) return false;
      if (nome == "global_uid") {
        if (con_escape) return false;
        uid = std::string(v);
      }
    } else if (c == 'n' || c == 't' || c == 'f') {
      const std::string_view parola = c == 'n' ? "null" : (c == 't' ? "true" : "false");
      if (t.substr(i, parola.size()) != parola) return false;
      i += parola.size();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      if (!numero()) return false;
    } else {
      return false;
    }
    // The text ends with '}', so the position after a member always holds a character.
    if (t[i] == ',') {
      ++i;
      if (i + 1 >= n) return false;
      continue;
    }
    if (t[i] != '}' || i + 1 != n) return false;
    global_uid = std::move(uid);
    return true;
  }
}

// Equal snapshots have equal texts. Different texts mean different values, save where a
// real zero is negative on one side only (the texts differ, the values do not): only
// then are the values read and compared.
bool immagini_uguali(const Immagine& a, const Immagine& b) {
  if (a.testo == b.testo) return true;
  constexpr std::string_view MENO_ZERO = "-0.0";
  if (a.testo.find(MENO_ZERO) == std::string::npos && b.testo.find(MENO_ZERO) == std::string::npos) return false;
  auto x = json_leggi(a.testo);
  auto y = json_leggi(b.testo);
  return x.ok() && y.ok() && json_uguali(*x, *y);
}

constexpr std::string_view SQL_ULTIMO_STATO =
    "SELECT after_json, entity_global_uid FROM audit_log WHERE entity = ?1 AND entity_id = ?2 ORDER BY id DESC "
    "LIMIT 1";

constexpr std::string_view SQL_AUDIT_INSERISCI =
    "INSERT INTO audit_log (ts, user, user_global_uid, version_uid, entity, entity_id, "
    "entity_global_uid, action, before_json, after_json, local_seq) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";

// The after_json of the entity's last commit in its stored form; none when there is none
// or it is NULL. The text is read again only when another writer stored it otherwise, or
// when the record has taken another identity since (a record made here that became one
// with the hub's record of the same key): its commits keep their images as typed, filed
// under the identity it has now, and the state recorded is the record's under that
// identity, so that its next commit (a delete above all) names the record the others hold.
Risultato<std::optional<Immagine>> ultimo_stato_registrato(Istruzione& s, const std::string& entity,
                                                           std::int64_t entity_id) {
  VLM_PROVA(s.reimposta());
  VLM_PROVA(s.lega(1, ValoreSql::di_testo(entity)));
  VLM_PROVA(s.lega(2, ValoreSql::di_intero(entity_id)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga || s.nulla(0)) return std::optional<Immagine>();
  Immagine im;
  im.testo = s.testo(0);
  const std::optional<std::string> archiviato = s.nulla(1) ? std::nullopt : std::optional(s.testo(1));
  if (immagine_in_forma(im.testo, im.global_uid) && (!archiviato || !im.global_uid || *archiviato == *im.global_uid))
    return std::optional<Immagine>(std::move(im));
  VLM_ASSEGNA(Json j, json_leggi(im.testo));
  if (archiviato && j.is_object())
    if (auto it = j.find("global_uid"); it != j.end() && it->is_string()) *it = *archiviato;
  return std::optional<Immagine>(immagine_di(j));
}

}  // namespace

Risultato<std::optional<Json>> entita_stato_registrato(const Connessione& c, std::string_view tabella,
                                                       std::int64_t rowid) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, SQL_ULTIMO_STATO));
  VLM_ASSEGNA(std::optional<Immagine> im, ultimo_stato_registrato(s, std::string(tabella), rowid));
  if (!im) return std::optional<Json>();
  VLM_ASSEGNA(Json j, json_leggi(im->testo));
  return std::optional<Json>(std::move(j));
}

namespace {

// The snapshot statement of a tracked table (checked by the caller), with the order of
// its columns in a snapshot and which of them are redacted, worked out once for all the
// rows it reads.
struct IstruzioneIstantanea {
  Istruzione s;
  std::vector<int> ordine;
  std::vector<std::string> nomi;      // by position in `ordine`
  std::vector<bool> segrete;          // by position in `ordine`
  std::vector<std::string> chiavi;    // by position: the member's name as JSON text, with its ':'
  std::size_t global_uid = SIZE_MAX;  // the position of the global_uid column, if any
};

Risultato<IstruzioneIstantanea> istantanea_prepara(const Connessione& c, std::string_view tabella) {
  IstruzioneIstantanea x;
  VLM_ASSEGNA(x.s, Istruzione::prepara(c, "SELECT * FROM " + identificatore_sql(tabella) + " WHERE rowid = ?1"));
  x.ordine = colonne_in_ordine(x.s, false);
  for (int i : x.ordine) {
    x.nomi.push_back(x.s.nome_colonna(i));
    x.segrete.push_back(colonna_segreta(tabella, x.nomi.back()));
    std::string chiave;
    json_aggiungi_stringa(chiave, x.nomi.back());
    x.chiavi.push_back(chiave + ':');
    if (x.nomi.back() == "global_uid") x.global_uid = x.nomi.size() - 1;
  }
  return x;
}

Risultato<std::optional<Json>> istantanea_leggi(IstruzioneIstantanea& x, std::int64_t rowid) {
  Istruzione& s = x.s;
  VLM_PROVA(s.reimposta());
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(rowid)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<Json>();
  Json o = json_oggetto();
  // A table's columns are distinct: each is appended, without looking for it among those
  // before it.
  auto& membri = o.get_ref<Json::object_t&>();
  membri.reserve(x.ordine.size());
  for (std::size_t k = 0; k < x.ordine.size(); ++k) {
    Json v = x.segrete[k] ? Json(REDATTO) : valore_in_json(s.valore(x.ordine[k]));
    membri.emplace_back(x.nomi[k], std::move(v));
  }
  return std::optional<Json>(std::move(o));
}

// The snapshot of a row in its stored form, written straight from the row: the text
// istantanea_testo gives for what istantanea_leggi reads.
Risultato<std::optional<Immagine>> istantanea_immagine_leggi(IstruzioneIstantanea& x, std::int64_t rowid) {
  Istruzione& s = x.s;
  VLM_PROVA(s.reimposta());
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(rowid)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<Immagine>();
  Immagine im;
  std::string& out = im.testo;
  out += '{';
  for (std::size_t k = 0; k < x.ordine.size(); ++k) {
    if (k > 0) out += ',';
    out += x.chiavi[k];
    if (x.segrete[k]) {
      json_aggiungi_stringa(out, REDATTO);
    } else {
      valore_json_aggiungi(out, s, x.ordine[k]);
    }
  }
  out += '}';
  if (x.global_uid != SIZE_MAX) {
    // As global_uid_di finds it in the object: a text member only.
    const Json v = x.segrete[x.global_uid] ? Json(REDATTO) : valore_in_json(s.valore(x.ordine[x.global_uid]));
    if (v.is_string()) im.global_uid = v.get<std::string>();
  }
  return std::optional<Immagine>(std::move(im));
}

// Writes one audit row with a prepared insert and the given sequence number.
Risultato<std::int64_t> audit_inserisci(Istruzione& ins, std::int64_t seq, std::string_view autore,
                                        const std::optional<std::string>& autore_global_uid,
                                        std::string_view version_uid, std::string_view entity, std::int64_t entity_id,
                                        std::string_view azione, std::optional<Immagine> prima,
                                        std::optional<Immagine> dopo) {
  std::optional<std::string> entity_global_uid = dopo ? std::move(dopo->global_uid) : std::nullopt;
  if (!dopo && prima) entity_global_uid = std::move(prima->global_uid);
  std::optional<std::string> prima_testo = prima ? std::optional(std::move(prima->testo)) : std::nullopt;
  std::optional<std::string> dopo_testo = dopo ? std::optional(std::move(dopo->testo)) : std::nullopt;
  VLM_PROVA(ins.reimposta());
  VLM_PROVA(ins.lega_tutti({ValoreSql::di_testo(adesso_testo()), ValoreSql::di_testo(std::string(autore)),
                            testo_o_nullo(autore_global_uid), ValoreSql::di_testo(std::string(version_uid)),
                            ValoreSql::di_testo(std::string(entity)), ValoreSql::di_intero(entity_id),
                            testo_o_nullo(std::move(entity_global_uid)), ValoreSql::di_testo(std::string(azione)),
                            testo_o_nullo(std::move(prima_testo)), testo_o_nullo(std::move(dopo_testo)),
                            ValoreSql::di_intero(seq)}));
  VLM_ASSEGNA(bool riga, ins.passo());
  (void)riga;
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(sqlite3_db_handle(ins.handle())));
}

Risultato<std::int64_t> prossimo_seq_leggi(const Connessione& c) {
  return intero_seleziona(c, "SELECT COALESCE(MAX(local_seq), 0) + 1 FROM audit_log");
}

}  // namespace

std::string istantanea_testo(const Json& istantanea) {
  // Snapshots read from the file or from the audit log are already in member order and
  // hold no nested objects: they are written as they are, without a sorted copy.
  bool ordinata = istantanea.is_object();
  const std::string* precedente = nullptr;
  if (ordinata) {
    for (auto it = istantanea.begin(); it != istantanea.end(); ++it) {
      if (it->is_object() || it->is_array() || (precedente && !(*precedente < it.key()))) {
        ordinata = false;
        break;
      }
      precedente = &it.key();
    }
  }
  if (ordinata) return json_scrivi(istantanea);
  Json copia = istantanea;
  json_ordina_tutto(copia);
  return json_scrivi(copia);
}

Risultato<std::vector<EntitaModificata>> entita_modificate_leggi(const Connessione& c) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT entity, entity_id FROM dirty_entity ORDER BY rowid"));
  std::vector<EntitaModificata> out;
  VLM_PROVA(s.per_riga([&] { out.push_back({s.testo(0), s.intero(1)}); }));
  return out;
}

Risultato<std::optional<Json>> entita_istantanea(const Connessione& c, std::string_view tabella, std::int64_t rowid) {
  VLM_PROVA(tabella_tracciata_verifica(tabella));
  VLM_ASSEGNA(IstruzioneIstantanea s, istantanea_prepara(c, tabella));
  return istantanea_leggi(s, rowid);
}

struct IstantaneeRipetute::Istruzioni {
  std::map<std::string, IstruzioneIstantanea, std::less<>> perTabella;
};

IstantaneeRipetute::IstantaneeRipetute(const Connessione& c) : c_(c), istruzioni_(std::make_unique<Istruzioni>()) {}

IstantaneeRipetute::~IstantaneeRipetute() = default;

Risultato<std::optional<Json>> IstantaneeRipetute::leggi(std::string_view tabella, std::int64_t rowid) {
  VLM_PROVA(tabella_tracciata_verifica(tabella));
  auto it = istruzioni_->perTabella.find(tabella);
  if (it == istruzioni_->perTabella.end()) {
    VLM_ASSEGNA(IstruzioneIstantanea nuova, istantanea_prepara(c_, tabella));
    it = istruzioni_->perTabella.emplace(std::string(tabella), std::move(nuova)).first;
  }
  auto letta = istantanea_leggi(it->second, rowid);
  // Reset at once: a statement left on its row would keep the file's read lock.
  (void)it->second.s.reimposta();
  return letta;
}

Risultato<std::int64_t> audit_registra(const Connessione& c, std::string_view autore,
                                       const std::optional<std::string>& autore_global_uid,
                                       std::string_view version_uid, std::string_view entity, std::int64_t entity_id,
                                       std::string_view azione, const std::optional<Json>& prima,
                                       const std::optional<Json>& dopo) {
  VLM_ASSEGNA(std::int64_t seq, prossimo_seq_leggi(c));
  VLM_ASSEGNA(Istruzione ins, Istruzione::prepara(c, SQL_AUDIT_INSERISCI));
  auto immagine = [](const std::optional<Json>& j) { return j ? std::optional(immagine_di(*j)) : std::nullopt; };
  return audit_inserisci(ins, seq, autore, autore_global_uid, version_uid, entity, entity_id, azione, immagine(prima),
                         immagine(dopo));
}

Esito audit_segna_inviati(const Connessione& c, std::string_view pacchetto, std::int64_t local_seq_massimo) {
  VLM_PROVA(comando_esegui(c,
                           "UPDATE audit_log SET pushed_in_package = ?1 "
                           "WHERE pushed_in_package IS NULL AND local_seq <= ?2",
                           {ValoreSql::di_testo(std::string(pacchetto)), ValoreSql::di_intero(local_seq_massimo)}));
  return successo();
}

Risultato<EsitoVersione> versione_registra(const Connessione& c, const Attore& attore, std::string_view messaggio) {
  // IMMEDIATE takes the write lock at once: the save reads and then writes, and a
  // deferred transaction could not wait for the lock when it came to write.
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c, "BEGIN IMMEDIATE"));
  VLM_ASSEGNA(std::vector<EntitaModificata> elenco, entita_modificate_leggi(c));

  // Every statement of the save is prepared once: one snapshot statement per table, one
  // for the last recorded state, one insert of audit rows. Each commit is written as soon
  // as it is known, so that no more than one entity's images are held at a time; the
  // version row comes before the first. The snapshots stay texts throughout: the row's
  // image is written straight from the row, the recorded one kept as stored.
  std::map<std::string, IstruzioneIstantanea, std::less<>> istantanee;
  VLM_ASSEGNA(Istruzione ultimo, Istruzione::prepara(c, SQL_ULTIMO_STATO));
  VLM_ASSEGNA(Istruzione ins, Istruzione::prepara(c, SQL_AUDIT_INSERISCI));
  EsitoVersione esito;
  std::string version_uid;
  std::int64_t seq = 0;
  auto registra = [&](const EntitaModificata& voce, const char* azione, std::optional<Immagine> prima,
                      std::optional<Immagine> dopo) -> Esito {
    if (version_uid.empty()) {
      version_uid = global_uid_nuovo();
      VLM_PROVA(comando_esegui(
          c,
          "INSERT INTO version (version_uid, created_at, author, author_global_uid, message, origin) "
          "VALUES (?1, ?2, ?3, ?4, ?5, 'locale')",
          {ValoreSql::di_testo(version_uid), ValoreSql::di_testo(adesso_testo()), ValoreSql::di_testo(attore.nome),
           ValoreSql::di_testo(attore.globalUid), ValoreSql::di_testo(testo_rifilato(messaggio))}));
      // The sequence is read once: the write lock is held, so nobody else adds audit
      // rows before the commit.
      VLM_ASSEGNA(seq, prossimo_seq_leggi(c));
    }
    VLM_PROVA(audit_inserisci(ins, seq++, attore.nome, attore.globalUid, version_uid, voce.entity, voce.entity_id,
                              azione, std::move(prima), std::move(dopo)));
    ++esito.entitaVersionate;
    return successo();
  };
  for (const auto& voce : elenco) {
    auto st = istantanee.find(voce.entity);
    if (st == istantanee.end()) {
      VLM_PROVA(tabella_tracciata_verifica(voce.entity));
      VLM_ASSEGNA(IstruzioneIstantanea nuova, istantanea_prepara(c, voce.entity));
      st = istantanee.emplace(voce.entity, std::move(nuova)).first;
    }
    VLM_ASSEGNA(std::optional<Immagine> dopo, istantanea_immagine_leggi(st->second, voce.entity_id));
    VLM_ASSEGNA(std::optional<Immagine> prima, ultimo_stato_registrato(ultimo, voce.entity, voce.entity_id));
    if (!prima && !dopo) {
      ++esito.entitaSenzaModificheNette;
    } else if (!prima) {
      VLM_PROVA(registra(voce, "create", std::nullopt, std::move(dopo)));
    } else if (!dopo) {
      VLM_PROVA(registra(voce, "delete", std::move(prima), std::nullopt));
    } else if (immagini_uguali(*prima, *dopo)) {
      ++esito.entitaSenzaModificheNette;
    } else if (prima->global_uid && dopo->global_uid && *prima->global_uid != *dopo->global_uid) {
      // The rowid was handed out again to another row (tables without AUTOINCREMENT,
      // such as user_role): the recorded row went away and a new one came. Logging
      // this as an update would lose the deletion for every other workstation.
      VLM_PROVA(registra(voce, "delete", std::move(prima), std::nullopt));
      VLM_PROVA(registra(voce, "create", std::nullopt, std::move(dopo)));
    } else {
      VLM_PROVA(registra(voce, "update", std::move(prima), std::move(dopo)));
    }
  }
  if (!version_uid.empty()) esito.versionUid = version_uid;

  VLM_PROVA(c.esegui("DELETE FROM dirty_entity"));
  VLM_PROVA(t.conferma());
  return esito;
}

}  // namespace vlm
