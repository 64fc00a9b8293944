#include <gtest/gtest.h>

#include "core/unicode_class.h"

using namespace plimora;

namespace {
template <typename Pred>
void expect_all(std::u32string_view chars, Pred pred, bool expected) {
  for (char32_t c : chars) EXPECT_EQ(pred(c), expected) << std::hex << static_cast<unsigned>(c);
}
}  // namespace

TEST(UnicodeClass, DigitsFollowTheUnicodeDatabase) {
  expect_all(U"09０９²³¹٣४①⑤⑩⑳", is_digit, true);
  expect_all(U"a½Ⅳ가-㉑.", is_digit, false);  // fractions and roman numerals are numeric, not digits
  EXPECT_TRUE(is_circled_one_to_five(U'①'));
  EXPECT_TRUE(is_circled_one_to_five(U'⑤'));
  EXPECT_FALSE(is_circled_one_to_five(U'⑥'));
  EXPECT_TRUE(all_digits(U"12３"));
  EXPECT_FALSE(all_digits(U""));
  EXPECT_FALSE(all_digits(U"1 2"));
}

TEST(UnicodeClass, CasedLettersHaveDistinctCaseForms) {
  expect_all(U"aZαΩжÉ", is_cased, true);
  expect_all(U"가1_ 한∑", is_cased, false);
  EXPECT_TRUE(is_upper(U'Ω'));
  EXPECT_FALSE(is_upper(U'ω'));
  EXPECT_TRUE(is_lower(U'ω'));
  EXPECT_FALSE(is_lower(U'가'));
  EXPECT_EQ(to_upper(U"abγ가"), U"ABΓ가");
}
