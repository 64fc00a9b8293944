#include "equation/rewriters.h"

#include <algorithm>

#include "equation/bracket.h"

namespace plimora::equation {

namespace {

std::size_t clamp_to(std::size_t pos, std::size_t size) { return std::min(pos, size); }

// Repeats a replacement until no occurrence is left; each pass shortens the text.
ustring replace_until_gone(ustring text, ustring_view from, ustring_view to) {
  while (contains(text, from)) text = replace_all(text, from, to);
  return text;
}

// Splits at "#", pads every segment with "&" up to the largest count, joins with "#".
ustring pad_alignment_marks(const ustring& text) {
  std::vector<ustring> rows = split(text, U"#");
  std::size_t most = 0;
  for (const ustring& r : rows) most = std::max(most, count(r, U"&"));
  for (ustring& r : rows) {
    std::size_t have = count(r, U"&");
    if (have < most) r.append(most - have, U'&');
  }
  return join(rows, U"#");
}

std::size_t brace_balance_excess(const ustring& t) {
  std::size_t open = static_cast<std::size_t>(std::count(t.begin(), t.end(), U'{'));
  std::size_t close = static_cast<std::size_t>(std::count(t.begin(), t.end(), U'}'));
  return open > close ? open - close : 0;
}

void close_open_groups(ustring& t) { t.append(brace_balance_excess(t), U'}'); }

void wrap_in_braces(ustring& t) {
  if (!t.empty() && t[0] != U'{') t = U"{" + t + U"}";
}

}  // namespace

ustring root(const ustring& F, std::size_t p) {
  std::size_t e = 괄호(F, U"{", U"}", static_cast<long long>(p));
  ustring out = F;
  if (contains(F, U"sqrt[") && p < e) {
    ustring span = F.substr(p, e - p);
    span = replace_first(span, U"sqrt[", U"sqrt{");
    span = replace_all(span, U"]{", U"}of{");
    out = F.substr(0, p) + span + F.substr(e);
  }
  return replace_first(out, U"\\sqrt", U"root");
}

ustring 분수(const ustring& F, std::size_t p, bool lite) {
  std::size_t e = 괄호(F, U"{", U"}", static_cast<long long>(p));
  ustring out = F;
  out.insert(clamp_to(e, out.size()), lite ? U"/" : U"over");
  out = replace_first(out, U"\\frac{", U"{");
  return replace_first(out, U"{ }", U"{}");
}

ustring 케이스(const ustring& F, std::size_t n) {
  std::size_t e = clamp_to(괄호(F, U"begin{cases}", U"end{cases}", static_cast<long long>(n)) + 10,
                           F.size());
  n = clamp_to(n, e);
  ustring before = F.substr(n, e - n);
  ustring span = replace_first(before, U"begin{cases}", U"cases{");
  span = replace_all(span, U"\\\\", U"#");
  span = replace_first(span, U"\\end{cases}", U"}");
  ustring out = replace_first(F, before, span);
  out = pad_alignment_marks(out);
  out = replace_first(out, U"cases{", U"cases{``");
  return replace_all(out, U"#", U"#``");
}

ustring 케이스2(const ustring& F) {
  ustring f = replace_first(F, U"\\left\\{\\begin{array}", U"cases{");
  f = replace_first(f, U"\\right.", U"");
  std::size_t c = f.find(U"cases{");
  if (c == npos) return f;
  std::size_t e = 괄호(f, U"cases{", U"\\end{array}", static_cast<long long>(c));
  std::size_t end = clamp_to(e + 11, f.size());
  const ustring block = f.substr(c, end - c);
  ustring b = block;
  // A block without a column specification keeps its text as it is.
  std::size_t q = b.find(U"{{");
  if (q != npos) {
    std::size_t after = 괄호(b, U"{{", U"}", static_cast<long long>(q));
    b = b.substr(0, q + 1) + b.substr(clamp_to(after, b.size()));
  }
  b = replace_all(b, U"\\\\", U"#");
  b = pad_alignment_marks(b);
  b = replace_first(b, U"cases{", U"cases{``");
  b = replace_all(b, U"#", U" #``");
  b = replace_first(b, U"\\end{array}", U"}");
  return replace_first(f, block, b);
}

ustring 나누기(const ustring& F, std::size_t s, std::size_t e) {
  s = clamp_to(s, F.size());
  std::size_t end = clamp_to(e + 10, F.size());
  ustring a = end > s ? F.substr(s, end - s) : ustring();
  if (strip(a).empty()) a = F;

  a = replace_all(a, U" ", U"");
  a = replace_all(a, U"\\p", U"");
  a = replace_all(a, U"&", U"");
  for (const char32_t* t : {U"\\begin{array}", U"\\end{array}", U"{r}", U"{l}", U"{c}"})
    a = replace_first(a, t, U"");

  // Dividend: after the first "longdiv".
  ustring d;
  std::size_t at = a.find(U"longdiv");
  if (at != npos) d = a.substr(at + 7);
  // Each pass inserts one "#" and removes at least the four letters of "frac", so the
  // dividend shrinks and the loop ends; "\dfrac", "\tfrac", "\cfrac" count as fractions
  // and a bare "frac" just loses its letters.
  for (std::size_t f = d.find(U"frac"); f != npos; f = d.find(U"frac")) {
    std::size_t x = 괄호(d, U"{", U"}", static_cast<long long>(f));
    d.insert(clamp_to(x, d.size()), U"#");
    std::size_t from = f, len = 4;
    if (f >= 1 && d[f - 1] == U'\\') {
      from = f - 1, len = 5;
    } else if (f >= 2 && d[f - 2] == U'\\' && (d[f - 1] == U'd' || d[f - 1] == U't' || d[f - 1] == U'c')) {
      from = f - 2, len = 6;
    }
    d.erase(from, len);
  }
  d = replace_all(d, U"\\\\", U"#");
  if (!d.empty() && d.back() == U'#') d.pop_back();
  close_open_groups(d);

  // Head: before the first "\longdiv".
  std::size_t h = a.find(U"\\longdiv");
  const ustring head = h != npos ? a.substr(0, h) : (at != npos ? a.substr(0, at) : a);
  ustring hh = replace_first(head, U"\\begin{aligned}", U"");
  hh = replace_first(hh, U"\\frac", U"");
  ustring p1, p2;
  std::size_t split_at = hh.find(U"}{");
  if (split_at != npos) {
    p1 = hh.substr(0, split_at + 1);
    p2 = hh.substr(split_at + 1);
  }
  if (split_at == npos || p1.empty() || p2.empty()) {
    p1.clear();
    p2.clear();
    std::size_t b1 = hh.find(U"\\\\");
    if (b1 != npos) {
      p1 = hh.substr(0, b1);
      std::size_t b2 = hh.find(U"\\\\", b1 + 2);
      p2 = b2 == npos ? hh.substr(b1 + 2) : hh.substr(b1 + 2, b2 - b1 - 2);
    }
  }
  wrap_in_braces(p1);
  wrap_in_braces(p2);
  wrap_in_braces(d);
  close_open_groups(p1);
  close_open_groups(p2);
  if (p1.empty() && p2.empty()) p2 = U"{" + head + U"}";

  ustring out = U"LONGDIV" + p2 + p1 + d;
  out = replace_first(out, U"\\longdiv", U"");
  out = replace_until_gone(out, U"}#{", U"#");
  out = replace_until_gone(out, U"#{", U"#");
  return replace_until_gone(out, U"{}{{", U"{}{");
}

}  // namespace plimora::equation
