// The pdf id -> local path map: kept on this computer, private to the user, replaced whole on
// every write, bounded; and the choice of the PDF figures are cut from.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "jobs/local_pdf_map.h"

namespace plimora::jobs {
namespace {

namespace fs = std::filesystem;

// Gives a test a folder named from the process id and the test's name, so runs side by side do not
// meet. file_ lies in a "config" folder that SetUp does not create: a fresh map has neither file
// nor folder and remember() must make both.
class LocalPdfMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("plimora-pdf-map-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    file_ = (dir_ / "config" / "pdf-paths.json").string();
  }
  // Write permission comes back before the removal, because a test may leave the folder at 0500,
  // where entries cannot be unlinked.
  void TearDown() override {
    ::chmod(dir_.c_str(), 0755);
    fs::remove_all(dir_);
  }
  // Reads the raw file, so the stored JSON and its key order are checked apart from path_of().
  std::string text() const {
    std::ifstream in(file_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
  std::string file_;
};

TEST_F(LocalPdfMapTest, RemembersFullPathsPrivatelyAndReplacesTheFileWhole) {
  LocalPdfMap map(file_);
  EXPECT_EQ(map.path_of("a"), "");  // no file yet
  ASSERT_TRUE(map.remember("a", "/home/teacher/시험지/중간고사.pdf"));
  ASSERT_TRUE(map.remember("b", "relative/기말.pdf"));
  EXPECT_EQ(map.path_of("a"), "/home/teacher/시험지/중간고사.pdf");
  // A relative path is stored absolute, resolved against the working directory.
  EXPECT_EQ(map.path_of("b"), (fs::current_path() / "relative" / "기말.pdf").u8string());
  EXPECT_EQ(LocalPdfMap(file_).path_of("a"), "/home/teacher/시험지/중간고사.pdf");  // read back by another
  EXPECT_EQ(map.path_of("c"), "");

  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Only the map itself: no temporary file is left beside it.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(file_).parent_path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"pdf-paths.json"});

  // A second upload of the id moves it to the newest place with its new path.
  ASSERT_TRUE(map.remember("a", "/elsewhere/중간고사.pdf"));
  // ordered_json keeps the keys in file order. Plain json sorts them, and "a" would come first
  // wherever the file had it.
  const auto j = nlohmann::ordered_json::parse(text());
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j.begin().key(), "b");
  EXPECT_EQ(map.path_of("a"), "/elsewhere/중간고사.pdf");
}

TEST_F(LocalPdfMapTest, TheOldestEntriesGoBeyondTheBound) {
  LocalPdfMap map(file_);
  fs::create_directories(fs::path(file_).parent_path());
  nlohmann::ordered_json full = nlohmann::ordered_json::object();
  // Fills the file exactly to the bound with id-0 as the oldest. One more entry must push out id-0
  // alone: the size stays the same and id-1 is still found.
  for (std::size_t i = 0; i < LocalPdfMap::kMaxEntries; ++i) full["id-" + std::to_string(i)] = "/p/" + std::to_string(i) + ".pdf";
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // remember() reads it.
  std::ofstream(file_) << full.dump();
  ASSERT_TRUE(map.remember("new", "/p/new.pdf"));
  const auto j = nlohmann::ordered_json::parse(text());
  EXPECT_EQ(j.size(), LocalPdfMap::kMaxEntries);
  EXPECT_EQ(map.path_of("id-0"), "");
  EXPECT_EQ(map.path_of("id-1"), "/p/1.pdf");
  EXPECT_EQ(map.path_of("new"), "/p/new.pdf");
}

TEST_F(LocalPdfMapTest, ADamagedFileReadsAsEmptyAndIsMadeAgain) {
  fs::create_directories(fs::path(file_).parent_path());
  // In turn: JSON cut off in the middle, valid JSON that is not an object, and an object whose
  // value is a number instead of a path.
  for (const char* damaged : {"{\"a\": ", "[\"a\"]", "{\"a\": 5}"}) {
    std::ofstream(file_) << damaged;
    LocalPdfMap map(file_);
    EXPECT_EQ(map.path_of("a"), "") << damaged;
    ASSERT_TRUE(map.remember("b", "/p/b.pdf")) << damaged;
    EXPECT_EQ(map.path_of("b"), "/p/b.pdf") << damaged;
  }
}

TEST_F(LocalPdfMapTest, WritersOnSeveralThreadsLoseNoEntry) {
  LocalPdfMap map(file_);
  std::vector<std::thread> threads;
  // Four threads share one map and write ten distinct ids each. If one thread wrote between
  // another's read and write, an entry would vanish and the count would fall below 40.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) map.remember(std::to_string(t) + "-" + std::to_string(i), "/p/x.pdf");
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(nlohmann::ordered_json::parse(text()).size(), 40u);
}

TEST_F(LocalPdfMapTest, AFolderThatCannotBeWrittenFailsTheRecord) {
  if (::geteuid() == 0) {
    // root writes anywhere: a plain file where the folder should be stops it instead.
    fs::create_directories(dir_);
    std::ofstream(dir_ / "config") << "x";
  } else {
    // With 0500 the folder can be entered but nothing can be created in it, so the "config" folder
    // cannot be made.
    fs::create_directories(dir_);
    ::chmod(dir_.c_str(), 0500);
  }
  EXPECT_FALSE(LocalPdfMap(file_).remember("a", "/p/a.pdf"));
}

TEST(FigureSource, TheMapFirstThenOnlyAnAbsoluteRowPath) {
  struct Case {
    const char* mapped;
    const char* row;
    const char* expected;
  };
  // An absolute path on either platform counts, whichever one runs the test. "C:a.pdf" names a
  // drive but is relative to that drive's current folder, so it gives the empty result like
  // "a.pdf".
  const Case cases[] = {
      {"/home/t/a.pdf", "/other/a.pdf", "/home/t/a.pdf"},
      {"", "/home/t/old.pdf", "/home/t/old.pdf"},
      {"", "C:\\Users\\t\\old.pdf", "C:\\Users\\t\\old.pdf"},
      {"", "\\\\host\\share\\a.pdf", "\\\\host\\share\\a.pdf"},  // still refused later by the worker
      {"", "a.pdf", ""},
      {"", "folder/a.pdf", ""},
      {"", "C:a.pdf", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(figure_source_path(c.mapped, c.row), c.expected) << c.mapped << " | " << c.row;
}

TEST(FigureSource, TheJobRowGetsTheFileNameOnly) {
  // Both separators must be cut. On Linux the path class of the standard library would take the
  // whole "C:\..." text as one file name.
  const std::pair<const char*, const char*> cases[] = {
      {"/home/teacher/시험지/중간고사.pdf", "중간고사.pdf"},
      {"C:\\Users\\선생님\\문서\\기말.pdf", "기말.pdf"},
      {"plain.pdf", "plain.pdf"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(path_placeholder(path), name) << path;
}

}  // namespace
}  // namespace plimora::jobs
