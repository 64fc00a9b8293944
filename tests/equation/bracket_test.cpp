#include <gtest/gtest.h>

#include <string>

#include "equation/bracket.h"

using namespace plimora;
using plimora::equation::괄호;
using plimora::equation::match_bracket;

namespace {

struct Case {
  const char* text;
  const char* open;
  const char* close;
  long long start;
  std::size_t expected;
};

class BracketTable : public ::testing::TestWithParam<Case> {};

TEST_P(BracketTable, MatchesContract) {
  const Case& c = GetParam();
  EXPECT_EQ(괄호(U(c.text), U(c.open), U(c.close), c.start), c.expected)
      << c.text << " " << c.open << c.close << " from " << c.start;
}

INSTANTIATE_TEST_SUITE_P(
    Delimiters, BracketTable,
    ::testing::Values(
        Case{"\\frac{a}{b}", "{", "}", 0, 8}, Case{"\\frac{a}{b}", "{", "}", 6, 11},
        Case{"$x$ and $y$", "$", "$", 1, 3}, Case{"x\\]", "\\[", "\\]", 0, 3},
        // A closer before the first opener blocks every later one.
        Case{"a}b{c}d}", "{", "}", 0, 8},
        // Depth 1 never left: one past the last closer.
        Case{"{{a}", "{", "}", 0, 4},
        Case{"{a{b}c}d", "{", "}", 0, 7}, Case{"x{a}", "{", "}", -3, 4},
        // From -1 a two-character delimiter cannot be found.
        Case{"a\\]", "\\[", "\\]", -1, 3}, Case{"abc", "{", "}", 0, 3}, Case{"", "{", "}", 0, 0},
        Case{"{a}", "{", "}", 10, 3}, Case{"{a}", "{", "}", -100, 3},
        Case{"[a[b]]c", "[", "]", 0, 6}, Case{"f(x(y))", "(", ")", 0, 7},
        Case{"\\[x\\]y", "\\[", "\\]", 0, 4}, Case{":a~b~", ":", "~", 0, 3},
        Case{"<<12>>x", "<<", ">>", 0, 5}, Case{"\\:f<3>>ab f::", "\\:f<", ">>", 0, 6},
        Case{"\\:f<3>>ab f::", "\\:f<", "f::", 0, 11},
        // Callers add ten for the rest of "\end{array}" (eleven characters).
        Case{"\\begin{array}{c}1\\end{array}", "\\begin{array}", "\\end{array}", 0, 18},
        Case{"\\begin{array}\\begin{array}\\end{array}\\end{array}", "\\begin{array}", "\\end{array}", 0, 38},
        Case{"\\begin{cases}a\\end{cases}", "begin{cases}", "end{cases}", 1, 16},
        Case{"cases{{ll}a\\end{array}", "cases{", "\\end{array}", 0, 12},
        Case{"cases{{ll}a", "{{", "}", 0, 10}, Case{"a\\text{b}c", "\\text", "}", 0, 9},
        Case{"rm{d}x", "rm{", "}", 0, 5},
        Case{"\\begin{tabular}x\\end{tabular}", "\\begin{tabular}", "\\end{tabular}", 0, 17},
        Case{"begin{tabular}x end{tabular}", "begin{tabular}", "end{tabular}", 0, 17},
        // Overlapping openers are all counted.
        Case{"{{{a}}", "{{", "}", 0, 6}));

TEST(Bracket, EmptyDelimiterMatchesNothing) {
  EXPECT_EQ(괄호(U"{a}", U"", U"}", 0), 3u);
  EXPECT_EQ(괄호(U"{a}", U"{", U"", 0), 3u);
}

TEST(Bracket, FoundTellsAGroupAtTheEndFromNoMatch) {
  auto at_end = match_bracket(U"\\sqrt{x}", U"{", U"}", 0);
  EXPECT_EQ(at_end.end, 8u);
  EXPECT_TRUE(at_end.found);
  auto none = match_bracket(U"\\sqrt{x", U"{", U"}", 0);
  EXPECT_EQ(none.end, 7u);
  EXPECT_FALSE(none.found);
  auto open_left = match_bracket(U"{{a}", U"{", U"}", 0);
  EXPECT_FALSE(open_left.balanced);
  EXPECT_FALSE(open_left.found);
  // Short of the end, an unbalanced result still counts as a match, as callers compare
  // the position with the length.
  auto short_of_end = match_bracket(U"{{a} b", U"{", U"}", 0);
  EXPECT_EQ(short_of_end.end, 4u);
  EXPECT_TRUE(short_of_end.found);
}

TEST(Bracket, DeepNestingIsLinearAndExact) {
  const std::size_t depth = 100000;
  ustring text(depth, U'{');
  text += U"x";
  text.append(depth, U'}');
  text += U"tail";
  EXPECT_EQ(괄호(text, U"{", U"}", 0), 2 * depth + 1);
  ustring open_one(depth, U'{');
  open_one += U"x";
  open_one.append(depth - 1, U'}');
  EXPECT_EQ(괄호(open_one, U"{", U"}", 0), open_one.size());
  EXPECT_FALSE(match_bracket(open_one, U"{", U"}", 0).found);
}

}  // namespace
