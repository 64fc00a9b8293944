// The generated exam: a result the reader accepts (every field, the layout its block rules
// expect), the same content in the Markdown, and the same bytes for the same seed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "exam_files.h"
#include "exam_generator.h"

using namespace plimora::bench;

namespace {

// The link pattern in FigureLinksCarryTheirLinesRegionAndPage spells out this host and port and
// the default stem "bench", so a change here must be made there too.
ExamSpec small_exam(std::uint32_t seed = 7) {
  ExamSpec spec;
  spec.pages = 12;
  spec.seed = seed;
  spec.picture_base = "https://127.0.0.1:9/img/";
  return spec;
}

// Returns the matches in text order with duplicates kept, so two results are equal only when the
// same matches come in the same order.
std::vector<std::string> all(const std::string& text, const std::regex& re, int group = 0) {
  std::vector<std::string> out;
  for (std::sregex_iterator i(text.begin(), text.end(), re), end; i != end; ++i) out.push_back((*i)[group].str());
  return out;
}

// Counts without overlap, because the search resumes after the whole match: "$$$$" holds two "$$".
// The searched string must not be empty, or the position would never advance.
int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

// Joins the line texts in page and line order, so that counts and link lists taken from it can be
// compared with the Markdown, which runs in the same order.
std::string result_texts(const nlohmann::json& result) {
  std::string all_text;
  for (const auto& page : result["pages"])
    for (const auto& line : page["lines"]) all_text += line["text"].get<std::string>() + "\n";
  return all_text;
}

}  // namespace

TEST(ExamGenerator, EveryPageAndLineFieldIsPresentWithItsType) {
  // The checks use at() because it throws on a missing key and so fails the test, while [] on a
  // const object requires the key to exist.
  const auto doc = generate_exam(small_exam());
  const auto& pages = doc.result.at("pages");
  ASSERT_EQ(pages.size(), 12u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto& page = pages[i];
    EXPECT_EQ(page.at("page").get<int>(), static_cast<int>(i) + 1);
    EXPECT_TRUE(page.at("page_width").is_number_integer());
    EXPECT_TRUE(page.at("page_height").is_number());
    ASSERT_FALSE(page.at("lines").empty()) << "page " << i + 1;
    const int width = page["page_width"].get<int>();
    for (const auto& line : page["lines"]) {
      ASSERT_TRUE(line.at("text").is_string());
      ASSERT_TRUE(line.at("font_size").is_number_integer());
      ASSERT_TRUE(line.at("is_handwritten").is_number_integer());
      const auto& r = line.at("region");
      for (const char* k : {"top_left_x", "top_left_y", "width", "height"}) ASSERT_TRUE(r.at(k).is_number_integer()) << k;
      // Two source columns: the recognised column agrees with the reader's 45 % rule.
      const int x_percent = r["top_left_x"].get<int>() * 100 / width;
      // The percentage is cut to a whole number before the comparison. On a page 1000 wide, a left
      // edge at 459 gives 45 and column 0, and one at 460 gives 46 and column 1.
      EXPECT_EQ(line.at("column").get<int>(), x_percent > 45 ? 1 : 0) << line["text"];
      EXPECT_LE(r["top_left_x"].get<int>() + r["width"].get<int>(), width);
    }
  }
}

TEST(ExamGenerator, ProblemsStartBlocksAndTheirLinesJoin) {
  // Blocks split where the gap exceeds 4 x the dominant size (12): a problem number starts one,
  // the rest of the problem joins it.
  const auto doc = generate_exam(small_exam());
  const std::regex problem_start(R"(^[0-9]+\. )");
  int starts = 0, side_by_side_rows = 0;
  for (const auto& page : doc.result["pages"]) {
    // No line has column -1, so the first line of a page takes the column-change branch below and
    // must start a problem. Positions from the page before are never compared.
    int column = -1, bottom = 0, middle = 0;
    for (const auto& line : page["lines"]) {
      const auto& r = line["region"];
      const int top = r["top_left_y"].get<int>(), h = r["height"].get<int>();
      const bool starts_problem = std::regex_search(line["text"].get<std::string>(), problem_start);
      // Positions start again at the top of a new column, so the gap to the previous line means
      // nothing here. What is checked instead is that no problem runs on from one column or page
      // into the next.
      if (line["column"].get<int>() != column) {
        EXPECT_TRUE(starts_problem) << line["text"];
      } else if (starts_problem) {
        // The limit is 4 x 12 = 48: a gap of 49 splits and a gap of exactly 48 still joins.
        EXPECT_GT(top - bottom, 48) << line["text"];
      } else {
        // The gap is negative for a line beside the previous one: a top at 603 after a bottom at
        // 640 gives -37, which also joins.
        EXPECT_LE(top - bottom, 48) << line["text"];
        // Lines on one row may have slightly different tops or heights, so their middles are
        // compared, with a tolerance of less than 20.
        if (std::abs(top + h / 2 - middle) < 20) ++side_by_side_rows;
      }
      starts += starts_problem;
      column = line["column"].get<int>();
      bottom = top + h;
      middle = top + h / 2;
    }
  }
  EXPECT_EQ(starts, doc.counts.problems);
  // Each side-by-side choice set is three lines on one row: two joins within the row.
  EXPECT_EQ(side_by_side_rows, 2 * doc.counts.side_by_side_choices);
}

TEST(ExamGenerator, HoldsEveryKindOfContent) {
  const auto doc = generate_exam(small_exam());
  const auto& c = doc.counts;
  // If a kind were absent, its equality below could hold as 0 == 0 and prove nothing, so every
  // count must first be above zero.
  for (int n : {c.problems, c.inline_formulas, c.display_formulas, c.tables, c.figures, c.side_by_side_choices, c.stacked_choices})
    EXPECT_GT(n, 0);
  const std::string text = result_texts(doc.result);
  EXPECT_EQ(occurrences(text, "\\["), c.display_formulas);
  EXPECT_EQ(occurrences(text, "\\begin{tabular}"), c.tables);
  // Each table has one rule above its first row and one after every row. Three rows in one table
  // give 3 + 1 = 4 rules, and the sum holds over all tables together.
  EXPECT_EQ(occurrences(text, "\\hline"), occurrences(text, "\\\\\n") + c.tables);
  EXPECT_GT(occurrences(text, "\\frac{"), 0);
  EXPECT_GT(occurrences(text, "\\sqrt"), 0);
  EXPECT_GT(occurrences(text, "^{"), 0);
  EXPECT_GT(occurrences(text, "\\alpha"), 0);
  EXPECT_GT(occurrences(text, "\\sin"), 0);
  EXPECT_GT(occurrences(text, "\\begin{figure}"), 0);  // figures both as floats and as bare links
  EXPECT_GT(occurrences(text, "![](https:"), 0);
  EXPECT_GT(occurrences(text, "\\begin{table}"), 0);
}

TEST(ExamGenerator, FigureLinksCarryTheirLinesRegionAndPage) {
  const auto doc = generate_exam(small_exam());
  // The groups are page, height, width, top and left, in the order of the query. The checks below
  // read them by number, so the order here must match theirs.
  const std::regex link(R"(https://127\.0\.0\.1:9/img/bench-([0-9]+)\.jpg\?height=([0-9]+)&width=([0-9]+)&top_left_y=([0-9]+)&top_left_x=([0-9]+))");
  int links = 0;
  for (const auto& page : doc.result["pages"])
    for (const auto& line : page["lines"]) {
      std::smatch m;
      // The match keeps iterators into this string, so the text needs a named copy that lives as
      // long as the groups are read.
      const std::string text = line["text"];
      if (!std::regex_search(text, m, link)) continue;
      ++links;
      const auto& r = line["region"];
      EXPECT_EQ(std::stoi(m[1]), page["page"].get<int>());
      EXPECT_EQ(std::stoi(m[2]), r["height"].get<int>());
      EXPECT_EQ(std::stoi(m[3]), r["width"].get<int>());
      EXPECT_EQ(std::stoi(m[4]), r["top_left_y"].get<int>());
      EXPECT_EQ(std::stoi(m[5]), r["top_left_x"].get<int>());
    }
  // Lines without a link are skipped above, so this count is what shows that the region checks ran
  // for every figure.
  EXPECT_EQ(links, doc.counts.figures);
}

TEST(ExamGenerator, MarkdownHoldsTheSameContent) {
  const auto doc = generate_exam(small_exam());
  // A link ends at ")" in Markdown and at "}" in \includegraphics. Stopping at either one yields
  // the same address from both forms, so the two lists can be compared directly.
  const std::regex address(R"(https://[^)}]+)");
  EXPECT_EQ(all(doc.markdown, address), all(result_texts(doc.result), address));
  // A display formula has an opening and a closing "$$", hence the division by two.
  EXPECT_EQ(occurrences(doc.markdown, "$$") / 2, doc.counts.display_formulas);
  // A table has a single separator row, so counting those that begin a line counts tables, however
  // many rows they have.
  EXPECT_EQ(occurrences(doc.markdown, "\n|:---:|"), doc.counts.tables);
  // The first choice mark occurs once in a set, whether its choices stand side by side or stacked,
  // so it counts the sets.
  EXPECT_EQ(occurrences(doc.markdown, "①"), doc.counts.side_by_side_choices + doc.counts.stacked_choices);
  // Problem numbers are escaped: "12. " would start an ordered list.
  EXPECT_EQ(all(doc.markdown, std::regex(R"(\n[0-9]+\. )")).size(), 0u);
}

TEST(ExamGenerator, PandocReadsTheMarkdownsMathTablesAndPictures) {
  // The shell returns a nonzero status when it cannot find the program. The skip also leaves the
  // test, so nothing below runs without pandoc.
  if (std::system("pandoc --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "pandoc is not installed";
  const auto doc = generate_exam(small_exam());
  // The process id keeps test runs that go on at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("exam_generator_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  write_exam(doc, (dir / "e.json").string(), (dir / "e.md").string());
  const std::string cmd = "pandoc -f markdown -t json " + (dir / "e.md").string() + " > " + (dir / "e.ast").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dir / "e.ast");
  const auto ast = nlohmann::json::parse(in);
  // The tree is already parsed into memory, so the files can go before the checks.
  std::filesystem::remove_all(dir);
  int display = 0, inline_math = 0, images = 0, tables = 0;
  // The lambda calls itself by name, which needs a std::function declared beforehand. It goes on
  // into the children of nodes it has counted, because formulas and pictures can sit inside tables
  // and paragraphs.
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
    if (j.is_object() && j.contains("t")) {
      const std::string t = j["t"];
      // The first item of a Math node's content is its kind and the second its TeX. The
      // conditional picks the counter to raise.
      if (t == "Math") (j["c"][0]["t"] == "DisplayMath" ? display : inline_math) += 1;
      images += t == "Image";
      tables += t == "Table";
    }
    if (j.is_structured())
      for (const auto& v : j) walk(v);
  };
  walk(ast);
  EXPECT_EQ(display, doc.counts.display_formulas);
  // Pandoc reads "$" as math only under its own spacing rules. A formula written with a space
  // after the opening "$" would become plain text and make this count too low.
  EXPECT_EQ(inline_math, doc.counts.inline_formulas);
  EXPECT_EQ(images, doc.counts.figures);
  EXPECT_EQ(tables, doc.counts.tables);
}

TEST(ExamGenerator, SameSeedSameExamOtherSeedOtherExam) {
  const auto a = generate_exam(small_exam(7)), b = generate_exam(small_exam(7)), c = generate_exam(small_exam(8));
  // Comparing the dumped text checks the serialized bytes, which is stricter than comparing the
  // JSON values.
  EXPECT_EQ(a.result.dump(), b.result.dump());
  EXPECT_EQ(a.markdown, b.markdown);
  EXPECT_NE(a.result.dump(), c.result.dump());
}

TEST(ExamGenerator, WrittenSizesCountCodePoints) {
  const auto doc = generate_exam(small_exam());
  const auto dir = std::filesystem::temp_directory_path() / ("exam_files_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto sizes = write_exam(doc, (dir / "e.json").string(), (dir / "e.md").string());
  EXPECT_EQ(sizes.result_bytes, std::filesystem::file_size(dir / "e.json"));
  EXPECT_EQ(sizes.markdown_bytes, std::filesystem::file_size(dir / "e.md"));
  // Korean text takes three bytes a character.
  EXPECT_LT(sizes.result_characters, sizes.result_bytes);
  // Two Korean syllables, a space and a letter are 4 code points but 3 + 3 + 1 + 1 = 8 bytes.
  EXPECT_EQ(code_points("수학 x"), 4u);
  std::ifstream in(dir / "e.json");
  EXPECT_EQ(nlohmann::json::parse(in), doc.result);
  std::filesystem::remove_all(dir);
  // The "missing" directory does not exist, so the file cannot be opened, and write_exam must
  // throw instead of returning sizes.
  EXPECT_THROW(write_exam(doc, (dir / "missing" / "e.json").string(), (dir / "e.md").string()), std::runtime_error);
}
