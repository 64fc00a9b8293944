#include <gtest/gtest.h>

#include "automation/recording_automation.h"
#include "equation/insertion.h"

using namespace plimora;
using namespace plimora::equation;
using Lines = std::vector<std::string>;

namespace {

TEST(TidyScript, Table) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"$x$", "x"},          {"$`$", ""},            {"$ a $", "a "},
      {"right}", "\\}"},     {" right} + right}", "\\} + \\}"},
      {"x right}", "x right}"}, {"`&`x=1", "x=1"},   {"$ `&`x", "x"},
      {"a`딸`b", "a $ b"},   {"a`Zib`b", "a \\# b"}, {"x``", "x`"},
      {"", ""},              {"$$", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(S(tidy_equation_script(U(c.in))), c.out) << c.in;
}

TEST(EquationInsertion, CreatesTheObjectWithItsParameters) {
  automation::RecordingAutomation hwp;
  EquationOptions o;
  o.수식글꼴 = U"HancomEQN";
  수식입력(hwp, 12, U"$x$", U"글", false, o);
  EXPECT_EQ(hwp.trace(), (Lines{"Execute EquationCreate HEqEdit EqFontName=\"HancomEQN\" "
                                "Version=\"Equation Version 60\" TreatAsChar=1 string=\"x\" BaseUnit=1200"}));
}

TEST(EquationInsertion, TableCellsUseTheBaseSizeAndOtherFontsFallBack) {
  automation::RecordingAutomation hwp;
  EquationOptions o;
  o.기본글크 = 10;
  o.수식글꼴 = U"Batang";
  수식입력(hwp, 14, U"y", U"표", false, o);
  ASSERT_EQ(hwp.trace().size(), 1u);
  EXPECT_NE(hwp.trace()[0].find("EqFontName=\"HYhwpEQ\""), std::string::npos);
  EXPECT_NE(hwp.trace()[0].find("BaseUnit=1000"), std::string::npos);
}

TEST(EquationInsertion, CentresFirstAndSkipsEmptyScripts) {
  automation::RecordingAutomation hwp;
  EquationOptions o;
  수식입력(hwp, 10, U"$`$", U"글", true, o);
  EXPECT_TRUE(hwp.trace().empty());
  수식입력(hwp, 10, U"a", U"글", true, o);
  ASSERT_EQ(hwp.trace().size(), 2u);
  EXPECT_EQ(hwp.trace()[0], "Run ParagraphShapeAlignCenter");
  EXPECT_EQ(hwp.trace()[1].rfind("Execute EquationCreate", 0), 0u);
}

TEST(EquationInsertion, WordProcessorErrorsReachTheCaller) {
  automation::RecordingAutomation hwp;
  hwp.fail_on("EquationCreate");
  EXPECT_THROW(수식입력(hwp, 10, U"a", U"글", false, EquationOptions{}), automation::HwpError);
}

}  // namespace
