#include "engine/equation_prefetch.h"

#include <system_error>

#include "engine/math_spans.h"
#include "equation/insertion.h"

namespace plimora::engine {

namespace {
// How far the threads may run ahead of the composer, and how many listed formulas a formula
// may skip to find its plan.
constexpr std::size_t kWindow = 512;
constexpr std::size_t kSkip = 8;
// A thread that ran a whole window ahead sleeps until this many formulas were taken, so the
// threads and the composer do not wake each other for every formula.
constexpr std::size_t kResume = 128;

// The script as the document model receives it (UTF-16). A script it receives otherwise (a
// code point no UTF-16 text holds) finds no size offered and is estimated there.
std::u16string model_script(const ustring& tidy) { return to_utf16(tidy); }
}  // namespace

EquationPrefetch::EquationPrefetch(std::vector<ustring> fragments, const equation::ReplacementTables& tables,
                                   equation::EquationOptions options, uint32_t base_unit, int threads)
    : options_(std::move(options)), base_unit_(base_unit) {
  slots_.resize(fragments.size());
  for (std::size_t i = 0; i < fragments.size(); ++i) slots_[i].fragment = std::move(fragments[i]);
  for (int t = 0; t < threads && !slots_.empty(); ++t) {
    try {
      threads_.emplace_back([this, own = equation::ReplacementTables(tables)]() mutable { work(own); });
    } catch (const std::system_error&) {
      break;  // fewer threads; with none, the composer translates every formula itself
    }
  }
}

EquationPrefetch::~EquationPrefetch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void EquationPrefetch::work(equation::ReplacementTables& tables) {
  for (;;) {
    std::size_t i = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (next_ >= cursor_ + kWindow)
        work_cv_.wait(lock, [this] { return stopping_ || next_ + kResume <= cursor_ + kWindow; });
      if (stopping_ || next_ >= slots_.size()) return;
      i = next_++;
    }
    PlannedEquation made;
    bool failed = false;
    try {
      made.plan = equation::plan_fragment(tables, options_, slots_[i].fragment);
      made.base_unit = base_unit_;
      for (const auto& step : made.plan.steps) {
        if (step.kind != equation::EquationPlan::Kind::Equation) continue;
        const ustring tidy = equation::tidy_equation_script(step.text);
        if (tidy.empty()) continue;
        std::u16string script = model_script(tidy);
        const hwp::EquationExtent extent = hwp::estimate_equation_size(script, base_unit_);
        made.sizes.emplace_back(std::move(script), extent);
      }
    } catch (...) {
      failed = true;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slots_[i].result = std::move(made);
      slots_[i].failed = failed;
      slots_[i].done = true;
      if (!waiting_for_ || *waiting_for_ != i) continue;
    }
    done_cv_.notify_all();
  }
}

std::optional<PlannedEquation> EquationPrefetch::take(const ustring& fragment) {
  if (threads_.empty()) return std::nullopt;  // nothing is made ahead
  std::unique_lock<std::mutex> lock(mutex_);
  std::size_t found = slots_.size();
  for (std::size_t i = cursor_; i < slots_.size() && i < cursor_ + kSkip; ++i)
    if (slots_[i].fragment == fragment) {
      found = i;
      break;
    }
  if (found == slots_.size()) return std::nullopt;
  // The ones skipped are not needed any more.
  for (std::size_t i = cursor_; i < found; ++i)
    if (slots_[i].done) slots_[i].result = PlannedEquation{};
  const bool room_made = next_ + kResume > cursor_ + kWindow && next_ + kResume <= found + 1 + kWindow;
  cursor_ = found + 1;
  if (room_made) work_cv_.notify_all();
  if (!slots_[found].done) {
    waiting_for_ = found;
    done_cv_.wait(lock, [&] { return slots_[found].done; });
    waiting_for_.reset();
  }
  Slot& slot = slots_[found];
  if (slot.failed) return std::nullopt;
  ++taken_;
  PlannedEquation out = std::move(slot.result);
  slot.result = PlannedEquation{};
  ustring().swap(slot.fragment);
  return out;
}

std::vector<ustring> formulas_of(const ustring& text) {
  std::vector<ustring> out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, U"\\[") == 0) {
      const std::size_t e = text.find(U"\\]", i + 2);
      if (e == npos) break;
      ustring content = text.substr(i + 2, e - i - 2);
      if (content.size() >= 2) out.push_back(replace_all(content, U"\\$", U"`딸`"));
      i = e + 2;
    } else if (text[i] == U'$' && !is_escaped_dollar(text, i)) {
      std::size_t close = i + 1;
      while (close < text.size() && !(text[close] == U'$' && !is_escaped_dollar(text, close))) ++close;
      const std::size_t end = close < text.size() ? close + 1 : text.size();
      out.push_back(replace_all(text.substr(i, end - i), U"\\$", U"`딸`"));
      i = end;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace plimora::engine
