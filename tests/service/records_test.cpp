#include <gtest/gtest.h>

#include "service/records.h"

using nlohmann::ordered_json;
using plimora::row_integer;
using plimora::row_text;

namespace {

TEST(RowValues, IntegersArriveAsNumbersOrText) {
  struct Case {
    const char* json;
    std::optional<long long> expected;
  } cases[] = {
      {R"({"v": 42})", 42},
      {R"({"v": "42"})", 42},
      {R"({"v": " 17 "})", 17},
      {R"({"v": "-3"})", -3},
      {R"({"v": 7.0})", 7},
      {R"({"v": 9223372036854775807})", 9223372036854775807LL},
      {R"({"v": "9223372036854775808"})", std::nullopt},  // out of range
      {R"({"v": 18446744073709551615})", std::nullopt},
      {R"({"v": 7.5})", std::nullopt},
      {R"({"v": "7.5"})", std::nullopt},
      {R"({"v": "12abc"})", std::nullopt},
      {R"({"v": ""})", std::nullopt},
      {R"({"v": "-"})", std::nullopt},
      {R"({"v": null})", std::nullopt},
      {R"({"v": true})", std::nullopt},
      {R"({"w": 1})", std::nullopt},
      {R"([1, 2])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(row_integer(ordered_json::parse(c.json), "v"), c.expected) << c.json;
}

TEST(RowValues, TextKeepsStringsAndShowsOtherValuesByTheirJsonForm) {
  auto row = ordered_json::parse(R"({"s": "삭제자료", "n": 12, "f": 1.5, "z": null, "e": ""})");
  EXPECT_EQ(row_text(row, "s"), "삭제자료");
  EXPECT_EQ(row_text(row, "n"), "12");
  EXPECT_EQ(row_text(row, "f"), "1.5");
  EXPECT_EQ(row_text(row, "z"), "");
  EXPECT_EQ(row_text(row, "e"), "");
  EXPECT_EQ(row_text(row, "missing"), "");
}

// A job row as MariaDB sends it (integers as text) and as SQLite sends it (numbers).
TEST(JobRecordFromRow, ReadsEveryColumnWhateverTheIntegerForm) {
  for (const char* text : {
           R"({"일련":"105","id":"kim","회원고유번호":"7","pdfid":"2025_abc","단":"2","파일명":"a.pdf",
               "작업일":"2025-03-14","작업종류":"pdf","페이지":"12","경로":"C:\\p\\a.pdf","버전":"25-11-18-1",
               "수식제외":"제외","한글작업수":"3","오류":"완료","작업용량":"40960"})",
           R"({"일련":105,"id":"kim","회원고유번호":7,"pdfid":"2025_abc","단":2,"파일명":"a.pdf",
               "작업일":"2025-03-14","작업종류":"pdf","페이지":12,"경로":"C:\\p\\a.pdf","버전":"25-11-18-1",
               "수식제외":"제외","한글작업수":3,"오류":"완료","작업용량":40960})"}) {
    auto j = plimora::job_from_row(ordered_json::parse(text));
    EXPECT_EQ(j.일련, 105);
    EXPECT_EQ(j.id, "kim");
    EXPECT_EQ(j.회원고유번호, 7);
    EXPECT_EQ(j.pdfid, "2025_abc");
    EXPECT_EQ(j.단, 2);
    EXPECT_EQ(j.파일명, "a.pdf");
    EXPECT_EQ(j.작업일, "2025-03-14");
    EXPECT_EQ(j.작업종류, "pdf");
    EXPECT_EQ(j.페이지, 12);
    EXPECT_EQ(j.경로, "C:\\p\\a.pdf");
    EXPECT_EQ(j.버전, "25-11-18-1");
    EXPECT_EQ(j.수식제외, std::optional<std::string>("제외"));
    EXPECT_EQ(j.한글작업수, 3);
    EXPECT_EQ(j.오류, "완료");
    EXPECT_EQ(j.작업용량, 40960);
  }
}

// A fresh normal-mode row: null lite marker, null outcome, counters still null.
TEST(JobRecordFromRow, NullColumnsOfAFreshRow) {
  auto j = plimora::job_from_row(ordered_json::parse(
      R"({"일련":1,"id":"kim","pdfid":"p1","작업종류":"해독중","수식제외":null,"오류":null,"한글작업수":null,"작업용량":null})"));
  EXPECT_FALSE(j.수식제외.has_value());
  EXPECT_EQ(j.오류, "");
  EXPECT_EQ(j.한글작업수, 0);
  EXPECT_EQ(j.작업용량, 0);
  EXPECT_EQ(j.작업종류, "해독중");
}

TEST(MemberRecordFromRow, ReadsTheColumnsAndANumericId) {
  auto m = plimora::member_from_row(ordered_json::parse(
      R"({"회원고유번호":"31","id":1234,"pw":"$argon2id$v=19$...","email":"a@b.kr","가입일":"2025-01-02",
          "mac":"aa:bb:cc:dd:ee:ff","설정":"1:0:2","모드":"lite","테스트":null})"));
  EXPECT_EQ(m.회원고유번호, 31);
  EXPECT_EQ(m.id, "1234");
  EXPECT_EQ(m.email, "a@b.kr");
  EXPECT_EQ(m.가입일, "2025-01-02");
  EXPECT_EQ(m.mac, "aa:bb:cc:dd:ee:ff");
  EXPECT_EQ(m.설정, "1:0:2");
  EXPECT_EQ(m.모드, "lite");
  EXPECT_EQ(m.테스트, "");
}

TEST(RecordLists, OnlyAListGivesRows) {
  EXPECT_EQ(plimora::jobs_from_rows(ordered_json::parse(R"([{"일련":2},{"일련":"1"}])")).size(), 2u);
  EXPECT_EQ(plimora::jobs_from_rows(ordered_json::parse(R"([{"일련":2},{"일련":"1"}])"))[1].일련, 1);
  EXPECT_TRUE(plimora::jobs_from_rows(ordered_json::parse(R"([])")).empty());
  EXPECT_TRUE(plimora::jobs_from_rows(ordered_json::parse(R"({"affected_rows":1})")).empty());
  EXPECT_TRUE(plimora::members_from_rows(ordered_json(nullptr)).empty());
  EXPECT_EQ(plimora::members_from_rows(ordered_json::parse(R"([{"id":"a"},"junk"])")).size(), 2u);
}

}  // namespace
