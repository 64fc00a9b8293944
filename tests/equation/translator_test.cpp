#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "equation/translator.h"
#include "equation/translator_steps.h"
#include "equation_test_support.h"

using namespace plimora;
using namespace plimora::equation;
using Lines = std::vector<std::string>;

namespace {

EquationOptions with(void (*change)(EquationOptions&)) {
  EquationOptions o;
  change(o);
  return o;
}

struct Case {
  const char* name;
  EquationOptions options;
  const char* fragment;
  Lines expected;
};

// The translator's documented examples, with options 수수 1, rm "[문서기준]", sp on, 수1 2,
// 수2 0, 수3 0, 한제 off unless a case says otherwise, and an inert mathematical-mode map.
class DocumentedExamples : public ::testing::TestWithParam<Case> {};

TEST_P(DocumentedExamples, InsertExactly) {
  const Case& c = GetParam();
  ReplacementTables tables = eqtest::inert_tables();
  EXPECT_EQ(eqtest::typed(tables, c.options, c.fragment), c.expected) << c.fragment;
}

// A plan made ahead (with tables of its own) and typed later inserts what typing the fragment
// does: the same items and the same calls, centring, letter size and table kind included.
TEST_P(DocumentedExamples, APlanTypesTheSame) {
  const Case& c = GetParam();
  struct Typing {
    bool centre;
    const char* kind;
    double size;
  };
  for (const Typing& t : {Typing{false, "글", 10}, Typing{true, "글", 12.5}, Typing{true, "표", 9}}) {
    SCOPED_TRACE(std::string(c.fragment) + " centre " + std::to_string(t.centre) + " " + t.kind);
    ReplacementTables direct_tables = eqtest::inert_tables();
    InsertionRecorder direct;
    수식타이핑(direct, direct, direct_tables, c.options, from_utf8(c.fragment), t.size, 1, from_utf8(t.kind), t.centre);

    ReplacementTables ahead_tables = eqtest::inert_tables();
    const EquationPlan plan = plan_fragment(ahead_tables, c.options, from_utf8(c.fragment));
    InsertionRecorder later;
    type_plan(later, later, c.options, plan, t.size, 1, from_utf8(t.kind), t.centre);
    EXPECT_EQ(later.lines(), direct.lines());
    EXPECT_EQ(later.trace(), direct.trace());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Translator, DocumentedExamples,
    ::testing::Values(
        Case{"fraction", {}, "$\\frac{1}{2}$", {"EQ\t{1}over{2}"}},
        Case{"cube_root", {}, "$\\sqrt[3]{x}$", {"EQ\troot{3}of{x}"}},
        Case{"sub_then_super", {}, "$x_{ab}^{2}$", {"EQ\tx_{ab} ^{`2}"}},
        Case{"labelled_arrow", {}, "A\\xrightarrow{f}B", {"EQ\tA ~REL rarrow{f}{`}~B"}},
        Case{"matrix", {}, "\\left(\\begin{array}{cc}1 & 2 \\\\ 3 & 4\\end{array}\\right)",
             {"EQ\tleft ( matrix {``1 & 2 `#`` 3 & 4`} right)"}},
        Case{"digits_as_text", with([](EquationOptions& o) { o.수수 = 0; }), "$12$", {"TEXT\t12"}},
        Case{"digits_blanks_kept", with([](EquationOptions& o) { o.수수 = 0; }), "$1 2$", {"TEXT\t1 2"}},
        Case{"digits_as_equation", {}, "$12$", {"EQ\t12"}},
        Case{"comma_split", with([](EquationOptions& o) { o.수3 = 2; }), "$a,b$",
             {"EQ\ta", "TEXT\t, ", "EQ\t``b"}},
        Case{"comma_inside_brackets", with([](EquationOptions& o) { o.수3 = 2; }), "$f(a,b)$",
             {"EQ\tf(a`,``b)"}},
        Case{"equals_split", with([](EquationOptions& o) { o.수2 = 2; }), "x=y=x",
             {"EQ\tx", "EQ\t=y", "EQ\t=x"}},
        Case{"lines_two", {}, "a \\\\ b", {"EQ\ta ", "BREAK\t\\p", "EQ\tb"}},
        Case{"lines_same", {}, "a \\\\ a", {"EQ\ta ", "BREAK\t\\p", "EQ\ta"}},
        Case{"lines_trailing_break", {}, "a \\\\ b \\\\",
             {"EQ\ta ", "BREAK\t\\p", "EQ\tb ", "BREAK\t\\p"}},
        Case{"hangul_text_split", with([](EquationOptions& o) { o.한제 = true; }), "$a\\text{가나}b$",
             {"EQ\ta", "TEXT\t가나", "EQ\tb"}},
        Case{"text_split_centred_first_part", with([](EquationOptions& o) { o.한제 = true; }),
             "a\\text{그리고}b \\\\ c", {"EQ\ta", "TEXT\t그리고", "EQ\tb ", "BREAK\t\\p", "EQ\tc"}},
        Case{"latin_text_spelled", with([](EquationOptions& o) { o.한제 = true; }), "$a\\text{ab}b$",
             {"EQ\ta{ a b }b"}},
        Case{"no_split_options", with([](EquationOptions& o) { o.수1 = 0; }), "a \\\\ b", {"EQ\ta # b"}},
        Case{"braced_array_cases", {}, "\\left\\{\\begin{array}{ll}x & x>0 \\\\ -x & x<0\\end{array}\\right.",
             {"EQ\tcases{``x & x>0  #`` -x & x<0}"}},
        Case{"cases", {}, "\\begin{cases}x & x>0 \\\\ -x & x<0\\end{cases}",
             {"EQ\tcases{``x & x>0 #`` -x & x<0}"}},
        Case{"long_division", {}, "\\begin{array}{r}12 \\\\ 3 \\longdiv{36}\\end{array}",
             {"EQ\tLONGDIV{3}{12}{36}"}},
        // A group that closes at the very end of a display fragment still counts.
        Case{"root_at_end", {}, "\\sqrt{x}", {"EQ\troot{x}"}},
        Case{"accent_at_end", {}, "\\dot{x}", {"EQ\t{dot{x}}"}},
        Case{"lone_closing_brace", {}, "$\\right}$", {"EQ\t\\}"}}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

struct StepCase {
  const char* in;
  const char* out;
};

void expect_step(ustring (*step)(ustring), std::initializer_list<StepCase> cases) {
  for (const StepCase& c : cases) EXPECT_EQ(S(step(U(c.in))), c.out) << c.in;
}

TEST(Steps, Substack) {
  expect_step(steps::substack, {{"\\sum_{\\substack{i<n \\\\ j<m}}", "\\sum_{{i<n  j<m}}"},
                                {"\\substack{a}\\substack{b}", "{a}{b}"}});
}

TEST(Steps, Underset) {
  expect_step(steps::underset, {{"\\underset{x\\to0}{\\lim}", "\\UNDEROVER{\\lim}_{x\\to0}"},
                                {"\\underset{a}", "\\UNDEROVER_{a}"}});
}

TEST(Steps, FractionsEndOnEveryForm) {
  expect_step(steps::fractions, {{"\\frac{a}{b}", "{a}over{b}"},
                                 {"\\dfrac{a}{b}+\\tfrac{c}{d}", "{a}over{b}+{c}over{d}"},
                                 {"x\\frac{a", "x\\frac{a"},
                                 // A bare "frac{" is passed over; the fraction after it is rewritten.
                                 {"frac{a}{b}\\frac{c}{d}", "frac{a}{b}{c}over{d}"},
                                 {"\\frac{\\frac{1}{2}}{3}", "{{1}over{2}}over{3}"}});
}

TEST(Steps, CasesBlocksStayAsOneBlockEach) {
  expect_step(steps::cases,
              {{"\\begin{cases}a & b \\\\ c & d\\end{cases}, \\begin{cases}1 \\\\ 2\\end{cases}",
                "\\cases{``a & b #`` c & d}, \\cases{``1 #`` 2}"},
               {"\\begin{cases}a", "\\begin{cases}a"},
               {"\\begin{cases*}a\\end{cases*}", "\\begin{cases*}a\\end{cases*}"}});
}

TEST(Steps, Arrays) {
  expect_step(steps::bracketed_arrays,
              {{"\\left[\\begin{array}{c}1 \\\\ 2\\end{array}\\right]", "\\left[\\matrix {``1 `#`` 2`}\\right]"},
               {"\\left(\\begin{array}{c|c}1 & 2\\end{array}\\right)", "\\left( {c|c}1 & 2}\\right)"},
               {"\\left(\\begin{array}{cc}1 & 2 \\\\ 3\\end{array}\\right)",
                "\\left(\\matrix {``1 & 2 `#`` 3&`}\\right)"}});
  expect_step(steps::plain_arrays, {{"\\begin{array}{rl}a & b\\end{array}", "a & b"},
                                    {"\\begin{array}{|c:c|}a\\end{array}", "a"},
                                    {"\\begin{array}{x}a\\end{array}", "\\begin{array}{x}a"},
                                    {"\\begin{array}", "\\begin{array}"}});
}

TEST(Steps, LabelledArrows) {
  expect_step(steps::labelled_arrows,
              {{"A\\xrightarrow[g]{f}B", "A ~REL rarrow  {f}{g}~B"},
               {"A\\xrightarrow{f}{x}", "A ~REL rarrow{f}{x}"},
               {"\\xrightarrow", " ~REL rarrow{`}~"},
               // An interval after the arrow is no label.
               {"A\\xrightarrow{f}B, x\\in[0,1]", "A ~REL rarrow{f}{`}~B, x\\in[0,1]"},
               {"\\xrightarrow{a[b]}c", " ~REL rarrow{a[b]}{`}~c"}});
}

TEST(Steps, SubSuperscriptFontsAccents) {
  expect_step(steps::sub_superscript, {{"x_{1}^{2}", "x_{1} ^{`2}"},
                                       {"x_{}^{2}", "x_{} ^{`2}"},
                                       {"x_{abc}^{2}", "x_{abc}^{2}"},
                                       {"x_{a\n}^{2}", "x_{a\n}^{2}"}});
  expect_step(steps::accents, {{"\\dot{x}", "{dot{x}}"},
                               {"\\widehat{AB}", "{hat {AB}}"},
                               {"\\overline{AB}+\\bar{x}", "{bar{AB}}+{bar{x}}"},
                               {"\\ddot{y}", "{ddot{y}}"},
                               {"\\dots", "\\dots"},
                               {"\\dots x^{2}", "{dots x^{2}}"}});
}

TEST(Steps, Fonts) {
  struct Case { const char* rm; const char* in; const char* out; };
  const Case cases[] = {
      {"[문서기준]", "\\mathrm{~cm}", "rm{cm}"},
      {"[문서기준]", "\\mathbb{R}\\mathbb{A}\\mathcal{L}\\mathfrak{Z}\\mathfrak{A}", "ℝ𝔸ℒℨ𝔄"},
      {"[문서기준]", "\\mathbb{r}", "{r}"},
      {"[문서기준]", "\\mathbf{v}\\operatorname{sgn}", " bold {v}rm{sgn}"},
      {"[rm문자+수식글꼴]", "\\mathcal{B}", "ℬ"},
      {"[수식글꼴제외]", "\\mathrm{~cm}\\mathrm{d}\\mathbb{R}", "{~cm} {d}{R}"},
      {"[수식글꼴제외]", "\\operatorname {sgn}", " {sgn}"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(steps::fonts(U(c.in), U(c.rm))), c.out) << c.rm << c.in;
}

TEST(Steps, FixedReplacementsCommasUpright) {
  expect_step(steps::fixed_replacements,
              {{"\\pi\\pm\\partial", "imartial"},
               {"a\\\\b\\{c\\,d\\;e\\quad f\\qquad g", "a#bleft{c`d``e```` f```````` g"},
               {"{ }_{n}", " `_ {n}"},
               {"\\left(x\\right)", " left (x right)"}});
  EXPECT_EQ(S(steps::commas(U"a,b", true)), "a`,``b");
  EXPECT_EQ(S(steps::commas(U"a,b", false)), "a,`b");
  expect_step(steps::upright_groups, {{"rm{d}x", "{rm d} it x"},
                                      {" norm{x}", " no{rm x} it "},
                                      {"rmrm{x}", "{rm rm x} it  it "},
                                      {"rm{", "{rm  it "}});
}

TEST(Options, EqualsSplitKeepsBracketedEquals) {
  ReplacementTables tables = eqtest::inert_tables();
  EquationOptions o;
  o.수2 = 2;
  // The first "=" sits inside an open brace: the text up to the second "=" goes together.
  EXPECT_EQ(eqtest::typed(tables, o, "{a=b}=c=d"), (Lines{"EQ\t{a=b}", "EQ\t=c", "EQ\t=d"}));
  EXPECT_EQ(eqtest::typed(tables, o, "f(x=1)=2"), (Lines{"EQ\tf(x=1)", "EQ\t=2"}));
  EXPECT_EQ(eqtest::typed(tables, o, "(a=b"), (Lines{"EQ\t(a=b"}));
  // Structures are never split.
  EXPECT_EQ(eqtest::typed(tables, o, "\\begin{cases}x=1\\end{cases}"), (Lines{"EQ\tcases{``x=1}"}));
}

TEST(Options, CommaSplitMasksCommasOfStructures) {
  ReplacementTables tables = eqtest::inert_tables();
  EquationOptions o;
  o.수3 = 2;
  o.수1 = 0;
  EXPECT_EQ(eqtest::typed(tables, o, "$a,[b,c],d$"),
            (Lines{"EQ\ta", "TEXT\t, ", "EQ\t``[b`,``c]", "TEXT\t, ", "EQ\t``d"}));
  EXPECT_EQ(eqtest::typed(tables, o, "\\begin{cases}a,b\\end{cases}"), (Lines{"EQ\tcases{``a`,``b}"}));
  EXPECT_EQ(eqtest::typed(tables, o, "$,a$"), (Lines{"TEXT\t, ", "EQ\t``a"}));
  // The comma mask never reaches the document.
  EXPECT_EQ(eqtest::typed(tables, o, "$a::점마::b$"), (Lines{"EQ\ta,b"}));
}

TEST(Options, MatrixLinesCutAtAlignedRows) {
  ReplacementTables tables = eqtest::inert_tables();
  EquationOptions o;
  // Aligned rows written as "#`&`" by the tables; cut only outside every brace group.
  EXPECT_EQ(eqtest::typed(tables, o, "matrix x #`&` y"), (Lines{"EQ\tmatrix x ", "BREAK\t\\p", "EQ\t` y"}));
  EXPECT_EQ(eqtest::typed(tables, o, "matrix {x #`&` y} #`&` z"), (Lines{"EQ\tmatrix {x #&` y} #&` z"}));
  o.수1 = 0;
  o.수3 = 2;
  EXPECT_EQ(eqtest::typed(tables, o, "a \\\\ b"), (Lines{"EQ\ta # b"}));
}

TEST(Options, FontSizeKindAndCentringReachTheObject) {
  ReplacementTables tables = eqtest::inert_tables();
  EquationOptions o;
  o.기본글크 = 10;
  InsertionRecorder rec;
  수식타이핑(rec, rec, tables, o, U"a \\\\ b", 14, 1, U"표", true);
  ASSERT_EQ(rec.items().size(), 3u);
  EXPECT_EQ(rec.items()[0].size, 10);
  std::vector<std::string> runs;
  for (const std::string& line : rec.trace())
    if (line.rfind("Run ", 0) == 0) runs.push_back(line);
  EXPECT_EQ(runs, (Lines{"Run ParagraphShapeAlignCenter", "Run ParagraphShapeAlignCenter"}));
}

TEST(Options, TextSplitLeavesStructuresAndCentresOnlyTheFirstPart) {
  ReplacementTables tables = eqtest::inert_tables();
  EquationOptions o;
  o.한제 = true;
  EXPECT_EQ(eqtest::typed(tables, o, "$\\begin{cases}\\text{가}\\end{cases}$"), (Lines{"EQ\tcases{``{ 가 }}"}));
  EXPECT_EQ(eqtest::typed(tables, o, "\\text{가}\\text{나}x\\text{다}"),
            (Lines{"TEXT\t가", "TEXT\t나", "EQ\tx", "TEXT\t다"}));
  o.수수 = 0;
  EXPECT_EQ(eqtest::typed(tables, o, "x\\text{ 개}12"), (Lines{"EQ\tx", "TEXT\t개", "TEXT\t12"}));
}

TEST(MathematicalModeTable, AppliedBeforeTheBackslashesGo) {
  ReplacementTables tables = ReplacementTables::from_file(eqtest::fixture_file());
  EquationOptions o;
  EXPECT_EQ(eqtest::typed(tables, o, "$\\alpha \\le \\pi$"), (Lines{"EQ\talpha le pi"}));
  ReplacementTables empty = ReplacementTables::from_file(Json::object());
  EXPECT_EQ(S(translate_script(empty, o, U"\\alpha")), " alpha");
  EXPECT_EQ(eqtest::typed(empty, o, "$\\alpha$"), (Lines{"EQ\talpha"}));
  // "\pi" without a table entry loses its "\p".
  EXPECT_EQ(eqtest::typed(empty, o, "$\\pi r$"), (Lines{"EQ\ti r"}));
}

}  // namespace
