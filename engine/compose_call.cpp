#include "engine/compose_call.h"

#include "core/app_mode.h"
#include "core/unicode_class.h"
#include "engine/picture_link.h"
#include "engine/math_spans.h"
#include "engine/text_slices.h"
#include "equation/bracket.h"

namespace plimora::engine {

using equation::괄호;

namespace {

bool is_number_digit(char32_t c) { return is_digit(c) && !is_circled_one_to_five(c); }

bool all_space(ustring_view t) {
  for (char32_t c : t)
    if (!is_space(c)) return false;
  return true;
}

void run_style(automation::HwpAutomation& hwp, long long apply) {
  auto& set = hwp.Prepare("Style", "HStyle");
  set.SetItem("Apply", apply);
  hwp.Execute("Style", set);
}

std::size_t match(ustring_view text, ustring_view open, ustring_view close, std::size_t start) {
  return 괄호(text, open, close, static_cast<long long>(start));
}

}  // namespace

ComposeCall::ComposeCall(Composer& composer, ustring text, int 단, double size, int se, int 수수, int 영수,
                         ustring kind, int table_columns)
    : c_(composer),
      hwp_(composer.hwp()),
      text_(std::move(text)),
      단_(단),
      size_(size),
      se_(se),
      수수_(수수),
      영수_(영수),
      kind_(std::move(kind)),
      columns_(table_columns),
      table_(kind_ == kKindTable) {}

void ComposeCall::before_change() {
  if (!snapshot_taken_) {
    snapshot_ = text_;
    snapshot_taken_ = true;
  }
}

void ComposeCall::type_plain(const ustring& text) {
  c_.타이핑(text, 영수_, size_, se_, kind_);
  typed_any_ = true;
  cell_fresh_ = false;
}

bool ComposeCall::at_cell_end() const {
  std::size_t i = 0;
  while (i < text_.size() && text_[i] == U' ') ++i;
  ustring_view rest = ustring_view(text_).substr(i);
  return rest.empty() || starts_with(rest, U"&") || starts_with(rest, U"\\\\") || starts_with(rest, U"\\hline") ||
         starts_with(rest, U"\\end{tabular}");
}

void ComposeCall::flush_pending() {
  if (pending_.empty()) return;
  if (table_) {
    // Cell text is typed without the blanks around it.
    ustring run = pending_;
    if (cell_fresh_) run = lstrip(run);
    if (at_cell_end()) run = rstrip(run);
    if (!run.empty() && !all_space(run)) type_plain(run);
  } else if (!all_space(pending_)) {
    type_plain(pending_);
  } else if (typed_any_ && !text_.empty() && (text_[0] != U'\\' || starts_with(text_, U"\\$"))) {
    // Blanks between two typed pieces stay one blank.
    type_plain(U" ");
  }
  pending_.clear();
}

void ComposeCall::run() {
  text_ = prepare_text(std::move(text_), c_.options().oen_on());
  if (table_) text_ = prepare_table_text(std::move(text_));
  ustring last = text_;
  int stall = 0;
  while (!text_.empty()) {
    choice_ = false;
    snapshot_taken_ = false;
    const WalkerState walker_before = walker_state();
    const std::size_t n = text_.size();
    for (std::size_t i = 0; i < n; ++i) {
      char32_t ch = snapshot_taken_ ? snapshot_[i] : text_[i];
      if (table_) track_spans();
      bool is_special = ch == U'-' || ch == U'&' || ch == U'$' || ch == U'\\' || is_number_digit(ch) ||
                        starts_with(text_, U"![]") || starts_with(text_, U"\\:f<");
      Outcome o = is_special ? special() : plain_rule();
      if (o == Outcome::EndPass) break;
    }
    flush_pending();
    if (text_.empty()) return;
    if (text_ == last) {
      // A pass that changed neither the text nor the table walker is repeated exactly by the
      // following passes, so the guard's count is reached at once.
      if (walker_state() == walker_before) stall = 100;
      if (++stall > 100) {
        text_.erase(0, 1);
        c_.report_loop("2");
        stall = 0;
      }
    } else {
      stall = 0;
    }
    last.assign(text_);
  }
}

ComposeCall::WalkerState ComposeCall::walker_state() const {
  std::size_t armed = 0;
  for (const PendingSpan& sp : spans_) armed += sp.armed ? 1 : 0;
  return {column_, prev_column_, rule_flag_, armed};
}

void ComposeCall::track_spans() {
  for (PendingSpan& s : spans_) {
    if (s.rows > 0 && s.armed && s.column == column_) {
      ++column_;
      --s.rows;
      s.armed = false;
    }
  }
}

ComposeCall::Outcome ComposeCall::special() {
  if (starts_with(text_, U"\\:f<")) return size_run();
  if (table_) {
    bool ended = false;
    Outcome o = table_rules(&ended);
    if (ended) return o;
  } else {
    choice_style();
  }
  footnote();
  if (heading() || endnote() || table() || number() || display_math() || inline_math() || picture() ||
      escaped_dollar() || break_marker())
    return Outcome::EndPass;
  deletions();
  return Outcome::Continue;
}

ComposeCall::Outcome ComposeCall::size_run() {
  std::size_t e1 = match(text_, U"\\:f<", U">>", 0);
  ustring n_text = sub(text_, 4, e1 - 1);
  long long n = whole_number<ComposeError>(n_text, "size");
  std::size_t e2 = match(text_, U"\\:f<", U"f::", 0);
  ustring inner = sub(text_, e1 + 1, e2 - 1);
  text_ = after(text_, e2 + 2);
  c_.main출력(inner, 단_, static_cast<double>(n), se_, 수수_, 영수_, kind_, columns_);
  return Outcome::EndPass;
}

bool ComposeCall::choice_style() {
  if (!starts_with(text_, U"\\::보기")) return false;
  before_change();
  text_.erase(0, 5);
  choice_ = true;
  run_style(hwp_, 1);
  hwp_.SetMessageBoxMode(1118481);
  return true;
}

bool ComposeCall::footnote() {
  if (!starts_with(text_, U"\\footnotetext")) return false;
  before_change();
  std::size_t b = text_.find(U'{');
  if (b == npos) {
    text_.erase(0, 13);
    return true;
  }
  std::size_t e = match(text_, U"{", U"}", b);
  text_ = sub(text_, b + 1, e - 1) + after(text_, e);
  return true;
}

bool ComposeCall::heading() {
  if (!(starts_with(text_, U"\\section") || starts_with(text_, U"\\title") || starts_with(text_, U"\\author") ||
        starts_with(text_, U"\\subsection")))
    return false;
  if (starts_with(text_, U"\\section $*")) {
    text_ = replace_first(text_, U"$", U"");
    text_ = replace_first(text_, U"$", U"");
  }
  std::size_t b = text_.find(U'{');
  if (b == npos) {
    for (const char32_t* w : {U"\\section", U"\\title", U"\\author", U"\\subsection"})
      text_ = replace_first(text_, w, U"");
    return true;
  }
  std::size_t e = match(text_, U"{", U"}", b);
  ustring title = sub(text_, b + 1, e - 1);
  text_ = after(text_, e);
  c_.제목(title, 단_, size_, se_, 수수_, 영수_);
  return true;
}

bool ComposeCall::endnote() {
  if (!starts_with(text_, U"\\미주")) return false;
  for (;;) {
    bool near_marker = contains(sub(text_, 0, 6), U"\\p");
    std::size_t g = text_.find(U">>");
    bool near_size = g != npos && contains(sub(text_, g, g + 5), U"\\p");
    if (!near_marker && !near_size) break;
    text_ = replace_first(text_, U"\\p", U"");
  }
  c_.미주(U"");
  text_.erase(0, 3);
  if (c_.options().개요) hwp_.Run("PutOutlineNumber");
  if (c_.options().미뒤) {
    ustring t = replace_all(replace_all(text_, U" ", U""), U"\\section*{", U"");
    if (starts_with(t, U"$")) {
      std::size_t t2 = t.find(U'$', 1);
      if (t2 != npos && all_digits(sub(t, 1, t2))) {
        std::size_t d1 = text_.find(U'$');
        std::size_t d2 = text_.find(U'$', d1 + 1);
        c_.워딩(sub(text_, d1 + 1, d2), size_, kind_);
        text_ = after(text_, d2 + 1);
        if (starts_with(text_, U"}")) text_.erase(0, 1);
      }
    } else {
      std::size_t k = 0;
      while (k < text_.size() && is_digit(text_[k])) ++k;
      if (k > 0) {
        c_.워딩(text_.substr(0, k), size_, kind_);
        text_.erase(0, k);
      }
    }
  }
  return true;
}

bool ComposeCall::table() {
  if (!starts_with(text_, U"\\begin{tabular}")) return false;
  std::size_t e = match(text_, U"begin{tabular}", U"end{tabular}", 0);
  ustring table = sub(text_, 0, e + 11);
  text_ = after(text_, e + 11);
  c_.표만들기(table, size_, se_, 수수_, 영수_, 단_);
  return true;
}

bool ComposeCall::number() {
  if (text_.empty() || !(text_[0] == U'-' || is_number_digit(text_[0]))) return false;
  if (text_[0] == U'-' && !(text_.size() > 1 && is_digit(text_[1]))) {
    type_plain(U"-");
    text_.erase(0, 1);
  }
  std::size_t k = 0;
  if (k < text_.size() && text_[k] == U'-' && k + 1 < text_.size() && is_digit(text_[k + 1])) ++k;
  std::size_t digits_from = k;
  while (k < text_.size() && is_digit(text_[k])) ++k;
  if (k > digits_from) {
    ustring number = text_.substr(0, k);
    if (수수_ > 0 && !is_lite_mode) c_.equation(number, size_, se_, kind_, false);
    else type_plain(number);
    typed_any_ = true;
    cell_fresh_ = false;
    text_.erase(0, k);
  }
  return true;
}

bool ComposeCall::display_math() {
  if (!starts_with(text_, U"\\[")) return false;
  std::size_t e = match(text_, U"\\[", U"\\]", 0);
  ustring content = sub(text_, 2, e - 1);
  text_ = after(text_, e + 1);
  if (content.size() >= 2) {
    content = replace_all(content, U"\\$", U"`딸`");
    typed_any_ = true;
    cell_fresh_ = false;
    c_.엔터(U"\\p", se_);
    if (is_lite_mode) type_plain(content);
    else c_.equation(content, size_, se_, kind_, c_.options().그중_on());
    c_.엔터(U"\\p", se_);
  }
  return true;
}

bool ComposeCall::inline_math() {
  if (!starts_with(text_, U"$")) return false;
  // The formula ends at the next dollar that is not escaped; an escaped dollar inside it is
  // the equation's own dollar sign, and the text after the formula is left as it is.
  std::size_t close = 1;
  while (close < text_.size() && !(text_[close] == U'$' && !is_escaped_dollar(text_, close))) ++close;
  std::size_t end = close < text_.size() ? close + 1 : text_.size();
  ustring formula = replace_all(text_.substr(0, end), U"\\$", U"`딸`");
  text_.erase(0, end);
  typed_any_ = true;
  cell_fresh_ = false;
  if (is_lite_mode) type_plain(formula);
  else c_.equation(formula, size_, se_, kind_, false);
  return true;
}

bool ComposeCall::escaped_dollar() {
  // A dollar sign in the text, typed as it is.
  if (!starts_with(text_, U"\\$")) return false;
  text_.erase(0, 2);
  c_.워딩(U"$", size_, kind_);
  typed_any_ = true;
  cell_fresh_ = false;
  return true;
}

bool ComposeCall::picture() {
  if (!starts_with(text_, U"![](http")) return false;
  PictureCall call = split_picture_call(std::move(text_));
  ustring rest = std::move(call.rest);
  if (!starts_with(rest, U"\\p") && !starts_with(rest, U"\\n")) rest = U"\\p" + rest;
  text_ = std::move(rest);
  if (c_.options().이제 != 1 && c_.pictures_) c_.pictures_->이미지(hwp_, call.link, call.width);
  return true;
}

bool ComposeCall::break_marker() {
  if (text_.size() < 2 || text_[0] != U'\\') return false;
  char32_t m = text_[1];
  if (m != U'n' && m != U'p' && m != U'q' && m != U't') return false;
  if (m == U'n' && is_n_command_at(text_, 0)) return false;
  ustring marker = text_.substr(0, 2);
  c_.엔터(marker, se_);
  if (m == U'n' && choice_) run_style(hwp_, 0);
  choice_ = false;
  text_.erase(0, 2);
  return true;
}

void ComposeCall::deletions() {
  if (starts_with(text_, U"\\&")) {
    before_change();
    text_.erase(0, 2);
  }
  if (starts_with(text_, U"\\\\")) {
    before_change();
    text_.erase(0, 2);
  }
  if (starts_with(text_, U"\\")) {
    before_change();
    text_.erase(0, 1);
  }
  if (text_ == U"\\}" || text_ == U"}") {
    before_change();
    text_.clear();
  }
}

ComposeCall::Outcome ComposeCall::plain_rule() {
  if (text_ == U"}") text_.clear();
  if (starts_with(text_, U"begin{tabular}")) text_.insert(0, 1, U'\\');
  std::size_t k = 0;
  for (; k < text_.size(); ++k) {
    char32_t ch = text_[k];
    if (ch == U'$' || ch == U'\\' || is_number_digit(ch)) break;
    if (ch == U'!' && text_.compare(k, 3, U"![]") == 0) break;
    if (ch == U'-' && k + 1 < text_.size() && is_digit(text_[k + 1])) break;
    if (table_ && ch == U'&') break;
  }
  pending_ += text_.substr(0, k);
  text_.erase(0, k);
  if (!table_ && ends_with(pending_, U"}")) pending_.pop_back();
  return Outcome::EndPass;
}

}  // namespace plimora::engine
