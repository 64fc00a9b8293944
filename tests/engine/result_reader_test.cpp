#include <gtest/gtest.h>

#include <tuple>

#include "engine/choice_layout.h"
#include "engine/line_normaliser.h"
#include "engine/result_reader.h"
#include "engine_test_support.h"

namespace plimora::engine {
namespace {

using testing::fixture_path;
using testing::read_file;

struct ReaderRun {
  JobOptions options;
  RecordingLoopGuard guard;

  PageReadResult pages(const std::string& fixture, int start, int end, int endnotes = 0, int 단 = 1, int fontz = 10) {
    ReaderContext ctx{options, nullptr, &guard};
    return read_pages(parse_result(read_file(fixture_path(fixture))), ctx, start, end, endnotes, 단, fontz);
  }
  std::vector<std::string> texts(const PageReadResult& r) {
    std::vector<std::string> out;
    for (const auto& b : r.blocks) out.push_back(S(b.records.at(0).text));
    return out;
  }
};

TEST(PageReader, TwoColumnExamWithChoicesSideBySideAndStacked) {
  ReaderRun run;
  run.options.pdfid = "exam";
  PageReadResult r = run.pages("two_column_exam.json", 0, 1, 0, 2);
  ASSERT_EQ(r.blocks.size(), 2u);
  EXPECT_EQ(r.예측단, 6);
  EXPECT_EQ(r.blocks[0].key, 101001);
  EXPECT_EQ(r.blocks[1].key, 102002);
  EXPECT_EQ(run.texts(r)[0],
            "1. 다음 중 옳은 것은?\\p\\n\\::보기① 2\t② 3\\::보기\t③ 4 \t④ 5 \\::보기\t⑤ 6\\n");
  EXPECT_EQ(run.texts(r)[1], "\\q2. 다음 중 가장 큰 수는?\\p\\n① 10\\p② 20\\p③ 30\\p④ 40\\p⑤ 50\\n");
  const BlockRecord& second = r.blocks[1].records[0];
  EXPECT_EQ(second.tab, 2);
  EXPECT_EQ(second.ty, 300);
  EXPECT_EQ(second.th, 390);
  EXPECT_EQ(second.page, 1);
  EXPECT_TRUE(run.guard.reports.empty());
}

TEST(PageReader, ChoicesWithOenUseTheChoiceStyleAndRightShifts) {
  ReaderRun run;
  run.options.oen = true;
  PageReadResult r = run.pages("two_column_exam.json", 0, 1, 0, 2);
  ASSERT_EQ(r.blocks.size(), 2u);
  // With oen the joining threshold is the font size: the side-by-side lines stay joined by "::::" -> "\t".
  EXPECT_EQ(run.texts(r)[0], "1. 다음 중 옳은 것은?\\p\\::보기① 2\\t② 3\\t\\::보기③ 4 \\::보기④ 5 ⑤ 6\\n");
}

TEST(PageReader, FixturesGiveTheExpectedBlockTexts) {
  struct Case {
    const char* fixture;
    int end;
    bool 손글;
    bool 작페;
    int endnotes;
    std::vector<std::string> texts;
  } cases[] = {
      {"inline_formula.json", 1, false, false, 0,
       {"3. 함수 $f(x)=x^{2}+2 $ 에 대하여 $f(1)=3 $ 일 때,\\p상수 $a $ 의 값은?\\n"}},
      {"deviating_size.json", 1, false, false, 0,
       {"5. 다음 글을 읽고 물음에 답하시오.\\p\\:f<7>>(단, 계산 과정을 쓰시오.)f::\\n"}},
      {"handwritten.json", 1, true, false, 0, {"6. 두 수의 합을 구하시오.\\n"}},
      {"handwritten.json", 1, false, false, 0, {"\\:f<11>>답: 7f::\\n", "6. 두 수의 합을 구하시오.\\n"}},
      {"page_break.json", 2, false, false, 0, {"13. 첫 쪽의 문제이다.\\n", "\\q 14. 둘째 쪽의 문제이다.\\n"}},
      {"page_break.json", 2, false, true, 0,
       {"- 1페이지- \\n13. 첫 쪽의 문제이다.\\n", "\\q- 2페이지- \\n14. 둘째 쪽의 문제이다.\\n"}},
      {"page_break.json", 1, false, false, 1, {"\\미주13. 첫 쪽의 문제이다.\\n"}},
      {"endnotes.json", 1, false, false, 1,
       {"\\미주11. 방정식 $x+3=5 $ 의 해는?\\n", "\\n\\n\\n\\n\\n\\미주$12$. 부등식 $2 x<6 $ 을 푸시오.\\n"}},
      {"figure.json", 1, false, false, 0,
       {"8. 그림과 같이 삼각형 ABC 가 있다.\\n",
        "![](http:2480~//cdn.mathpix.com/cropped/2025_03_14_3f2a9c-1.jpg?height=310&width=620&top_left_y=400&"
        "top_left_x=100) 그림 1\\n"}},
  };
  for (const auto& c : cases) {
    ReaderRun run;
    run.options.손글 = c.손글;
    run.options.작페 = c.작페;
    EXPECT_EQ(run.texts(run.pages(c.fixture, 0, c.end, c.endnotes)), c.texts) << c.fixture;
  }
}

TEST(PageReader, TableFloatBecomesCaptionAndAnnotatedTabular) {
  ReaderRun run;
  PageReadResult r = run.pages("table.json", 0, 1);
  ASSERT_EQ(r.blocks.size(), 1u);
  std::string text = run.texts(r)[0];
  EXPECT_EQ(text.rfind("7. 다음 표를 보고 물음에 답하시오.\\p표 1\\p\\begin{tabular}<<800>>{|c|c|c|}\\p\\hline", 0), 0u)
      << text;
  EXPECT_EQ(text.find("captionsetup"), std::string::npos);
  EXPECT_EQ(text.find("{table}"), std::string::npos);
  EXPECT_NE(text.find("\\end{tabular}\\n"), std::string::npos);
}

TEST(PageReader, SizesGapsAndColumns) {
  auto line = [](double x, double y, int size, const char* text, int width = 100, int h = 30) {
    return nlohmann::json{{"text", text}, {"font_size", size}, {"column", 0}, {"is_handwritten", 0},
                          {"region", {{"top_left_x", x}, {"top_left_y", y}, {"width", width}, {"height", h}}}};
  };
  auto result = [](std::vector<nlohmann::json> lines) {
    return nlohmann::json{{"pages", {{{"page", 1}, {"page_width", 1000}, {"page_height", 1400}, {"lines", lines}}}}};
  };
  JobOptions o;
  ReaderContext ctx{o, nullptr, nullptr};
  // Middles 15 apart: side by side, one blank between; 40 apart with size 12: a soft break.
  auto r = read_pages(result({line(0, 100, 12, "aaaaaaaaaaaa"), line(300, 115, 12, "b"), line(0, 155, 12, "c")}), ctx,
                      0, 1, 0, 1, 10);
  ASSERT_EQ(r.blocks.size(), 1u);
  EXPECT_EQ(S(r.blocks[0].records[0].text), "aaaaaaaaaaaa b\\pc\\n");
  // 46 % of the width is column 2 of two; 45 % is column 1.
  r = read_pages(result({line(450, 100, 12, "left"), line(460, 100, 12, "right")}), ctx, 0, 1, 0, 2, 10);
  ASSERT_EQ(r.blocks.size(), 2u);
  EXPECT_EQ(r.blocks[0].records[0].tab, 1);
  EXPECT_EQ(r.blocks[1].records[0].tab, 2);
  EXPECT_EQ(S(r.blocks[1].records[0].text), "\\qright\\n");
  // A gap of 200 px with spacing 40 (size 10) puts three paragraph breaks before the block.
  r = read_pages(result({line(0, 100, 10, "one", 100, 20), line(0, 320, 10, "two", 100, 20)}), ctx, 0, 1, 0, 1, 10);
  ASSERT_EQ(r.blocks.size(), 2u);
  EXPECT_EQ(S(r.blocks[1].records[0].text), "\\n\\n\\ntwo\\n");
  // A size of 9 with fontz 10 and dominant 12 gets N = 7.
  r = read_pages(result({line(0, 100, 12, "twelve chars"), line(0, 140, 9, "x")}), ctx, 0, 1, 0, 1, 10);
  EXPECT_EQ(S(r.blocks[0].records[0].text), "twelve chars\\p\\:f<7>>xf::\\n");
}

// Lines of one page with their texts, 40 px apart in one column unless placed otherwise.
nlohmann::json page_of(const std::vector<std::tuple<double, double, std::string>>& lines) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [x, y, text] : lines)
    list.push_back({{"text", text}, {"font_size", 10}, {"column", 0}, {"is_handwritten", 0},
                    {"region", {{"top_left_x", x}, {"top_left_y", y}, {"width", 300}, {"height", 20}}}});
  return nlohmann::json{{"pages", {{{"page", 1}, {"page_width", 1000}, {"page_height", 1400}, {"lines", list}}}}};
}

std::vector<std::string> block_texts(const nlohmann::json& result, JobOptions o = {}, int endnotes = 0) {
  ReaderContext ctx{o, nullptr, nullptr};
  std::vector<std::string> out;
  for (const auto& b : read_pages(result, ctx, 0, 1, endnotes, 1, 10).blocks) out.push_back(S(b.records.at(0).text));
  return out;
}

// A "\n" that starts a LaTeX command is part of the formula, never a break marker.
TEST(PageReader, CommandsStartingWithNAreNoBreaks) {
  const std::string formula = R"($x \neq 0, \ne, \neg p, \nu, \nabla f, a \notin A, a \nmid b, x \nleq y, \nexists x$)";
  auto texts = block_texts(page_of({{0, 100, "1. 다음을 보아라."}, {0, 150, formula}}));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(formula), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("라.\\p$x"), std::string::npos) << texts[0];  // the join is still a soft break
  // With oen the choice layout rewrites the breaks of the tail, and still not the commands.
  JobOptions oen;
  oen.oen = true;
  texts = block_texts(page_of({{0, 100, "1. 참인 것은?"}, {0, 150, R"((1) $a \neq b$ (2) $\nu$ (3) 3 (4) 4 (5) 5)"}}), oen);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(R"(① $a \neq b $ ② $\nu $ \::보기③)"), std::string::npos) << texts[0];
}

// "$$…$$" is display mathematics like "\[…\]": a label inside is no choice.
TEST(PageReader, DoubleDollarsAreDisplayMathematics) {
  auto texts = block_texts(page_of({{0, 100, R"(1. $$f(1)=\frac{1}{2} \quad (2)$$ 이다. (1) 1 (2) 2 (3) 3 (4) 4 (5) 5)"}}));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind(R"(1. \[f(1)=\frac{1}{2} \quad (2)\] 이다. \n① 1 \p② 2)", 0), 0u) << texts[0];
}

// An escaped dollar is no delimiter: it keeps its backslash, and labels after it still count.
TEST(PageReader, EscapedDollarIsNoDelimiter) {
  auto texts = block_texts(page_of({{0, 100, R"(가격은 \$ 5 이다. (1) 1 (2) 2 (3) 3 (4) 4 (5) 5)"}}));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind(R"(가격은 \$ 5 이다. \n①)", 0), 0u) << texts[0];
}

// With endnotes on, problems close together still get a block (and an endnote) each.
TEST(PageReader, WithEndnotesEveryProblemNumberStartsABlock) {
  auto page = page_of({{0, 100, "1. 첫 문제"}, {0, 140, "둘째 줄"}, {0, 200, "2. 둘째 문제"}, {0, 240, "$12$) 셋째"}});
  auto texts = block_texts(page, {}, 1);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "\\미주1. 첫 문제\\p둘째 줄\\n");
  EXPECT_EQ(texts[1].rfind("\\미주2. 둘째 문제", 0), 0u) << texts[1];
  EXPECT_EQ(texts[2].rfind("\\미주$12$) 셋째", 0), 0u) << texts[2];
  // Without endnotes the gap alone decides, as before.
  EXPECT_EQ(block_texts(page).size(), 1u);
}

TEST(PageReader, OnlyHandwritingLeavesNoBlocksButCountsColumns) {
  ReaderRun run;
  run.options.손글 = true;
  nlohmann::json result = parse_result(read_file(fixture_path("handwritten.json")));
  result["pages"][0]["lines"].erase(1);
  result["pages"][0]["lines"][0]["column"] = 1;
  ReaderContext ctx{run.options, nullptr, nullptr};
  PageReadResult r = read_pages(result, ctx, 0, 1, 0, 2, 10);
  EXPECT_TRUE(r.blocks.empty());
  EXPECT_EQ(r.예측단, 1);
}

TEST(PageReader, InlineLabelsAreNotChoices) {
  EXPECT_EQ(S(lay_out_choices(U"$f(1)=3$ (2) (3) (4) (5)", false, nullptr)), "$f( 1 )=3$ (2) (3) (4) (5)");
  EXPECT_EQ(S(lay_out_choices(U"\\[g(5)\\] (1)(2)(3)(4)", false, nullptr)), "\\[g( 5 )\\] (1)(2)(3)(4)");
  EXPECT_EQ(choice_set_start(U"(1) a (3) b (2) c (4) (5)"), npos);
  EXPECT_EQ(choice_set_start(U"x (1)(1) a (2) b (3) c (4) (5)"), 5u);
}

TEST(PageReader, SoftBreakDeletionGuardReportsCodeOne) {
  int calls = 0;
  // Each pass of deletion uncovers another "\p": "\\\\pp" needs one pass per level.
  ustring nested = U"p";
  for (int i = 0; i < 101; ++i) nested = U"\\" + nested + U"p";
  ustring out = delete_soft_breaks(nested, [&] { ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(contains(out, U"\\p"));
  calls = 0;
  EXPECT_EQ(delete_soft_breaks(U"a\\pb\\\\ppc", [&] { ++calls; }), U"abc");
  EXPECT_EQ(calls, 0);

  JobOptions o;
  o.pdfid = "loop-job";
  RecordingLoopGuard guard;
  ReaderContext ctx{o, nullptr, &guard};
  auto r = read_whole_text({{"text", S(U"(1) a" + nested + U"(2) b (3) c (4) d (5) e")}}, ctx);
  ASSERT_EQ(guard.reports.size(), 1u);
  EXPECT_EQ(guard.reports[0], (std::pair<std::string, std::string>("loop-job", "1")));
}

TEST(PageReader, ErrorsNameWhatIsWrong) {
  JobOptions o;
  ReaderContext ctx{o, nullptr, nullptr};
  auto expect_error = [&](const std::string& json, int end, const std::string& words) {
    try {
      read_pages(parse_result(json), ctx, 0, end, 0, 1, 10);
      ADD_FAILURE() << json << " was read";
    } catch (const ReaderError& e) {
      EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
    }
  };
  const std::string ok_line =
      R"({"text": "a", "font_size": 12, "column": 0, "is_handwritten": 0, "region": {"top_left_x": 1, "top_left_y": 1, "width": 5, "height": 5}})";
  const std::string page = R"({"page": 1, "page_width": 100, "page_height": 100, "lines": [)" + ok_line + "]}";
  expect_error(R"({"pages": [)" + page + "]}", 2, "beyond the result");
  expect_error(R"({"pagez": []})", 1, "'pages'");
  expect_error(R"({"pages": [{"page": 1, "page_width": 100, "page_height": 100, "lines": []}]})", 1, "no dominant");
  expect_error(R"({"pages": [{"page": 1, "page_width": 100, "page_height": 100, "lines": [{"text": "a", "font_size": 0, "column": 0, "is_handwritten": 0, "region": {}}]}]})",
               1, "dominant font size is 0");
  expect_error(R"({"pages": [{"page": 1, "page_height": 100, "lines": [)" + ok_line + "]}]}", 1, "'page_width' in page 1");
  expect_error(R"({"pages": [{"page": 1, "page_width": 100, "page_height": 100, "lines": [{"text": "a", "font_size": 12, "column": 0, "is_handwritten": 0, "region": {"top_left_x": 1, "top_left_y": 1, "height": 5}}]}]})",
               1, "'width' in the region of page 1 line 1");
  EXPECT_THROW(parse_result("<html>502</html>"), ReaderError);
  // With 글통 on there is no dominant size and an empty range is no error.
  o.글통 = 1;
  EXPECT_TRUE(read_pages(parse_result(R"({"pages": []})"), ctx, 0, 0, 0, 1, 10).blocks.empty());
}

TEST(PageReader, DownloadsFromTheBackEndHost) {
  testing::LocalFileDownloader web;
  web.files["https://be.example/json/job%2F1.json"] = fixture_path("page_break.json");
  JobOptions o;
  ReaderContext ctx{o, nullptr, nullptr};
  PageReadResult r = json변환(web, "be.example", ctx, "job/1", 0, 2, 0, 1, 10, "a4", 0, 0, 0);
  EXPECT_EQ(r.blocks.size(), 2u);
  EXPECT_EQ(web.requests, std::vector<std::string>{"https://be.example/json/job%2F1.json"});
  EXPECT_THROW(json변환(web, "be.example", ctx, "missing", 0, 1, 0, 1, 10, "a4", 0, 0, 0), ReaderError);
}

TEST(WholeTextReader, NormalisesAndLaysChoicesOutInTabs) {
  testing::LocalFileDownloader web;
  web.files["https://be.example/json/img.json"] = fixture_path("image_job.json");
  JobOptions o;
  int np_calls = 0;
  ReaderContext ctx{o, [&](const ustring& t) { ++np_calls; return t; }, nullptr};
  auto [text, n] = json이미지변환(web, "be.example", ctx, "img");
  EXPECT_EQ(n, 1);
  EXPECT_EQ(np_calls, 2);
  EXPECT_EQ(S(text), "15. 다음 중 $ x^{2}=4 $ 의 해는?\n\\p\\n\\::보기① 1 \t② 2 \\::보기\t③ 3 \t④ 4 \\::보기\t⑤ 5");
}

TEST(LineNormaliser, FloatsAndParentheses) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\\begin{table}\\caption{표}\\captionsetup{x}A\\end{table}B", "표\\nAB"},
      {"x\\begin{table}no end", "xno end"},
      {"\\begin{figure}\\includegraphics{http://a/b-1.jpg?x=1}\\caption{그림 {가}}\\end{figure}",
       "![](http://a/b-1.jpg?x=1) 그림 {가}"},
      {"\\begin{figure}\\caption{only}\\end{figure}rest", "rest"},
      {"\\begin{figure}open", "open"},
      {"（가）", " (가) "},
  };
  for (const auto& c : cases) EXPECT_EQ(S(normalise_line(U(c.in), nullptr)), c.out) << c.in;
}

}  // namespace
}  // namespace plimora::engine
