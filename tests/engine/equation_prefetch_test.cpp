// Formulas translated ahead: listed from a marker text as the composer meets them, each plan
// taken in order is the plan the composer would make, a formula that is not next in the list
// is left to the composer, and sizes are those the document model would estimate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/equation_prefetch.h"
#include "equation/insertion.h"
#include "hwp/equation_size.h"

namespace plimora::engine {
namespace {

std::vector<std::string> utf8_all(const std::vector<ustring>& v) {
  std::vector<std::string> out;
  for (const auto& s : v) out.push_back(to_utf8(s));
  return out;
}

// One entry is enough for mathematical_mode_ready to hold, which the tests assert before they plan
// anything. Each call builds new tables, so two callers never share one.
equation::ReplacementTables tables_with_a_map() {
  equation::Json file = equation::Json::object();
  file["normal_mode_replacements"]["mathematical_mode"]["\\cdot"] = " times ";
  return equation::ReplacementTables::from_file(file);
}

// Flattens a plan to one text per step, so that two plans compare with a readable difference: the
// kind as a number, a c when centred, then the text. A centred x of kind 1 gives "1c x".
std::vector<std::string> plan_lines(const equation::EquationPlan& plan) {
  std::vector<std::string> out;
  for (const auto& s : plan.steps)
    out.push_back(std::to_string(static_cast<int>(s.kind)) + (s.centred ? "c " : " ") + to_utf8(s.text));
  return out;
}

TEST(EquationPrefetch, ListsTheFormulasOfAText) {
  // A formula in dollars keeps them, a display one loses its brackets, an open dollar runs to the
  // end of the text, and an escaped dollar inside becomes `딸`. A display formula of one character,
  // \[x\], is left out while \[ab\] is listed.
  struct Case {
    const char* text;
    std::vector<std::string> formulas;
  } cases[] = {
      {"1. $x+1=2$ 일 때 $x$의 값은?", {"$x+1=2$", "$x$"}},
      {"식 \\[\\int_0^1 x\\,dx\\] 의 값", {"\\int_0^1 x\\,dx"}},
      {"가격은 \\$5 이고 $a\\$b$ 이다", {"$a`딸`b$"}},
      {"열린 $x+1 뒤", {"$x+1 뒤"}},
      {"\\[x\\] 짧은 표시식은 빠진다 \\[ab\\]", {"ab"}},
      {"수식 없음", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_all(formulas_of(from_utf8(c.text))), c.formulas) << c.text;
}

// The first fragment comes again at the end, so a repeated formula has to be handed out once for
// each place it holds in the list.
TEST(EquationPrefetch, PlansTakenInOrderAreTheComposersOwn) {
  const std::vector<std::string> fragments = {"$\\frac{1}{2}$", "$a \\cdot b$", "\\sqrt{x} \\\\ y", "$x^{2}$",
                                              "$\\frac{1}{2}$"};
  equation::EquationOptions options;
  equation::ReplacementTables tables = tables_with_a_map();
  ASSERT_TRUE(tables.mathematical_mode_ready());
  std::vector<ustring> listed;
  for (const auto& f : fragments) listed.push_back(from_utf8(f));
  constexpr uint32_t base = 1000;
  EquationPrefetch ahead(listed, tables, options, base, 2);
  for (const auto& f : fragments) {
    SCOPED_TRACE(f);
    const auto planned = ahead.take(from_utf8(f));
    ASSERT_TRUE(planned);
    // New tables for each fragment keep the expected plan free of whatever earlier planning may
    // have left in them.
    equation::ReplacementTables own = tables_with_a_map();
    const auto expected = equation::plan_fragment(own, options, from_utf8(f));
    EXPECT_EQ(plan_lines(planned->plan), plan_lines(expected));
    // One size per equation, the estimate of the tidied script at the body's letter size.
    std::vector<std::u16string> scripts;
    for (const auto& step : expected.steps)
      if (step.kind == equation::EquationPlan::Kind::Equation) {
        const std::string tidy = to_utf8(equation::tidy_equation_script(step.text));
        scripts.emplace_back(tidy.begin(), tidy.end());  // ASCII scripts here
      }
    ASSERT_EQ(planned->sizes.size(), scripts.size());
    EXPECT_EQ(planned->base_unit, base);
    for (std::size_t i = 0; i < scripts.size(); ++i) {
      EXPECT_EQ(planned->sizes[i].first, scripts[i]);
      const auto e = hwp::estimate_equation_size(scripts[i], base);
      EXPECT_EQ(planned->sizes[i].second.width, e.width);
      EXPECT_EQ(planned->sizes[i].second.height, e.height);
    }
  }
  EXPECT_EQ(ahead.taken(), fragments.size());
  EXPECT_FALSE(ahead.take(from_utf8("$x^{2}$"))) << "every listed formula was taken";
}

TEST(EquationPrefetch, AFormulaNotNextInTheListIsLeftToTheComposer) {
  std::vector<ustring> listed;
  // All 40 differ, so the refusal of number 30 below can only come from its distance.
  for (int i = 0; i < 40; ++i) listed.push_back(from_utf8("$x_{" + std::to_string(i) + "}$"));
  equation::ReplacementTables tables = tables_with_a_map();
  ASSERT_TRUE(tables.mathematical_mode_ready());
  // After 0 and 1 are taken, taking 4 gives up 2 and 3 and makes 5 the next. Number 30 is then 25
  // places on and is refused without moving the place, so 5 is still served. The four taken are 0,
  // 1, 4 and 5.
  EquationPrefetch ahead(listed, tables, {}, 1000, 2);
  EXPECT_TRUE(ahead.take(listed[0]));
  EXPECT_FALSE(ahead.take(from_utf8("$12$"))) << "a number the list does not hold";
  EXPECT_TRUE(ahead.take(listed[1])) << "a miss leaves the place in the list";
  EXPECT_TRUE(ahead.take(listed[4])) << "a few listed formulas may be skipped";
  EXPECT_FALSE(ahead.take(listed[2])) << "those skipped are gone";
  EXPECT_FALSE(ahead.take(listed[30])) << "too far ahead";
  EXPECT_TRUE(ahead.take(listed[5]));
  EXPECT_EQ(ahead.taken(), 4u);
}

}  // namespace
}  // namespace plimora::engine
