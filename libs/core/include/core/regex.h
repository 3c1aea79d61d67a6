#pragma once
// Regular expressions (PCRE2 with UTF and UCP), compiled once, with match limits.
// Keep instances as function-local statics so each pattern is compiled on first use.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

class Regex {
 public:
  // The pattern must be valid: a pattern of the program that does not compile is
  // an invariant violation and ends the process.
  explicit Regex(std::string_view modello, bool ignora_maiuscole = false);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // Does the pattern match somewhere in the text? (anchor it with ^…$ for whole texts)
  bool trova(std::string_view testo) const;
  // The groups of the first match (group 0 is the whole match); an unset group is "".
  std::optional<std::vector<std::string>> cattura(std::string_view testo) const;
  // Every match with its groups, left to right.
  std::vector<std::vector<std::string>> tutte(std::string_view testo) const;

 private:
  void* codice_;
};

}  // namespace vlm
