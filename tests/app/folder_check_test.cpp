// The start-up folder check: its location cache, the write tests, the classification of system
// folders and the warning dialog's answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/folder_check.h"
#include "app/folder_warning.h"
#include "test_support.h"

namespace plimora {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

class FolderCheckTest : public ::testing::Test {
 protected:
  FolderCheckPlaces places(const fs::path& program) const {
    return {program.u8string(), (scratch.path() / kLocationCacheName).u8string()};
  }
  void write_cache(const std::string& text) const {
    std::ofstream(scratch.path() / kLocationCacheName, std::ios::binary) << text;
  }
  void write_cache(const fs::path& folder, bool can_write) const {
    nlohmann::ordered_json j;
    j["execution_path"] = folder.u8string();
    j["can_write"] = can_write;
    write_cache(j.dump(2));
  }
  nlohmann::json read_cache() const {
    return nlohmann::json::parse(testing::read_text(scratch.path() / kLocationCacheName));
  }
  FolderWarning counting_warning(bool answer) {
    return [this, answer](const std::string& folder, const std::string& error) {
      warned_folder = folder;
      warned_error = error;
      ++warnings;
      return answer;
    };
  }

  ScratchFolder scratch{"folder-check"};
  fs::path writable = scratch.path() / "Plimora 프로그램";
  fs::path unwritable = scratch.path() / "does-not-exist";  // every write into it fails
  int warnings = 0;
  std::string warned_folder, warned_error;

  void SetUp() override { fs::create_directories(writable); }
};

TEST_F(FolderCheckTest, CachedSuccessForThisFolderSkipsEveryTest) {
  write_cache(unwritable, true);
  EXPECT_TRUE(check_system_folder_execution(places(unwritable), counting_warning(false)));
  EXPECT_EQ(warnings, 0);  // a test would have failed in this folder and warned
  EXPECT_EQ(read_cache()["can_write"], true);
}

TEST_F(FolderCheckTest, CachedFailureWithFailingQuickTestRunsOnWithoutTheDialog) {
  write_cache(unwritable, false);
  EXPECT_TRUE(check_system_folder_execution(places(unwritable), counting_warning(false)));
  EXPECT_EQ(warnings, 0);
  EXPECT_NE(testing::log_text().find("여전히 파일 생성 불가 (캐시됨): " + unwritable.u8string()), std::string::npos);
  EXPECT_EQ(read_cache()["can_write"], false);
}

TEST_F(FolderCheckTest, CachedFailureThatNowPassesIsRewrittenAsSuccess) {
  write_cache(writable, false);
  EXPECT_TRUE(check_system_folder_execution(places(writable), counting_warning(false)));
  EXPECT_EQ(read_cache()["can_write"], true);
  EXPECT_FALSE(fs::exists(writable / kQuickTestFile));
}

TEST_F(FolderCheckTest, CacheOfAnotherFolderRunsTheFullTestAndIsRewritten) {
  write_cache(scratch.path() / "elsewhere", true);
  EXPECT_TRUE(check_system_folder_execution(places(writable), counting_warning(false)));
  EXPECT_EQ(warnings, 0);
  const nlohmann::json cache = read_cache();
  EXPECT_EQ(cache["execution_path"], writable.u8string());
  EXPECT_EQ(cache["can_write"], true);
  EXPECT_FALSE(fs::exists(writable / kFullTestFile));
}

TEST_F(FolderCheckTest, CacheThatIsNotJsonIsLoggedAndTheFullTestDecides) {
  write_cache("{not json");
  EXPECT_FALSE(check_system_folder_execution(places(unwritable), counting_warning(false)));
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(warned_folder, unwritable.u8string());
  EXPECT_EQ(warned_error.rfind("파일 작업 오류: ", 0), 0u) << warned_error;
  EXPECT_NE(testing::log_text().find("캐시 읽기 중 오류: "), std::string::npos);
  EXPECT_EQ(read_cache()["can_write"], false);
}

TEST_F(FolderCheckTest, CacheIsWrittenInOrderWithTwoSpacesAndUnescapedText) {
  update_cache((scratch.path() / "cache.json").u8string(), writable.u8string(), true);
  EXPECT_EQ(testing::read_text(scratch.path() / "cache.json"),
            "{\n  \"execution_path\": \"" + writable.u8string() + "\",\n  \"can_write\": true\n}");
}

TEST_F(FolderCheckTest, WriteTests) {
  EXPECT_TRUE(test_file_creation_optimized(writable.u8string()).success);
  EXPECT_TRUE(quick_write_test(writable.u8string()));
  EXPECT_TRUE(fs::is_empty(writable));
  const WriteTestResult failed = test_file_creation_optimized(unwritable.u8string());
  EXPECT_FALSE(failed.success);
  EXPECT_FALSE(failed.error.empty());
  EXPECT_FALSE(quick_write_test(unwritable.u8string()));
}

struct ClassCase {
  std::string folder;
  bool matched;
  std::string type;
};

TEST(FolderClassTest, WindowsCandidatesInOrder) {
  const auto candidates = windows_candidate_folders("C:\\Users\\kim", "C:\\Users\\kim\\AppData\\Local\\Temp",
                                                    "C:\\Users\\kim\\AppData\\Local\\Temp");
  const ClassCase cases[] = {
      {"C:\\Users\\kim\\AppData\\Local\\Temp\\plimora", true, "앱데이터 폴더"},  // appdata comes before TEMP
      {"c:\\users\\KIM\\downloads", true, "다운로드 폴더"},
      {"C:\\Users\\kim\\Downloads\\새 폴더", true, "다운로드 폴더"},
      {"C:\\Program Files (x86)\\Plimora", true, "프로그램 파일 폴더"},
      {"C:\\Windows\\System32", true, "Windows 시스템 폴더"},
      {"c:\\windowsapps\\plimora", false, ""},  // same letters, not inside c:\windows
      {"C:\\Users\\kim\\Desktop\\Plimora", false, ""},
      {"C:\\Users\\kim\\DownloadsOld", false, ""},
  };
  for (const ClassCase& c : cases) {
    const FolderClass got = classify_folder(c.folder, candidates, '\\');
    EXPECT_EQ(got.matched, c.matched) << c.folder;
    EXPECT_EQ(got.type, c.type) << c.folder;
  }
  EXPECT_EQ(classify_folder("D:\\Temp\\x", windows_candidate_folders("C:\\Users\\kim", "D:\\Temp", ""), '\\').type,
            "임시 폴더");
}

TEST(FolderClassTest, PosixCandidates) {
  const auto candidates = posix_candidate_folders("/home/kim", "", "");
  const ClassCase cases[] = {
      {"/home/kim/Downloads/plimora", true, "다운로드 폴더"},
      {"/usr/local/bin", true, "시스템 폴더"},
      {"/opt", true, "시스템 폴더"},
      {"/tmp/plimora", true, "임시 폴더"},
      {"/usr2/plimora", false, ""},
      {"/home/kim/Desktop/Plimora", false, ""},
  };
  for (const ClassCase& c : cases) {
    const FolderClass got = classify_folder(c.folder, candidates, '/');
    EXPECT_EQ(got.matched, c.matched) << c.folder;
    EXPECT_EQ(got.type, c.type) << c.folder;
  }
}

TEST(FolderWarningTest, DetailNamesTheTypeOrThePath) {
  const std::string typed = folder_warning_detail("C:\\x", {true, "다운로드 폴더"}, "권한 오류: denied");
  EXPECT_EQ(typed.rfind("📁 현재 위치: 다운로드 폴더\n🚫 발생한 오류: 권한 오류: denied\n\n⚠️ 예상되는 문제:", 0), 0u);
  const std::string plain = folder_warning_detail("/home/kim/p", {}, "e");
  EXPECT_EQ(plain.rfind("📂 현재 위치: /home/kim/p\n🚫 발생한 오류: e", 0), 0u);
  EXPECT_NE(plain.find("• 같은 위치에서는 다시 이 경고를 표시하지 않습니다"), std::string::npos);
}

TEST(FolderWarningTest, ButtonsAndTheirAnswers) {
  auto box = make_folder_warning_box("/home/kim/p", "e");
  EXPECT_EQ(box->windowTitle(), "⚠️ 파일 저장 권한 오류");
  EXPECT_EQ(box->text(), "Plimora에서 파일을 생성/저장할 수 없습니다!");
  const char* names[] = {"continue", "open_folder", "desktop", "close"};
  for (const char* name : names) {
    auto* b = box->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_GE(b->minimumWidth(), 200);
    EXPECT_GE(b->minimumHeight(), 35);
  }
  EXPECT_EQ(box->defaultButton()->objectName(), "continue");
  EXPECT_EQ(box->escapeButton()->objectName(), "close");
  EXPECT_TRUE(box->findChild<QPushButton*>("close")->isHidden());

  EXPECT_TRUE(answer_folder_choice(FolderChoice::Continue, "/x"));
  EXPECT_FALSE(answer_folder_choice(FolderChoice::None, "/x"));
}

TEST(FolderWarningTest, OpeningTheFolderEndsUnlessTheFileManagerFails) {
  auto recording = std::make_unique<testing::RecordingPlatform>();
  testing::RecordingPlatform* fake = recording.get();
  auto previous = set_platform(std::move(recording));
  EXPECT_FALSE(answer_folder_choice(FolderChoice::OpenFolder, "/opt/plimora"));
  EXPECT_EQ(fake->opened_folders, std::vector<std::string>{"/opt/plimora"});
  fake->folders_open = false;
  EXPECT_TRUE(answer_folder_choice(FolderChoice::OpenFolder, "/opt/plimora"));
  EXPECT_NE(testing::log_text().find("폴더 열기 실패: explorer refused /opt/plimora"), std::string::npos);
  set_platform(std::move(previous));
}

TEST_F(FolderCheckTest, DesktopCopyStartsTheCopyAndEndsThisProcess) {
  auto recording = std::make_unique<testing::RecordingPlatform>();
  testing::RecordingPlatform* fake = recording.get();
  const fs::path exe = writable / "plimora";
  std::ofstream(exe, std::ios::binary) << "program bytes";
  const auto stamp = fs::last_write_time(exe) - std::chrono::hours(3);
  fs::last_write_time(exe, stamp);
  fake->program_file = exe.u8string();
  fake->desktop = (scratch.path() / "Desktop").u8string();
  auto previous = set_platform(std::move(recording));

  fs::create_directories(fake->desktop);
  {
    testing::BoxAnswers ok({"확인"});
    EXPECT_FALSE(answer_folder_choice(FolderChoice::Desktop, writable.u8string()));
    EXPECT_EQ(ok.titles(), std::vector<QString>{"✅ 이동 완료"});
  }
  const fs::path copy = fs::u8path(fake->desktop) / "plimora";
  EXPECT_EQ(testing::read_text(copy), "program bytes");
  EXPECT_EQ(fs::last_write_time(copy), stamp);
  EXPECT_TRUE(fs::exists(exe));  // the original stays where it was
  ASSERT_EQ(fake->started.size(), 1u);
  EXPECT_EQ(fake->started[0].first, copy.u8string());
  EXPECT_EQ(fake->started[0].second, fake->desktop);

  fake->desktop = (scratch.path() / "no desktop here").u8string();
  {
    testing::BoxAnswers ok({"확인"});
    EXPECT_TRUE(answer_folder_choice(FolderChoice::Desktop, writable.u8string()));
    EXPECT_EQ(ok.titles(), std::vector<QString>{"❌ 이동 실패"});
  }
  EXPECT_NE(testing::log_text().find("바탕화면 이동 실패: "), std::string::npos);
  EXPECT_EQ(fake->started.size(), 1u);
  set_platform(std::move(previous));
}

TEST_F(FolderCheckTest, EscapeInTheDialogEndsTheProgram) {
  // The dialog is shown without a modal loop, and Escape is pressed in it.
  bool escaped = false;
  testing::BoxAnswers answers;
  answers.before_answer = [&](QMessageBox& box) {
    box.setWindowModality(Qt::NonModal);
    box.show();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&box, &press);
    escaped = box.isHidden();
  };
  EXPECT_FALSE(check_system_folder_execution(places(unwritable), show_system_folder_warning));
  EXPECT_TRUE(escaped);
  EXPECT_EQ(answers.titles(), std::vector<QString>{"⚠️ 파일 저장 권한 오류"});
  EXPECT_NE(testing::log_text().find("파일 생성/저장 실패 감지: " + unwritable.u8string()), std::string::npos);
  EXPECT_NE(testing::log_text().find("오류 내용: 파일 작업 오류: "), std::string::npos);
}

}  // namespace
}  // namespace plimora
