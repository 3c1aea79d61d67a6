/*
 * Turns a small subset of Markdown into PDF blocks, one line at a time. Lines gather in an open
 * paragraph, list or table, and a line of another kind closes what was open and appends it to the
 * result, so blocks come out in the order of the text. The final call closes whatever the last
 * line left open.
 */
#include "pdf/markdown.h"

#include "core/testo.h"
#include "pdf/caratteri.h"

#include <optional>
#include <string>

namespace vlm {

namespace {

// At most one of paragraph, list and table is open at any time, because each branch of riga closes
// the others before adding to its own. The order of the closing calls therefore does not matter.
class Conversione {
 public:
  void riga(std::string_view r) {
    if (!r.empty() && r[0] == '|') {
      chiudi_paragrafo();
      chiudi_elenco();
      if (r.find_first_not_of("|-: ") == std::string_view::npos) return;  // separator line
      // The outer bars are dropped first, or they would yield empty cells at both ends: "|a|b|"
      // becomes "a|b", then the cells a and b.
      r.remove_prefix(1);
      if (!r.empty() && r.back() == '|') r.remove_suffix(1);
      std::vector<std::string> celle;
      for (;;) {
        const std::size_t p = r.find('|');
        celle.push_back(testo_rifilato(r.substr(0, p)));
        if (p == std::string_view::npos) break;
        r.remove_prefix(p + 1);
      }
      // The first row of a table supplies its titles, with or without a separator line after it;
      // later rows are data.
      if (!tabella_)
        tabella_ = BloccoTabella{std::move(celle), {}, {}, {}, {}};
      else
        tabella_->righe.push_back(std::move(celle));
      return;
    }
    chiudi_tabella();
    if (r.empty()) {
      chiudi_paragrafo();
      chiudi_elenco();
    } else if (r.starts_with("### ")) {
      titolo(r.substr(4), 3);
    } else if (r.starts_with("## ")) {
      titolo(r.substr(3), 2);
    } else if (r.starts_with("# ")) {
      titolo(r.substr(2), 1);
    } else if (r.starts_with("- ") || r.starts_with("* ")) {
      chiudi_paragrafo();
      elenco_.emplace_back(r.substr(2));
    } else {
      chiudi_elenco();
      paragrafo_.emplace_back(r);
    }
  }

  // Callable only on an expiring object, since it moves the blocks out.
  std::vector<BloccoPdf> fine() && {
    chiudi_tabella();
    chiudi_paragrafo();
    chiudi_elenco();
    return std::move(blocchi_);
  }

 private:
  void titolo(std::string_view testo, std::uint8_t livello) {
    chiudi_paragrafo();
    chiudi_elenco();
    blocchi_.push_back(BloccoTitolo{std::string(testo), livello});
  }
  void chiudi_paragrafo() {
    if (paragrafo_.empty()) return;
    std::string testo;
    for (std::size_t i = 0; i < paragrafo_.size(); ++i) {
      if (i) testo.push_back('\n');
      testo += paragrafo_[i];
    }
    blocchi_.push_back(BloccoParagrafo{marcatura_frammenti(testo)});
    paragrafo_.clear();
  }
  void chiudi_elenco() {
    if (elenco_.empty()) return;
    blocchi_.push_back(BloccoElenco{std::move(elenco_)});
    elenco_.clear();
  }
  void chiudi_tabella() {
    if (!tabella_) return;
    blocchi_.push_back(std::move(*tabella_));
    tabella_.reset();
  }

  std::vector<BloccoPdf> blocchi_;
  std::vector<std::string> paragrafo_;
  std::vector<std::string> elenco_;
  std::optional<BloccoTabella> tabella_;
};

}  // namespace

std::vector<BloccoPdf> markdown_blocchi(std::string_view testo) {
  Conversione c;
  for (;;) {
    const std::size_t lf = testo.find('\n');
    std::string_view r = testo.substr(0, lf);
    // A carriage return is dropped only when a line feed follows it.
    if (lf != std::string_view::npos && !r.empty() && r.back() == '\r') r.remove_suffix(1);
    c.riga(testo_rifila(r));
    if (lf == std::string_view::npos) break;
    testo.remove_prefix(lf + 1);
  }
  return std::move(c).fine();
}

}  // namespace vlm
