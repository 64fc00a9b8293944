// What the log looks like when it leaves the computer.
#include <gtest/gtest.h>

#include "mail/report_log.h"

namespace plimora {
namespace {

TEST(ReportLog, SecretsAddressesPathsAndAnswersAreRemovedOrMasked) {
  const std::string token(64, 'a');
  struct Case {
    const char* what;
    std::string line;
    std::string gone;  // must not survive
    std::string kept;  // must be there
  } cases[] = {
      {"a known secret", "key in use: my-gateway-key-123", "my-gateway-key-123", "key in use"},
      {"a session token by form", "login ok " + token, token, "login ok [삭제됨]"},
      {"a labelled password", "retry with password=hunter2&x", "hunter2", "password=[삭제됨]"},
      {"a header", "X-Plimora-Session: 0123abcd", "0123abcd", "X-Plimora-Session: [삭제됨]"},
      {"a settings token", "value gAAAAABnXyz0123456789abcdefghij==", "gAAAAABnXyz", "value [삭제됨]"},
      {"a mail address", "member lee.jiwoo@school.kr signed in", "lee.jiwoo@school.kr", "l***@school.kr"},
      {"a unix path", "cannot open /home/lee/바탕화면/시험.pdf", "/home/lee", "…/시험.pdf"},
      {"a windows path", "cannot open C:\\Users\\lee\\Desktop\\a.hwp", "Users\\lee", "…\\a.hwp"},
      {"an address is not a path", "gateway https://127.0.0.1:18443/api/sql failed", "…", "https://127.0.0.1:18443/api/sql"},
      {"a server answer", "서버 API 호출 실패: HTTP 500, 응답: {\"debug\":\"db=prod\"}", "db=prod", "응답: [서버 응답 생략]"},
  };
  for (const Case& c : cases) {
    const std::string out = clean_report_log(c.line + "\n", {"my-gateway-key-123"});
    EXPECT_EQ(out.find(c.gone), std::string::npos) << c.what << ": " << out;
    EXPECT_NE(out.find(c.kept), std::string::npos) << c.what << ": " << out;
  }
}

TEST(ReportLog, OnlyTheCurrentRunWithinTheCap) {
  std::string log = "2026-12-01 08:00:00,000 - WARNING - 버전: 25-11-01-1\nold line\n";
  log += "2026-12-18 08:00:00,000 - WARNING - 버전: 25-11-18-1\n";
  for (int i = 0; i < 40000; ++i) log += "2026-12-18 08:00:01,000 - ERROR - 작업 " + std::to_string(i) + " 실패\n";
  const std::string out = clean_report_log(log, {}, 100000);
  EXPECT_LE(out.size(), 100000u);
  EXPECT_EQ(out.find("old line"), std::string::npos);
  EXPECT_EQ(out.rfind("... (로그가 커서 마지막 부분만 포함됨)\n", 0), 0u) << out.substr(0, 80);
  EXPECT_NE(out.find("작업 39999 실패"), std::string::npos);
  // The kept part starts at a line of its own.
  const size_t second_line = out.find('\n') + 1;
  EXPECT_EQ(out.compare(second_line, 4, "2026"), 0) << out.substr(0, 200);

  const std::string small = clean_report_log(log.substr(0, 200), {});
  EXPECT_EQ(small.rfind("2026-12-18 08:00:00,000 - WARNING - 버전: 25-11-18-1\n", 0), 0u) << small;
}

}  // namespace
}  // namespace plimora
