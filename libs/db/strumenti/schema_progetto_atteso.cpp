// Writes, at build time, the schema a project file has at each version as C++ data that
// is compiled into the library: opening a project then compares the file's objects with
// these instead of running every migration on a database in memory first.
//
//   vlm_schema_progetto_atteso <file.cpp>   writes the file when its content differs
//
// The objects are read back from SQLite after each migration, exactly as the check at
// opening would work them out, with the SQLite that the program uses; the file records
// that SQLite's source id, and a program running with another SQLite works the schemas
// out again in memory. This program is built from the migration runner's own sources and
// never links the data it writes.
#include "core/file.h"
#include "db/migrazioni.h"
#include "db/schema_progetto.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace vlm;

namespace {

[[noreturn]] void fallisci(const std::string& testo) {
  std::fprintf(stderr, "vlm_schema_progetto_atteso: %s\n", testo.c_str());
  std::exit(2);
}

// A C++ string literal holding the bytes as they are: printable ASCII as itself, every
// other byte as a three-digit octal escape (which never runs into the next character).
std::string letterale(std::string_view testo) {
  std::string out = "\"";
  for (unsigned char ch : testo) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch == '\n') {
      out += "\\n\"\n    \"";
    } else if (ch >= 0x20 && ch < 0x7F && ch != '?') {  // '?' left out: no trigraphs
      out += static_cast<char>(ch);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", ch);
      out += buf;
    }
  }
  return out + "\"";
}

std::string sorgente_scrivi() {
  const auto schemi = schemi_migrazioni_calcola(MIGRAZIONI_PROGETTO());
  // Each object once, numbered in the order of the sets (type, name, SQL).
  std::map<OggettoSchema, std::size_t> numeri;
  for (const auto& [versione, oggetti] : schemi)
    for (const auto& o : oggetti) numeri.emplace(o, 0);
  if (numeri.size() > 0xFFFF) fallisci("too many schema objects for 16-bit positions");
  std::vector<const OggettoSchema*> in_ordine;
  for (auto& [o, n] : numeri) {
    n = in_ordine.size();
    in_ordine.push_back(&o);
  }

  std::string s;
  s += "// Generated at build time by vlm_schema_progetto_atteso from the project migrations. Do not edit.\n";
  s += "#include \"db/schema_progetto.h\"\n\n#include <iterator>\n\nnamespace vlm {\n\nnamespace {\n\n";
  s += "constexpr OggettoSchemaIncorporato OGGETTI[] = {\n";
  for (const OggettoSchema* o : in_ordine) {
    s += "    {" + letterale(std::get<0>(*o)) + ", " + letterale(std::get<1>(*o)) + ",\n     " +
         letterale(std::get<2>(*o)) + "},\n";
  }
  s += "};\n\n";
  std::string versioni;
  for (const auto& [versione, oggetti] : schemi) {
    if (versione == 0) continue;  // nothing at version 0: the reader adds it
    const std::string nome = "VERSIONE_" + std::to_string(versione);
    s += "constexpr std::uint16_t " + nome + "[] = {";
    std::size_t i = 0;
    for (const auto& o : oggetti) {
      s += (i++ % 16 == 0 ? "\n    " : " ") + std::to_string(numeri.at(o)) + ",";
    }
    s += "\n};\n";
    versioni += "    {" + std::to_string(versione) + ", " + nome + ", std::size(" + nome + ")},\n";
  }
  s += "\nconstexpr VersioneSchemaIncorporata VERSIONI[] = {\n" + versioni + "};\n\n}  // namespace\n\n";
  s += "const SchemaIncorporato SCHEMA_PROGETTO_INCORPORATO{\n    " + letterale(sqlite3_sourceid()) +
       ",\n    OGGETTI, std::size(OGGETTI), VERSIONI, std::size(VERSIONI)};\n\n}  // namespace vlm\n";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) fallisci("usage: vlm_schema_progetto_atteso <file.cpp>");
  const std::filesystem::path file = argv[1];
  const std::string atteso = sorgente_scrivi();
  auto attuale = file_leggi(file);
  if (attuale.ok() && *attuale == atteso) return 0;
  if (auto e = file_scrivi_atomico(file, atteso); !e.ok()) fallisci("cannot write " + file.string());
  return 0;
}
