#include "script_checker.h"

#include <fstream>
#include <stdexcept>

#include "core/unicode_class.h"

namespace plimora::equation::testing {
namespace {

bool is_letter(char32_t c) { return is_ascii_letter(c); }
bool is_digit_char(char32_t c) { return is_ascii_digit(c); }

bool equals_lower(ustring_view word, std::u32string_view lower) {
  return to_lower(word) == lower;
}

}  // namespace

std::vector<ScriptWord> command_words(ustring_view script) {
  std::vector<ScriptWord> words;
  int depth = 0;
  // Depth of the group that holds the active "rm"; -1 when text is italic.
  int upright_depth = -1;
  bool quoted = false;
  std::size_t i = 0;
  while (i < script.size()) {
    char32_t c = script[i];
    if (c == U'"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    if (quoted) {
      ++i;
      continue;
    }
    if (c == U'{') {
      ++depth;
      ++i;
      continue;
    }
    if (c == U'}') {
      --depth;
      if (upright_depth >= 0 && depth < upright_depth) upright_depth = -1;
      ++i;
      continue;
    }
    if (!is_letter(c)) {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < script.size() && is_letter(script[i])) ++i;
    while (i < script.size() && is_digit_char(script[i])) ++i;
    ustring word(script.substr(start, i - start));
    if (equals_lower(word, U"rm")) {
      upright_depth = depth;
      words.push_back({word, start});
      continue;
    }
    if (equals_lower(word, U"it")) {
      upright_depth = -1;
      words.push_back({word, start});
      continue;
    }
    if (upright_depth >= 0) continue;
    words.push_back({word, start});
  }
  return words;
}

ScriptChecker ScriptChecker::from_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read keyword list " + path);
  std::vector<std::string> keywords;
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    keywords.push_back(line);
  }
  if (keywords.empty()) throw std::runtime_error("no keyword in " + path);
  return ScriptChecker(keywords);
}

ScriptChecker::ScriptChecker(const std::vector<std::string>& keywords) {
  for (const auto& k : keywords) keywords_.insert(to_lower(U(k)));
}

bool ScriptChecker::is_keyword(ustring_view word) const {
  return keywords_.count(to_lower(word)) > 0;
}

bool ScriptChecker::is_variable_name(ustring_view word) {
  if (word.empty() || !is_letter(word[0])) return false;
  std::size_t letters = 0;
  while (letters < word.size() && is_letter(word[letters])) ++letters;
  for (std::size_t i = letters; i < word.size(); ++i)
    if (!is_digit_char(word[i])) return false;
  if (letters == 1) return true;
  for (std::size_t i = 0; i < letters; ++i)
    if (!(word[i] >= U'A' && word[i] <= U'Z')) return false;
  return true;
}

std::vector<ScriptWord> ScriptChecker::unknown_words(ustring_view script) const {
  std::vector<ScriptWord> unknown;
  for (auto& w : command_words(script))
    if (!is_keyword(w.word) && !is_variable_name(w.word)) unknown.push_back(w);
  return unknown;
}

std::string ScriptChecker::report(ustring_view script) const {
  std::string out;
  for (const auto& w : unknown_words(script)) {
    if (!out.empty()) out += ' ';
    out += S(w.word) + "@" + std::to_string(w.position);
  }
  return out;
}

}  // namespace plimora::equation::testing
