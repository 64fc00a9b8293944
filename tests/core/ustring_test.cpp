#include <gtest/gtest.h>

#include "core/ustring.h"

using namespace plimora;

TEST(Utf8, RoundTripsEveryPlane) {
  const std::string text = "수식 x² ① 𝑥 ＡＢＣ \u00e9";
  ustring u = from_utf8(text);
  EXPECT_EQ(u.size(), 15u);
  EXPECT_EQ(u[0], U'수');
  EXPECT_EQ(to_utf8(u), text);
}

TEST(Utf8, MalformedBytesBecomeReplacementCharacters) {
  struct Case { std::string bytes; std::u32string expected; };
  const Case cases[] = {
      {"a\x80" "b", U"a\uFFFDb"},               // stray continuation
      {"\xC3", U"\uFFFD"},                       // truncated at the end
      {"\xE2\x82" "x", U"\uFFFDx"},              // truncated before ASCII
      {"\xC0\xAF", U"\uFFFD"},                   // overlong '/'
      {"\xED\xA0\x80", U"\uFFFD"},               // surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD"},           // past U+10FFFF
      {"\xFF\xFE", U"\uFFFD\uFFFD"},             // invalid lead bytes
      {"", U""},
  };
  for (const auto& c : cases) EXPECT_EQ(from_utf8(c.bytes), c.expected) << c.bytes;
  // Invalid code points are written as U+FFFD, never as invalid UTF-8.
  EXPECT_EQ(to_utf8(std::u32string(1, 0xD800)), "\xEF\xBF\xBD");
}

TEST(Utf16, PlanesBeyondTheFirstBecomeSurrogatePairs) {
  struct Case { std::string utf8; std::u16string expected; };
  const Case cases[] = {
      {"수식 x²", u"수식 x²"},
      {"\xF0\x9D\x91\xA5", std::u16string{0xD835, 0xDC65}},  // U+1D465
      {"a\x80", u"a\uFFFD"},
      {"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(to_utf16(c.utf8), c.expected) << c.utf8;
}

TEST(Replace, AllIsLeftToRightAndNonOverlapping) {
  struct Case { const char32_t *text, *from, *to, *expected; };
  const Case cases[] = {
      {U"aaaa", U"aa", U"b", U"bb"},
      {U"aaa", U"aa", U"b", U"ba"},
      {U"  x  y", U"  ", U" ", U" x y"},          // one pass: replaced text is not searched again
      {U"\\p\\p\\p", U"\\p\\p", U"\\p", U"\\p\\p"},
      {U"abc", U"", U"z", U"abc"},                 // empty pattern changes nothing
      {U"abc", U"abc", U"", U""},
  };
  for (const auto& c : cases) EXPECT_EQ(replace_all(c.text, c.from, c.to), c.expected) << S(c.text);
  EXPECT_EQ(replace_first(U"a-b-c", U"-", U"+"), U"a+b-c");
  EXPECT_EQ(replace_first(U"abc", U"x", U"+"), U"abc");
}

TEST(Search, PositionsCountCodePoints) {
  ustring t = U"가나다$x$라";
  EXPECT_EQ(find_from(t, U"$"), 3u);
  EXPECT_EQ(find_from(t, U"$", 4), 5u);
  EXPECT_EQ(find_from(t, U"$", 6), npos);
  EXPECT_EQ(find_from(t, U"$", 100), npos);
  EXPECT_EQ(count(t, U"$"), 2u);
  EXPECT_EQ(count(U"aaaa", U"aa"), 2u);
  EXPECT_EQ(count(U"abc", U""), 0u);
  EXPECT_TRUE(starts_with(t, U"가나"));
  EXPECT_TRUE(ends_with(t, U"$라"));
  EXPECT_FALSE(ends_with(U"a", U"ab"));
}

TEST(SplitJoinStrip, BehaveAsTheAlgorithmsAssume) {
  EXPECT_EQ(split(U"a,,b", U","), (std::vector<ustring>{U"a", U"", U"b"}));
  EXPECT_EQ(split(U"", U","), (std::vector<ustring>{U""}));
  EXPECT_EQ(split_whitespace(U"  a \t b\u3000c  "), (std::vector<ustring>{U"a", U"b", U"c"}));
  EXPECT_EQ(join({U"a", U"b", U"c"}, U"::"), U"a::b::c");
  EXPECT_EQ(strip(U" \u3000 x y \n"), U"x y");
  EXPECT_EQ(lstrip(U"  x "), U"x ");
  EXPECT_EQ(rstrip(U"  x "), U"  x");
  EXPECT_EQ(lstrip(U"{{ $x", U" {$"), U"x");
}

TEST(Slice, NegativeAndOutOfRangeBoundsClamp) {
  ustring t = U"abcdef";
  EXPECT_EQ(slice(t, 1, 3), U"bc");
  EXPECT_EQ(slice(t, -2, 100), U"ef");
  EXPECT_EQ(slice(t, 4, 2), U"");
  EXPECT_EQ(slice_from(t, -1), U"f");
  EXPECT_EQ(char_at(t, -1), U'f');
  EXPECT_EQ(char_at(t, 6), 0u);
}
