#include "equation/insertion.h"

namespace plimora::equation {

namespace {

ustring without_blanks_and_breaks(const ustring& s) {
  ustring out;
  out.reserve(s.size());
  for (char32_t c : s)
    if (c != U' ' && c != U'\n' && c != U'\r') out.push_back(c);
  return out;
}

}  // namespace

ustring tidy_equation_script(const ustring& script) {
  ustring s = replace_all(script, U"$", U"");
  if (starts_with(without_blanks_and_breaks(s), U"right}")) s = replace_all(s, U"right}", U"\\}");
  s = lstrip(s, U" $");
  if (starts_with(s, U"`&`")) s.erase(0, 3);
  s = replace_all(s, U"`딸`", U" $ ");
  s = replace_all(s, U"`Zib`", U" \\# ");
  if (!s.empty() && s.back() == U'`') s.pop_back();
  return s;
}

double equation_base_size(double font_size, const ustring& kind, const EquationOptions& options) {
  return kind == U"표" ? options.기본글크 : font_size;
}

void 수식입력(automation::HwpAutomation& hwp, double font_size, const ustring& script,
             const ustring& kind, bool c정렬, const EquationOptions& options) {
  const ustring tidy = tidy_equation_script(script);
  if (tidy.empty()) return;
  const double base = equation_base_size(font_size, kind, options);
  if (c정렬) hwp.Run("ParagraphShapeAlignCenter");

  automation::ParameterSet& set = hwp.Prepare(kEqAction, kEqSet);
  try {
    set.SetItem(kEqFontName, std::string(options.수식글꼴 == U"HancomEQN" ? "HancomEQN" : "HYhwpEQ"));
  } catch (const automation::HwpError&) {
    // A refused font name leaves the action's default font.
  }
  set.SetItem(kEqVersion, std::string(kEqVersionValue));
  set.SetItem(kEqTreatAsChar, 1LL);
  set.SetItem(kEqString, to_utf8(tidy));
  set.SetItem(kEqBaseUnit, hwp.PointToHwpUnit(base));
  hwp.Execute(kEqAction, set);
}

}  // namespace plimora::equation
