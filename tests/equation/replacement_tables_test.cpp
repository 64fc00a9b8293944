#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/release_manifest.h"
#include "app/signed_file.h"
#include "core/app_mode.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "equation/replacement_tables.h"
#include "equation_test_support.h"

using namespace plimora;
using namespace plimora::equation;
namespace fs = std::filesystem;

namespace {

// Answers by address: `answer` for the rule file, `signature` for its ".sig".
class FakeDownloader : public Downloader {
 public:
  DownloadResult answer;
  DownloadResult signature{false, 404, "", ""};
  std::vector<std::pair<std::string, double>> requests;
  DownloadResult get(const std::string& url, double timeout) override {
    requests.emplace_back(url, timeout);
    return url.size() > 4 && url.compare(url.size() - 4, 4, ".sig") == 0 ? signature : answer;
  }
  DownloadResult get_to_file(const std::string&, const std::string&, double, std::size_t) override {
    return {};
  }
};

// A resource folder and a log of this test only; the shipped file is the fixture or absent.
class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("plimora-eq-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "res");
    fs::create_directories(dir_ / "cwd");
    previous_resources_ = resource_dir();
    previous_log_ = log_path();
    previous_cwd_ = fs::current_path();
    set_resource_dir((dir_ / "res").string());
    log_open((dir_ / "test.log").string());
    fs::current_path(dir_ / "cwd");
  }
  void TearDown() override {
    fs::current_path(previous_cwd_);
    log_open(previous_log_);
    set_resource_dir(previous_resources_);
    is_lite_mode = false;
    fs::remove_all(dir_);
  }
  void ship_fixture() { fs::copy_file(eqtest::fixture_path(), dir_ / "res" / "latex_replacements.json"); }
  std::string log_text() const {
    std::ifstream in(dir_ / "test.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_, previous_cwd_;
  std::string previous_resources_, previous_log_;
};

// The release key pair of these tests, and another one.
const std::pair<std::string, std::string>& release_keys() {
  static const auto keys = release::make_key_pair();
  return keys;
}
const std::pair<std::string, std::string>& other_keys() {
  static const auto keys = release::make_key_pair();
  return keys;
}

const char kPublished[] = R"({"version":"web-1","normal_mode_replacements":{"mathematical_mode":{"\\alpha":"ALPHA"}}})";

DownloadResult served(const std::string& body) { return {true, 200, body, ""}; }

TEST_F(Loader, PublishedCopyWithAValidSignatureReplacesTheShippedOne) {
  ship_fixture();
  FakeDownloader web;
  web.answer = served(kPublished);
  web.signature = served(release::sign_detached(kPublished, release_keys().second) + "\n");
  ReplacementTables tables(&web, "plimora.example", release::detached_signature_check(release_keys().first));
  EXPECT_EQ(S(tables.apply_mathematical_mode_replacements(U"\\alpha+\\pi")), "ALPHA+\\pi");
  ASSERT_EQ(web.requests.size(), 2u);
  EXPECT_EQ(web.requests[0].first, "https://plimora.example/latex/latex_replacements.json");
  EXPECT_EQ(web.requests[0].second, 5.0);
  EXPECT_EQ(web.requests[1].first, "https://plimora.example/latex/latex_replacements.json.sig");
  EXPECT_EQ(log_text().find("실패"), std::string::npos);
}

// Rules from the back end that are not signed with the key steer nothing: the shipped file stays.
TEST_F(Loader, PublishedCopyWithoutAValidSignatureLeavesTheShippedOne) {
  ship_fixture();
  const std::string good = release::sign_detached(kPublished, release_keys().second);
  struct Case {
    const char* name;
    DownloadResult signature;
    bool with_check;
    const char* logged;
  };
  const Case cases[] = {
      {"signed with another key", served(release::sign_detached(kPublished, other_keys().second)), true,
       "서명 확인 실패: 서명이 올바르지 않습니다"},
      {"signature of other bytes", served(release::sign_detached(std::string(kPublished) + " ", release_keys().second)),
       true, "서명 확인 실패: 서명이 올바르지 않습니다"},
      {"no signature file", {false, 404, "", ""}, true, "서명 파일을 받을 수 없습니다 (HTTP status 404)"},
      {"signature file unreachable", {false, 0, "", "timed out"}, true, "서명 파일을 받을 수 없습니다 (timed out)"},
      {"not a signature", served("not base64 at all"), true, "서명 확인 실패: 서명 파일의 형식이 올바르지 않습니다"},
      {"a cut signature", served(good.substr(0, 40)), true, "서명 확인 실패: 서명 파일의 형식이 올바르지 않습니다"},
      {"no key to check with", served(good), false, "서명을 확인할 공개 키가 없습니다"},
  };
  for (const Case& c : cases) {
    FakeDownloader web;
    web.answer = served(kPublished);
    web.signature = c.signature;
    ReplacementTables tables(&web, "plimora.example",
                             c.with_check ? release::detached_signature_check(release_keys().first) : RuleSignatureCheck());
    // The shipped fixture maps \alpha to "alpha"; the published copy would give "ALPHA".
    EXPECT_EQ(S(tables.apply_mathematical_mode_replacements(U"\\alpha")), "alpha") << c.name;
    EXPECT_NE(log_text().find(std::string("WARNING - 웹에서 LaTeX 변환 규칙 로드 실패: ") + c.logged), std::string::npos)
        << c.name;
  }
  EXPECT_EQ(log_text().find("번들된 JSON 파일 로드 실패"), std::string::npos);
}

TEST_F(Loader, AnUnusableKeyAcceptsNothing) {
  const std::string good = release::sign_detached(kPublished, release_keys().second);
  for (const std::string& key : {std::string(), std::string("AAAA"), release_keys().second})
    EXPECT_EQ(release::detached_signature_refusal(kPublished, good, key), "공개 키가 설정되지 않았거나 올바르지 않습니다")
        << key;
  EXPECT_EQ(release::detached_signature_refusal(kPublished, " " + good + "\r\n", release_keys().first), "");
}

TEST_F(Loader, FailedFetchFallsBackToTheShippedFile) {
  ship_fixture();
  struct Answer { bool ok; long status; std::string body; std::string error; const char* logged; };
  const Answer answers[] = {
      {false, 0, "", "timed out", "웹에서 LaTeX 변환 규칙 로드 실패: timed out"},
      {false, 404, "", "", "웹에서 LaTeX 변환 규칙 로드 실패: HTTP status 404"},
      {true, 200, "{not json", "", "웹에서 LaTeX 변환 규칙 로드 실패: "},
      {true, 200, "[1,2]", "", "웹에서 LaTeX 변환 규칙 로드 실패: JSON value is not an object"},
  };
  for (const Answer& a : answers) {
    FakeDownloader web;
    web.answer = {a.ok, a.status, a.body, a.error};
    web.signature = served(release::sign_detached(a.body, release_keys().second));
    ReplacementTables tables(&web, "host", release::detached_signature_check(release_keys().first));
    EXPECT_EQ(S(tables.apply_mathematical_mode_replacements(U"\\alpha")), "alpha") << a.body;
    EXPECT_NE(log_text().find(std::string("WARNING - ") + a.logged), std::string::npos) << a.logged;
  }
  EXPECT_EQ(log_text().find("번들된 JSON 파일 로드 실패"), std::string::npos);
}

TEST_F(Loader, NothingAvailableGivesEmptyMapsAndLogs) {
  ReplacementTables tables;
  EXPECT_EQ(S(tables.apply_mathematical_mode_replacements(U"\\alpha")), "\\alpha");
  EXPECT_EQ(S(tables.수식np처리(U"ab")), "ab");
  std::string log = log_text();
  EXPECT_NE(log.find("ERROR - 번들된 JSON 파일 로드 실패: "), std::string::npos);
  EXPECT_NE(log.find("ERROR - 모든 LaTeX 변환 규칙 로드 방법이 실패했습니다."), std::string::npos);
  // Without a downloader the published copy is not tried at all.
  EXPECT_EQ(log.find("웹에서"), std::string::npos);
}

TEST_F(Loader, BrokenShippedFileCountsAsMissing) {
  std::ofstream(dir_ / "res" / "latex_replacements.json") << "{\"version\": ";
  ReplacementTables tables;
  EXPECT_EQ(S(tables.수식np처리(U"ab")), "ab");
  std::string log = log_text();
  EXPECT_NE(log.find("ERROR - 번들된 JSON 파일 로드 실패: "), std::string::npos);
  EXPECT_NE(log.find("ERROR - 모든 LaTeX 변환 규칙 로드 방법이 실패했습니다."), std::string::npos);
}

TEST_F(Loader, EachCacheLoadsOnceButAnEmptyMathMapRetriesTheWorkingDirectory) {
  ReplacementTables tables;
  tables.수식np처리(U"x");
  tables.수식np처리(U"y");
  tables.수식처리_lite(U"x");
  tables.수식처리_lite(U"y");
  EXPECT_EQ(tables.apply_mathematical_mode_replacements(U"\\alpha"), U"\\alpha");
  EXPECT_EQ(tables.load_count(), 3);
  // The copy in the working directory is tried again on the next fragment.
  fs::copy_file(eqtest::fixture_path(), dir_ / "cwd" / "latex_replacements.json");
  EXPECT_EQ(S(tables.apply_mathematical_mode_replacements(U"\\alpha")), "alpha");
  EXPECT_EQ(tables.load_count(), 3);
}

TEST_F(Loader, NormalAndLiteMapsFollowTheModeFlag) {
  ship_fixture();
  ReplacementTables tables;
  EXPECT_EQ(S(tables.수식np처리(U"abc \\dfrac")), "ABc \\frxc");
  is_lite_mode = true;
  EXPECT_EQ(S(tables.수식np처리(U"\\alpha\\le 1")), "α≤ 1");
  EXPECT_EQ(tables.load_count(), 1);
}

TEST(Replacements, PlainApplicationInFileOrder) {
  Json map = Json::parse(R"({"ab":"AB","a":"x","abc":"never"})");
  // "abc" comes after its prefix "ab": it never takes effect.
  EXPECT_EQ(S(apply_replacements(U"abc a", compile_replacements(map))), "ABc x");
  EXPECT_EQ(S(ReplacementTables::apply_lite_replacements(U"aa", Json::parse(R"({"a":"aa"})"))), "aaaa");
  // A map that is not an object changes nothing.
  EXPECT_EQ(S(ReplacementTables::apply_lite_replacements(U"a", Json::parse("[1]"))), "a");
  EXPECT_EQ(S(ReplacementTables::apply_lite_replacements(U"a", Json::parse(R"({"a":1,"":"z"})"))), "a");
}

TEST(Replacements, MathematicalModeLeavesLongerCommandsAlone) {
  ReplacementTables tables = ReplacementTables::from_file(eqtest::fixture_file());
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"\\le 3", "le 3"},
      {"\\left(", "\\left("},
      {"\\in x", "in x"},
      {"x\\in", "xin"},
      {"\\int \\infty", "int inf"},
      {"\\in\\int", "inint"},
      {"\\in2", "in2"},
      // Keys with escaped delimiters are plain text.
      {"\\left\\{x", "left{x"},
      {"\\pi\\pm\\pmod", "pi+-\\pmod"},
      {"a&=b", "a`&`=b"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(tables.apply_mathematical_mode_replacements(U(c.in))), c.out) << c.in;
}

TEST(LiteProcessing, PlainTextReadyToType) {
  ReplacementTables empty = ReplacementTables::from_file(Json::object());
  EXPECT_EQ(S(empty.수식처리_lite(U"$\\frac{1}{2}$")), "1/2");
  EXPECT_EQ(S(empty.수식처리_lite(U"\\괄1x\\괄2")), "{x}");
  EXPECT_EQ(S(empty.수식처리_lite(U"{x}")), "x");
  EXPECT_EQ(S(empty.수식처리_lite(U"a`딸`b")), "a$b");
  EXPECT_EQ(S(empty.수식처리_lite(U"\\frac{\\frac{1}{2}}{3}")), "1/2/3");
  // An unclosed numerator stops the fraction loop.
  EXPECT_EQ(S(empty.수식처리_lite(U"\\frac{1")), "frac1");
  ReplacementTables fixture = ReplacementTables::from_file(eqtest::fixture_file());
  EXPECT_EQ(S(fixture.수식처리_lite(U"$\\{\\alpha\\}\\times 2$")), "{α}× 2");
}

}  // namespace
