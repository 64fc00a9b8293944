#include "engine/choice_layout.h"

#include <array>

#include "engine/math_spans.h"

namespace plimora::engine {

namespace {

bool is_label_at(ustring_view t, std::size_t i) {
  return i + 2 < t.size() && t[i] == U'(' && t[i + 1] >= U'1' && t[i + 1] <= U'5' && t[i + 2] == U')';
}

// The last occurrence of `what` that ends at or before `end`.
std::size_t rfind_before(ustring_view text, ustring_view what, std::size_t end) {
  if (end < what.size()) return npos;
  return text.substr(0, end).rfind(what);
}

// First occurrence replaced, in place.
void first(ustring& text, const char* from, const char* to) { text = replace_first(text, U(from), U(to)); }

// Rewrites the first "(1)" … "(5)" of the tail, in that order, with the layout's five labels.
void relabel(ustring& tail, const std::array<const char*, 5>& labels) {
  static const char* const kLabels[5] = {"(1)", "(2)", "(3)", "(4)", "(5)"};
  for (int i = 0; i < 5; ++i) first(tail, kLabels[i], labels[i]);
}

}  // namespace

ustring classify_choice_labels(ustring_view text) {
  ustring out;
  out.reserve(text.size() + 8);
  std::size_t dollars = 0;
  std::size_t display = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_label_at(text, i) && (dollars % 2 == 1 || display % 2 == 1)) {
      out += U'(';
      out += U' ';
      out += text[i + 1];
      out += U' ';
      out += U')';
      i += 2;
      continue;
    }
    char32_t c = text[i];
    if (c == U'$' && !is_escaped_dollar(text, i)) ++dollars;
    if ((c == U'[' || c == U']') && i > 0 && text[i - 1] == U'\\') ++display;
    out += c;
  }
  return out;
}

std::size_t choice_set_start(ustring_view text) {
  std::size_t p = text.rfind(U"(5)");
  if (p == npos) return npos;
  for (const char32_t* label : {U"(4)", U"(3)", U"(2)", U"(1)"}) {
    p = rfind_before(text, label, p);
    if (p == npos) return npos;
  }
  return p;
}

ustring delete_soft_breaks(ustring text, const std::function<void()>& on_runaway) {
  for (int pass = 0;; ++pass) {
    if (!contains(text, U"\\p")) break;
    if (pass == 100) {
      if (on_runaway) on_runaway();
      break;
    }
    text = replace_all(text, U"\\p", U"");
  }
  return text;
}

ustring tab_layout(ustring tail) {
  relabel(tail, {"\\n\\::보기①", "\t②", "\\::보기\t③", "\t④", "\\::보기\t⑤"});
  return tail;
}

ustring stacked_layout(ustring tail) {
  relabel(tail, {"\\n①", "\\p②", "\\p③", "\\p④", "\\p⑤"});
  return tail;
}

// Every "\n" break marker (never a command such as "\neq") replaced by `to`; with
// `collapse`, two markers in a row count as one.
ustring replace_break_markers(ustring_view text, ustring_view to, bool collapse) {
  ustring out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool marker = text[i] == U'\\' && i + 1 < text.size() && text[i + 1] == U'n' && !is_n_command_at(text, i);
    if (!marker) {
      out += text[i];
      continue;
    }
    bool next_marker = i + 3 < text.size() && text[i + 2] == U'\\' && text[i + 3] == U'n' && !is_n_command_at(text, i + 2);
    out.append(to);
    i += collapse && next_marker ? 3 : 1;
  }
  return out;
}

ustring oen_layout(ustring tail) {
  tail = replace_break_markers(tail, U"\\n", true);
  relabel(tail, {"\\::보기①", "②", "\\::보기③", "\\::보기④", "⑤"});
  tail = replace_break_markers(tail, U"\\n\\::보기", false);
  tail = replace_all(tail, U"::::", U"\\t");
  return tail;
}

ustring lay_out_choices(ustring_view text, bool oen, const std::function<void()>& on_runaway) {
  // Without a "(5)" there is no set, and the spaced labels are turned back by the caller.
  if (text.find(U"(5)") == npos) return ustring(text);
  ustring classified = classify_choice_labels(text);
  std::size_t cut = choice_set_start(classified);
  if (cut == npos) return classified;
  ustring head = classified.substr(0, cut);
  ustring tail = classified.substr(cut);
  if (oen) {
    tail = oen_layout(std::move(tail));
  } else {
    tail = delete_soft_breaks(std::move(tail), on_runaway);
    tail = contains(tail, U"::::") ? tab_layout(std::move(tail)) : stacked_layout(std::move(tail));
  }
  return head + tail;
}

}  // namespace plimora::engine
