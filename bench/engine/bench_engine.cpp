// Throughput of the engine: a generated 100-page recognition result (Korean text, inline
// and display mathematics, answer choices, tables, figure links) read into blocks and typed
// through the composer and the equation translator onto the recording automation.
// Prints the median of several runs in result characters (and bytes) per second.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

#include "automation/recording_automation.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "engine/block_typing.h"
#include "engine/composer.h"
#include "engine/equation_bridge.h"
#include "engine/result_reader.h"

using namespace plimora;
using namespace plimora::engine;
// CPU time of the process (one thread), so that a busy machine does not count against the engine.
struct Clock {
  using time_point = std::chrono::duration<double>;
  // The time point is a plain duration in seconds, so the count() of a difference is seconds too:
  // 2 s and 500000000 ns become 2.5.
  static time_point now() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return time_point(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9);
  }
};

namespace {

class LinkOnlyPictures : public PicturePlacer {
 public:
  // Ignores both texts and records one insertion with fixed values, so no picture is fetched or
  // read while the clock runs.
  void 이미지(automation::HwpAutomation& hwp, const ustring&, const ustring&) override {
    hwp.InsertPicture("figure.png", true, 1, false, false, 0, 40, 30);
  }
};

// The column follows from x alone. The generator's left column starts at 150 and reaches 550 at
// most, and its right one starts at 1300, so 1200 separates them.
nlohmann::json line(const std::string& text, int size, int x, int y, int w, int h) {
  return {{"text", text},     {"font_size", size}, {"column", x > 1200 ? 1 : 0}, {"is_handwritten", 0},
          {"region", {{"top_left_x", x}, {"top_left_y", y}, {"width", w}, {"height", h}}}};
}

// Two columns of three problems make 6 problems a page, 600 for 100 pages. The problem number runs
// on across columns and pages and goes into the texts, so the problems are not identical.
nlohmann::json generate(int pages) {
  nlohmann::json result = {{"pages", nlohmann::json::array()}};
  int problem = 1;
  for (int p = 0; p < pages; ++p) {
    nlohmann::json lines = nlohmann::json::array();
    for (int column = 0; column < 2; ++column) {
      int x = column == 0 ? 150 : 1300;
      int y = 200;
      for (int k = 0; k < 3; ++k, ++problem) {
        std::string n = std::to_string(problem);
        lines.push_back(line(n + ". 함수 $f(x)=x^{2}-" + n + " x+\\frac{1}{2}$ 에 대하여 $f(1)$ 의 값을 구하시오.", 12, x, y, 1000, 44));
        lines.push_back(line("다음 조건을 만족시키는 실수 $a$ 의 최댓값은 3.5 이다. 단, $a>0$ 이고 $b \\leq 2$ 이다.", 12, x, y + 60, 1000, 44));
        lines.push_back(line("\\[\n\\int_{0}^{1}\\left(x^{2}+a x\\right) d x=\\sqrt{" + n + "}\n\\]", 12, x + 300, y + 120, 500, 90));
        // The second problem of a column gets a table and the third a figure, so each page holds
        // two of both.
        if (k == 1) {
          lines.push_back(line("\\begin{tabular}{|c|c|c|}\n\\hline $x$ & 1 & 2 \\\\\n\\hline $f(x)$ & 3 & 5 \\\\\n\\hline\n\\end{tabular}", 12, x, y + 230, 700, 160));
        }
        if (k == 2) {
          // The query repeats the height, width, top and left passed as this line's region, so
          // both must change together.
          lines.push_back(line("\\begin{figure}\n\\includegraphics[max width=\\textwidth]{https://cdn.example/cropped/2025_03_14_bench-" +
                                   std::to_string(p + 1) + ".jpg?height=300&width=600&top_left_y=" + std::to_string(y + 230) +
                                   "&top_left_x=" + std::to_string(x) + "}\n\\caption{그림 " + n + "}\n\\end{figure}",
                               12, x, y + 230, 600, 300));
        }
        // Five choices are spread over three lines of one row. Their tops differ by up to 3 with
        // equal heights, so the row is slightly uneven and has to be recognised as one by
        // position.
        int cy = y + 420;
        lines.push_back(line("(1) $1$", 12, x, cy, 150, 40));
        lines.push_back(line("(2) $2$", 12, x + 200, cy + 3, 150, 40));
        lines.push_back(line("(3) $3$ (4) $4$ (5) $5$", 12, x + 400, cy + 2, 500, 40));
        y += 1000;
      }
    }
    result["pages"].push_back({{"page", p + 1}, {"page_width", 2480}, {"page_height", 3508}, {"lines", lines}});
  }
  return result;
}

// Equations recorded as one call each, without translating: the engine's own share.
class RecordedEquations : public EquationBackend {
 public:
  // Writes the fragment as plain text, and the two functions below return their input unchanged,
  // so no equation work enters this measurement.
  void 수식타이핑(automation::HwpAutomation& hwp, equation::TypingHost&, const ustring& fragment, double, int,
              const ustring&, bool) override {
    automation::InsertText(hwp, S(fragment));
  }
  ustring 수식처리_lite(const ustring& text) override { return text; }
  ustring 수식np처리(const ustring& text) override { return text; }
};

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: index 2 of 4. The list must not be empty, which the minimum of one run
// ensures.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // std::atoi gives 0 for text that is not a number, and the lower bound turns that, or a negative
  // count, into one run.
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  set_resource_dir(PLIMORA_BENCH_RESOURCE_DIR);
  log_open("/dev/null");
  const std::string body = generate(100).dump();
  // The body is the whole JSON text, so keys, punctuation and region numbers count in both rates
  // along with the exam's own text.
  const double chars = static_cast<double>(from_utf8(body).size());
  const double bytes = static_cast<double>(body.size());

  JobOptions o;
  o.pdfid = "bench";
  o.단 = 2;
  o.fontz = 10;
  o.수수 = 1;
  o.영수 = 1;
  equation::ReplacementTables tables(nullptr, "");
  TranslatorEquations equations(tables, o.equation_options());
  LinkOnlyPictures pictures;
  RecordingLoopGuard guard;
  // The callback holds the tables by reference and the context holds the guard by address, so both
  // must outlive every read.
  ReaderContext ctx{o, [&](const ustring& t) { return tables.수식np처리(t); }, &guard};

  std::vector<double> whole, reading, own;
  std::size_t blocks = 0, calls = 0;
  for (int r = 0; r < runs; ++r) {
    // A new recording for each run keeps the trace to that run's calls, and setting it up before
    // t0 leaves it out of the time.
    automation::RecordingAutomation hwp;
    Composer composer(hwp, o, equations, &pictures, &guard);
    auto t0 = Clock::now();
    // The JSON is parsed inside the timed part, so the reader's figure includes parsing.
    PageReadResult read = read_pages(parse_result(body), ctx, 0, 100, 0, o.단, o.fontz);
    auto t1 = Clock::now();
    int failed = type_blocks(composer, read.blocks);
    auto t2 = Clock::now();
    if (failed) std::fprintf(stderr, "%d blocks failed\n", failed);
    // Overwritten in each run, so the printed counts are those of the last run and not a sum.
    blocks = read.blocks.size();
    calls = hwp.trace().size();
    whole.push_back((t2 - t0).count());
    {
      // The second pass reads and types the same body without a replacement callback and without
      // translating. The difference between its median and that of the whole shows roughly what
      // translation and replacement cost.
      RecordedEquations recorded;
      ReaderContext plain{o, nullptr, &guard};
      automation::RecordingAutomation hwp2;
      Composer own_composer(hwp2, o, recorded, &pictures, &guard);
      auto t3 = Clock::now();
      PageReadResult r2 = read_pages(parse_result(body), plain, 0, 100, 0, o.단, o.fontz);
      type_blocks(own_composer, r2.blocks);
      own.push_back((Clock::now() - t3).count());
    }
    reading.push_back((t1 - t0).count());
  }
  double w = median(whole);
  double rd = median(reading);
  std::printf("result: 100 pages, %.0f characters, %.0f bytes, %zu blocks, %zu automation calls\n", chars, bytes,
              blocks, calls);
  std::printf("reader + composer + translator: median %.1f ms CPU of %d runs\n", w * 1000, runs);
  // The medians are in seconds, so dividing by them and by 1e6 gives millions per second: 3000000
  // characters in 0.5 s print as 6.00.
  std::printf("  %.2f M characters/s, %.2f MB/s\n", chars / w / 1e6, bytes / w / 1e6);
  std::printf("reader alone: median %.1f ms, %.2f MB/s\n", rd * 1000, bytes / rd / 1e6);
  double ow = median(own);
  std::printf("reader + composer with equations and replacements recorded, not translated: median %.1f ms, "
              "%.2f M characters/s, %.2f MB/s\n", ow * 1000, chars / ow / 1e6, bytes / ow / 1e6);
  // The guard and the tables are shared by all runs, unlike the recordings, so these two figures
  // do not belong to a single run.
  std::printf("loop-guard reports: %zu, replacement file loads: %d\n", guard.reports.size(), tables.load_count());
  return 0;
}
