// Placeholder expansion of a large safety-document text.
#include "aree.h"

namespace vlm::banco {

namespace {

// A safety-document text of at least `kib` KiB: prose lines with single-line placeholders
// (compact and with inner blanks), names that are no placeholder or not in the catalogue,
// stray braces, and a register table every 64 lines.
std::string testo_segnaposti(std::size_t kib) {
  std::string t;
  const std::size_t obiettivo = kib * 1024;
  for (std::size_t i = 0; t.size() < obiettivo; ++i) {
    t += fmt::format(
        "{}. The SIS of {{{{ project.name }}}} ({{{{project.code}}}}), revision {{{{document.revision}}}} of "
        "{{{{date}}}}, status {{{{document.status}}}}; {{{{Project.Name}}}} and {{{{ project.nothing }}}} stay as "
        "written, so do {{ and }} and {{x}}.\r\n",
        i);
    if (i % 64 == 63) t += "\r\nHazards (generated):\r\n\r\n{{hazards.summary}}\r\n\r\n";
  }
  return t;
}

// The floor of the same text work: the request read as JSON, one scan of the text that
// copies it with each known placeholder replaced by its value (looked up in a map, no
// database), and the answer written as JSON.
std::string espansione_grezza(const std::string& riga_richiesta, const std::map<std::string, std::string>& valori,
                              std::string& out) {
  auto richiesta = json_leggi(riga_richiesta);
  if (!richiesta.ok()) return {};
  const std::string& t = (*richiesta)["args"]["contenuto"].get_ref<const std::string&>();
  out.clear();
  out.reserve(t.size() + t.size() / 8);
  std::size_t copiato = 0;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t p = t.find("{{", pos);
    if (p == std::string::npos) break;
    const std::size_t q = t.find("}}", p + 2);
    if (q == std::string::npos) break;
    std::string_view nome(t.data() + p + 2, q - p - 2);
    while (!nome.empty() && nome.front() == ' ') nome.remove_prefix(1);
    while (!nome.empty() && nome.back() == ' ') nome.remove_suffix(1);
    const auto v = valori.find(std::string(nome));
    if (v != valori.end()) {
      out.append(t, copiato, p - copiato);
      out += v->second;
      copiato = q + 2;
    }
    pos = q + 2;
  }
  out.append(t, copiato);
  Json risposta = Json::object();
  risposta["ok"] = out;
  return json_scrivi(risposta);
}

}  // namespace

// docmd_espandi of a large text on the small project, beside the raw text floor.
Esito misura_espansione(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella,
                        std::vector<std::string>& note) {
  const std::string testo = testo_segnaposti(amb.dim.testo_kib);
  const std::string dimensione = fmt::format("{:.2f} MiB text", static_cast<double>(testo.size()) / (1 << 20));
  avanzamento("measuring docmd_espandi of a " + dimensione + " on " + p.nome);
  // The values the floor puts in, as the program gives them.
  std::map<std::string, std::string> valori;
  for (const char* nome :
       {"project.name", "project.code", "document.revision", "date", "document.status", "hazards.summary"}) {
    Json args = Json::object();
    args["tipo"] = "fsmp";
    args["contenuto"] = fmt::format("{{{{{}}}}}", nome);
    VLM_ASSEGNA(Risposta r, comando(*p.sessione, "docmd_espandi", std::move(args)));
    VLM_ASSEGNA(Json v, valore_json(r));
    if (!v.is_string()) return errore_banco("bench.unexpected_answer", r.testo.substr(0, 800));
    valori[nome] = v.get<std::string>();
  }
  Json args = Json::object();
  args["tipo"] = "fsmp";
  args["contenuto"] = testo;
  Json richiesta = Json::object();
  richiesta["cmd"] = "docmd_espandi";
  richiesta["args"] = args;
  const std::string riga_richiesta = json_scrivi(richiesta);
  Risposta r;
  std::string out;
  std::string risposta_grezza;
  auto per_comando = [&](int) -> Risultato<double> {
    VLM_PROVA(comando(*p.sessione, "docmd_espandi", args, r));
    return r.ms;
  };
  auto per_base = [&](int) -> Risultato<double> {
    const auto inizio = Orologio::now();
    risposta_grezza = espansione_grezza(riga_richiesta, valori, out);
    return ms_da(inizio);
  };
  VLM_ASSEGNA(Mediane m, alterna(amb.dim.corse_pesanti, 1, per_comando, per_base));
  tabella.push_back(riga_rapporto("docmd_espandi", dimensione, m, "raw JSON + scan/copy + JSON", 4));
  tabella.push_back(RigaTabella{"  elapsed", dimensione, m.corse, ms_testo(m.comando), "", "request to answer", "",
                                "< 1000 ms", m.comando < 1000, carico_leggi()});
  if (risposta_grezza != r.testo) note.push_back("the raw expansion gave a different text than docmd_espandi answered");
  return successo();
}

}  // namespace vlm::banco
