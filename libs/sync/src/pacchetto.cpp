// The signed package: its canonical JSON text, content hash and signature, written and read.
#include "sync/pacchetto.h"
#include "core/cripto.h"
#include "core/json.h"

#include "core/testo.h"
#include "db/registro.h"
#include "sync/hub.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vlm::sync {

namespace {

// An absent value still produces output, the bare word null, so the member written before it
// always has a value and the text stays valid JSON.
void testo_opzionale(std::string& out, const std::optional<std::string>& t) {
  if (t)
    json_aggiungi_stringa(out, *t);
  else
    out += "null";
}

// Writes one member's name and colon, with a comma in front unless it is the first after the
// brace: membro(out, "author") appends ,"author": to the text. The name is copied without
// escaping, so pass only plain names that need none.
void membro(std::string& out, std::string_view nome, bool primo = false) {
  if (!primo) out += ',';
  out += '"';
  out += nome;
  out += "\":";
}

}  // namespace

std::string numero_pacchetto_testo(double valore) {
  // NaN and the infinities have no JSON form.
  if (!std::isfinite(valore)) return "null";
  // The JSON writer's digits and layout; the package writes a positive exponent's "+".
  return reale_breve_testo(valore, -5, true);
}

// Appends a value so that equal content gives equal bytes, which hashing and signing depend on.
// Containers recurse, reals go through numero_pacchetto_testo, and strings, integers, booleans and
// null fall to the common writer in the default branch.
void json_canonico_aggiungi(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::number_float: out += numero_pacchetto_testo(v.get<double>()); break;
    case Json::value_t::array: {
      out += '[';
      bool primo = true;
      for (const auto& e : v) {
        if (!primo) out += ',';
        primo = false;
        json_canonico_aggiungi(out, e);
      }
      out += ']';
      break;
    }
    case Json::value_t::object: {
      // Byte order of the names (std::string compares as unsigned bytes). An object read
      // from JSON has its members in that order already and is written as it stands.
      const auto& tutti = v.get_ref<const Json::object_t&>();
      // The order is strict, yet is_sorted accepts equal neighbours, so the check fails only when
      // a later name is really smaller than the one before it.
      auto in_ordine = [](const auto& a, const auto& b) { return a.first < b.first; };
      if (std::is_sorted(tutti.begin(), tutti.end(), in_ordine)) {
        out += '{';
        bool primo = true;
        for (const auto& m : tutti) {
          if (!primo) out += ',';
          primo = false;
          json_aggiungi_stringa(out, m.first);
          out += ':';
          json_canonico_aggiungi(out, m.second);
        }
        out += '}';
        break;
      }
      // For members held in another order, pointers are sorted instead of the members, so no image
      // is copied and the input stays untouched: members held as b, a are written as a, b.
      std::vector<const Json::object_t::value_type*> membri;
      membri.reserve(v.size());
      for (const auto& m : v.get_ref<const Json::object_t&>()) membri.push_back(&m);
      std::sort(membri.begin(), membri.end(), [](auto* a, auto* b) { return a->first < b->first; });
      out += '{';
      bool primo = true;
      for (const auto* m : membri) {
        if (!primo) out += ',';
        primo = false;
        json_aggiungi_stringa(out, m->first);
        out += ':';
        json_canonico_aggiungi(out, m->second);
      }
      out += '}';
      break;
    }
    default: json_aggiungi(out, v);
  }
}

// Builds the exact text that is hashed and signed. Member names, their order, the lack of
// whitespace and the explicit nulls are all part of that text: changing one of them gives every
// package a different hash and signature, so packages signed earlier and read back would no longer
// match in pacchetto_verifica.
std::string pacchetto_serializza(const Package& p) {
  std::string out;
  out.reserve(256);
  out += "{\"meta\":{";
  membro(out, "packageUid", true);
  json_aggiungi_stringa(out, p.meta.packageUid);
  membro(out, "projectFingerprint");
  json_aggiungi_stringa(out, p.meta.projectFingerprint);
  membro(out, "baseRevision");
  out += std::to_string(p.meta.baseRevision);
  membro(out, "fromUserGlobalUid");
  testo_opzionale(out, p.meta.fromUserGlobalUid);
  membro(out, "createdAt");
  json_aggiungi_stringa(out, p.meta.createdAt);
  membro(out, "schemaVersion");
  out += std::to_string(p.meta.schemaVersion);
  out += "},\"versioni\":[";
  // Versions, like the rows below, are written in vector order and not sorted, so reordering
  // either vector changes the hash.
  for (std::size_t i = 0; i < p.versioni.size(); ++i) {
    const auto& v = p.versioni[i];
    if (i) out += ',';
    out += '{';
    membro(out, "versionUid", true);
    json_aggiungi_stringa(out, v.versionUid);
    membro(out, "createdAt");
    json_aggiungi_stringa(out, v.createdAt);
    membro(out, "author");
    json_aggiungi_stringa(out, v.author);
    membro(out, "authorGlobalUid");
    testo_opzionale(out, v.authorGlobalUid);
    membro(out, "message");
    json_aggiungi_stringa(out, v.message);
    out += '}';
  }
  out += "],\"righe\":[";
  for (std::size_t i = 0; i < p.righe.size(); ++i) {
    const auto& r = p.righe[i];
    if (i) out += ',';
    out += '{';
    membro(out, "localSeq", true);
    out += std::to_string(r.localSeq);
    membro(out, "versionUid");
    json_aggiungi_stringa(out, r.versionUid);
    membro(out, "entity");
    json_aggiungi_stringa(out, r.entity);
    membro(out, "entityGlobalUid");
    testo_opzionale(out, r.entityGlobalUid);
    membro(out, "action");
    json_aggiungi_stringa(out, r.action);
    // An image that is not an object is written as null, without copying the image.
    membro(out, "before");
    if (r.before.is_object())
      json_canonico_aggiungi(out, r.before);
    else
      out += "null";
    membro(out, "after");
    if (r.after.is_object())
      json_canonico_aggiungi(out, r.after);
    else
      out += "null";
    out += '}';
  }
  out += "]}";
  return out;
}

std::string hmac_sha256_hex(std::string_view chiave, std::string_view dati) {
  const Digest256 md = hmac_sha256(chiave, dati);
  return esadecimale(md.data(), md.size());
}

// The hash and the signature are both taken over the same canonical text; the hash itself is not
// signed. The text is kept in canonico so that writing and verifying need not build it again.
// Whoever changes package afterwards must renew or clear canonico, because later steps prefer it
// to the fields.
PackageFirmato pacchetto_firma(Package p, std::string_view segreto) {
  PackageFirmato f;
  // Must run before p is moved into the result below; a moved-from package would serialize without
  // its content.
  f.canonico = pacchetto_serializza(p);
  f.contentHash = sha256_esadecimale(f.canonico);
  f.signature = hmac_sha256_hex(segreto, f.canonico);
  f.package = std::move(p);
  return f;
}

std::string pacchetto_file_testo(const PackageFirmato& f) {
  std::string out;
  // The package's text with room for the two members after it: one copy, no regrowth.
  out.reserve(f.canonico.size() + f.contentHash.size() + f.signature.size() + 64);
  // The fixed parts come to 44 characters: 11 for the opening, 15 and 13 for the two later names
  // with their punctuation, 4 quotes and the closing brace. The 64 spare bytes reserved above
  // cover them.
  out += "{\"package\":";
  out += f.canonico.empty() ? pacchetto_serializza(f.package) : f.canonico;
  out += ",\"contentHash\":";
  json_aggiungi_stringa(out, f.contentHash);
  out += ",\"signature\":";
  json_aggiungi_stringa(out, f.signature);
  out += '}';
  return out;
}

// Writes the signed package under the incoming folder of cartella, named after its packageUid, and
// returns the path. The folder is created first because the file is written into it.
Risultato<std::filesystem::path> pacchetto_scrivi(const std::filesystem::path& cartella, const PackageFirmato& f,
                                                  std::string* impronta_file) {
  const auto dir = cartella / HUB_IN_ARRIVO;
  VLM_PROVA(cartella_crea(dir));
  const auto percorso = dir / (f.package.meta.packageUid + ".json");
  const std::string testo = pacchetto_file_testo(f);
  VLM_PROVA(file_scrivi_atomico_hub(percorso, testo));
  // This is the hash of the whole file text, including contentHash and signature, so it differs
  // from contentHash, which covers the package text alone. The pointer may be null when the caller
  // does not need it.
  if (impronta_file) *impronta_file = sha256_esadecimale(testo);
  return percorso;
}

namespace {

Errore guasto(std::string d) { return errore_da_json(d); }

// A record's members: unknown names are ignored, known ones checked by kind.
Risultato<std::string> testo_richiesto(const Json& o, std::string_view nome) {
  const Json* v = json_membro(o, nome);
  if (!v) return guasto("missing field `" + std::string(nome) + "`");
  // A member that is present but null ends here as a wrong type, not as missing.
  if (!v->is_string()) return guasto("invalid type for `" + std::string(nome) + "`, expected a string");
  return v->get<std::string>();
}

// Missing and null both give an empty optional. The serializer writes null for either, so a file
// that leaves the member out is hashed as if it had said null.
Risultato<std::optional<std::string>> testo_facoltativo(const Json& o, std::string_view nome) {
  const Json* v = json_membro(o, nome);
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return guasto("invalid type for `" + std::string(nome) + "`, expected a string or null");
  return std::optional<std::string>(v->get<std::string>());
}

Risultato<std::int64_t> intero_richiesto(const Json& o, std::string_view nome) {
  const Json* v = json_membro(o, nome);
  if (!v) return guasto("missing field `" + std::string(nome) + "`");
  // Unsigned values are tested first because is_number_integer is also true for them, and a direct
  // read would wrap large ones. 9223372036854775808, one above the signed maximum, is therefore
  // reported as out of range instead of turning negative. Reals are refused even when whole, such
  // as 1.0.
  if (v->is_number_unsigned()) {
    const auto x = v->get<std::uint64_t>();
    if (x > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return guasto("`" + std::string(nome) + "` out of range");
    return static_cast<std::int64_t>(x);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return guasto("invalid type for `" + std::string(nome) + "`, expected an integer");
}

// A row's image (an object, or null when missing or null), taken out of `o`: a package's
// images are read once, not copied.
Risultato<Json> immagine_prendi(Json& o, std::string_view nome) {
  // The cast only removes the const added by the lookup; o itself is mutable here.
  Json* v = const_cast<Json*>(json_membro(o, nome));
  if (!v || v->is_null()) return Json(nullptr);
  if (!v->is_object()) return guasto("invalid type for `" + std::string(nome) + "`, expected an object or null");
  // The member left behind in o is emptied by the move, so a second call for the same name would
  // not find the image again.
  return std::move(*v);
}

// The returned pointer looks into o, so it is good only while that document lives and is not
// restructured. The same holds for vettore_richiesto.
Risultato<const Json*> oggetto_richiesto(const Json& o, std::string_view nome) {
  const Json* v = json_membro(o, nome);
  if (!v) return guasto("missing field `" + std::string(nome) + "`");
  if (!v->is_object()) return guasto("invalid type for `" + std::string(nome) + "`, expected an object");
  return v;
}

Risultato<const Json*> vettore_richiesto(const Json& o, std::string_view nome) {
  const Json* v = json_membro(o, nome);
  if (!v) return guasto("missing field `" + std::string(nome) + "`");
  if (!v->is_array()) return guasto("invalid type for `" + std::string(nome) + "`, expected an array");
  return v;
}

// These lists serve only the duplicate check and must match the names pacchetto_leggi asks for. A
// field added to the reader but not here could appear twice without an error.
constexpr std::string_view NOMI_RADICE[] = {"package", "contentHash", "signature"};
constexpr std::string_view NOMI_PACKAGE[] = {"meta", "versioni", "righe"};
constexpr std::string_view NOMI_META[] = {"packageUid",        "projectFingerprint", "baseRevision",
                                          "fromUserGlobalUid", "createdAt",          "schemaVersion"};
constexpr std::string_view NOMI_VERSIONE[] = {"versionUid", "createdAt", "author", "authorGlobalUid", "message"};
constexpr std::string_view NOMI_RIGA[] = {"localSeq", "versionUid", "entity", "entityGlobalUid",
                                          "action",   "before",     "after"};

template <std::size_t N>
bool tra(std::string_view n, const std::string_view (&nomi)[N]) {
  return std::find(std::begin(nomi), std::end(nomi), n) != std::end(nomi);
}

// A member named twice is an error only in the five records, not inside unknown
// members or inside the row images (where the later value wins).
bool duplicato_vietato(const std::vector<std::string>& c) {
  if (c.size() == 1) return tra(c[0], NOMI_RADICE);
  if (c[0] != "package") return false;
  if (c.size() == 2) return tra(c[1], NOMI_PACKAGE);
  if (c.size() == 3) {
    if (c[1] == "meta") return tra(c[2], NOMI_META);
    if (c[1] == "versioni") return tra(c[2], NOMI_VERSIONE);
    if (c[1] == "righe") return tra(c[2], NOMI_RIGA);
  }
  return false;
}

}  // namespace

// Checks shape and types only; hash, signature and project are left to pacchetto_verifica.
// canonico is not filled, so verification rebuilds the text from the parsed fields: whitespace and
// member order in the file do not matter, and unknown members do not enter the hash.
Risultato<PackageFirmato> pacchetto_leggi(std::string_view byte) {
  std::vector<std::vector<std::string>> duplicati;
  OpzioniLetturaJson o;
  // json_canonico_aggiungi recurses once per nesting level of an image, so a higher limit here
  // also means deeper recursion there.
  o.profondita_massima = 127;
  o.duplicati = &duplicati;
  o.meno_zero_reale = true;
  VLM_ASSEGNA(Json radice, json_leggi(byte, o));
  // Runs before any field is read, so a forbidden repetition is reported ahead of missing or
  // mistyped members.
  for (const auto& c : duplicati)
    if (duplicato_vietato(c)) return guasto("duplicate field `" + c.back() + "`");
  if (!radice.is_object()) return guasto("expected an object");
  PackageFirmato f;
  // pk, meta, versioni and righe all point into radice, which must stay alive and in place until
  // the last row is read.
  VLM_ASSEGNA(const Json* pk, oggetto_richiesto(radice, "package"));
  VLM_ASSEGNA(f.contentHash, testo_richiesto(radice, "contentHash"));
  VLM_ASSEGNA(f.signature, testo_richiesto(radice, "signature"));
  VLM_ASSEGNA(const Json* meta, oggetto_richiesto(*pk, "meta"));
  VLM_ASSEGNA(const Json* versioni, vettore_richiesto(*pk, "versioni"));
  VLM_ASSEGNA(const Json* righe, vettore_richiesto(*pk, "righe"));
  auto& m = f.package.meta;
  VLM_ASSEGNA(m.packageUid, testo_richiesto(*meta, "packageUid"));
  VLM_ASSEGNA(m.projectFingerprint, testo_richiesto(*meta, "projectFingerprint"));
  VLM_ASSEGNA(m.baseRevision, intero_richiesto(*meta, "baseRevision"));
  VLM_ASSEGNA(m.fromUserGlobalUid, testo_facoltativo(*meta, "fromUserGlobalUid"));
  VLM_ASSEGNA(m.createdAt, testo_richiesto(*meta, "createdAt"));
  VLM_ASSEGNA(m.schemaVersion, intero_richiesto(*meta, "schemaVersion"));
  for (const auto& v : *versioni) {
    if (!v.is_object()) return guasto("invalid type for a version, expected an object");
    VersionePackage x;
    VLM_ASSEGNA(x.versionUid, testo_richiesto(v, "versionUid"));
    VLM_ASSEGNA(x.createdAt, testo_richiesto(v, "createdAt"));
    VLM_ASSEGNA(x.author, testo_richiesto(v, "author"));
    VLM_ASSEGNA(x.authorGlobalUid, testo_facoltativo(v, "authorGlobalUid"));
    VLM_ASSEGNA(x.message, testo_richiesto(v, "message"));
    f.package.versioni.push_back(std::move(x));
  }
  // The document is this function's own: each row's images move into the package.
  for (auto& r : *const_cast<Json*>(righe)) {
    if (!r.is_object()) return guasto("invalid type for a row, expected an object");
    RigaPackage x;
    VLM_ASSEGNA(x.localSeq, intero_richiesto(r, "localSeq"));
    VLM_ASSEGNA(x.versionUid, testo_richiesto(r, "versionUid"));
    VLM_ASSEGNA(x.entity, testo_richiesto(r, "entity"));
    VLM_ASSEGNA(x.entityGlobalUid, testo_facoltativo(r, "entityGlobalUid"));
    VLM_ASSEGNA(x.action, testo_richiesto(r, "action"));
    VLM_ASSEGNA(x.before, immagine_prendi(r, "before"));
    VLM_ASSEGNA(x.after, immagine_prendi(r, "after"));
    f.package.righe.push_back(std::move(x));
  }
  return f;
}

namespace {
// Returns the value of one hex digit in either case, or -1 for any other character.
int cifra_esa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// The checks go from project to hash, signature, schema version and rows, and the first failure
// decides the error. Version and row errors are thus reported only for a package whose signature
// matches segreto.
Esito pacchetto_verifica(const PackageFirmato& f, std::string_view segreto, std::string_view impronta) {
  const auto& uid = f.package.meta.packageUid;
  if (f.package.meta.projectFingerprint != impronta) return Errore("sync.wrong_project");
  // serializzato is a named local so that testo can refer to it for the rest of the function; when
  // canonico is filled it stays empty and nothing is copied.
  const std::string serializzato = f.canonico.empty() ? pacchetto_serializza(f.package) : std::string();
  const std::string& testo = f.canonico.empty() ? serializzato : f.canonico;
  if (sha256_esadecimale(testo) != f.contentHash)
    return errore_con_testo(Errore("sync.corrupted_package"), "package", uid);
  const std::string& firma = f.signature;
  // The loop below reads digits in pairs, so an odd length would make it look past the last digit.
  if (firma.size() % 2 != 0) return errore_con_testo(Errore("sync.bad_signature"), "package", uid);
  std::string decodificata;
  for (std::size_t i = 0; i < firma.size(); i += 2) {
    const int a = cifra_esa(firma[i]), b = cifra_esa(firma[i + 1]);
    if (a < 0 || b < 0) return errore_con_testo(Errore("sync.bad_signature"), "package", uid);
    // Two digits make one byte: a3 gives 10 * 16 + 3 = 163. Comparing bytes instead of text makes
    // upper and lower case signatures equal.
    decodificata += static_cast<char>(a * 16 + b);
  }
  // The sizes are compared first because the byte comparison reads atteso.size() bytes from both
  // buffers.
  const Digest256 atteso = hmac_sha256(segreto, testo);
  // Same time whatever bytes differ.
  if (decodificata.size() != atteso.size() ||
      !memoria_uguale_tempo_costante(decodificata.data(), atteso.data(), atteso.size()))
    return errore_con_testo(Errore("sync.bad_signature"), "package", uid);
  if (f.package.meta.schemaVersion != 1) {
    Errore e("sync.schema_version");
    e.imposta("version", f.package.meta.schemaVersion);
    e.imposta("supported", 1);
    return e;
  }
  // One unknown entity or action rejects the whole package; nothing is filtered out.
  for (const auto& r : f.package.righe) {
    if (!tabella_tracciata_verifica(r.entity).ok())
      return errore_con_testo(Errore("sync.unknown_entity"), "entity", r.entity);
    if (r.action != "create" && r.action != "update" && r.action != "delete")
      return errore_con_testo(Errore("sync.malformed_package"), "package", uid);
  }
  return successo();
}

// Adds a row together with its version, keeping each version once. Two rows added with version v1
// leave two rows and one version, and the copy stored first is the one kept.
void Richiamati::aggiungi(RigaPackage riga, VersionePackage versione) {
  // The version given here overrides whatever versionUid the row carried, so the two agree. It is
  // copied before versione is moved from below.
  riga.versionUid = versione.versionUid;
  righe.push_back(std::move(riga));
  for (const auto& v : versioni)
    if (v.versionUid == versione.versionUid) return;
  versioni.push_back(std::move(versione));
}

}  // namespace vlm::sync
