#include "engine/line_normaliser.h"

#include "engine/math_spans.h"
#include "equation/bracket.h"

namespace plimora::engine {

using equation::괄호;

namespace {

const ustring kBeginTable = U"\\begin{table}";
const ustring kEndTable = U"\\end{table}";
const ustring kBeginFigure = U"\\begin{figure}";
const ustring kEndFigure = U"\\end{figure}";

// Removes every `command{...}`, the group ending at the first "}"; returns the first content.
ustring remove_flat_commands(ustring& text, ustring_view command, bool* found) {
  ustring first_content;
  *found = false;
  std::size_t from = 0;
  ustring head = ustring(command) + U"{";
  for (;;) {
    std::size_t p = find_from(text, head, from);
    if (p == npos) break;
    std::size_t close = text.find(U'}', p + head.size());
    if (close == npos) break;
    ustring content = text.substr(p + head.size(), close - p - head.size());
    if (!*found) {
      first_content = content;
      *found = true;
    }
    text.erase(p, close + 1 - p);
    from = p;
  }
  return first_content;
}

}  // namespace

ustring unwrap_table_floats(ustring text) {
  for (;;) {
    std::size_t s = text.find(kBeginTable);
    if (s == npos) break;
    std::size_t e = find_from(text, kEndTable, s + kBeginTable.size());
    if (e == npos) {
      text.erase(s, kBeginTable.size());
      break;
    }
    std::size_t end = e + kEndTable.size();
    ustring span = text.substr(s, end - s);
    bool found = false;
    remove_flat_commands(span, U"\\captionsetup", &found);
    ustring caption_content = remove_flat_commands(span, U"\\caption", &found);
    ustring caption = found ? caption_content + U"\\n" : ustring();
    span = replace_first(span, kBeginTable, U"");
    span = replace_first(span, kEndTable, U"");
    text = text.substr(0, s) + caption + strip(span) + text.substr(end);
  }
  return text;
}

ustring unwrap_figures(ustring text) {
  // A caption that repeats its own address can make the text grow with every figure; such
  // input is not a recognised page, and unwrapping stops well before memory runs out.
  const std::size_t limit = 16 * text.size() + 4096;
  for (;;) {
    if (text.size() > limit) break;
    std::size_t s = text.find(kBeginFigure);
    if (s == npos) break;
    std::size_t e = find_from(text, kEndFigure, s + kBeginFigure.size());
    if (e == npos) {
      text.erase(s, kBeginFigure.size());
      break;
    }
    std::size_t end = e + kEndFigure.size();
    ustring span = text.substr(s, end - s);
    ustring address;
    std::size_t g = span.find(U"\\includegraphics");
    if (g != npos) {
      std::size_t open = span.find(U'{', g);
      if (open != npos) {
        std::size_t close = span.find(U'}', open + 1);
        address = span.substr(open + 1, close == npos ? npos : close - open - 1);
      }
    }
    ustring caption;
    std::size_t c = span.find(U"\\caption{");
    if (c != npos) {
      std::size_t close = 괄호(span, U"{", U"}", static_cast<long long>(c));
      std::size_t from = c + 9;
      if (close > from) caption = span.substr(from, close - 1 - from);
    }
    ustring replacement;
    if (!address.empty()) {
      replacement = U"![](" + address + U")";
      if (!caption.empty()) replacement += U" " + caption;
    }
    text = text.substr(0, s) + replacement + text.substr(end);
  }
  return text;
}

ustring replace_fullwidth_parentheses(ustring_view text) {
  return replace_all(replace_all(text, U"（", U" ("), U"）", U") ");
}

ustring normalise_line(ustring text, const TextRewrite& np) {
  text = display_dollars_as_brackets(text);
  text = unwrap_table_floats(std::move(text));
  text = unwrap_figures(std::move(text));
  if (np) text = np(text);
  return replace_fullwidth_parentheses(text);
}

}  // namespace plimora::engine
