// Normal and lite mode on the real form: the switch, what each mode looks like, the stored mode.
#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QTabWidget>

#include "tests/jobs/launch_fixture.h"

namespace plimora::launch_test {
namespace {

class ModesTest : public LaunchFixture {
 protected:
  jobs::AppModes& m() { return *ext->modes(); }
  QString text(const char* name) { return window->widget<QAbstractButton>(name)->text(); }
};

TEST_F(ModesTest, SwitchingTwiceChangesEverythingAndBack) {
  const qint64 normal_icon = window->windowIcon().cacheKey();
  window->action("actionada")->trigger();
  m().finish_calls();
  EXPECT_TRUE(is_lite_mode.load());
  EXPECT_TRUE(window->windowTitle().endsWith(" - Lite 모드"));
  EXPECT_EQ(window->action("actionada")->text(), "일반 모드로 전환");
  EXPECT_NE(window->windowIcon().cacheKey(), normal_icon);
  EXPECT_EQ(text("pushButton_7"), "선택된 한글 작업 (Lite 모드)");
  EXPECT_EQ(text("pushButton_2"), "파일 업로드 (Lite 모드)");
  EXPECT_EQ(text("main1"), "Plimora_lite");
  EXPECT_TRUE(window->widget<QAbstractButton>("pushButton_7")->styleSheet().contains("#E8F5E8"));
  EXPECT_EQ(window->widget<QLabel>("label_123")->text(), "현재 모드는 수식이 미지원되는 Plimora lite 모드입니다.");
  EXPECT_EQ(window->main_tabs()->tabText(0), "Plimora lite 모드");
  EXPECT_TRUE(window->main_tabs()->styleSheet().contains("#90EE90"));
  EXPECT_FALSE(window->settings_tabs()->isTabVisible(2));
  EXPECT_FALSE(window->action("actionhwpa")->isVisible());
  EXPECT_EQ(reloads, 1);

  window->action("actionada")->trigger();
  m().finish_calls();
  EXPECT_FALSE(is_lite_mode.load());
  EXPECT_TRUE(window->windowTitle().endsWith(" - 일반 모드"));
  EXPECT_EQ(text("pushButton_7"), "선택된 한글 작업 (일반 모드)");
  EXPECT_TRUE(window->settings_tabs()->isTabVisible(2));
  EXPECT_TRUE(window->action("actionhwpa")->isVisible());
  EXPECT_EQ(window->main_tabs()->tabText(0), "Plimora 일반모드");

  EXPECT_EQ(backend.modes, (std::vector<std::string>{"lite", "normal"}));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "모드 전환");
  EXPECT_EQ(shown[0].text, "Lite 모드로 전환되었습니다.\n");
  EXPECT_EQ(shown[1].text, "일반 모드로 전환되었습니다.\n");
}

TEST_F(ModesTest, TheStoredModeIsLoadedAtSignInAndOddValuesChangeNothing) {
  const qint64 icon = window->windowIcon().cacheKey();
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::string("LITE"), false}, {std::string(""), false}, {std::nullopt, false}, {std::string("lite"), true},
      {std::string("banana"), true}, {std::string("normal"), false}};
  for (const auto& [stored, lite_after] : cases) {
    backend.stored_mode = stored;
    window->loginseting();
    m().finish_calls();
    EXPECT_EQ(is_lite_mode.load(), lite_after) << stored.value_or("(no row)");
    EXPECT_EQ(window->windowTitle().endsWith("Lite 모드"), lite_after);
    EXPECT_EQ(text("pushButton_7").contains("Lite"), lite_after);
  }
  EXPECT_EQ(window->windowIcon().cacheKey(), icon);  // the icon changes only with a switch
  EXPECT_TRUE(shown.empty());
}

TEST_F(ModesTest, ASwitchWithoutSignInStoresNothingButStillSwitches) {
  session() = Session{};
  window->action("actionada")->trigger();
  m().finish_calls();
  EXPECT_TRUE(is_lite_mode.load());
  EXPECT_TRUE(backend.modes.empty());
  EXPECT_EQ(reloads, 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(testing::log_text().find("로그인 정보 없음 - 모드 저장 불가"), std::string::npos);
}

TEST(ModePinTest, APinnedThreadReadsItsOwnMode) {
  is_lite_mode = false;
  bool seen_before = true, seen_after = false;
  std::thread t([&] {
    const ModePin pin(true);
    seen_before = is_lite_mode.load();
    is_lite_mode = false;  // another thread's switch
    seen_after = is_lite_mode.load();
  });
  t.join();
  EXPECT_TRUE(seen_before);
  EXPECT_TRUE(seen_after);
  EXPECT_FALSE(is_lite_mode.load());
}

}  // namespace
}  // namespace plimora::launch_test
