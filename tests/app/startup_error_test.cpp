// The start-up error dialog and the end of the program: every answer of the dialog, with and
// without the splash image, ends the program with the code asked for (or builds the window again),
// and no box is ever left for a person to answer.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QAction>
#include <QApplication>
#include <QStackedWidget>
#include <QTimer>
#include <filesystem>

#include "app/exit_request.h"
#include "app/startup.h"
#include "app/window_class.h"
#include "core/resource_path.h"
#include "test_support.h"

namespace plimora {
namespace {

namespace fs = std::filesystem;

const QStringList kDialogButtons{"다시 시도", "오류 신고", "취소"};  // in sorted order

// A resource folder without the window form, so that building the window fails; with the
// splash image when asked.
class StartupErrorTest : public ::testing::Test {
 protected:
  void SetUp() override { forget_exit_request(); }
  void TearDown() override {
    set_resource_dir(real_);
    forget_exit_request();
  }
  void use_broken_resources(bool with_splash) {
    if (with_splash) fs::copy_file(fs::u8path(real_) / fs::u8path("lo투명.png"), scratch_.path() / fs::u8path("lo투명.png"));
    set_resource_dir(scratch_.str());
  }
  const std::string real_ = resource_dir();
  testing::ScratchFolder scratch_{"no-form"};
};

TEST_F(StartupErrorTest, EveryAnswerOfTheDialogEndsTheProgramOrBuildsTheWindowAgain) {
  struct Case {
    QStringList press;
    std::optional<int> exit;                 // nothing: the window was built again
    std::vector<QString> titles;             // the boxes shown, in order
  };
  const Case cases[] = {
      {{"취소"}, 0, {"메인화면 오류"}},
      {{}, 0, {"메인화면 오류"}},  // closed without a button
      {{"오류 신고", "OK"}, 0, {"메인화면 오류", "오류"}},
      {{"다시 시도"}, std::nullopt, {"메인화면 오류"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press.join(",").toStdString());
    forget_exit_request();
    use_broken_resources(false);
    testing::BoxAnswers answers(c.press);
    answers.before_answer = [&](QMessageBox&) {
      if (c.press == QStringList{"다시 시도"}) set_resource_dir(real_);  // the second build finds the form
    };
    WindowClass window;
    set_resource_dir(real_);
    EXPECT_EQ(answers.titles(), c.titles);
    ASSERT_FALSE(answers.boxes.empty());
    EXPECT_EQ(answers.boxes[0].text, "메인 화면 실행 중 오류가 발생했습니다.");
    QStringList buttons = answers.boxes[0].buttons;
    buttons.sort();
    EXPECT_EQ(buttons, kDialogButtons);
    EXPECT_EQ(exit_requested(), c.exit);
    EXPECT_EQ(window.initialized(), !c.exit.has_value());
    if (c.titles.size() > 1) {
      // No mail sender in this program: the report did not go out, and the box says so.
      EXPECT_EQ(answers.boxes[1].text, "오류 정보를 보내지 못했습니다. 네트워크 연결을 확인한 뒤 다시 실행해 주세요.");
    }
    if (!c.exit) {
      EXPECT_EQ(window.current_page(), Page::Start);
      EXPECT_EQ(window.findChildren<QStackedWidget*>("stackedWidget").size(), 1);
      EXPECT_EQ(window.findChildren<QAction*>("hwp").size(), 1);
    }
  }
  EXPECT_NE(testing::log_text().find("메인화면 오류 Login Error: Plimora.ui"), std::string::npos);
  EXPECT_NE(testing::log_text().find("id: "), std::string::npos);
}

// The whole of start-up after the folder check: the splash screen's own event processing must
// not lose the exit the dialog asked for. Should the program not end, the loop would run on;
// the guard ends it with a code no answer gives.
TEST_F(StartupErrorTest, TheDialogEndsTheProgramWithOrWithoutTheSplashImage) {
  for (const bool splash : {true, false})
    for (const QString& press : {QString("취소"), QString("오류 신고")}) {
      SCOPED_TRACE(std::string(splash ? "splash, " : "no splash, ") + press.toStdString());
      forget_exit_request();
      use_broken_resources(splash);
      testing::BoxAnswers answers({press, "OK"});
      QTimer guard;
      guard.setSingleShot(true);
      QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
      guard.start(3000);
      EXPECT_EQ(run_window(*qApp), 0);
      ASSERT_FALSE(answers.boxes.empty());
      EXPECT_EQ(answers.boxes.front().title, "메인화면 오류");
      set_resource_dir(real_);
      fs::remove(scratch_.path() / fs::u8path("lo투명.png"));
    }
}

TEST(ExitRequestTest, TheEventLoopEndsWithTheCodeAskedForWheneverItIsAsked) {
  forget_exit_request();
  request_exit(3);
  EXPECT_EQ(run_event_loop(*qApp), 3);  // asked before the loop: it never starts

  forget_exit_request();
  QTimer::singleShot(0, qApp, [] { request_exit(4); });
  EXPECT_EQ(run_event_loop(*qApp), 4);  // asked while it runs
  forget_exit_request();
}

TEST_F(StartupErrorTest, ABoxNoTestAnswersFailsTheTestAtOnceNamingIt) {
  use_broken_resources(false);
  EXPECT_NONFATAL_FAILURE({ WindowClass window; }, "메인화면 오류");
}

}  // namespace
}  // namespace plimora
