/*
 * Replaces placeholders such as {{project.name}} in a document's text with current values. A
 * single pass from left to right finds each well-formed placeholder, looks its name up in a fixed
 * catalogue and computes the value from the project row, the document passed in, today's date or a
 * register block. Values are remembered by name during the pass, so a repeated placeholder is
 * computed once. Unknown names stay in the text as written, and a failed computation turns the
 * whole expansion into an error.
 */
#include "documenti/segnaposti.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/codici.h"
#include "documenti/tabelle_blocco.h"

#include <fmt/format.h>

#include <array>
#include <map>

namespace vlm {

namespace {

// What a placeholder shows.
enum class Fonte {
  progetto_nome,
  progetto_codice,
  progetto_cliente,
  progetto_sito,
  progetto_descrizione,
  // The project row holds a user id for this source and the next one; the value shown is that
  // user's display name.
  progetto_manager,
  progetto_safety_engineer,
  // The document sources come from the structure given by the caller, not from a new read of the
  // database.
  documento_titolo,
  documento_numero,
  documento_revisione,
  documento_stato,
  documento_revisore,
  documento_data_revisione,
  documento_approvatore,
  documento_data_approvazione,
  oggi,
  // The value is a whole block built by blocco_registro, chosen by the entry's blocco field.
  registro,
};

// Ties a public placeholder to the way its value is found. The default blocco just fills the
// entries that are not registers, where it is not read.
struct Voce {
  Segnaposto segnaposto;
  Fonte fonte;
  BloccoRegistro blocco = BloccoRegistro::utenti_ruoli;  // for Fonte::registro
};

// The names are written as raw literals: they are placeholder names, not error keys, and
// the check of the sources reads every plain quoted dotted word of an error area as a key.
constexpr std::array<Voce, 25> CATALOGO{{
    {{R"(project.name)", false}, Fonte::progetto_nome},
    {{R"(project.code)", false}, Fonte::progetto_codice},
    {{R"(project.client)", false}, Fonte::progetto_cliente},
    {{R"(project.location)", false}, Fonte::progetto_sito},
    {{R"(project.description)", false}, Fonte::progetto_descrizione},
    {{R"(project.manager)", false}, Fonte::progetto_manager},
    {{R"(project.safety_engineer)", false}, Fonte::progetto_safety_engineer},
    {{R"(document.title)", false}, Fonte::documento_titolo},
    {{R"(document.number)", false}, Fonte::documento_numero},
    {{R"(document.revision)", false}, Fonte::documento_revisione},
    {{R"(document.status)", false}, Fonte::documento_stato},
    {{R"(document.reviewed_by)", false}, Fonte::documento_revisore},
    {{R"(document.review_date)", false}, Fonte::documento_data_revisione},
    {{R"(document.approved_by)", false}, Fonte::documento_approvatore},
    {{R"(document.approval_date)", false}, Fonte::documento_data_approvazione},
    {{R"(date)", false}, Fonte::oggi},
    {{R"(users.roles)", true}, Fonte::registro, BloccoRegistro::utenti_ruoli},
    {{R"(hazards.summary)", true}, Fonte::registro, BloccoRegistro::pericoli},
    {{R"(sif.summary)", true}, Fonte::registro, BloccoRegistro::sif},
    {{R"(srs.register)", true}, Fonte::registro, BloccoRegistro::registro_srs},
    {{R"(sif.requirements)", true}, Fonte::registro, BloccoRegistro::requisiti_sif},
    {{R"(fsa.register)", true}, Fonte::registro, BloccoRegistro::valutazioni_fsa},
    {{R"(competence.register)", true}, Fonte::registro, BloccoRegistro::competenze},
    {{R"(modifications.register)", true}, Fonte::registro, BloccoRegistro::modifiche},
    {{R"(documents.register)", true}, Fonte::registro, BloccoRegistro::documenti},
}};

// Copies the public half of each entry at compile time, so that names are written once and the
// list for callers cannot drift from the catalogue. The size 25 must follow the number of entries:
// a larger one would leave entries with an empty name.
constexpr std::array<Segnaposto, 25> segnaposti_di(const std::array<Voce, 25>& voci) {
  std::array<Segnaposto, 25> s{};
  for (std::size_t i = 0; i < voci.size(); ++i) s[i] = voci[i].segnaposto;
  return s;
}
constexpr std::array<Segnaposto, 25> SEGNAPOSTI = segnaposti_di(CATALOGO);

// The match is exact. The pointer stays valid for the whole run because the catalogue is a
// constant with static storage.
const Voce* voce_cerca(std::string_view nome) {
  for (const Voce& v : CATALOGO)
    if (v.segnaposto.nome == nome) return &v;
  return nullptr;
}

// ---- The matcher ------------------------------------------------------------------------

bool minuscola(char ch) { return ch >= 'a' && ch <= 'z'; }
bool carattere_nome(char ch) { return minuscola(ch) || (ch >= '0' && ch <= '9') || ch == '_'; }

// The length in bytes of the Unicode white space at byte i, 0 when there is none (an
// invalid UTF-8 sequence is no white space).
std::size_t spazio_lungo(std::string_view t, std::size_t i) {
  // The caller must pass an i inside the text.
  const auto b = static_cast<unsigned char>(t[i]);
  // The range 0x09 to 0x0D includes line feed and carriage return, so a placeholder may have line
  // breaks inside its braces.
  if (b < 0x80) return b == ' ' || (b >= 0x09 && b <= 0x0D) ? 1 : 0;
  std::size_t n = 0;
  char32_t cp = 0;
  // The high bits of the first byte give the length of the sequence, and its low bits start the
  // code point. For E2 80 83, n is 3 and cp goes from 0x2 to 0x80 and then 0x2003.
  if ((b & 0xE0) == 0xC0) {
    n = 2;
    cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3;
    cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4;
    cp = b & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text must not be read past it.
  if (i + n > t.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(t[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms and values beyond Unicode are no characters at all.
  constexpr char32_t MINIMO[] = {0, 0, 0x80, 0x800, 0x10000};
  // The bytes C0 A0 decode to 0x20, below the minimum of 0x80 for two bytes, so they do not pass
  // for a space.
  if (cp < MINIMO[n] || cp > 0x10FFFF) return 0;
  return spazio_unicode(cp) ? n : 0;
}

std::size_t spazi_salta(std::string_view t, std::size_t i) {
  while (i < t.size()) {
    const std::size_t n = spazio_lungo(t, i);
    if (n == 0) break;
    i += n;
  }
  return i;
}

// The name is a view into the scanned text and is valid as long as that text is.
struct Corrispondenza {
  std::size_t fine = 0;   // one past the closing braces
  std::string_view nome;  // the name without the white space around it
};

// The placeholder that starts with the "{{" at byte p, if any: optional white space, a
// lower-case letter followed by letters, digits and underscores, then any number of
// segments of a point and one or more of those, optional white space and "}}". The parts
// are disjoint sets of characters, so the first character that fits none ends the attempt.
std::optional<Corrispondenza> corrispondenza_a(std::string_view t, std::size_t p) {
  std::size_t i = spazi_salta(t, p + 2);
  const std::size_t inizio = i;
  if (i >= t.size() || !minuscola(t[i])) return std::nullopt;
  ++i;
  while (i < t.size() && carattere_nome(t[i])) ++i;
  // The point is taken together with the character after it. In "{{a.}}" the point is therefore
  // left unread, and the test for the closing braces fails there.
  while (i + 1 < t.size() && t[i] == '.' && carattere_nome(t[i + 1])) {
    i += 2;
    while (i < t.size() && carattere_nome(t[i])) ++i;
  }
  const std::size_t fine_nome = i;
  i = spazi_salta(t, i);
  // For "{{ project.name }}" at p = 0, the name covers bytes 3 to 14, the braces stand at 16 and
  // 17, and fine is 18.
  if (i + 1 >= t.size() || t[i] != '}' || t[i + 1] != '}') return std::nullopt;
  return Corrispondenza{i + 2, t.substr(inizio, fine_nome - inizio)};
}

// ---- Values ------------------------------------------------------------------------------

// The project columns that placeholders read; nothing else goes into the query text.
constexpr std::string_view COLONNE_PROGETTO[] = {
    "name", "project_code", "client", "location", "description", "project_manager_id", "safety_engineer_id"};

// A column name cannot be bound as a parameter, so it is joined to the query text after being
// checked against the list above. The project with the lowest id is the one read.
Risultato<Istruzione> progetto_colonna_prepara(const Connessione& c, std::string_view colonna) {
  bool ammessa = false;
  for (auto k : COLONNE_PROGETTO) ammessa = ammessa || k == colonna;
  if (!ammessa) return errore_accesso("project column not read by placeholders: " + std::string(colonna));
  return Istruzione::prepara(c, "SELECT " + std::string(colonna) + " FROM project ORDER BY id LIMIT 1");
}

std::string testo_o_vuoto(const std::optional<std::string>& t) { return t ? *t : std::string(); }

// Gives the raw text of a single-line value; segnaposto_valore cleans it afterwards.
Risultato<std::string> valore_riga(const Connessione& c, const DocumentoSicurezza& d, const Voce& v, bool italiano) {
  switch (v.fonte) {
    case Fonte::progetto_nome: return progetto_campo_leggi(c, "name");
    case Fonte::progetto_codice: return progetto_campo_leggi(c, "project_code");
    case Fonte::progetto_cliente: return progetto_campo_leggi(c, "client");
    case Fonte::progetto_sito: return progetto_campo_leggi(c, "location");
    case Fonte::progetto_descrizione: return progetto_campo_leggi(c, "description");
    case Fonte::progetto_manager: return progetto_utente_nome(c, "project_manager_id");
    case Fonte::progetto_safety_engineer: return progetto_utente_nome(c, "safety_engineer_id");
    case Fonte::documento_titolo: return d.title;
    case Fonte::documento_numero: return d.document_number;
    case Fonte::documento_revisione: return d.revision;
    case Fonte::documento_stato: return std::string(stato_documento_etichetta(d.status, italiano));
    case Fonte::documento_revisore: return testo_o_vuoto(d.reviewed_by);
    case Fonte::documento_data_revisione: return data_formatta(testo_o_vuoto(d.review_date), italiano);
    case Fonte::documento_approvatore: return testo_o_vuoto(d.approved_by);
    case Fonte::documento_data_approvazione: return data_formatta(testo_o_vuoto(d.approval_date), italiano);
    case Fonte::oggi: return data_formatta(data_oggi(), italiano);
    // Registers are handled by segnaposto_valore before it calls this function, so arriving here
    // means that the rule was broken.
    case Fonte::registro: break;
  }
  invariante_violata("segnaposto di riga senza fonte");
}

}  // namespace

std::span<const Segnaposto> segnaposti_catalogo() { return SEGNAPOSTI; }

// Makes a value fit in one cell of a Markdown table, where a line break or a bar would end the
// cell. Each character is replaced separately, so "a|b" becomes "a/b" and a CR LF pair becomes two
// spaces.
std::string cella_pulisci(std::string_view testo) {
  std::string r(testo);
  for (char& ch : r) {
    if (ch == '\r' || ch == '\n')
      ch = ' ';
    else if (ch == '|')
      ch = '/';
  }
  return testo_rifilato(r);
}

// Empty text stays empty, and text that cannot be read as a date is shown unchanged rather than
// lost. In Italian, 5 March 2024 is written 05/03/2024.
std::string data_formatta(std::string_view testo, bool italiano) {
  if (testo.empty()) return {};
  const auto d = data_testo_leggi(testo);
  if (!d) return std::string(testo);
  if (!italiano) return data_formatta(*d);
  return fmt::format("{:02}/{:02}/{:04}", static_cast<unsigned>(d->day()), static_cast<unsigned>(d->month()),
                     static_cast<int>(d->year()));
}

Risultato<std::string> progetto_campo_leggi(const Connessione& c, std::string_view colonna) {
  VLM_ASSEGNA(Istruzione s, progetto_colonna_prepara(c, colonna));
  VLM_ASSEGNA(bool riga, s.passo());
  // A missing project and a NULL column both show as empty text, not as an error.
  if (!riga || s.nulla(0)) return std::string();
  return s.testo(0);
}

Risultato<std::string> progetto_utente_nome(const Connessione& c, std::string_view colonna) {
  std::optional<std::int64_t> utente;
  {
    VLM_ASSEGNA(Istruzione s, progetto_colonna_prepara(c, colonna));
    VLM_ASSEGNA(bool riga, s.passo());
    // SQLite may hold a value of another type in the column; anything but an integer is treated as
    // no user.
    if (riga && s.tipo_colonna(0) == SQLITE_INTEGER) utente = s.intero(0);
  }
  VLM_ASSEGNA(std::optional<std::string> nome, utente_nome_leggi(c, utente));
  return testo_o_vuoto(nome);
}

// Three outcomes must be kept apart: an error when the computation fails, an empty optional for a
// name outside the catalogue, and a text, possibly empty, for a known one.
Risultato<std::optional<std::string>> segnaposto_valore(const Connessione& c, const DocumentoSicurezza& documento,
                                                        std::string_view nome, bool italiano) {
  const Voce* v = voce_cerca(nome);
  if (!v) return std::optional<std::string>();
  if (v->fonte == Fonte::registro) {
    // The block is returned without cella_pulisci, which would replace its line breaks and bars.
    VLM_ASSEGNA(std::string blocco, blocco_registro(c, v->blocco, italiano));
    return std::optional<std::string>(std::move(blocco));
  }
  VLM_ASSEGNA(std::string testo, valore_riga(c, documento, *v, italiano));
  return std::optional<std::string>(cella_pulisci(testo));
}

Risultato<std::string> segnaposti_espandi(const Connessione& c, const DocumentoSicurezza& documento,
                                          std::string_view testo) {
  const bool italiano = documento.italiano();
  // Each distinct name once: its value, or none (unknown name, or a failed computation).
  std::map<std::string_view, std::optional<std::string>, std::less<>> valori;
  std::optional<Errore> primo_errore;
  std::string out;
  // Everything before copiato is already in the output, while pos is where the next search starts.
  // They differ after a failed match, whose text is copied later with the stretch that follows it.
  std::size_t copiato = 0;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t p = testo.find("{{", pos);
    if (p == std::string_view::npos) break;
    const auto m = corrispondenza_a(testo, p);
    if (!m) {
      // Moving on by one byte instead of two lets "{{{date}}" match at its second brace, so the
      // first brace stays as plain text before the value.
      pos = p + 1;
      continue;
    }
    auto it = valori.find(m->nome);
    if (it == valori.end()) {
      auto v = segnaposto_valore(c, documento, m->nome, italiano);
      // The first error is kept and the scan goes on; the failed name is stored as having no
      // value, so it is not computed again.
      if (!v.ok() && !primo_errore) primo_errore = v.errore();
      it = valori.emplace(m->nome, v.ok() ? std::move(*v) : std::nullopt).first;
    }
    if (out.empty()) out.reserve(testo.size() + testo.size() / 8);
    out.append(testo.substr(copiato, p - copiato));
    if (it->second) {
      out += *it->second;
    } else {
      // Copied from the source, so an unknown placeholder keeps even the white space inside its
      // braces.
      out.append(testo.substr(p, m->fine - p));
    }
    // The search resumes after the placeholder in the source text, so braces inside an inserted
    // value are never expanded.
    copiato = pos = m->fine;
  }
  if (primo_errore) return std::move(*primo_errore);
  // Adds what follows the last placeholder, or the whole text when there was none.
  out.append(testo.substr(copiato));
  return out;
}

}  // namespace vlm
