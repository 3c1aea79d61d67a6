#include "shell/ponte.h"

#include "core/risultato.h"

namespace vlm {

MessaggioPonte ponte_leggi_messaggio(std::string_view testo) {
  MessaggioPonte m;
  auto letto = json_leggi(testo);
  if (!letto.ok()) {
    m.rifiuto = "invalid message: not JSON";
    return m;
  }
  const Json& v = *letto;
  if (!v.is_object() || !v.contains("cmd") || !v["cmd"].is_string()) {
    m.rifiuto = "invalid message: no command name";
    return m;
  }
  m.nome = v["cmd"].get<std::string>();
  if (m.nome.empty()) {
    m.rifiuto = "invalid message: no command name";
    return m;
  }
  if (!v.contains("args") || v["args"].is_null()) {
    m.argomenti = json_oggetto();
  } else if (v["args"].is_object()) {
    m.argomenti = v["args"];
  } else {
    m.rifiuto = "invalid args for command " + m.nome + ": expected an object";
  }
  return m;
}

std::string base64_codifica(std::string_view byte) {
  static constexpr char ALFABETO[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((byte.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= byte.size(); i += 3) {
    unsigned n = (static_cast<unsigned char>(byte[i]) << 16) | (static_cast<unsigned char>(byte[i + 1]) << 8) |
                 static_cast<unsigned char>(byte[i + 2]);
    out += ALFABETO[(n >> 18) & 63];
    out += ALFABETO[(n >> 12) & 63];
    out += ALFABETO[(n >> 6) & 63];
    out += ALFABETO[n & 63];
  }
  std::size_t resto = byte.size() - i;
  if (resto > 0) {
    unsigned n = static_cast<unsigned char>(byte[i]) << 16;
    if (resto == 2) n |= static_cast<unsigned char>(byte[i + 1]) << 8;
    out += ALFABETO[(n >> 18) & 63];
    out += ALFABETO[(n >> 12) & 63];
    out += resto == 2 ? ALFABETO[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string ponte_risposta_testo(const RispostaComando& r) {
  Json busta = json_oggetto();
  switch (r.tipo) {
    case RispostaComando::Tipo::Valore:
      busta["ok"] = r.valore;
      break;
    case RispostaComando::Tipo::Errore:
      busta["err"] = r.valore;
      break;
    case RispostaComando::Tipo::Rifiuto:
      busta["err"] = r.testo;
      break;
    case RispostaComando::Tipo::Byte:
      busta["byte"] = base64_codifica(r.byte);
      break;
  }
  return json_scrivi(busta);
}

RispostaComando ponte_rifiuto(std::string testo) {
  RispostaComando r;
  r.tipo = RispostaComando::Tipo::Rifiuto;
  r.testo = std::move(testo);
  return r;
}

CodaLavori::CodaLavori() : thread_([this] { ciclo(); }) {}

CodaLavori::~CodaLavori() { ferma(); }

void CodaLavori::accoda(std::function<void()> lavoro) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (fermo_) return;
    lavori_.push_back(std::move(lavoro));
  }
  cv_.notify_one();
}

void CodaLavori::ferma() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    fermo_ = true;
    lavori_.clear();
  }
  cv_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void CodaLavori::ciclo() {
  while (true) {
    std::function<void()> lavoro;
    {
      std::unique_lock<std::mutex> g(mutex_);
      cv_.wait(g, [this] { return fermo_ || !lavori_.empty(); });
      if (fermo_) return;
      lavoro = std::move(lavori_.front());
      lavori_.pop_front();
    }
    lavoro();
  }
}

}  // namespace vlm
