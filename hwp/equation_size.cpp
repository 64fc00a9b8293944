#include "hwp/equation_size.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <vector>

namespace plimora::hwp {
namespace {

// A laid-out piece in ems: width, height above the baseline, depth below it.
struct Box {
  double w = 0, asc = 0, desc = 0;
};

constexpr double kGlyphAsc = 0.72, kGlyphDesc = 0.22, kScript = 0.7, kAxis = 0.25;

Box glyph(double w) { return Box{w, kGlyphAsc, kGlyphDesc}; }
Box row(const Box& a, const Box& b) { return Box{a.w + b.w, std::max(a.asc, b.asc), std::max(a.desc, b.desc)}; }
double tall(const Box& b) { return b.asc + b.desc; }

bool is_word(const std::u16string& t) { return !t.empty() && t[0] < 128 && std::isalpha(t[0]); }

std::u16string lower(std::u16string s) {
  for (auto& c : s)
    if (c < 128) c = static_cast<char16_t>(std::tolower(c));
  return s;
}

const std::set<std::u16string>& functions() {
  static const std::set<std::u16string> names = {
      u"sin", u"cos", u"tan", u"cot", u"sec", u"csc", u"cosec", u"log", u"ln", u"lg", u"exp", u"max", u"min",
      u"arcsin", u"arccos", u"arctan", u"sinh", u"cosh", u"tanh", u"coth", u"det", u"gcd", u"lcm", u"mod",
      u"arc", u"if", u"for", u"and", u"hom", u"ker", u"deg", u"arg", u"dim", u"pr"};
  return names;
}
// Single symbols written as words: Greek letters, operators, arrows, relations.
const std::set<std::u16string>& symbols() {
  static const std::set<std::u16string> names = {
      u"alpha", u"beta", u"gamma", u"delta", u"epsilon", u"zeta", u"eta", u"theta", u"iota", u"kappa",
      u"lambda", u"mu", u"nu", u"xi", u"omicron", u"pi", u"rho", u"sigma", u"tau", u"upsilon", u"phi", u"chi",
      u"psi", u"omega", u"triangle", u"times", u"cdot", u"div", u"pm", u"mp", u"le", u"ge", u"leq", u"geq",
      u"ne", u"neq", u"approx", u"equiv", u"sim", u"inf", u"infty", u"therefore", u"because", u"in", u"notin",
      u"subset", u"supset", u"cup", u"cap", u"emptyset", u"forall", u"exist", u"partial", u"nabla", u"angle",
      u"perp", u"deg", u"prime", u"circ", u"bullet", u"star", u"larrow", u"rarrow", u"lrarrow", u"uparrow",
      u"downarrow", u"vartheta", u"varphi", u"cdots", u"ldots", u"vdots", u"ddots", u"dagger", u"ast",
      u"odot", u"oplus", u"otimes", u"smallint", u"aleph", u"hbar", u"ell", u"wp", u"img", u"re", u"box",
      u"diamond", u"lnot", u"vee", u"wedge", u"xor", u"bot", u"top", u"propto", u"simeq", u"cong", u"doteq"};
  return names;
}
const std::set<std::u16string>& ignored() {
  static const std::set<std::u16string> names = {u"rm", u"it", u"bold", u"left", u"right", u"big", u"bigg",
                                                 u"color", u"red", u"blue", u"green", u"black", u"white",
                                                 u"scale", u"not"};
  return names;
}
const std::set<std::u16string>& accents() {
  static const std::set<std::u16string> names = {u"vec", u"bar", u"hat", u"dot", u"ddot", u"tilde", u"check",
                                                 u"acute", u"grave", u"arch", u"dyad", u"under", u"overline",
                                                 u"underline"};
  return names;
}

class Estimator {
 public:
  explicit Estimator(const std::u16string& s) {
    tokenize(s);
    lowered_.reserve(tokens_.size());
    for (const auto& t : tokens_) lowered_.push_back(lower(t));
  }

  Box run() {
    // Lines separated by '#' stack.
    std::vector<Box> lines{sequence(false)};
    while (at(u"#")) {
      ++pos_;
      lines.push_back(sequence(false));
    }
    return stack(lines, 0.25);
  }

 private:
  void tokenize(const std::u16string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
      const char16_t c = s[i];
      if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
        ++i;
      } else if (c < 128 && std::isalpha(c)) {
        std::size_t j = i;
        while (j < s.size() && s[j] < 128 && std::isalpha(s[j])) ++j;
        tokens_.push_back(s.substr(i, j - i));
        i = j;
      } else if (c < 128 && std::isdigit(c)) {
        std::size_t j = i;
        while (j < s.size() && s[j] < 128 && (std::isdigit(s[j]) || s[j] == u'.')) ++j;
        tokens_.push_back(s.substr(i, j - i));
        i = j;
      } else if (c == u'"') {
        std::size_t j = s.find(u'"', i + 1);
        if (j == std::u16string::npos) j = s.size();
        tokens_.push_back(u"\"" + s.substr(i + 1, j - i - 1));
        i = j + 1;
      } else if (c == u'-' && i + 1 < s.size() && s[i + 1] == u'>') {
        tokens_.push_back(u"->");
        i += 2;
      } else {
        tokens_.push_back(std::u16string(1, c));
        ++i;
      }
    }
  }

  bool at(const char16_t* t) const { return pos_ < tokens_.size() && tokens_[pos_] == t; }
  bool at_word(const char16_t* t) const { return pos_ < tokens_.size() && lowered_[pos_] == t; }

  static Box stack(const std::vector<Box>& lines, double gap) {
    if (lines.size() == 1) return lines[0];
    Box out;
    double total = 0;
    for (const auto& l : lines) {
      out.w = std::max(out.w, l.w);
      total += tall(l) + gap;
    }
    total -= gap;
    out.asc = total / 2 + kAxis;
    out.desc = total / 2 - kAxis;
    return out;
  }

  // Items up to '}' (inside a group) or the end. "a over b" makes a fraction of the items
  // on either side.
  Box sequence(bool in_group) {
    std::vector<Box> items;
    while (pos_ < tokens_.size()) {
      if ((in_group && at(u"}")) || at(u"#") || at(u"&")) break;
      if (at(u"}")) {
        ++pos_;  // unbalanced
        continue;
      }
      if (at_word(u"over") || at_word(u"atop") || at_word(u"choose") || at_word(u"binom")) {
        const bool rule = at_word(u"over");
        ++pos_;
        const Box above = items.empty() ? Box{} : items.back();
        if (!items.empty()) items.pop_back();
        const Box below = scripted();
        Box f;
        f.w = std::max(above.w, below.w) + 0.2 + (rule ? 0 : 0.7);
        f.asc = tall(above) + kAxis + 0.08;
        f.desc = tall(below) - kAxis + 0.08;
        items.push_back(f);
        continue;
      }
      items.push_back(scripted());
    }
    Box out{0, kGlyphAsc, kGlyphDesc};
    for (const auto& b : items) out = row(out, b);
    return out;
  }

  Box group_or_item() {
    if (at(u"{")) {
      ++pos_;
      Box b = sequence(true);
      if (at(u"}")) ++pos_;
      return b;
    }
    return item();
  }

  // An item with its ^ and _ scripts.
  Box scripted() {
    const bool big = pos_ < tokens_.size() && big_operator(lowered_[pos_]);
    const bool limits = pos_ < tokens_.size() && (lowered_[pos_] == u"sum" || lowered_[pos_] == u"prod" ||
                                                  lowered_[pos_] == u"lim" || lowered_[pos_] == u"union" ||
                                                  lowered_[pos_] == u"inter");
    Box base = group_or_item();
    Box sup, sub;
    bool has_sup = false, has_sub = false;
    while (at(u"^") || at(u"_")) {
      const bool up = at(u"^");
      ++pos_;
      Box s = group_or_item();
      s.w *= kScript;
      s.asc *= kScript;
      s.desc *= kScript;
      (up ? sup : sub) = s;
      (up ? has_sup : has_sub) = true;
    }
    if (!has_sup && !has_sub) return base;
    if (limits) {
      Box out = base;
      out.w = std::max({base.w, sup.w, sub.w});
      if (has_sup) out.asc += tall(sup) + 0.05;
      if (has_sub) out.desc += tall(sub) + 0.05;
      return out;
    }
    Box out = base;
    out.w += std::max(sup.w, sub.w);
    if (has_sup) out.asc = std::max(base.asc, base.asc * (big ? 0.8 : 0.45) + tall(sup));
    if (has_sub) out.desc = std::max(base.desc, tall(sub) - (big ? 0.0 : 0.15));
    return out;
  }

  static bool big_operator(const std::u16string& w) {
    return w == u"sum" || w == u"prod" || w == u"int" || w == u"oint" || w == u"dint" || w == u"tint" ||
           w == u"union" || w == u"inter" || w == u"odint" || w == u"otint";
  }

  Box matrix(double brackets) {
    if (!at(u"{")) return glyph(0.5);
    ++pos_;
    std::vector<std::vector<Box>> rows{{}};
    while (pos_ < tokens_.size() && !at(u"}")) {
      rows.back().push_back(sequence(true));
      if (at(u"&")) ++pos_;
      else if (at(u"#")) {
        ++pos_;
        rows.emplace_back();
      }
    }
    if (at(u"}")) ++pos_;
    std::vector<double> widths;
    std::vector<Box> lines;
    for (const auto& r : rows) {
      Box line;
      for (std::size_t c = 0; c < r.size(); ++c) {
        if (widths.size() <= c) widths.push_back(0);
        widths[c] = std::max(widths[c], r[c].w);
        line = row(line, r[c]);
      }
      lines.push_back(line);
    }
    Box out = stack(lines, 0.3);
    out.w = brackets;
    for (double w : widths) out.w += w + 0.3;
    return out;
  }

  Box item() {
    if (pos_ >= tokens_.size()) return Box{};
    const std::u16string& t = tokens_[pos_];
    const std::u16string& w = lowered_[pos_];
    ++pos_;
    if (t == u"~") return Box{0.33, 0, 0};
    if (t == u"`") return Box{0.08, 0, 0};
    if (t[0] == u'"') return glyph(0.5 * static_cast<double>(t.size() - 1));
    if (is_word(t)) {
      if (ignored().count(w)) {
        if (w == u"color" && at(u"{")) (void)group_or_item();  // the colour name
        if (w == u"left" || w == u"right") {
          if (pos_ < tokens_.size()) ++pos_;  // the bracket; counted by its content's height
          return Box{0.35, kGlyphAsc, kGlyphDesc};
        }
        return Box{};
      }
      if (w == u"sqrt" || w == u"root") {
        Box b = group_or_item();
        return Box{b.w + 0.75, b.asc + 0.15, b.desc + 0.02};
      }
      if (accents().count(w)) {
        Box b = group_or_item();
        b.asc += 0.25;
        return b;
      }
      if (w == u"matrix") return matrix(0.1);
      if (w == u"pmatrix" || w == u"bmatrix" || w == u"dmatrix") return matrix(0.8);
      if (w == u"cases") return matrix(0.5);
      if (w == u"pile" || w == u"lpile" || w == u"rpile" || w == u"eqalign") return matrix(0.0);
      if (big_operator(w)) return Box{w == u"int" || w == u"oint" ? 0.6 : 1.0, 1.0, 0.45};
      if (w == u"lim") return glyph(1.5);
      if (functions().count(w)) return glyph(0.55 * static_cast<double>(t.size()) + 0.4);
      if (symbols().count(w)) return glyph(0.9);
      if (w == u"over" || w == u"atop") return Box{};
      // Variables: one italic letter each.
      return glyph(0.66 * static_cast<double>(t.size()));
    }
    const char16_t c = t[0];
    if (c < 128 && std::isdigit(c)) return glyph(0.6 * static_cast<double>(t.size()));
    if (t == u"->") return glyph(1.3);
    switch (c) {
      case u'+': case u'-': case u'=': case u'<': case u'>': return glyph(1.1);
      case u',': case u'.': case u';': case u':': case u'\'': case u'!': return glyph(0.3);
      case u'(': case u')': case u'[': case u']': case u'|': return glyph(0.42);
      case u'{': case u'}': return Box{};
      default: return glyph(c >= 0x1100 ? 1.0 : 0.6);
    }
  }

  std::vector<std::u16string> tokens_;
  std::vector<std::u16string> lowered_;  // tokens_ in lower case
  std::size_t pos_ = 0;
};

}  // namespace

EquationExtent estimate_equation_size(const std::u16string& script, uint32_t base_unit) {
  Box b = Estimator(script).run();
  if (b.w <= 0) b.w = 0.5;
  const double em = base_unit;
  const double height = std::max(1.0, tall(b) + 0.16);
  EquationExtent e;
  e.width = static_cast<uint32_t>(std::lround((b.w + 0.2) * em));
  e.height = static_cast<uint32_t>(std::lround(height * em));
  e.baseline = static_cast<int16_t>(std::lround((b.asc + 0.08) / height * 100.0));
  return e;
}

}  // namespace plimora::hwp
