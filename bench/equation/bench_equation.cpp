// Translates 10,000 varied fragments on one thread and prints fragments per second
// (median of several runs): the whole translation with insertion into a word processor
// that does nothing, the same into the recording word processor, and the rewrite
// pipeline alone; then the slowest kinds of fragment.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/resource_path.h"
#include "equation/insertion_recorder.h"
#include "equation/replacement_tables.h"
#include "equation/translator.h"

using namespace plimora;
using namespace plimora::equation;

namespace {

const char* const kTemplates[] = {
    "$\\frac{@}{#}$",
    "$x^{2}+#x+@=0$",
    "$\\sqrt{@^{2}+#}$",
    "$\\sqrt[3]{@}$",
    "$f(x)=\\left\\{\\begin{array}{ll}@+# & (x \\geq 0) \\\\ -@ & (x<0)\\end{array}\\right.$",
    "\\begin{cases}@ & x># \\\\ -@ & x \\leq #\\end{cases}",
    "\\left(\\begin{array}{cc}# & @ \\\\ @ & #\\end{array}\\right)",
    "$\\lim _{x \\rightarrow \\infty} \\frac{@}{x+#}$",
    "$\\int_{0}^{#} (@x^{2}+1) d x$",
    "$\\sum_{k=1}^{#} k^{2}=@$",
    "$\\log _{2} # + \\log _{@} 3$",
    "$\\overrightarrow{AB} \\cdot \\vec{@}$",
    "$\\overline{AB}=# \\mathrm{~cm}$",
    "$\\angle A=#^{\\circ}$",
    "$[#, @)$",
    "$-# < @ \\leq #$",
    "$\\{x \\mid x>@\\}$",
    "${}_{#}\\mathrm{C}_{@}$",
    "$#\\mathrm{~cm}^{2}$",
    "$\\alpha+\\beta=\\pi$",
    "$a_{n+1}=@ a_{n}+#$",
    "$\\dot{x}+\\bar{@}$",
    "$\\triangle ABC \\sim \\triangle DEF$",
    "$\\text{넓이}=#$",
    "$A\\xrightarrow{f}B$",
    "$x_{1}^{2}+x_{2}^{2}=#$",
    "\\begin{array}{r}@ \\\\ # \\longdiv{@#}\\end{array}",
    "$#$",
    "$P(A \\cap B)=\\frac{@}{#}$",
    "$y=\\sin x+\\cos @x$",
};

std::vector<ustring> fragments(std::size_t n) {
  std::mt19937 rng(12345);
  const char* vars[] = {"a", "b", "x", "y", "n", "k", "2a", "3b"};
  std::vector<ustring> out;
  out.reserve(n);
  const std::size_t templates = sizeof kTemplates / sizeof kTemplates[0];
  for (std::size_t i = 0; i < n; ++i) {
    std::string t = kTemplates[i % templates];
    std::string s;
    for (char c : t) {
      if (c == '#') s += std::to_string(rng() % 100);
      else if (c == '@') s += vars[rng() % 8];
      else s.push_back(c);
    }
    out.push_back(from_utf8(s));
  }
  return out;
}

// CPU time of this thread, so that other load on the machine does not count.
double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

template <typename F>
double median_rate(std::size_t count, int runs, F&& body) {
  std::vector<double> rates;
  for (int r = 0; r < runs; ++r) {
    double start = thread_seconds();
    body();
    double seconds = thread_seconds() - start;
    rates.push_back(static_cast<double>(count) / seconds);
  }
  std::sort(rates.begin(), rates.end());
  return rates[rates.size() / 2];
}

// A word processor that does nothing, so the figures are the translator's own.
class NullAutomation : public automation::HwpAutomation, public TypingHost {
 public:
  bool RegisterModule(const std::string&, const std::string&) override { return true; }
  bool Open(const std::string&, const std::string&, const std::string&) override { return true; }
  void SetMessageBoxMode(long) override {}
  void SetWindowVisible(int, bool) override {}
  bool SaveAs(const std::string&) override { return true; }
  bool Save(const std::string&) override { return true; }
  void Quit() override {}
  automation::CaretPos GetPos() override { return {}; }
  bool SetPos(const automation::CaretPos&) override { return true; }
  bool MovePos(int, int, int) override { return true; }
  std::vector<std::string> KeyIndicator() override { return {}; }
  long long PointToHwpUnit(double points) override { return static_cast<long long>(points * 100); }
  long long HwpLineType(const std::string&) override { return 1; }
  bool Run(const std::string&) override { return true; }
  automation::ParameterSet& HParameterSet(const std::string&) override { return set_; }
  bool GetDefault(const std::string&, automation::ParameterSet& set) override {
    set.Clear();
    return true;
  }
  bool Execute(const std::string&, automation::ParameterSet& set) override {
    chars += set.ItemText("string").size();
    return true;
  }
  bool InsertPicture(const std::string&, bool, int, bool, bool, int, double, double) override {
    return true;
  }
  void 워딩(const ustring& text, double, const ustring&) override { chars += text.size(); }
  void 엔터(const ustring&, int) override { ++chars; }
  std::size_t chars = 0;

 private:
  automation::ParameterSet set_{"HEqEdit"};
};

}  // namespace

int main() {
  log_open(resource_path("bench_equation.log"));
  const std::vector<ustring> input = fragments(10000);
  ReplacementTables tables;
  EquationOptions options;
  options.수3 = 2;
  options.수2 = 2;
  options.한제 = true;
  InsertionRecorder rec;
  std::size_t items = 0;
  // The first pass loads the tables.
  for (const ustring& f : input) 수식타이핑(rec, rec, tables, options, f, 10, 1, U"글");
  items = rec.items().size();

  const int runs = 7;
  NullAutomation null_hwp;
  double translator = median_rate(input.size(), runs, [&] {
    for (const ustring& f : input) 수식타이핑(null_hwp, null_hwp, tables, options, f, 10, 1, U"글");
  });
  double full = median_rate(input.size(), runs, [&] {
    for (const ustring& f : input) {
      rec.clear();
      수식타이핑(rec, rec, tables, options, f, 10, 1, U"글");
    }
  });
  std::size_t chars = 0;
  double pipeline = median_rate(input.size(), runs, [&] {
    for (const ustring& f : input) chars += translate_script(tables, options, f).size();
  });
  // Slowest kinds of fragment, by template.
  const std::size_t templates = sizeof kTemplates / sizeof kTemplates[0];
  std::vector<std::pair<double, std::size_t>> per_template;
  for (std::size_t t = 0; t < templates; ++t) {
    std::vector<ustring> same;
    for (std::size_t i = t; i < input.size(); i += templates) same.push_back(input[i]);
    double rate = median_rate(same.size(), 3, [&] {
      for (const ustring& f : same) {
        rec.clear();
        수식타이핑(rec, rec, tables, options, f, 10, 1, U"글");
      }
    });
    per_template.emplace_back(rate, t);
  }
  std::sort(per_template.begin(), per_template.end());
  std::printf("fragments: %zu (items inserted in one pass: %zu)\n", input.size(), items);
  std::printf("translate and insert (no-op word processor): %.0f fragments/s (median of %d runs, one thread, CPU time)\n",
              translator, runs);
  std::printf("translate and insert (recording word processor): %.0f fragments/s (median of %d runs, CPU time)\n", full, runs);
  std::printf("rewrite pipeline only: %.0f fragments/s (median of %d runs, one thread, CPU time)\n", pipeline, runs);
  for (std::size_t i = 0; i < 3 && i < per_template.size(); ++i)
    std::printf("slowest kind %zu: %.0f fragments/s  %s\n", i + 1, per_template[i].first,
                kTemplates[per_template[i].second]);
  std::printf("target: 50000 fragments/s -> %s\n", translator >= 50000 ? "met" : "not met");
  log_close();
  return chars == 0 || null_hwp.chars == 0;
}
