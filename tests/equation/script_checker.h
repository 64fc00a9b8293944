// Test helper: finds the words of an equation script that the word processor would not know.
// A word is a run of ASCII letters with the digits that follow it ("x2", "alpha"). A word
// passes when it is a keyword of the equation-script reference (case-insensitive) or a
// variable name: one letter with optional digits, or a run of capitals (point names such as
// AB or ABC). Digits, Hangul, the quarter and full spaces and other symbols are not words.
// Text the script sets upright on purpose is not checked: words after "rm" up to "it" or the
// end of the group holding the "rm", and text between double quotes.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "core/ustring.h"

namespace plimora::equation::testing {

struct ScriptWord {
  ustring word;
  std::size_t position = 0;  // code points from the start of the script
};

// Every word of the script that is a command or a name, in order, with the upright-text
// and quoted parts left out.
std::vector<ScriptWord> command_words(ustring_view script);

class ScriptChecker {
 public:
  // One keyword a line; blank lines and lines starting with "#" are skipped.
  // Throws std::runtime_error when the file cannot be read or holds no keyword.
  static ScriptChecker from_file(const std::string& path);
  explicit ScriptChecker(const std::vector<std::string>& keywords);

  bool is_keyword(ustring_view word) const;
  static bool is_variable_name(ustring_view word);
  // The words of the script that are neither keywords nor variable names.
  std::vector<ScriptWord> unknown_words(ustring_view script) const;
  // The same, as one readable line ("dfrac@3 mathrm@10"); empty when every word passes.
  std::string report(ustring_view script) const;
  std::size_t keyword_count() const { return keywords_.size(); }

 private:
  std::set<ustring> keywords_;  // lower case
};

}  // namespace plimora::equation::testing
