#include "engine/math_spans.h"

#include <algorithm>

namespace plimora::engine {

namespace {

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// LaTeX command names beginning with "n", as recognition writes them.
const ustring_view kNCommands[] = {
    U"nabla", U"natural", U"ncong", U"ne", U"nearrow", U"neg", U"negmedspace", U"negthickspace",
    U"negthinspace", U"neq", U"newline", U"nexists", U"ngeq", U"ngeqslant", U"ngtr", U"ni", U"nleftarrow",
    U"nLeftarrow", U"nleftrightarrow", U"nleq", U"nleqslant", U"nless", U"nmid", U"nolimits", U"not",
    U"notin", U"nparallel", U"nprec", U"nrightarrow", U"nRightarrow", U"nsim", U"nsubset", U"nsubseteq",
    U"nsucc", U"nsupset", U"nsupseteq", U"nu", U"nvdash", U"nwarrow"};

}  // namespace

bool is_n_command_at(ustring_view text, std::size_t i) {
  if (i + 2 >= text.size() || text[i] != U'\\' || text[i + 1] != U'n') return false;
  std::size_t end = i + 1;
  while (end < text.size() && is_ascii_letter(text[end])) ++end;
  ustring_view name = text.substr(i + 1, end - i - 1);
  return std::find(std::begin(kNCommands), std::end(kNCommands), name) != std::end(kNCommands);
}

ustring soft_breaks(ustring_view text) {
  ustring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'\\' && i + 1 < text.size() && text[i + 1] == U'n' && !is_n_command_at(text, i)) {
      out += U"\\p";
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

bool is_escaped_dollar(ustring_view text, std::size_t i) {
  // "\\$" is a LaTeX line end followed by a delimiter; count the backslashes.
  std::size_t slashes = 0;
  while (slashes < i && text[i - 1 - slashes] == U'\\') ++slashes;
  return slashes % 2 == 1;
}

ustring display_dollars_as_brackets(ustring_view text) {
  std::vector<std::size_t> opens;
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == U'$' && text[i + 1] == U'$' && !is_escaped_dollar(text, i)) {
      opens.push_back(i);
      ++i;
    }
  if (opens.size() < 2) return ustring(text);
  ustring out;
  out.reserve(text.size() + opens.size());
  std::size_t from = 0;
  for (std::size_t k = 0; k + 1 < opens.size(); k += 2) {
    out.append(text.substr(from, opens[k] - from));
    out += U"\\[";
    out.append(text.substr(opens[k] + 2, opens[k + 1] - opens[k] - 2));
    out += U"\\]";
    from = opens[k + 1] + 2;
  }
  out.append(text.substr(from));
  return out;
}

std::vector<bool> inside_math(ustring_view text) {
  std::vector<bool> in(text.size(), false);
  bool dollar = false;
  bool display = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!dollar && text.compare(i, 2, U"\\[") == 0) {
      display = true;
      in[i] = in[i + 1] = true;
      ++i;
      continue;
    }
    if (display && text.compare(i, 2, U"\\]") == 0) {
      display = false;
      in[i] = in[i + 1] = true;
      ++i;
      continue;
    }
    if (!display && text[i] == U'$' && !is_escaped_dollar(text, i)) {
      in[i] = true;
      dollar = !dollar;
      continue;
    }
    in[i] = dollar || display;
  }
  return in;
}

}  // namespace plimora::engine
