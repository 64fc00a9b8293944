#include <gtest/gtest.h>

#include "equation/bracket.h"
#include "equation/rewriters.h"

using namespace plimora;
using namespace plimora::equation;

namespace {

TEST(Root, WritesRootAndOf) {
  struct Case { const char* in; std::size_t p; const char* out; };
  const Case cases[] = {
      {"\\sqrt{x}", 0, "root{x}"},
      {"\\sqrt[3]{x}+1", 0, "root{3}of{x}+1"},
      {"a+\\sqrt[n]{x^{2}}", 2, "a+root{n}of{x^{2}}"},
      // Only the span of this root changes its "]{".
      {"\\sqrt[3]{x}+[a]{b}", 0, "root{3}of{x}+[a]{b}"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(root(U(c.in), c.p)), c.out) << c.in;
}

TEST(Fraction, OverOrSlashAfterTheNumerator) {
  EXPECT_EQ(S(분수(U"\\frac{a}{b}", 1, false)), "{a}over{b}");
  EXPECT_EQ(S(분수(U"\\frac{a}{b}", 1, true)), "{a}/{b}");
  EXPECT_EQ(S(분수(U"x+\\frac{{a}}{b}", 3, false)), "x+{{a}}over{b}");
  // The first "{ }" goes too.
  EXPECT_EQ(S(분수(U"\\frac{ }{b}", 1, false)), "{}over{b}");
}

TEST(Fraction, ModeFlagIsTheDefault) {
  is_lite_mode = true;
  ustring lite = 분수(U"\\frac{1}{2}", 1);
  is_lite_mode = false;
  EXPECT_EQ(S(lite), "{1}/{2}");
  EXPECT_EQ(S(분수(U"\\frac{1}{2}", 1)), "{1}over{2}");
}

TEST(Cases, RowsSpacedAndPadded) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"\\begin{cases}x & x>0 \\\\ -x & x<0\\end{cases}", "\\cases{``x & x>0 #`` -x & x<0}"},
      {"\\begin{cases}a \\\\ b & c\\end{cases}", "\\cases{``a &#`` b & c}"},
      {"f=\\begin{cases}1\\end{cases}+y", "f=\\cases{``1}+y"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(케이스(U(c.in), U(c.in).find(U"begin{cases"))), c.out) << c.in;
}

TEST(Cases, BracedArray) {
  EXPECT_EQ(S(케이스2(U"\\left\\{\\begin{array}{ll}x & x>0 \\\\ -x & x<0\\end{array}\\right.")),
            "cases{``x & x>0  #`` -x & x<0}");
  // Without a column specification the block keeps its text.
  EXPECT_EQ(S(케이스2(U"\\left\\{\\begin{array}a \\\\ b\\end{array}\\right.")), "cases{``a  #`` b}");
  EXPECT_EQ(S(케이스2(U"y=\\left\\{\\begin{array}{l}1 \\\\ 2 & z\\end{array}\\right.+1")),
            "y=cases{``1 & #`` 2 & z}+1");
}

TEST(LongDivision, DivisorQuotientDividend) {
  ustring f = U"\\begin{array}{r}12 \\\\ 3 \\longdiv{36}\\end{array}";
  std::size_t e = 괄호(f, U"\\begin{array}", U"\\end{array}", 0);
  EXPECT_EQ(S(나누기(f, 0, e)), "LONGDIV{3}{12}{36}");
}

TEST(LongDivision, WorkingRowsAfterHash) {
  ustring f = U"\\begin{array}{r}12 \\\\ 3 \\longdiv{36} \\\\ 3 \\\\ 6\\end{array}";
  std::size_t e = 괄호(f, U"\\begin{array}", U"\\end{array}", 0);
  EXPECT_EQ(S(나누기(f, 0, e)), "LONGDIV{3}{12}{36}#3#6");
}

TEST(LongDivision, FractionsInTheDividendEndTheLoop) {
  // "\dfrac" and a bare "frac" must not keep the dividend loop going.
  for (const char* text : {"\\begin{array}{r}2 \\\\ 3 \\longdiv{\\dfrac{1}{2}}\\end{array}",
                           "\\begin{array}{r}2 \\\\ 3 \\longdiv{frac{1}{2}}\\end{array}",
                           "\\begin{array}{r}2 \\\\ 3 \\longdiv{frac frac}\\end{array}",
                           "\\begin{array}{r}2 \\\\ 3 \\longdiv{fr\\fracac{1}}\\end{array}"}) {
    ustring f = U(text);
    std::size_t e = 괄호(f, U"\\begin{array}", U"\\end{array}", 0);
    ustring out = 나누기(f, 0, e);
    EXPECT_TRUE(starts_with(out, U"LONGDIV{3}{2}")) << text << " -> " << S(out);
    EXPECT_EQ(out.find(U"frac"), npos) << text << " -> " << S(out);
  }
}

TEST(LongDivision, HeadWithoutRowBreakBecomesOneGroup) {
  ustring f = U"\\begin{array}{r}7\\longdiv{21}\\end{array}";
  std::size_t e = 괄호(f, U"\\begin{array}", U"\\end{array}", 0);
  EXPECT_EQ(S(나누기(f, 0, e)), "LONGDIV{7}{21}");
}

}  // namespace
