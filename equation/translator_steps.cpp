#include "equation/translator_steps.h"

#include <algorithm>

#include "core/unicode_class.h"
#include "equation/bracket.h"
#include "equation/rewriters.h"

namespace plimora::equation {

namespace {

// F[a, b) with both bounds clamped to the text.
ustring sub(const ustring& f, std::size_t a, std::size_t b) {
  a = std::min(a, f.size());
  b = std::min(b, f.size());
  return b > a ? f.substr(a, b - a) : ustring();
}

ustring from_pos(const ustring& f, std::size_t a) { return a < f.size() ? f.substr(a) : ustring(); }

long long at(std::size_t p) { return static_cast<long long>(p); }

// The match, or nothing when no group balances (see BracketMatch::found).
std::optional<std::size_t> match(const ustring& f, ustring_view open, ustring_view close,
                                 std::size_t from) {
  BracketMatch m = match_bracket(f, open, close, at(from));
  if (!m.found) return std::nullopt;
  return m.end;
}

// Replaces in place, without a copy when the text does not occur.
void replace_in(ustring& f, ustring_view from, ustring_view to) {
  if (f.find(from) != npos) f = replace_all(f, from, to);
}

std::size_t occurrences(const ustring& f, ustring_view what) {
  std::size_t n = 0;
  for (std::size_t p = f.find(what); p != npos; p = f.find(what, p + 1)) ++n;
  return n;
}

// Pads each row with "&" to the largest count among them.
void pad_rows(std::vector<ustring>& rows) {
  std::size_t most = 0;
  for (const ustring& r : rows) most = std::max(most, count(r, U"&"));
  for (ustring& r : rows) {
    std::size_t have = count(r, U"&");
    if (have < most) r.append(most - have, U'&');
  }
}

// Letters Unicode keeps in the Letterlike Symbols block.
char32_t letterlike(char32_t style, char32_t letter) {
  struct Entry { char32_t style, letter, code; };
  static const Entry table[] = {
      {U'b', U'C', 0x2102}, {U'b', U'H', 0x210D}, {U'b', U'N', 0x2115}, {U'b', U'P', 0x2119},
      {U'b', U'Q', 0x211A}, {U'b', U'R', 0x211D}, {U'b', U'Z', 0x2124},
      {U'c', U'B', 0x212C}, {U'c', U'E', 0x2130}, {U'c', U'F', 0x2131}, {U'c', U'H', 0x210B},
      {U'c', U'I', 0x2110}, {U'c', U'L', 0x2112}, {U'c', U'M', 0x2133}, {U'c', U'R', 0x211B},
      {U'f', U'C', 0x212D}, {U'f', U'H', 0x210C}, {U'f', U'I', 0x2111}, {U'f', U'R', 0x211C},
      {U'f', U'Z', 0x2128},
  };
  for (const Entry& e : table)
    if (e.style == style && e.letter == letter) return e.code;
  return 0;
}

// "\mathbb{X}", "\mathcal{X}", "\mathfrak{X}" with X a capital letter, as one character.
ustring styled_capitals(const ustring& f) {
  struct Style { ustring_view name; char32_t tag; char32_t base; };
  static const Style styles[] = {{U"\\mathbb{", U'b', 0x1D538},
                                 {U"\\mathcal{", U'c', 0x1D49C},
                                 {U"\\mathfrak{", U'f', 0x1D504}};
  if (f.find(U"\\math") == npos) return f;
  ustring out;
  out.reserve(f.size());
  std::size_t i = 0;
  while (i < f.size()) {
    bool done = false;
    if (f[i] == U'\\') {
      for (const Style& s : styles) {
        std::size_t n = s.name.size();
        if (f.compare(i, n, s.name) == 0 && i + n + 1 < f.size() && f[i + n] >= U'A' &&
            f[i + n] <= U'Z' && f[i + n + 1] == U'}') {
          char32_t letter = f[i + n];
          char32_t c = letterlike(s.tag, letter);
          out.push_back(c ? c : s.base + (letter - U'A'));
          i += n + 2;
          done = true;
          break;
        }
      }
    }
    if (!done) out.push_back(f[i++]);
  }
  return out;
}

}  // namespace

bool digits_as_text(const EquationOptions& options, const ustring& f) {
  if (options.수수 != 0) return false;
  bool any = false;
  for (char32_t c : f) {
    if (c == U'$' || c == U' ') continue;
    if (!is_digit(c)) return false;
    any = true;
  }
  return any;
}

namespace steps {

ustring substack(ustring f) {
  // Each pass removes the nine characters of "\substack".
  for (std::size_t p = f.find(U"\\substack"); p != npos; p = f.find(U"\\substack")) {
    std::size_t e = 괄호(f, U"{", U"}", at(p));
    f = sub(f, 0, p) + replace_all(sub(f, p + 9, e), U"\\\\", U"") + from_pos(f, e);
  }
  return f;
}

ustring underset(ustring f) {
  // Each pass turns one "underset" into "UNDEROVER" and makes no new one.
  while (contains(f, U"\\underset")) {
    std::size_t p = f.find(U"underset");
    std::size_t e1 = 괄호(f, U"{", U"}", at(p));
    std::size_t e2 = 괄호(f, U"{", U"}", at(e1));
    f = sub(f, 0, p) + U"UNDEROVER" + sub(f, e1, e2) + U"_" + sub(f, p + 8, e1) + from_pos(f, e2);
  }
  return f;
}

namespace {

// The brace group that starts at `open` ("{...}"), or nothing when `open` holds no "{".
std::optional<std::pair<std::size_t, std::size_t>> group_at(const ustring& f, std::size_t open) {
  if (open >= f.size() || f[open] != U'{') return std::nullopt;
  auto e = match(f, U"{", U"}", open);
  if (!e) return std::nullopt;
  return std::make_pair(open, *e);
}

std::size_t skip_blanks(const ustring& f, std::size_t i) {
  while (i < f.size() && f[i] == U' ') ++i;
  return i;
}

}  // namespace

ustring stacked_symbols(ustring f) {
  // "\overset{A}{B}" and "\stackrel{A}{B}" set A over B, as "\underset" sets a group under
  // another; the arc over a segment ("{\frown}") is left to the mathematical map.
  for (ustring_view command : {U"\\overset", U"\\stackrel"}) {
    std::size_t from = 0;
    for (std::size_t p = f.find(command, from); p != npos; p = f.find(command, from)) {
      auto top = group_at(f, skip_blanks(f, p + command.size()));
      auto base = top ? group_at(f, skip_blanks(f, top->second)) : std::nullopt;
      if (!top || !base || sub(f, top->first, top->second) == U"{\\frown}") {
        from = p + 1;
        continue;
      }
      f = sub(f, 0, p) + U"UNDEROVER" + sub(f, base->first, base->second) + U"^" +
          sub(f, top->first, top->second) + from_pos(f, base->second);
    }
  }
  return f;
}

ustring boxes_and_braces(ustring f) {
  // A boxed result keeps its content as one group (the script draws no box); a brace under
  // a group becomes the group underlined with its label set under it.
  for (std::size_t p = f.find(U"\\boxed"); p != npos; p = f.find(U"\\boxed")) {
    auto g = group_at(f, skip_blanks(f, p + 6));
    if (!g) {
      f.erase(p, 6);
      continue;
    }
    f = sub(f, 0, p) + sub(f, g->first, g->second) + from_pos(f, g->second);
  }
  std::size_t from = 0;
  for (std::size_t p = f.find(U"\\underbrace", from); p != npos; p = f.find(U"\\underbrace", from)) {
    auto g = group_at(f, skip_blanks(f, p + 11));
    if (!g) {
      from = p + 1;
      continue;
    }
    ustring body = U"{under" + sub(f, g->first, g->second) + U"}";
    std::size_t after = skip_blanks(f, g->second);
    if (after < f.size() && f[after] == U'_') {
      std::size_t label_at = skip_blanks(f, after + 1);
      auto label = group_at(f, label_at);
      std::size_t end = label ? label->second : std::min(label_at + 1, f.size());
      ustring text = label ? sub(f, label->first, label->second) : U"{" + sub(f, label_at, end) + U"}";
      f = sub(f, 0, p) + U"UNDEROVER" + body + U"_" + text + from_pos(f, end);
    } else {
      f = sub(f, 0, p) + body + from_pos(f, g->second);
    }
  }
  return f;
}

ustring long_division(ustring f) {
  // Each pass replaces one array by its rewrite, which removes that "\begin{array}"; the
  // step also ends when a rewrite leaves as many arrays as before. Text of the fragment
  // outside the array stays around the rewrite.
  while (contains(f, U"longdiv")) {
    std::size_t l = f.find(U"longdiv");
    std::size_t s = f.find(U"\\begin{array}");
    if (s == npos || s + 13 > l) break;
    auto e = match(f, U"\\begin{array}", U"\\end{array}", s);
    if (!e) break;
    std::size_t arrays = occurrences(f, U"\\begin{array}");
    f = sub(f, 0, s) + 나누기(f, s, *e) + from_pos(f, *e + 10);
    if (occurrences(f, U"\\begin{array}") >= arrays) break;
  }
  return f;
}

ustring fractions(ustring f) {
  // "\dfrac{", "\tfrac{" and "\cfrac{" are fractions like "\frac{"; any other word ending
  // in "frac{" is passed over and left to the later steps. A rewrite shortens the text;
  // passing over moves the search forward; so the loop ends.
  std::size_t from = 0;
  for (std::size_t p = f.find(U"frac{", from); p != npos; p = f.find(U"frac{", from)) {
    if (!match(f, U"{", U"}", p)) break;
    if (p >= 2 && f[p - 2] == U'\\' && (f[p - 1] == U'd' || f[p - 1] == U't' || f[p - 1] == U'c')) {
      f.erase(p - 1, 1);
      --p;
    }
    if (p == 0 || f[p - 1] != U'\\') {
      from = p + 1;
      continue;
    }
    f = 분수(f, p);
  }
  return f;
}

ustring cases(ustring f) {
  // The first block is rewritten on the whole fragment. A later block is rewritten on
  // the text from its own backslash on, so the blocks before it are not padded again.
  // Each pass removes one "begin{cases"; a pass that does not ends the step.
  bool first = true;
  for (std::size_t p = f.find(U"begin{cases"); p != npos; p = f.find(U"begin{cases")) {
    if (!match(f, U"begin{cases}", U"end{cases}", p)) break;
    std::size_t before = occurrences(f, U"begin{cases");
    if (first) {
      f = 케이스(f, p);
      first = false;
    } else {
      std::size_t cut = (p > 0 && f[p - 1] == U'\\') ? p - 1 : p;
      f = sub(f, 0, cut) + 케이스(from_pos(f, cut), p - cut);
    }
    if (occurrences(f, U"begin{cases") >= before) break;
  }
  return f;
}

ustring roots(ustring f) {
  // Each pass turns one "\sqrt" into "root" and makes no new one.
  for (std::size_t p = f.find(U"\\sqrt"); p != npos; p = f.find(U"\\sqrt")) {
    if (!match(f, U"{", U"}", p)) break;
    f = root(f, p);
  }
  return f;
}

ustring bracketed_arrays(ustring f) {
  static const ustring_view openers[] = {U"\\left(\\begin{array}", U"\\left\\(\\begin{array}",
                                         U"left[\\begin{array}", U"left\\[\\begin{array}",
                                         U"left|\\begin{array}", U"left\\|\\begin{array}"};
  auto any_opener = [&] {
    for (ustring_view o : openers)
      if (f.find(o) != npos) return true;
    return false;
  };
  // Each pass consumes one "\begin{array}"; the passes are bounded by their number.
  std::size_t budget = occurrences(f, U"\\begin{array}");
  for (; budget > 0 && any_opener(); --budget) {
    std::size_t s = f.find(U"\\begin{array}");
    std::size_t g = 괄호(f, U"{", U"}", at(s + 13));
    ustring columns = sub(f, s + 14, g > 0 ? g - 1 : 0);
    bool columns_only = std::all_of(columns.begin(), columns.end(),
                                    [](char32_t c) { return c == U'c' || c == U'r' || c == U'l'; });
    if (!columns_only) {
      f = replace_first(f, U"\\begin{array}", U" ");
      f = replace_first(f, U"\\end{array}", U"}");
      continue;
    }
    std::size_t a = 괄호(f, U"\\begin{array}", U"\\end{array}", at(s));
    ustring body = sub(f, s + 13, a > 0 ? a - 1 : 0);
    body = from_pos(body, 괄호(body, U"{", U"}", 0));
    std::vector<ustring> rows = split(body, U"\\\\");
    pad_rows(rows);
    f = sub(f, 0, s) + U"\\matrix {``" + join(rows, U"`#``") + U"`}" + from_pos(f, a + 10);
  }
  return f;
}

ustring braced_arrays(ustring f) {
  // Each pass rewrites one "\left\{\begin{array}"; the passes are bounded by their number.
  std::size_t budget = occurrences(f, U"\\left\\{\\begin{array}");
  for (; budget > 0 && contains(f, U"\\left\\{\\begin{array}"); --budget) f = 케이스2(f);
  return f;
}

ustring plain_arrays(ustring f) {
  // A pass that goes on has made the text shorter.
  while (contains(f, U"\\begin{array}")) {
    f = replace_first(f, U"\\end{array}", U"");
    const std::size_t length = f.size();
    std::size_t s = f.find(U"\\begin{array}");
    std::size_t g = 괄호(f, U"{", U"}", at(s + 13));
    ustring columns = sub(f, s + 13, g);
    std::size_t marks = static_cast<std::size_t>(std::count_if(columns.begin(), columns.end(), [](char32_t c) {
      return c == U'c' || c == U'r' || c == U'l' || c == U'|' || c == U':' || c == U' ';
    }));
    if (columns.size() >= 2 && marks == columns.size() - 2) f.erase(s, std::min(g, f.size()) - s);
    if (f.size() == length) break;
  }
  return f;
}

ustring labelled_arrows(ustring f) {
  // Each pass replaces the first "\xrightarrow" and copies no text; the passes are
  // bounded by their number.
  std::size_t budget = occurrences(f, U"\\xrightarrow");
  for (; budget > 0; --budget) {
    std::size_t s = f.find(U"\\xrightarrow");
    if (s == npos) break;
    ustring r = from_pos(f, s);
    std::size_t rb = r.find(U'[');
    std::size_t c1 = r.find(U'{');
    if (c1 == npos) c1 = r.size();
    std::size_t b = rb != npos ? 괄호(r, U"[", U"]", at(rb)) : npos;
    // The bracket is the lower label only when it closes before the brace group opens; a
    // "[" further on (an interval after the arrow) would copy text into the label.
    if (rb != npos && b <= c1) {
      std::size_t c2 = 괄호(r, U"{", U"}", at(c1));
      f = sub(f, 0, s) + U" ~REL rarrow  " + sub(r, c1, c2) + U"{" + sub(r, rb + 1, b > 0 ? b - 1 : 0) +
          U"}~" + from_pos(r, c2);
    } else {
      std::size_t e = 괄호(f, U"{", U"}", at(s));
      ustring next = sub(f, e, e + 2);
      if (next.find(U'{') == npos) f.insert(std::min(e, f.size()), U"{`}~");
      f = replace_first(f, U"\\xrightarrow", U" ~REL rarrow");
    }
  }
  return f;
}

ustring text_groups(ustring f, bool 한제, std::optional<TextSplit>* split) {
  // Each pass drops the backslash of one "\text" and adds none, so the loop ends.
  for (std::size_t t = f.find(U"\\text"); t != npos; t = f.find(U"\\text")) {
    if (한제 && !contains(f, U"cases{") && !contains(f, U"longdiv") && !contains(f, U"matrix")) {
      std::size_t e = 괄호(f, U"\\text", U"}", at(t));
      ustring text = lstrip(sub(f, t + 5, e > 0 ? e - 1 : 0), U" {");
      if (std::none_of(text.begin(), text.end(), [](char32_t c) { return is_cased(c); })) {
        if (split) *split = TextSplit{sub(f, 0, t), std::move(text), from_pos(f, e)};
        return ustring();
      }
    }
    std::size_t e = 괄호(f, U"{", U"}", at(t + 5));
    ustring x = replace_all(sub(f, t + 5, e), U" ", U" `` ");
    ustring spaced;
    spaced.reserve(x.size() * 2);
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (i) spaced.push_back(U' ');
      spaced.push_back(x[i]);
    }
    f = sub(f, 0, t) + spaced + from_pos(f, e);
  }
  return f;
}

ustring sub_superscript(ustring f) {
  // "_{", at most two characters other than a line break, "}^{" -> "} ^{`" (left to right,
  // the longest run first, scanning on after each change).
  if (f.find(U"}^{") == npos) return f;
  ustring out;
  out.reserve(f.size() + 8);
  std::size_t i = 0;
  while (i < f.size()) {
    if (f[i] == U'_' && i + 1 < f.size() && f[i + 1] == U'{') {
      bool done = false;
      for (int k = 2; k >= 0 && !done; --k) {
        std::size_t q = i + 2 + static_cast<std::size_t>(k);
        if (q + 3 > f.size()) continue;
        bool plain = true;
        for (std::size_t j = i + 2; j < q; ++j) plain = plain && f[j] != U'\n';
        if (plain && f.compare(q, 3, U"}^{") == 0) {
          out.append(f, i, q - i);
          out.append(U"} ^{`");
          i = q + 3;
          done = true;
        }
      }
      if (done) continue;
    }
    out.push_back(f[i++]);
  }
  return out;
}

ustring fonts(ustring f, const ustring& rm) {
  // Every command of this step begins with one of these.
  if (f.find(U"\\math") == npos && f.find(U"\\operatorname") == npos && f.find(U"\\boldsymbol") == npos)
    return f;
  if (rm == U"[수식글꼴제외]") {
    replace_in(f, U"\\mathrm{~", U"{~");
    replace_in(f, U"\\mathrm", U" ");
    replace_in(f, U"\\operatorname ", U" ");
    replace_in(f, U"\\operatorname", U" ");
    for (ustring_view c : {U"\\mathbb", U"\\mathcal", U"\\mathtt", U"\\mathfrak"}) replace_in(f, c, U"");
    return f;
  }
  replace_in(f, U"\\mathrm{~", U"rm{");
  replace_in(f, U"\\mathrm", U"rm");
  replace_in(f, U"\\operatorname ", U"rm");
  replace_in(f, U"\\operatorname", U"rm");
  f = styled_capitals(f);
  for (ustring_view c : {U"\\mathfrak", U"\\mathtt", U"\\mathbb", U"\\mathcal"}) replace_in(f, c, U"");
  replace_in(f, U"\\mathbf", U" bold ");
  replace_in(f, U"\\boldsymbol", U" bold ");
  return f;
}

ustring accents(ustring f) {
  struct Accent { ustring_view command; ustring_view word; };
  static const Accent list[] = {{U"\\ddot", U"{ddot"},   {U"\\dot", U"{dot"},
                                {U"\\bar", U"{bar"},     {U"\\overline", U"{bar"},
                                {U"\\widehat", U"{hat "}};
  // Each pass removes the command's backslash and adds none.
  for (const Accent& a : list) {
    const std::size_t n = a.command.size();
    for (std::size_t p = f.find(a.command); p != npos; p = f.find(a.command)) {
      auto e = match(f, U"{", U"}", p);
      if (!e) break;
      f = sub(f, 0, p) + ustring(a.word) + sub(f, p + n, *e) + U"}" + from_pos(f, *e);
    }
  }
  return f;
}

ustring fixed_replacements(ustring f) {
  static const std::pair<ustring_view, ustring_view> rows[] = {
      {U"\\begin{aligned}", U""}, {U"\\end{aligned}", U""}, {U"\\end{array}", U""},
      {U"\\\\", U"#"},            {U"\\p", U""},            {U"\\{", U"left{"},
      {U"\\,", U"`"},             {U"\\;", U"``"},          {U"\\quad", U"````"},
      {U"\\qquad", U"````````"},  {U"$_", U" $`_ "},        {U"{ }_", U" `_ "},
      {U"{}_", U" `_ "},          {U"{ }", U" "},           {U"\\left", U" left "},
      {U"\\", U" "},
  };
  for (const auto& [find, by] : rows) replace_in(f, find, by);
  return f;
}

ustring commas(ustring f, bool sp) {
  replace_in(f, U",", sp ? U"`,``" : U",`");
  return f;
}

ustring upright_groups(ustring f) {
  // Each pass turns one "rm{" into "{rm "; a new "rm{" can only appear where "rm" stood
  // right before the brace, so the passes are bounded by the text's length.
  std::size_t budget = f.size();
  for (std::size_t r = f.find(U"rm{"); r != npos && budget > 0; r = f.find(U"rm{"), --budget) {
    std::size_t e = 괄호(f, U"rm{", U"}", at(r));
    f.insert(std::min(e, f.size()), U" it ");
    f = replace_first(f, U"rm{", U"{rm ");
  }
  return f;
}

ustring lone_closing_brace(ustring f) {
  if (f == U"$  right}  $" || f == U"$right}  $" || f == U"$right}$") return U"$\\}$";
  return f;
}

}  // namespace steps

PipelineResult run_pipeline(ReplacementTables& tables, const EquationOptions& options, ustring f) {
  using namespace steps;
  PipelineResult r;
  r.aligned = contains(f, U"\\begin{aligned}");
  f = substack(std::move(f));
  f = underset(std::move(f));
  f = stacked_symbols(std::move(f));
  f = boxes_and_braces(std::move(f));
  f = long_division(std::move(f));
  f = fractions(std::move(f));
  f = cases(std::move(f));
  f = roots(std::move(f));
  f = bracketed_arrays(std::move(f));
  f = braced_arrays(std::move(f));
  f = plain_arrays(std::move(f));
  f = labelled_arrows(std::move(f));
  f = text_groups(std::move(f), options.한제, &r.split);
  if (r.split) return r;
  f = sub_superscript(std::move(f));
  f = fonts(std::move(f), options.rm);
  f = accents(std::move(f));
  f = tables.apply_mathematical_mode_replacements(f);
  f = fixed_replacements(std::move(f));
  f = commas(std::move(f), options.sp);
  f = upright_groups(std::move(f));
  r.script = lone_closing_brace(std::move(f));
  return r;
}

}  // namespace plimora::equation
