// Fuzzing target of the request codec: any bytes as a request line. A readable request
// has every member of its arguments taken out by every kind of argument reader; the
// answer written for what was read must read back as the same value.
#include "app/codifica.h"
#include "core/json.h"
#include "core/risultato.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vlm::Argomenti;
using vlm::Json;
using vlm::Richiesta;
using vlm::RispostaComando;

[[noreturn]] void difetto(const char* cosa, const std::string& testo) {
  std::fprintf(stderr, "%s: %s\n", cosa, testo.c_str());
  std::abort();
}

Json di_interi(const std::vector<std::int64_t>& v) {
  Json j = Json::array();
  for (auto n : v) j.push_back(n);
  return j;
}

Json di_testi(const std::vector<std::string>& v) {
  Json j = Json::array();
  for (const auto& t : v) j.push_back(t);
  return j;
}

template <class T>
Json di_opzionale(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// Each kind read with a reader of its own, so that a refusal of one kind does not hide
// the others; a refusal gives its text.
Json leggi_con_ogni_tipo(const Richiesta& r, const std::string& chiave) {
  using Lettura = Json (*)(Argomenti&, const std::string&);
  static constexpr std::pair<const char*, Lettura> TIPI[] = {
      {"intero", [](Argomenti& a, const std::string& k) { return Json(a.intero(k)); }},
      {"intero_opzionale", [](Argomenti& a, const std::string& k) { return di_opzionale(a.intero_opzionale(k)); }},
      {"testo", [](Argomenti& a, const std::string& k) { return Json(a.testo(k)); }},
      {"testo_opzionale", [](Argomenti& a, const std::string& k) { return di_opzionale(a.testo_opzionale(k)); }},
      {"percorso", [](Argomenti& a, const std::string& k) { return Json(a.percorso(k)); }},
      {"percorso_opzionale", [](Argomenti& a, const std::string& k) { return di_opzionale(a.percorso_opzionale(k)); }},
      {"booleano", [](Argomenti& a, const std::string& k) { return Json(a.booleano(k)); }},
      {"valore", [](Argomenti& a, const std::string& k) { return a.valore(k); }},
      {"valore_opzionale", [](Argomenti& a, const std::string& k) { return di_opzionale(a.valore_opzionale(k)); }},
      {"oggetto", [](Argomenti& a, const std::string& k) { return a.oggetto(k); }},
      {"oggetto_opzionale", [](Argomenti& a, const std::string& k) { return di_opzionale(a.oggetto_opzionale(k)); }},
      {"interi", [](Argomenti& a, const std::string& k) { return di_interi(a.interi(k)); }},
      {"interi_opzionali",
       [](Argomenti& a, const std::string& k) {
         auto v = a.interi_opzionali(k);
         return v ? di_interi(*v) : Json(nullptr);
       }},
      {"testi", [](Argomenti& a, const std::string& k) { return di_testi(a.testi(k)); }},
  };
  Json letti = Json::object();
  for (const auto& [tipo, lettura] : TIPI) {
    Argomenti a(r.nome, r.argomenti, &r.duplicati);
    Json v = lettura(a, chiave);
    letti[tipo] = a.fallito() ? Json(a.testo_rifiuto()) : std::move(v);
  }
  return letti;
}

// The answer text must be JSON that holds exactly the value under "ok" or "err".
void risposta_verifica(RispostaComando risposta, const char* membro, const Json& atteso) {
  const std::string testo = vlm::risposta_testo(risposta);
  auto letto = vlm::json_leggi(testo);
  if (!letto.ok()) difetto("answer is not JSON", testo);
  if (!letto->is_object() || letto->size() != 1 || !letto->contains(membro))
    difetto("answer of the wrong shape", testo);
  // The reader sorts every object; the value compared is sorted likewise.
  Json ordinato = atteso;
  vlm::json_ordina_tutto(ordinato);
  if (!vlm::json_uguali((*letto)[membro], ordinato)) difetto("answer does not read back as its value", testo);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t dimensione) {
  const std::string_view testo(reinterpret_cast<const char*>(dati), dimensione);
  const Richiesta r = vlm::richiesta_leggi(testo);
  if (!r.rifiuto.empty()) {
    risposta_verifica(RispostaComando::di_rifiuto(r.rifiuto), "err", Json(r.rifiuto));
    return 0;
  }
  if (!r.argomenti.is_object()) difetto("arguments are not an object", std::string(testo));

  Json valore = Json::object();
  for (auto it = r.argomenti.begin(); it != r.argomenti.end(); ++it) {
    valore[it.key()] = leggi_con_ogni_tipo(r, it.key());
  }
  // One reader taking every argument in turn: after the first refusal the later reads
  // do nothing, and the end of reading fails.
  Argomenti insieme(r.nome, r.argomenti, &r.duplicati);
  for (auto it = r.argomenti.begin(); it != r.argomenti.end(); ++it) {
    (void)insieme.intero(it.key());
    (void)insieme.testi(it.key());
  }
  (void)insieme.oggetto("");
  const vlm::Esito fine = insieme.fine();
  if (fine.ok() == insieme.fallito()) difetto("end of reading disagrees with the refusal", std::string(testo));
  if (!fine.ok()) {
    risposta_verifica(RispostaComando::di_errore(fine.errore()), "err", vlm::errore_json(fine.errore()));
    risposta_verifica(RispostaComando::di_rifiuto(insieme.testo_rifiuto()), "err", Json(insieme.testo_rifiuto()));
  }

  risposta_verifica(RispostaComando::di_valore(valore), "ok", valore);
  return 0;
}
