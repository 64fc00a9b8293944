// The equation-script checker against the keyword list of the reference.
#include <gtest/gtest.h>

#include "corpus_data.h"
#include "script_checker.h"

namespace plimora::equation::testing {
namespace {

const ScriptChecker& checker() {
  static const ScriptChecker c = ScriptChecker::from_file(keyword_list_path());
  return c;
}

TEST(ScriptChecker, KeywordListHoldsTheReferenceTables) {
  // A few words from each table of the reference, in the case the reference writes them.
  for (const char* w : {"rm", "bold", "sin", "Lim", "Pr", "over", "LONGDIV", "pmatrix", "arch", "Omega",
                        "varepsilon", "SMALLUNION", "notin", "PLUSMINUS", "EMPTYSET", "LRARROW", "cdots",
                        "TRIANGLE", "root", "UNDEROVER"})
    EXPECT_TRUE(checker().is_keyword(U(w))) << w;
  for (const char* w : {"frac", "dfrac", "mathrm", "operatorname", "begin", "end", "text", "leftarrow", "cdot"})
    EXPECT_FALSE(checker().is_keyword(U(w))) << w;
  EXPECT_GT(checker().keyword_count(), 200u);
}

TEST(ScriptChecker, VariableNames) {
  struct Case {
    const char* word;
    bool variable;
  } cases[] = {
      {"x", true}, {"A", true}, {"x1", true}, {"a12", true}, {"AB", true}, {"ABC", true}, {"P2", true},
      {"ab", false}, {"dx", false}, {"Ab", false}, {"frac", false}, {"x1y", false}, {"", false}, {"1x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptChecker::is_variable_name(U(c.word)), c.variable) << c.word;
}

TEST(ScriptChecker, ReportsLeftoverCommandsWithTheirPositions) {
  struct Case {
    const char* script;
    const char* report;
  } cases[] = {
      {"{1}over{2}", ""},
      {"x_{ab} ^{`2}", "ab@3"},
      {" dfrac{1}{2}", "dfrac@1"},
      {"alpha +beta  leq  gamma", ""},
      {"2x+3y=x2", ""},
      {"left ( matrix {``1 & 2 `#`` 3 & 4`} right)", ""},
      {"cases{``x & x>0 #`` -x & x<0}", ""},
      {" mathrm{A}  operatorname{B}", "mathrm@1 operatorname@12"},
      {"timesx", "timesx@0"},
      {"가나다 x ~ y `", ""},
      {" triangle  ABC  cong  triangle  DEF", ""},
      {"{bar{AB}}  bot  {bar{CD}}", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(checker().report(U(c.script)), c.report) << c.script;
}

TEST(ScriptChecker, UprightAndQuotedTextIsNotChecked) {
  // Units and names set upright, up to "it" or the end of the group that holds the "rm".
  EXPECT_EQ(checker().report(U("3 {rm cm} it ^{2}")), "");
  EXPECT_EQ(checker().report(U("rm kg ~m over s")), "");
  EXPECT_EQ(checker().report(U("{rm km} it ~dx")), "dx@12");
  EXPECT_EQ(checker().report(U("{rm km} ab")), "ab@8");
  EXPECT_EQ(checker().report(U("\"several words\" xy")), "xy@16");
  // "rm" and "it" themselves are keywords.
  auto words = command_words(U("{rm cm} it x"));
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].word, U"rm");
  EXPECT_EQ(words[1].word, U"it");
  EXPECT_EQ(words[2].word, U"x");
  EXPECT_EQ(words[2].position, 11u);
}

TEST(ScriptChecker, MissingKeywordListIsAnError) {
  EXPECT_THROW(ScriptChecker::from_file("/nonexistent/keywords.txt"), std::runtime_error);
}

}  // namespace
}  // namespace plimora::equation::testing
