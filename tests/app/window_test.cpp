// The window shell: start state, tab styles, navigation, blinks, help labels, the output folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QStackedWidget>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMovie>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/blink_effect.h"
#include "app/window_class.h"
#include "core/app_mode.h"
#include "core/resource_path.h"
#include "service/config_secure.h"
#include "test_support.h"

namespace plimora {
namespace {

namespace fs = std::filesystem;
using testing::RecordingPlatform;
using testing::ScratchFolder;

struct Shown {
  QMessageBox::Icon icon;
  QString title;
  QString text;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto recording = std::make_unique<RecordingPlatform>();
    fake = recording.get();
    fake->program_folder = scratch.str();
    fake->desktop = (scratch.path() / "Desktop").u8string();
    previous = set_platform(std::move(recording));
    window = std::make_unique<WindowClass>();
    window->set_message_box([this](QMessageBox::Icon icon, const QString& title, const QString& text) {
      shown.push_back({icon, title, text});
    });
  }
  void TearDown() override {
    window.reset();
    set_platform(std::move(previous));
  }
  std::vector<BlinkEffect*> blinks() const {
    auto found = window->findChildren<BlinkEffect*>();
    return {found.begin(), found.end()};
  }

  ScratchFolder scratch{"window"};
  RecordingPlatform* fake = nullptr;
  std::unique_ptr<Platform> previous;
  std::unique_ptr<WindowClass> window;
  std::vector<Shown> shown;
};

TEST_F(WindowTest, StartsOnTheStartPageInNormalMode) {
  ASSERT_TRUE(window->initialized());
  EXPECT_EQ(window->current_page(), Page::Start);
  EXPECT_EQ(window->windowTitle(), "Plimora25 통합버전 #25-11-18-1 - 일반 모드");
  EXPECT_EQ(window->action("actionada")->text(), "Lite 모드로 전환");
  EXPECT_TRUE(window->menuBar()->isHidden());
  EXPECT_TRUE(window->acceptDrops());
  EXPECT_FALSE(window->windowIcon().isNull());

  QMovie* movie = window->loading_movie();
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(window->widget<QLabel>("label_loading")->movie(), movie);
  EXPECT_EQ(movie->state(), QMovie::Running);
  EXPECT_EQ(movie->scaledSize(), QSize(50, 50));
  EXPECT_EQ(movie->cacheMode(), QMovie::CacheAll);

  ASSERT_NE(window->cleanup_timer(), nullptr);
  EXPECT_TRUE(window->cleanup_timer()->isActive());
  EXPECT_TRUE(window->cleanup_timer()->isSingleShot());
  EXPECT_EQ(window->cleanup_timer()->interval(), 10000);
}

TEST_F(WindowTest, TitleFollowsTheMode) {
  EXPECT_TRUE(WindowClass::window_title_for_mode(true).endsWith(" - Lite 모드"));
  is_lite_mode = true;
  window->apply_mode_appearance();
  EXPECT_EQ(window->action("actionada")->text(), "일반 모드로 전환");
  EXPECT_TRUE(window->windowTitle().endsWith("Lite 모드"));
  is_lite_mode = false;
  window->apply_mode_appearance();
  EXPECT_TRUE(window->windowTitle().endsWith("일반 모드"));
}

TEST_F(WindowTest, SecondMainTabGetsTheHighlightedStyleAndBack) {
  QTabWidget* tabs = window->main_tabs();
  EXPECT_TRUE(tabs->styleSheet().contains("#f8f8f8"));
  EXPECT_FALSE(tabs->styleSheet().contains("#6BB6FF"));
  tabs->setCurrentIndex(1);
  EXPECT_TRUE(tabs->styleSheet().contains("stop:0 #6BB6FF, stop:1 #4A90E2"));
  EXPECT_TRUE(tabs->styleSheet().contains("stop:0 #7BC4FF, stop:1 #5BA0F2"));
  tabs->setCurrentIndex(0);
  EXPECT_FALSE(tabs->styleSheet().contains("#6BB6FF"));
  EXPECT_TRUE(window->settings_tabs()->styleSheet().contains("QTabWidget#tabWidget_2"));
}

TEST_F(WindowTest, TheSelectedTabsBoldTitleFitsItsTabInEitherStyle) {
  window->show();
  for (QTabWidget* tabs : {window->main_tabs(), window->settings_tabs()}) {
    for (int selected = tabs->count() - 1; selected >= 0; --selected) {
      tabs->setCurrentIndex(selected);  // the main tabs' second one has the highlighted style
      QCoreApplication::processEvents();
      QTabBar* bar = tabs->tabBar();
      QFont bold = bar->font();
      bold.setBold(true);
      const QString title = bar->tabText(selected);
      // The style's padding is 8 px on either side.
      EXPECT_LE(QFontMetrics(bold).horizontalAdvance(title) + 16, bar->tabRect(selected).width())
          << tabs->objectName().toStdString() << " " << title.toStdString();
    }
  }
}

// Counts the tab-settings refreshes the window asks its extensions for.
struct CountingExtension : WindowExtension {
  static inline int refreshes = 0;
  void update_tab_settings(WindowClass&) override { ++refreshes; }
};

TEST(WindowExtensionTest, TabHookIsConnectedOnceAndRefreshesTheTabSettings) {
  clear_window_extensions();
  register_window_extension([] { return std::make_unique<CountingExtension>(); });
  WindowClass window;
  clear_window_extensions();
  window.setup_tab_styles();  // applying the styles again must not connect the hook again
  window.main_tabs()->setCurrentIndex(1);
  const int before = CountingExtension::refreshes;
  window.main_tabs()->setCurrentIndex(0);
  EXPECT_EQ(CountingExtension::refreshes, before + 1);
}

TEST_F(WindowTest, SmartNavigateKeepsMainAndAccountPagesAndLeavesOthers) {
  const std::pair<Page, Page> cases[] = {
      {Page::Account, Page::Account}, {Page::Main, Page::Main}, {Page::Working, Page::Main}, {Page::Job, Page::Main}};
  for (const auto& [from, to] : cases) {
    window->show_page(from);
    window->main_tabs()->setCurrentIndex(1);
    window->smart_navigate(std::nullopt, 0, nullptr);
    EXPECT_EQ(window->current_page(), to) << static_cast<int>(from);
    EXPECT_EQ(window->main_tabs()->currentIndex(), 0);
  }
}

TEST_F(WindowTest, SmartNavigateRunsAFailingFollowUpOnlyOnce) {
  int runs = 0;
  window->smart_navigate(Page::Pdf, std::nullopt, [&runs] {
    ++runs;
    throw std::runtime_error("boom");
  });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(window->current_page(), Page::Pdf);
  EXPECT_NE(testing::log_text().find("스마트 네비게이션 오류: boom"), std::string::npos);
}

TEST_F(WindowTest, MenuEntriesEndOnTheirPages) {
  window->setup_menu_actions();
  window->setup_menu_actions();  // a second call connects nothing again
  int job_views = 0;
  window->set_handler("hwwin", [this, &job_views] {
    ++job_views;
    window->show_page(Page::Job);
  });
  const std::tuple<const char*, Page, int> cases[] = {
      {"hwp", Page::Job, 0},         {"pdf", Page::Pdf, 0},      {"home", Page::Main, 0},
      {"actionqlalfqjsgh", Page::Account, 0}, {"actions", Page::Working, 1}};
  for (const auto& [entry, page, tab] : cases) {
    window->show_page(Page::Working);
    window->main_tabs()->setCurrentIndex(1);
    window->action(entry)->trigger();
    EXPECT_EQ(window->current_page(), page) << entry;
    EXPECT_EQ(window->main_tabs()->currentIndex(), tab) << entry;
  }
  EXPECT_EQ(job_views, 1);
  window->show_page(Page::Pdf);
  window->action("actiondf")->trigger();
  EXPECT_EQ(window->main_tabs()->currentIndex(), 1);
  EXPECT_EQ(window->current_page(), Page::Main);
}

TEST_F(WindowTest, CheckboxBlinkHighlightsOnceAndRestores) {
  auto* box = window->widget<QCheckBox>("checkBox_20");
  box->setStyleSheet("QCheckBox { color: #123456; }");
  window->goto_pdf_and_highlight_checkbox();
  EXPECT_EQ(window->current_page(), Page::Pdf);
  ASSERT_EQ(blinks().size(), 1u);
  BlinkEffect* blink = blinks().front();
  EXPECT_EQ(blink->period_ms(), 500);
  EXPECT_TRUE(blink->running());
  EXPECT_EQ(box->styleSheet(), "QCheckBox { color: #123456; }");  // nothing before the first period

  blink->tick();
  EXPECT_TRUE(box->styleSheet().contains("#FFD700"));
  EXPECT_TRUE(box->styleSheet().contains("QCheckBox::indicator"));
  blink->tick();
  EXPECT_EQ(box->styleSheet(), "QCheckBox { color: #123456; }");
  blink->tick();
  EXPECT_EQ(box->styleSheet(), "QCheckBox { color: #123456; }");
  EXPECT_FALSE(blink->running());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(blinks().empty());
}

TEST_F(WindowTest, EachBlinkKeepsItsOwnTimerAndStyle) {
  window->goto_hwp_tab4_and_highlight();
  EXPECT_EQ(window->current_page(), Page::Job);
  EXPECT_EQ(window->settings_tabs()->currentIndex(), 1);
  window->goto_hwp_tab5_and_highlight();
  ASSERT_EQ(blinks().size(), 2u);
  BlinkEffect* first = blinks()[0];
  BlinkEffect* second = blinks()[1];
  ASSERT_NE(first->element(), second->element());
  EXPECT_EQ(first->period_ms(), 600);
  first->tick();
  EXPECT_TRUE(first->element()->styleSheet().contains("#E6F3FF"));
  EXPECT_FALSE(second->element()->styleSheet().contains("#E6F3FF"));
  EXPECT_EQ(second->ticks(), 0);
  EXPECT_TRUE(second->running());
}

// Gives the process-wide settings store a token table with the given plain values.
void use_settings(const ScratchFolder& folder, const std::vector<std::pair<std::string, std::string>>& values) {
  const std::string seed = "window test seed";
  const std::string key = config_secure::derive_key(seed);
  nlohmann::json table = nlohmann::json::object();
  for (const auto& [name, value] : values) table[name] = config_secure::fernet_encrypt(key, value);
  const fs::path path = folder.path() / "secure_config.json";
  std::ofstream(path) << table.dump();
  setenv("SECURE_CONFIG_SEED", seed.c_str(), 1);
  config_secure::reset_for_tests();
  config_secure::set_token_table_path(path.u8string());
}

TEST_F(WindowTest, HelpLabelsBecomeLinksUnlessTheyAlreadyAreOne) {
  use_settings(scratch, {{"HELP_URL", "https://help.example"}});
  auto* linked = window->widget<QLabel>("label_116");
  linked->setText("<a href=\"https://example.org/own\">?</a>");
  auto* picture = window->widget<QLabel>("label_14");
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::blue);
  picture->setPixmap(pixmap);

  window->setup_clickable_labels();
  window->setup_clickable_labels();  // a second sign-in changes nothing

  EXPECT_EQ(linked->text(), "<a href=\"https://example.org/own\">?</a>");
  EXPECT_TRUE(linked->openExternalLinks());
  EXPECT_EQ(linked->cursor().shape(), Qt::PointingHandCursor);

  auto* plain = window->widget<QLabel>("label_117");
  EXPECT_TRUE(plain->text().startsWith("<a href=\"https://help.example/138\""));
  EXPECT_EQ(plain->text().count("<a href"), 1);
  EXPECT_TRUE(plain->openExternalLinks());
  EXPECT_EQ(plain->textFormat(), Qt::RichText);

  EXPECT_EQ(picture->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(picture, Qt::LeftButton);
  EXPECT_EQ(fake->opened_urls, std::vector<std::string>{"https://help.example/139"});
  config_secure::reset_for_tests();
  unsetenv("SECURE_CONFIG_SEED");
}

TEST_F(WindowTest, OnlyHttpsAddressesReachTheBrowser) {
  const char* refused[] = {"file:///etc/passwd", "javascript:alert(1)", "http://plimora.test/", "\\\\host\\share\\a.exe",
                           "ftp://plimora.test/"};
  for (const char* url : refused) window->open_url(QString::fromUtf8(url));
  EXPECT_TRUE(fake->opened_urls.empty());
  window->open_url("https://plimora.test/help/1");
  EXPECT_EQ(fake->opened_urls, std::vector<std::string>{"https://plimora.test/help/1"});

  // A help site given by setting in another scheme gives no link and no click target.
  use_settings(scratch, {{"HELP_URL", "file:///home/user"}});
  auto* plain = window->widget<QLabel>("label_117");
  const QString before = plain->text();
  const size_t logged_before = testing::log_text().size();
  window->setup_clickable_labels();
  EXPECT_EQ(plain->text(), before);
  EXPECT_FALSE(plain->openExternalLinks());
  // One line for the setting, not one for each of the two dozen labels.
  const std::string logged = testing::log_text().substr(logged_before);
  const std::string line = "https 주소가 아니어서 도움말 라벨에 링크를 걸지 않습니다: file:///home/user";
  ASSERT_NE(logged.find(line), std::string::npos) << logged;
  EXPECT_EQ(logged.find(line), logged.rfind(line));
  EXPECT_EQ(logged.find("/138"), std::string::npos);
  config_secure::reset_for_tests();
  unsetenv("SECURE_CONFIG_SEED");
}

TEST_F(WindowTest, MessageBoxesShowOutsideTextAsText) {
  std::vector<Qt::TextFormat> formats;
  window->set_message_box([&formats](QMessageBox& box) { formats.push_back(box.textFormat()); });
  window->message(QMessageBox::Warning, "경고", "<img src=x onerror=alert(1)>.pdf 업로드에 실패하였습니다.");
  window->message(QMessageBox::Warning, "경고", "파일 해독 작업이 완료되었습니다.<br> 이제 한글 작업을 가능합니다.");
  EXPECT_EQ(formats, (std::vector<Qt::TextFormat>{Qt::PlainText, Qt::RichText}));
}

class OpenFolderTest : public WindowTest {};

TEST_F(OpenFolderTest, ExistingOutputFolderOpensEvenUnderOneDrive) {
  const fs::path program = scratch.path() / "OneDrive" / "Plimora";
  fs::create_directories(program / "Plim완료");
  fake->program_folder = program.u8string();
  window->openfolder();
  ASSERT_EQ(fake->opened_folders.size(), 1u);
  EXPECT_EQ(fake->opened_folders[0], (program / "Plim완료").u8string());
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(fs::exists(fake->desktop));
}

TEST_F(OpenFolderTest, MissingOutputFolderUnderOneDriveUsesTheDesktop) {
  const fs::path program = scratch.path() / "onedrive - school" / "Plimora";
  fs::create_directories(program);
  fake->program_folder = program.u8string();
  window->openfolder();
  const fs::path desktop_output = fs::u8path(fake->desktop) / "Plim완료";
  EXPECT_TRUE(fs::is_directory(desktop_output));
  EXPECT_FALSE(fs::exists(program / "Plim완료"));
  ASSERT_EQ(fake->opened_folders, std::vector<std::string>{desktop_output.u8string()});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "폴더 열기");
  EXPECT_EQ(shown[0].text, QString("OneDrive 경로는 권한 문제가 있을 수 있어\n바탕화면에 'Plim완료' 폴더를 사용합니다.\n\n위치: ") +
                               QString::fromStdString(desktop_output.u8string()));
}

TEST_F(OpenFolderTest, MissingOutputFolderIsCreated) {
  window->openfolder();
  const fs::path output = scratch.path() / "Plim완료";
  EXPECT_TRUE(fs::is_directory(output));
  ASSERT_EQ(fake->opened_folders, std::vector<std::string>{output.u8string()});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].icon, QMessageBox::Information);
  EXPECT_EQ(shown[0].title, "폴더 생성");
  EXPECT_EQ(shown[0].text, "'Plim완료' 폴더가 생성되었습니다.\n\n위치: " + QString::fromStdString(output.u8string()));
}

TEST_F(OpenFolderTest, ExplorerFailuresFallBackToTheDesktopAndThenGiveUp) {
  fs::create_directories(scratch.path() / "Plim완료");
  fake->refused_folder = (scratch.path() / "Plim완료").u8string();
  window->openfolder();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "대체 폴더");
  EXPECT_NE(testing::log_text().find("탐색기 실행 실패: explorer refused"), std::string::npos);
  EXPECT_NE(testing::log_text().find("폴더 처리 실패: explorer refused"), std::string::npos);

  shown.clear();
  fake->folders_open = false;
  window->openfolder();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].icon, QMessageBox::Warning);
  EXPECT_EQ(shown[0].title, "폴더 열기 실패");
  EXPECT_EQ(shown[0].text, "폴더를 열 수 없습니다. 수동으로 'Plim완료' 폴더를 만들어주세요.");
}

TEST_F(WindowTest, BackButtonsLeadToSignInUntilSomeoneIsSignedIn) {
  window->show_page(Page::Account);
  window->widget<QAbstractButton>("commandLinkButton_23")->click();
  EXPECT_EQ(window->current_page(), Page::SignIn);
  window->widget<QAbstractButton>("commandLinkButton_4")->click();
  EXPECT_EQ(window->current_page(), Page::SignUp);
  window->widget<QAbstractButton>("commandLinkButton_33")->click();
  EXPECT_EQ(window->current_page(), Page::SignIn);

  window->loginseting();
  window->show_page(Page::Inquiry);
  window->widget<QAbstractButton>("commandLinkButton_27")->click();
  EXPECT_EQ(window->current_page(), Page::Main);
  window->widget<QAbstractButton>("commandLinkButton_5")->click();
  EXPECT_EQ(window->current_page(), Page::Job);
  window->widget<QAbstractButton>("main3")->click();
  EXPECT_EQ(window->current_page(), Page::Main);
}

TEST_F(WindowTest, SecondSignInConnectsNothingTwice) {
  int job_views = 0;
  window->set_handler("hwwin", [&job_views] { ++job_views; });
  window->loginseting();
  window->loginseting();
  window->widget<QAbstractButton>("commandLinkButton_5")->click();
  EXPECT_EQ(job_views, 1);
  window->action("hwp")->trigger();
  EXPECT_EQ(job_views, 2);
}

}  // namespace
}  // namespace plimora
