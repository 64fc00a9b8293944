#include <gtest/gtest.h>

#include <random>
#include <string>

#include "equation/translator.h"
#include "equation_test_support.h"

using namespace plimora;
using namespace plimora::equation;

namespace {

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Every option combination that changes which paths run.
std::vector<EquationOptions> option_sets() {
  std::vector<EquationOptions> sets;
  for (int split : {0, 2})
    for (bool text : {false, true}) {
      EquationOptions o;
      o.수1 = o.수2 = o.수3 = split;
      o.한제 = text;
      o.수수 = text ? 0 : 1;
      o.rm = text ? U"[수식글꼴제외]" : U"[문서기준]";
      sets.push_back(o);
    }
  return sets;
}

TEST(MalformedInput, EndsWithoutCrashing) {
  const std::vector<std::string> inputs = {
      "",
      "$",
      "$$",
      "\\",
      "{",
      "}",
      "\\frac{",
      "\\frac{a}{",
      "\\frac{a",
      "frac{a}{b}",
      "\\dfrac{\\dfrac{1}{2}",
      "\\sqrt[",
      "\\sqrt[3]{",
      "\\end{array}",
      "\\end{cases}\\begin{cases}",
      "\\begin{cases}",
      "\\begin{cases}a & b \\\\",
      "\\begin{cases}a\\end{cases}\\begin{cases}b\\end{cases}\\begin{cases}",
      "\\begin{array}",
      "\\begin{array}{",
      "\\begin{array}{cc",
      "\\left(\\begin{array}",
      "\\left(\\begin{array}{cc}1 & 2",
      "\\left\\{\\begin{array}",
      "\\left\\{\\begin{array}\\left\\{\\begin{array}\\end{array}",
      "\\left\\{\\begin{array}{ll\\end{array}\\right.",
      "longdiv",
      "\\longdiv{3}",
      "\\begin{array}{r}1 \\\\ 2 \\longdiv{\\dfrac{1}{2}}",
      "\\begin{array}\\end{array}longdiv",
      "\\begin {array}{r}1\\longdiv{2}\\end{array}",
      "\\xrightarrow",
      "\\xrightarrow[",
      "\\xrightarrow{[\\xrightarrow{[}]}",
      "\\text",
      "\\text{",
      "\\text{가",
      "\\tex\\textt{a}",
      "\\underset",
      "\\underset{a}",
      "\\substack{",
      "\\mathbb{",
      "\\mathrm{~",
      "\\dot{",
      "\\overline",
      "rm{",
      "rmrmrmrm{",
      "x_{a}^{",
      ",,,,",
      "====",
      "#`&`#`&`",
      "matrix #`&`{",
      "\\right}",
      "$  right}  $",
      "\xff\xfe",
      repeat("{", 10000),
      repeat("}", 10000),
      repeat("{", 10000) + repeat("}", 10000),
      repeat("\\frac{", 2000),
      repeat("\\sqrt{", 2000) + repeat("}", 2000),
      repeat("\\text{가}", 2000),
      repeat("\\begin{cases}", 500) + repeat("\\end{cases}", 500),
      repeat("\\left(\\begin{array}{c}", 300),
      repeat("rm{", 3000),
  };
  ReplacementTables tables = ReplacementTables::from_file(eqtest::fixture_file());
  for (const EquationOptions& o : option_sets()) {
    for (const std::string& in : inputs) {
      InsertionRecorder rec;
      EXPECT_NO_THROW(수식타이핑(rec, rec, tables, o, from_utf8(in), 10, 0, U"글", true))
          << in.substr(0, 60);
      for (const auto& item : rec.items()) {
        if (item.kind == InsertionRecorder::Kind::Equation) {
          EXPECT_FALSE(item.text.empty());
        }
      }
    }
  }
}

// Fragments made of random pieces of the constructs the steps rewrite: every one ends.
TEST(MalformedInput, RandomPiecesOfConstructsEnd) {
  static const char* const pieces[] = {
      "\\frac{", "\\dfrac", "frac", "{", "}", "{ }", "\\sqrt", "[", "]", "\\begin{cases}",
      "\\end{cases}", "begin{cases", "\\begin{array}", "\\end{array}", "{cc}", "{r}", "\\left(",
      "\\left\\{", "\\left[", "\\right.", "\\\\", "&", "\\text", "\\text{", "가", "a", "x",
      "\\xrightarrow", "\\underset", "underset", "\\substack", "longdiv", "\\longdiv", "rm{",
      "rm", "\\mathrm{~", "\\mathbb{R}", "\\dot", "\\ddot", "\\overline", "\\widehat", "_{",
      "^{", "}^{", ",", "=", "$", " ", "#`&`", "#", "matrix", "\\p", "\\pi", "\\", "right}", "1"};
  const std::size_t n = sizeof pieces / sizeof pieces[0];
  std::mt19937 rng(20261218);
  ReplacementTables tables = ReplacementTables::from_file(eqtest::fixture_file());
  std::vector<EquationOptions> sets = option_sets();
  for (int i = 0; i < 3000; ++i) {
    std::string f;
    std::size_t len = 1 + rng() % 24;
    for (std::size_t k = 0; k < len; ++k) f += pieces[rng() % n];
    InsertionRecorder rec;
    EXPECT_NO_THROW(수식타이핑(rec, rec, tables, sets[i % sets.size()], from_utf8(f), 10, 0, U"글")) << f;
  }
}

TEST(MalformedInput, EmptyInputInsertsNothing) {
  ReplacementTables tables = eqtest::inert_tables();
  for (const EquationOptions& o : option_sets()) {
    EXPECT_TRUE(eqtest::typed(tables, o, "").empty());
    EXPECT_TRUE(eqtest::typed(tables, o, "$$").empty());
  }
}

TEST(MalformedInput, UnbalancedGroupsLoseOnlyTheirBackslash) {
  ReplacementTables tables = eqtest::inert_tables();
  EquationOptions o;
  EXPECT_EQ(eqtest::typed(tables, o, "$\\frac{a$"), (std::vector<std::string>{"EQ\tfrac{a"}));
  EXPECT_EQ(eqtest::typed(tables, o, "\\sqrt{x"), (std::vector<std::string>{"EQ\tsqrt{x"}));
  EXPECT_EQ(eqtest::typed(tables, o, "a\\end{cases}"), (std::vector<std::string>{"EQ\ta end{cases}"}));
}

TEST(MalformedInput, ManyTextGroupsSplitWithoutDeepening) {
  ReplacementTables tables = eqtest::inert_tables();
  EquationOptions o;
  o.한제 = true;
  InsertionRecorder rec;
  수식타이핑(rec, rec, tables, o, from_utf8("x" + repeat("\\text{가}y", 2000)), 10, 0, U"글");
  ASSERT_EQ(rec.items().size(), 4001u);
  EXPECT_EQ(rec.items().front().text, U"x");
  EXPECT_EQ(rec.items()[1].text, U"가");
  EXPECT_EQ(rec.items().back().text, U"y");
}

TEST(MalformedInput, DeepNestingKeepsEveryBrace) {
  ReplacementTables tables = eqtest::inert_tables();
  EquationOptions o;
  std::string nested = repeat("{", 10000) + "x" + repeat("}", 10000);
  auto out = eqtest::typed(tables, o, "$\\sqrt" + nested + "$");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], "EQ\troot" + nested);
}

}  // namespace
