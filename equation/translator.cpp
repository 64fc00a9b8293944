#include "equation/translator.h"

#include <algorithm>
#include <optional>

#include "core/unicode_class.h"
#include "equation/bracket.h"
#include "equation/insertion.h"
#include "equation/rewriters.h"
#include "equation/translator_steps.h"

namespace plimora::equation {

namespace {

bool holds_structure(const ustring& s) {
  return contains(s, U"cases{") || contains(s, U"longdiv");
}

std::size_t count_of(const ustring& s, char32_t a, char32_t b) {
  std::size_t n = 0;
  for (char32_t c : s) n += (c == a || c == b);
  return n;
}

bool even(std::size_t n) { return n % 2 == 0; }

// Comma split: pieces between the commas that stand outside every bracket pair.
std::vector<ustring> split_at_commas(const ustring& f) {
  std::vector<ustring> pieces;
  // Whether the rest from position i on still holds "cases{" or "longdiv".
  std::size_t last_cases = f.rfind(U"cases{");
  std::size_t last_longdiv = f.rfind(U"longdiv");
  auto structure_after = [&](std::size_t i) {
    return (last_cases != npos && last_cases >= i) || (last_longdiv != npos && last_longdiv >= i);
  };
  std::size_t start = 0, round = 0, curly = 0, square = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    char32_t c = f[i];
    if (c == U'(' || c == U')') ++round;
    else if (c == U'{' || c == U'}') ++curly;
    else if (c == U'[' || c == U']') ++square;
    else if (c == U',' && !structure_after(start) && even(round) && even(curly) && even(square)) {
      pieces.push_back(f.substr(start, i - start));
      start = i + 1;
      round = curly = square = 0;
    }
  }
  if (start < f.size()) pieces.push_back(f.substr(start));
  return pieces;
}

// Equals split of one piece; every sub-piece after the first gets "=" in front.
std::vector<ustring> split_at_equals(ustring piece) {
  std::vector<ustring> subs;
  while (contains(piece, U"=") && !holds_structure(piece)) {
    std::size_t eq = piece.find(U'=');
    ustring a = piece.substr(0, eq);
    if (even(count_of(a, U'{', U'}')) && even(count_of(a, U'(', U')'))) {
      subs.push_back(a);
      piece.erase(0, eq + 1);
      continue;
    }
    std::size_t second = piece.find(U'=', eq + 1);
    if (second == npos) {
      subs.push_back(piece);
      piece.clear();
      break;
    }
    subs.push_back(piece.substr(0, second));
    piece.erase(0, second + 1);
  }
  if (!piece.empty()) subs.push_back(piece);
  for (std::size_t i = 1; i < subs.size(); ++i) subs[i] = U"=" + subs[i];
  return subs;
}

// Lines of a matrix-holding sub-piece: cut at each "#`&`" outside every brace group.
std::vector<ustring> matrix_lines(ustring s) {
  std::vector<ustring> lines;
  static const ustring sep = U"#`&`";
  for (;;) {
    std::size_t k = s.find(sep);
    if (k == npos) break;
    ustring before = s.substr(0, k);
    if (count_of(before, U'{', 0) != count_of(before, U'}', 0)) {
      s = replace_all(s, sep, U"#&`");
      break;
    }
    lines.push_back(std::move(before));
    s.erase(0, k + 3);
  }
  lines.push_back(std::move(s));
  return lines;
}

// Where a translation goes: equation objects, plain text and breaks, in order. `centred` says
// whether the equation takes the caller's centring (only the first part of a fragment does).
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void equation(const ustring& script, bool centred) = 0;
  virtual void text(const ustring& text) = 0;
  virtual void line_break(const ustring& marker) = 0;
};

// Straight into the document.
class TypingSink : public Sink {
 public:
  TypingSink(automation::HwpAutomation& hwp, TypingHost& host, const EquationOptions& options, double font_size,
             int se, const ustring& kind, bool c정렬)
      : hwp_(hwp), host_(host), options_(options), font_size_(font_size), se_(se), kind_(kind), c정렬_(c정렬) {}
  void equation(const ustring& script, bool centred) override {
    수식입력(hwp_, font_size_, script, kind_, centred && c정렬_, options_);
  }
  void text(const ustring& text) override { host_.워딩(text, font_size_, kind_); }
  void line_break(const ustring& marker) override { host_.엔터(marker, se_); }

 private:
  automation::HwpAutomation& hwp_;
  TypingHost& host_;
  const EquationOptions& options_;
  double font_size_;
  int se_;
  const ustring& kind_;
  bool c정렬_;
};

// Kept as a plan, to be typed later.
class PlanSink : public Sink {
 public:
  explicit PlanSink(EquationPlan& plan) : plan_(plan) {}
  void equation(const ustring& script, bool centred) override {
    plan_.steps.push_back({EquationPlan::Kind::Equation, script, centred});
  }
  void text(const ustring& text) override { plan_.steps.push_back({EquationPlan::Kind::Text, text, false}); }
  void line_break(const ustring& marker) override {
    plan_.steps.push_back({EquationPlan::Kind::Break, marker, false});
  }

 private:
  EquationPlan& plan_;
};

struct Output {
  Sink& sink;
  const EquationOptions& options;
  bool c정렬;

  void equation(const ustring& script) const { sink.equation(script, c정렬); }

  void lines(const std::vector<ustring>& list) const {
    for (std::size_t i = 0; i < list.size(); ++i) {
      ustring line = lstrip(list[i], U"& ");
      if (line.empty()) continue;
      equation(line);
      if (list.size() >= 2 && i + 1 < list.size()) sink.line_break(U"\\p");
    }
  }

  void sub_piece(const ustring& s) const {
    if (options.수1 == 2 && contains(s, U"matrix")) {
      lines(matrix_lines(s));
    } else if (options.수1 == 2 && !holds_structure(s)) {
      lines(split(s, U"#"));
    } else if (!s.empty()) {
      equation(s);
    }
  }

  void emit(const ustring& f, bool aligned) const {
    if (aligned || (options.수1 == 0 && options.수2 == 0 && options.수3 == 0)) {
      if (!f.empty()) equation(f);
      return;
    }
    std::vector<ustring> pieces = options.수3 == 2 ? split_at_commas(f) : std::vector<ustring>{f};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      // Commas are never masked here (a comma that does not split just stays), so only a
      // mask written into the fragment itself is left to turn back into a comma.
      const ustring piece = replace_all(pieces[i], U"::점마::", U",");
      std::vector<ustring> subs =
          options.수2 == 2 ? split_at_equals(piece) : std::vector<ustring>{piece};
      for (const ustring& s : subs) sub_piece(s);
      if (i + 1 < pieces.size()) sink.text(U", ");
    }
  }
};

}  // namespace

ustring translate_script(ReplacementTables& tables, const EquationOptions& options,
                         const ustring& fragment) {
  EquationOptions no_split = options;
  no_split.한제 = false;
  return run_pipeline(tables, no_split, fragment).script;
}

namespace {

// Below this depth the part before a text group may split again; deeper (only reachable
// through pathological rewrites) the text group stays inside the equation.
constexpr int kMaxSplitDepth = 16;

void type_fragment(Sink& sink, ReplacementTables& tables, const EquationOptions& options, ustring f,
                   bool c정렬, int depth) {
  EquationOptions no_split = options;
  no_split.한제 = false;
  const EquationOptions* opts = depth >= kMaxSplitDepth ? &no_split : &options;
  // The text split types the part before a text group, the text, then translates the
  // rest; the rest is handled by this loop rather than by recursion, so a fragment with
  // many text groups needs no deeper stack. Each pass removes one text group; the budget
  // (the fragment's length) only guards against rewrites that would make new ones.
  std::size_t budget = f.size() + 1;
  for (;; --budget) {
    if (budget == 0) opts = &no_split;
    if (digits_as_text(*opts, f)) {
      sink.text(replace_all(f, U"$", U""));
      return;
    }
    PipelineResult r = run_pipeline(tables, *opts, f);
    if (r.split) {
      // The parts are translated again from the start; should a rewrite have made a part
      // as long as the whole, that part is translated without a further split.
      int before_depth = r.split->before.size() >= f.size() ? kMaxSplitDepth : depth + 1;
      type_fragment(sink, tables, *opts, r.split->before, false, before_depth);
      if (!r.split->text.empty()) sink.text(r.split->text);
      if (r.split->after.size() >= f.size()) opts = &no_split;
      f = std::move(r.split->after);
      c정렬 = false;
      continue;
    }
    Output{sink, *opts, c정렬}.emit(r.script, r.aligned);
    return;
  }
}

}  // namespace

void 수식타이핑(automation::HwpAutomation& hwp, TypingHost& host, ReplacementTables& tables,
               const EquationOptions& options, const ustring& fragment, double font_size, int se,
               const ustring& kind, bool c정렬) {
  TypingSink sink(hwp, host, options, font_size, se, kind, c정렬);
  type_fragment(sink, tables, options, fragment, true, 0);
}

EquationPlan plan_fragment(ReplacementTables& tables, const EquationOptions& options, const ustring& fragment) {
  EquationPlan plan;
  PlanSink sink(plan);
  type_fragment(sink, tables, options, fragment, true, 0);
  return plan;
}

void type_plan(automation::HwpAutomation& hwp, TypingHost& host, const EquationOptions& options,
               const EquationPlan& plan, double font_size, int se, const ustring& kind, bool c정렬) {
  TypingSink sink(hwp, host, options, font_size, se, kind, c정렬);
  for (const auto& step : plan.steps) {
    if (step.kind == EquationPlan::Kind::Equation) sink.equation(step.text, step.centred);
    else if (step.kind == EquationPlan::Kind::Text) sink.text(step.text);
    else sink.line_break(step.text);
  }
}

}  // namespace plimora::equation
