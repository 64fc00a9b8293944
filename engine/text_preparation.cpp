// Clean-up applied to every text before it is composed.
#include <iterator>

#include "core/unicode_class.h"
#include "engine/composer.h"
#include "engine/math_spans.h"
#include "engine/text_slices.h"

namespace plimora::engine {

namespace {

void all(ustring& t, const char32_t* from, const char32_t* to) { replace_in_place(t, from, to); }

// After `c` followed by `after` and a character that is not white space, insert a space
// after `after`.
ustring space_after(ustring_view text, const std::u32string_view heads, ustring_view after) {
  ustring out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (heads.find(text[i]) == npos) continue;
    std::size_t j = i + 1;
    if (text.compare(j, after.size(), after) != 0) continue;
    std::size_t k = j + after.size();
    if (k >= text.size() || is_space(text[k])) continue;
    out.append(after);
    out += U' ';
    i = k - 1;
  }
  return out;
}

// "(가)" ... "(마)" followed by a character that is not white space get a space after ")".
ustring space_after_enclosed(ustring_view text) {
  static const ustring_view letters = U"가나다라마";
  ustring out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] != U'(' || i + 3 >= text.size()) continue;
    if (letters.find(text[i + 1]) == npos || text[i + 2] != U')' || is_space(text[i + 3])) continue;
    out += text[i + 1];
    out += U')';
    out += U' ';
    i += 2;
  }
  return out;
}


// One scan telling which groups of replacements can apply at all.
const char32_t* const kBackslashPatterns[] = {U"\\[\\p\\p\\]", U"\\p\\p", U"\\n\\::보기④", U"\\p\\::보기④", U"\\p\\[",
                                              U"\\n\\[",        U"\\]\\p",   U"\\]\\n",         U"\\begin{aligned}$"};
constexpr int kBackslashCount = 9;

struct Present {
  bool backslash_at[kBackslashCount] = {};
  bool open_pair = false, close_pair = false, dollar_amp = false, space_comma = false, comma_spaces = false,
       dot_paren = false;
  unsigned particles = 0;  // bit k: " " + kParticles[k] + " " occurs
  bool backslash = false, at = false, jamo_1100 = false, corner = false, dollar = false;
  bool fullwidth = false, hangul_jamo = false, close_paren = false, circled = false, dot = false;
};

const char32_t* const kParticles[] = {U"은", U"는", U"이고", U"가", U"의", U"으로", U"에", U"로", U"과",
                                      U"를", U"와", U"을", U"도", U"에서", U"서", U"라", U"인"};

Present scan(ustring_view t) {
  static const ustring_view fullwidth = U"．，：；？！“”］［〕〔";
  static const ustring_view particle_heads = U"은는이가의으에로과를와을도서라인";
  Present p;
  const std::size_t n = t.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = t[i];
    auto at = [&](ustring_view w) { return t.compare(i, w.size(), w) == 0; };
    switch (c) {
      case U' ':
        if (i + 2 < n && t[i + 1] >= 0xAC00 && particle_heads.find(t[i + 1]) != npos) {
          for (unsigned k = 0; k < std::size(kParticles); ++k) {
            ustring_view word(kParticles[k]);
            if (t.compare(i + 1, word.size(), word) == 0 && i + 1 + word.size() < n && t[i + 1 + word.size()] == U' ')
              p.particles |= 1u << k;
          }
        }
        p.space_comma |= i + 1 < n && t[i + 1] == U',';
        break;
      case U'\\':
        p.backslash = true;
        for (int k = 0; k < kBackslashCount; ++k)
          if (!p.backslash_at[k] && at(kBackslashPatterns[k])) p.backslash_at[k] = true;
        break;
      case U'(':
        p.open_pair |= at(U"( (");
        p.close_paren |= i + 2 < n && t[i + 2] == U')' && ustring_view(U"가나다라마").find(t[i + 1]) != npos;
        break;
      case U')': p.close_pair |= at(U") )"); break;
      case U'@': p.at = true; break;
      case U'l': p.corner |= at(U"llcorner"); break;
      case U'$': p.dollar_amp |= at(U"$&"); break;
      case U',': p.comma_spaces |= at(U",  "); break;
      case U'.':
        p.dot = true;
        p.dot_paren |= at(U". )");
        break;
      default:
        if (c < 0x1100) break;
        p.jamo_1100 |= c <= 0x1105;
        p.hangul_jamo |= c >= U'ㄱ' && c <= U'ㅂ';
        p.circled |= c >= U'①' && c <= U'⑤';
        p.fullwidth |= c >= U'“' && fullwidth.find(c) != npos;
    }
  }
  return p;
}

// The word before position `space` is an answer-choice label ("①" or "(1)"), after which a
// Hangul syllable is the choice's text rather than a particle.
bool after_choice_label(ustring_view t, std::size_t space) {
  if (space == 0) return false;
  char32_t c = t[space - 1];
  if (c >= U'①' && c <= U'⑳') return true;
  return space >= 3 && c == U')' && t[space - 3] == U'(' && t[space - 2] >= U'1' && t[space - 2] <= U'9';
}

// " particle " becomes "particle " where the text, not a formula, puts the particle after a
// word: never inside mathematics, never after a choice label.
ustring join_particle(ustring t, const char32_t* particle) {
  const ustring spaced = U" " + ustring(particle) + U" ";
  for (bool changed = true; changed;) {
    changed = false;
    std::vector<bool> math = inside_math(t);
    ustring out;
    out.reserve(t.size());
    std::size_t from = 0;
    for (std::size_t p = t.find(spaced); p != npos; p = t.find(spaced, p + 1)) {
      if (p < from || math[p] || after_choice_label(t, p)) continue;
      out.append(t, from, p - from);
      from = p + 1;  // drops the space before the particle
      changed = true;
    }
    if (!changed) break;
    out.append(t, from, npos);
    t = std::move(out);
  }
  return t;
}

}  // namespace

ustring prepare_text(ustring t, bool oen) {
  t = display_dollars_as_brackets(t);
  all(t, U"  ", U" ");
  const Present p = scan(t);
  // A step is skipped when its pattern was absent, until some step has changed the text.
  bool dirty = false;
  auto step = [&](bool present, const char32_t* from, const char32_t* to) {
    if (!present && !dirty) return;
    ustring_view f(from);
    if (t.find(f) == npos) return;
    t = replace_all(t, f, to);
    dirty = true;
  };
  // Dropping the space before a particle never makes a new " particle " occurrence, so the
  // scan tells exactly which particles need their step.
  if (p.particles) {
    for (unsigned k = 0; k < std::size(kParticles); ++k) {
      if (!(p.particles & (1u << k))) continue;
      // Joining a particle to the word before it makes none of the later patterns.
      t = join_particle(std::move(t), kParticles[k]);
    }
  }
  step(p.backslash_at[0], kBackslashPatterns[0], U"");
  step(p.backslash_at[1], kBackslashPatterns[1], U"\\p");
  if (!oen) {
    step(p.backslash_at[2], kBackslashPatterns[2], U"\\::보기④");
    step(p.backslash_at[3], kBackslashPatterns[3], U"\\::보기④");
  }
  step(p.at, U"@subsup{}", U"");
  if (p.jamo_1100) {
    for (char32_t& c : t) {
      if (c == 0x1100) c = U'ㄱ';
      else if (c == 0x1102) c = U'ㄴ';
      else if (c == 0x1103) c = U'ㄷ';
      else if (c == 0x1105) c = U'ㄹ';
    }
  }
  step(p.backslash_at[4], kBackslashPatterns[4], U"\\[");
  step(p.backslash_at[5], kBackslashPatterns[5], U"\\[");
  step(p.backslash_at[6], kBackslashPatterns[6], U"\\]");
  step(p.backslash_at[7], kBackslashPatterns[7], U"\\]");
  step(p.corner, U"llcorner", U"ㄴ");
  step(p.dollar_amp, U"$&", U"$ &");
  if (p.fullwidth) {
    for (auto [from, to] : {std::pair{U"．", U". "}, {U"，", U", "}, {U"：", U":"}, {U"；", U";"}, {U"？", U"?"},
                            {U"！", U"!"}, {U"“", U"\""}, {U"”", U"\""}, {U"］", U"]"}, {U"［", U"["},
                            {U"〕", U"]"}, {U"〔", U"["}})
      step(true, from, to);
  }
  step(p.backslash_at[8], kBackslashPatterns[8], U"$\\begin{aligned}");
  // Letters and labels that the steps above may have produced count as well.
  bool jamo = p.hangul_jamo || p.jamo_1100 || p.corner;
  bool dot = p.dot || p.fullwidth;
  auto spacing = [&](ustring spaced) {
    if (spaced.size() != t.size()) dirty = true;
    t = std::move(spaced);
  };
  if (jamo && dot) spacing(space_after(t, U"ㄱㄴㄷㄹㅁㅂ", U"."));
  if (p.close_paren) spacing(space_after_enclosed(t));
  if (p.circled) spacing(space_after(t, U"①②③④⑤", U""));
  step(p.open_pair, U"( (", U"((");
  step(p.close_pair, U") )", U"))");
  step(p.space_comma, U" ,", U",");
  step(p.comma_spaces, U",  ", U", ");
  step(p.dot_paren, U". )", U".)");
  return t;
}

ustring prepare_table_text(ustring t) {
  all(t, U"\\::보기", U"");
  all(t, U"\\n\\hline", U"\\hline");
  all(t, U"\\p\\hline", U"\\hline");
  all(t, U"\\hline ", U"\\hline");
  all(t, U"\\n\\end{tabular}", U"\\end{tabular}");
  all(t, U"\\p\\end{tabular}", U"\\end{tabular}");
  all(t, U"\\\\", U" \\\\");
  if (starts_with(t, U"\\p")) t.erase(0, 2);
  return t;
}

}  // namespace plimora::engine
