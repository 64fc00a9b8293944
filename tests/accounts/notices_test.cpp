// Notices, the event banner with its link, alerts and the first-job notice on the real form.
#include <QAbstractButton>
#include <QPushButton>
#include <QTextBrowser>

#include "accounts/login.h"
#include "accounts/notices.h"
#include "accounts/session.h"
#include "core/app_mode.h"
#include "service/statements.h"
#include "tests/accounts/account_fixture.h"
#include "tests/app/test_support.h"
#include "tests/support/test_account.h"

namespace plimora::accounts_test {
namespace {

// Notice rows as the table answers them: positions 1 to `count`.
GatewayAnswer notice_rows(int count, const std::string& link, const std::string& normal_image,
                          const std::string& lite_image = "") {
  GatewayAnswer rows = GatewayAnswer::array();
  for (int p = 1; p <= count; ++p) {
    GatewayAnswer row;
    row["일련"] = p;
    row["공지"] = "공지 " + std::to_string(p) + " <b>굵게</b>";
    row["링크"] = p == 9 ? link : "";
    row["이미지주소"] = p == 9 ? normal_image : p == 10 ? lite_image : "";
    rows.push_back(row);
  }
  return rows;
}

class NoticesTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    auto recording = std::make_unique<testing::RecordingPlatform>();
    platform_ = recording.get();
    previous_ = set_platform(std::move(recording));
    use_backend();
    open_window();
    ASSERT_TRUE(settle());
  }
  void TearDown() override {
    AccountTest::TearDown();
    set_platform(std::move(previous_));
    is_lite_mode = false;
  }
  QPushButton* banner() { return window->widget<QPushButton>("pushButton_banner"); }
  QString area(const char* name) { return window->widget<QTextBrowser>(name)->toPlainText(); }
  void sign_in_as(const std::string& id) {
    Session s;
    s.id = id;
    s.고유번호 = 7;
    s.pw = "not-a-live-token";
    start_session(s);
  }

  PictureServer pictures;
  testing::RecordingPlatform* platform_ = nullptr;
  std::unique_ptr<Platform> previous_;
};

TEST_F(NoticesTest, NoticesFillTheThreeAreasAsPlainTextAndTheBannerOpensItsLinkOncePerClick) {
  auto& notices = *pages().notices;
  const auto rows = notice_rows(10, "https://event.plimora.test/e1", pictures.url("/banner.png"));
  notices.info(rows);
  notices.info(rows);  // shown twice: the click still opens the link once
  ASSERT_TRUE(settle());
  EXPECT_EQ(area("textBrowser_signup_notice"), "공지 1 <b>굵게</b>");
  EXPECT_EQ(area("textBrowser_login_notice"), "공지 2 <b>굵게</b>");
  EXPECT_EQ(area("textBrowser_main_notice"), "공지 3 <b>굵게</b>");
  EXPECT_FALSE(banner()->isHidden());
  EXPECT_EQ(banner()->iconSize(), QSize(900, 150));
  EXPECT_EQ(banner()->styleSheet(), "border:0px;");
  banner()->click();
  EXPECT_EQ(platform_->opened_urls, std::vector<std::string>{"https://event.plimora.test/e1"});
}

TEST_F(NoticesTest, BannerLinksOtherThanHttpsAreNotOpened) {
  for (const char* link : {"javascript:alert(1)", "file:///C:/Windows/System32/calc.exe", "http://event.plimora.test/"}) {
    SCOPED_TRACE(link);
    pages().notices->info(notice_rows(10, link, pictures.url("/banner.png")));
    ASSERT_TRUE(settle());
    banner()->click();
    EXPECT_TRUE(platform_->opened_urls.empty());
    EXPECT_NE(log_since_start().find(std::string("https 주소가 아니어서 열지 않습니다: ") + link), std::string::npos);
  }
}

TEST_F(NoticesTest, BannerEdgeCases) {
  struct Case {
    const char* what;
    int rows;
    bool signed_in, lite;
    std::string link, image;
    bool banner_visible;
    const char* logged;
  } cases[] = {
      {"image that does not load", 10, false, false, "https://e.test/", pictures.url("/missing.png"), false, "이미지 로딩 오류: "},
      {"body that is not a picture", 10, false, false, "https://e.test/", pictures.url("/not-a-picture.png"), false,
       "이미지 로딩 오류: "},
      {"empty link", 10, false, false, "", pictures.url("/banner.png"), false, nullptr},
      {"no rows", 0, false, false, "https://e.test/", pictures.url("/banner.png"), false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    banner()->show();
    pages().notices->info(notice_rows(c.rows, c.link, c.image));
    ASSERT_TRUE(settle());
    EXPECT_EQ(!banner()->isHidden(), c.banner_visible);
    if (c.logged) {
      EXPECT_NE(log_since_start().find(c.logged), std::string::npos);
    }
    if (c.rows == 0) {
      EXPECT_EQ(area("textBrowser_main_notice"), "");
    }
  }
}

TEST_F(NoticesTest, NineRowsForALiteUserChangeNothingAndTheLiteBannerHides) {
  auto& notices = *pages().notices;
  notices.info(notice_rows(10, "https://e.test/", pictures.url("/banner.png")));
  ASSERT_TRUE(settle());
  sign_in_as("lite-user");
  is_lite_mode = true;
  notices.info(notice_rows(9, "https://e.test/other", ""));
  EXPECT_EQ(area("textBrowser_main_notice"), "공지 3 <b>굵게</b>");
  EXPECT_EQ(notices.event_link(), "https://e.test/");
  EXPECT_FALSE(banner()->isHidden());
  EXPECT_NE(log_since_start().find("공지 데이터 로딩 실패 : "), std::string::npos);

  // The table on the back end has no image for lite mode: the reload hides the banner.
  notices.update_event_image();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(banner()->isHidden());
}

TEST_F(NoticesTest, UpdateEventImageTakesTheModesRowFromTheBackEnd) {
  auto db = deployment->open_database();
  db->execute("UPDATE `태그Plimora공지` SET `이미지주소` = ? WHERE `일련` = 10", {pictures.url("/banner.png")});
  is_lite_mode = true;
  banner()->hide();
  pages().notices->update_event_image();
  ASSERT_TRUE(settle());
  EXPECT_FALSE(banner()->isHidden());
  EXPECT_EQ(banner()->iconSize().width(), 900);
  is_lite_mode = false;  // position 9 has no image
  pages().notices->update_event_image();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(banner()->isHidden());
}

// The alerts of a signed-in member, answered by a recorded choice.
class AlertTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    use_backend();
    open_window();
    ASSERT_TRUE(settle());
    const auto account = testing::make_test_account(
        deployment->dir() + "/backend.json",
        {deployment->gateway_url(), backend_test::kGatewayKey, deployment->ca_file(), 10}, "alertee", "alertee@plimora.test");
    Session s;
    s.id = account.id;
    s.고유번호 = account.member_number;
    s.pw = account.token;
    start_session(s);
    member_number = account.member_number;
    pages().notices->set_choice_box([this](const QString& title, const QString& text, const QStringList& buttons) {
      boxes.push_back({title, text, buttons});
      return answer;
    });
  }
  long long add_alert(const std::string& text, const std::string& link) {
    auto db = deployment->open_database();
    return db->execute("INSERT INTO `태그Plimora_알림` (`id`, `알림`, `링크`, `확인`) VALUES ('alertee', ?, ?, 0)", {text, link})
        .insert_id;
  }
  long long confirmed(long long idd) {
    auto db = deployment->open_database();
    return db->execute("SELECT `확인` FROM `태그Plimora_알림` WHERE `idd` = ?", {idd}).rows.at(0).at("확인").get<long long>();
  }
  struct Box {
    QString title, text;
    QStringList buttons;
  };
  std::vector<Box> boxes;
  QString answer;
  long long member_number = 0;
};

TEST_F(AlertTest, FirstOpenAlertIsShownAndOnlyConfirmedOnesStayQuiet) {
  const long long plain = add_alert("점검 안내", "");
  const long long linked = add_alert("새 기능", "https://plimora.test/new");
  struct Step {
    const char* press;
    QStringList buttons;
    long long shown, confirmed_after;
  } steps[] = {
      {"다음에 다시 보기", {"확인", "다음에 다시 보기"}, plain, 0},  // comes again next time
      {"확인", {"확인", "다음에 다시 보기"}, plain, 1},
      {"", {"확인", "다음에 다시 보기", "자세한 내용보기"}, linked, 0},  // closed: nothing changes
      {"자세한 내용보기", {"확인", "다음에 다시 보기", "자세한 내용보기"}, linked, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.press);
    boxes.clear();
    answer = QString::fromUtf8(step.press);
    pages().notices->알림();
    ASSERT_TRUE(settle());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "알림");
    EXPECT_EQ(boxes[0].text, step.shown == plain ? "점검 안내" : "새 기능");
    EXPECT_EQ(boxes[0].buttons, step.buttons);
    EXPECT_EQ(confirmed(step.shown), step.confirmed_after);
  }
  boxes.clear();
  pages().notices->알림();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(AlertTest, FirstJobNoticeShowsUntilTheUserHasAJobRowDeletedOnesIncluded) {
  window->run_handler("firstwo");
  EXPECT_EQ(window->current_page(), Page::Pdf);
  ASSERT_TRUE(settle());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Plimora 작업 시 주의사항 안내");
  EXPECT_TRUE(shown[0].text.startsWith("Plimora 첫 작업이시군요."));

  auto db = deployment->open_database();
  db->execute("INSERT INTO `태그Plimora작업목록` (`id`, `회원고유번호`, `pdfid`, `파일명`, `오류`) VALUES ('alertee', ?, 'p1', '삭제자료', '삭제')",
              {member_number});
  shown.clear();
  window->run_handler("firstwo");
  ASSERT_TRUE(settle());
  EXPECT_TRUE(shown.empty());
}

}  // namespace
}  // namespace plimora::accounts_test
