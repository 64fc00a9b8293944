// The intake's page selection: normal form, counts and the messages of each fault.
#include <gtest/gtest.h>

#include "jobs/page_selection.h"

namespace plimora::jobs {
namespace {

TEST(PageSelection, NormalisesCountsAndNamesEachFault) {
  struct Case {
    const char* typed;
    bool ok, duplicate, written;
    const char* text;
    int counted;
    const char* message;
  };
  const Case cases[] = {
      {"-3, 4-", true, false, true, "1-3,4-5", 5, ""},
      {"2-9", true, false, true, "2-5", 4, "1행의 파일 : 총 페이지 수에 맞게 2-5로 수정하였습니다."},
      {"7-9", false, false, false, "", 0, "1행의 파일 : 잘못된 범위 '7-5' (시작 값이 끝 값보다 큽니다)."},
      {"3,3", false, true, true, "3,3", 2, "1행의 파일 : 중복된 페이지가 있습니다. 중복된 페이지를 확인해주세요."},
      {"1-3,2", true, false, true, "1-3,2", 4, ""},
      {"0", true, false, true, "0", 0, ""},
      {"12", true, false, true, "5", 1, "1행의 파일 : 최대 페이지로 수정하였습니다. '5'."},
      {"1-2-3", false, false, false, "", 0, "1행의 파일 : 잘못된 범위 형식 '1-2-3'."},
      {"2,,4 ,", true, false, true, "2,4", 2, ""},
      {"5 - ", true, false, true, "5-5", 1, ""},
  };
  for (const Case& c : cases) {
    const PageSelectionCheck r = check_page_selection(QString::fromUtf8(c.typed), 5, 1);
    EXPECT_EQ(r.ok, c.ok) << c.typed;
    EXPECT_EQ(r.duplicate, c.duplicate) << c.typed;
    EXPECT_EQ(r.written, c.written) << c.typed;
    if (c.written) {
      EXPECT_EQ(r.text.toStdString(), c.text) << c.typed;
    }
    if (c.ok) {
      EXPECT_EQ(r.counted, c.counted) << c.typed;
    }
    EXPECT_EQ(r.message.toStdString(), c.message) << c.typed;
  }
}

TEST(PageSelection, MessagesNameTheRow) {
  EXPECT_EQ(check_page_selection("x", 5, 3).message.toStdString(), "3행의 파일 : 유효하지 않은 항목 'x'.");
}

TEST(PageSelection, OnlyDigitsCommasAndHyphensMayBeTyped) {
  EXPECT_TRUE(has_foreign_page_characters("1;2"));
  EXPECT_EQ(strip_foreign_page_characters("1;2").toStdString(), "12");
  EXPECT_FALSE(has_foreign_page_characters("1-3,7"));
  EXPECT_EQ(strip_foreign_page_characters(" 1 - 3 ").toStdString(), "1-3");
}

}  // namespace
}  // namespace plimora::jobs
