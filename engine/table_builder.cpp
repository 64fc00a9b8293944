// The table builder: `표만들기` creates and fills a table from a tabular environment, `표줄`
// draws rules, and the table-content rules walk the cells in table mode.
#include <algorithm>

#include "engine/compose_call.h"
#include "engine/text_slices.h"
#include "equation/bracket.h"

namespace plimora::engine {

using equation::괄호;

namespace {

// Caret moves repeated from numbers in the text are capped; no table is this large.
constexpr long long kMaxMoves = 1000;

std::size_t match(ustring_view text, ustring_view open, ustring_view close, std::size_t start) {
  return 괄호(text, open, close, static_cast<long long>(start));
}

void repeat(automation::HwpAutomation& hwp, const char* action, long long times) {
  for (long long i = 0; i < std::min(times, kMaxMoves); ++i) hwp.Run(action);
}

void border(automation::HwpAutomation& hwp, const char* item) {
  auto& set = hwp.Prepare("CellBorderFill", "HCellBorderFill");
  set.SetItem(item, hwp.HwpLineType("Solid"));
  hwp.Execute("CellBorderFill", set);
}

void runs(automation::HwpAutomation& hwp, std::initializer_list<const char*> actions) {
  for (const char* a : actions) hwp.Run(a);
}

// The brace group starting at the first "{" at or after `from`: its content and the
// position after it. Raises when there is no "{".
struct Group {
  ustring content;
  std::size_t end = 0;
};
Group brace_group(ustring_view text, std::size_t from, const char* what) {
  std::size_t b = text.find(U'{', from);
  if (b == npos) throw ComposeError(std::string(what) + " without a brace group");
  std::size_t e = match(text, U"{", U"}", b);
  return {sub(text, b + 1, e - 1), e};
}

// "{content}" at the front loses its braces.
ustring unwrap_leading_group(const ustring& text) {
  if (!starts_with(text, U"{")) return text;
  std::size_t e = match(text, U"{", U"}", 0);
  return sub(text, 1, e - 1) + after(text, e);
}

// Row count: nested tables cut to their first character, then the row ends counted.
long long count_rows(ustring_view table) {
  ustring t = sub(table, 3);
  const ustring open = U"\\begin{tabular}";
  for (std::size_t p = t.find(open); p != npos; p = t.find(open, p)) {
    std::size_t e = match(t, open, U"\\end{tabular}", p);
    t = sub(t, 0, p + 1) + after(t, e + 12);
    ++p;
  }
  long long n = static_cast<long long>(count(t, U"\\\\"));
  return contains(t, U"\\\\\\p\\end{tabular}") ? n : n + 1;
}

// How wide a cell's text sets: wide characters count two, commands, braces, dollar signs,
// markers and blanks nothing.
long long visible_width(ustring_view cell) {
  long long w = 0;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    char32_t c = cell[i];
    if (c == U'\\') {
      while (i + 1 < cell.size() && ((cell[i + 1] >= U'a' && cell[i + 1] <= U'z') || (cell[i + 1] >= U'A' && cell[i + 1] <= U'Z')))
        ++i;
      continue;
    }
    if (c == U'{' || c == U'}' || c == U'$' || c == U' ' || c == U'\t') continue;
    w += c >= 0x1100 ? 2 : 1;
  }
  return w;
}

// Column widths in proportion to the widest cell of each column, summing to `total`.
std::vector<long long> widths_by_content(ustring_view body, long long columns, long long total) {
  std::vector<long long> weight(static_cast<std::size_t>(columns), 0);
  ustring rest(body);
  std::size_t end = rest.rfind(U"\\end{tabular}");
  if (end != npos) rest.erase(end);
  // A nested table counts as a few characters of its cell.
  const ustring open = U"\\begin{tabular}";
  for (std::size_t p = rest.find(open); p != npos; p = rest.find(open, p)) {
    std::size_t e = match(rest, open, U"\\end{tabular}", p);
    rest = sub(rest, 0, p) + U"xxxxxx" + after(rest, e + 12);
  }
  for (const ustring& row : split(rest, U"\\\\")) {
    std::size_t c = 0;
    for (const ustring& cell : split(row, U"&")) {
      if (c >= weight.size()) break;
      std::size_t m = cell.find(U"\\multicolumn{");
      if (m != npos) {
        // Spans several columns: only moves the count on.
        std::size_t close = cell.find(U'}', m);
        long long span = 1;
        try {
          span = std::stoll(S(sub(cell, m + 13, close)));
        } catch (const std::exception&) {
        }
        c += static_cast<std::size_t>(std::max(1LL, std::min(span, kMaxMoves)));
        continue;
      }
      ustring text = replace_all(replace_all(cell, U"\\hline", U""), U"\\p", U"");
      for (std::size_t k = text.find(U"\\cline{"); k != npos; k = text.find(U"\\cline{")) {
        std::size_t close = text.find(U'}', k);
        text.erase(k, close == npos ? npos : close + 1 - k);
      }
      std::size_t r = text.find(U"\\multirow");
      if (r != npos) {
        // "\multirow{rows}{width}{content}": the content counts.
        std::size_t first = text.find(U'}', r);
        std::size_t second = first == npos ? npos : text.find(U'}', first + 1);
        text = second == npos ? ustring() : after(text, second + 1);
      }
      weight[c] = std::max(weight[c], visible_width(text));
      ++c;
    }
  }
  long long most = *std::max_element(weight.begin(), weight.end());
  long long floor = std::max(2LL, most / 4);
  long long sum = 0;
  for (long long& w : weight) sum += (w = std::max(w, floor));
  std::vector<long long> out;
  long long given = 0;
  for (std::size_t c = 0; c < weight.size(); ++c) {
    long long w = c + 1 == weight.size() ? total - given : total * weight[c] / sum;
    out.push_back(w);
    given += w;
  }
  return out;
}

}  // namespace

void Composer::표줄(const ustring& remaining, int flag) {
  if (flag != 1) return;
  if (remaining.size() < 16) {
    runs(hwp_, {"TableColBegin", "TableCellBlock", "TableCellBlockExtend", "TableColEnd"});
    border(hwp_, "BorderTypeBottom");
    hwp_.Run("Cancel");
  } else {
    border(hwp_, "BorderTypeTop");
  }
}

void Composer::표만들기(const ustring& table, double size, int se, int 수수, int 영수, int 단) {
  ustring t = table;
  for (const char32_t* end : {U"\\\\ \\hline \\end{tabular}", U"\\\\ \\hline\\end{tabular}",
                              U"\\\\\\hline \\end{tabular}", U"\\\\\\p\\hline\\p\\end{tabular}"})
    t = replace_all(t, end, U" \\hline \\end{tabular}");
  long long rows = count_rows(t);
  t = replace_all(t, U"\\\\\\p", U"\\\\");
  t = replace_first(t, U"\\begin{tabular}", U"!!");

  long long width = 0;
  std::size_t w = t.find(U"<<");
  if (w != npos && w < 3) {
    std::size_t e = match(t, U"<<", U">>", w);
    width = whole_number<ComposeError>(sub(t, w + 2, e - 1), "table width");
    t = U"!!" + after(t, e + 1);
  }
  ustring spec;
  std::size_t b = t.find(U'{');
  bool has_spec = b != npos && b < 4;
  if (has_spec) {
    std::size_t e = match(t, U"{", U"}", b);
    spec = sub(t, b, e);
    t = after(t, e);
  }
  long long columns = 1;
  ustring walk;
  if (has_spec) {
    long long letters = 0;
    long long bars = 0;
    for (char32_t ch : spec) {
      if (ch == U'l' || ch == U'c' || ch == U'r') {
        ++letters;
        walk += ch;
      } else if (ch == U'|') {
        ++bars;
        walk += ch;
      }
    }
    columns = letters < bars - 1 ? bars + 1 : letters;
  }
  if (columns <= 0) throw ComposeError("table without columns");
  if (columns > kMaxMoves || rows > kMaxMoves * 10) throw ComposeError("table too large");

  automation::Action create = hwp_.CreateAction("TableCreate");
  automation::ParameterSet set = create.CreateSet();
  create.GetDefault(set);
  set.SetItem("Rows", rows);
  set.SetItem("Cols", columns);
  set.SetItem("WidthType", width > 0 ? 2LL : 0LL);
  set.SetItem("HeightType", 0LL);
  automation::ItemArray& widths = set.CreateItemArray("ColWidth", static_cast<std::size_t>(columns));
  if (width > 0) {
    // The table keeps the recognised width; its columns share it by what they hold.
    std::vector<long long> shares = widths_by_content(t, columns, width * 25 / columns * columns);
    for (long long i = 0; i < columns; ++i) widths.SetItem(static_cast<std::size_t>(i), shares[static_cast<std::size_t>(i)]);
  }
  set.CreateItemSet("TableProperties", "Table").SetItem("TreatAsChar", 1LL);
  create.Execute(set);

  runs(hwp_, {"TableCellBlock", "TableCellBlockExtend", "TableCellBlockExtend", "TableCellBorderNo", "Cancel",
              "TableColBegin", "TableColPageUp"});
  long long remaining = columns;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    char32_t ch = walk[i];
    if (ch == U'|') {
      bool last = i + 1 == walk.size();
      runs(hwp_, {"TableColPageUp", "TableCellBlock", "TableCellBlockExtend", "TableColPageDown"});
      hwp_.Run(last ? "TableCellBorderRight" : "TableCellBorderLeft");
      runs(hwp_, {"Cancel", "TableColPageUp"});
      continue;
    }
    --remaining;
    runs(hwp_, {"TableCellBlock", "TableCellBlockExtend", "TableColPageDown"});
    hwp_.Run(ch == U'l' ? "ParagraphShapeAlignLeft"
                        : ch == U'c' ? "ParagraphShapeAlignCenter" : "ParagraphShapeAlignRight");
    hwp_.Run("Cancel");
    if (ch == U'r') {
      if (remaining > 0) runs(hwp_, {"TableRightCellAppend", "TableColPageUp"});
    } else {
      hwp_.Run("TableColPageUp");
      if (remaining > 0) runs(hwp_, {"TableRightCell", "TableColPageUp"});
    }
  }
  runs(hwp_, {"TableCellBlock", "TableCellBlockExtend", "TableCellBlockExtend", "TableDeleteCell", "Cancel",
              "TableColBegin", "TableColPageUp"});
  main출력(t, 단, size, se, 수수, 영수, kKindTable, static_cast<int>(columns));
  runs(hwp_, {"CloseEx", "MoveLineEnd"});
  if (options_.개요) hwp_.Run("StyleShortcut1");
}

ComposeCall::Outcome ComposeCall::table_rules(bool* ended) {
  *ended = true;
  if (text_ == U"\\hline \\end{tabular}" || text_ == U"\\hline\\end{tabular}") {
    before_change();
    text_.clear();
    c_.표줄(U"", 1);
  }
  if (text_ == U"\\\\\\end{tabular}" || text_ == U"\\end{tabular}") {
    before_change();
    text_.clear();
  }
  if (rule_flag_ == 1 && (column_ != prev_column_ || column_ == 0)) c_.표줄(text_, 1);
  prev_column_ = column_;
  if (starts_with(text_, U"\\hline")) {
    rule_flag_ = 1;
    text_.erase(0, 6);
    return Outcome::EndPass;
  }
  if (table()) return Outcome::EndPass;
  if (starts_with(text_, U"&")) {
    c_.표줄(text_, rule_flag_);
    ++column_;
    cell_fresh_ = true;
    hwp_.Run("TableRightCell");
    text_.erase(0, 1);
    return Outcome::EndPass;
  }
  if (cline() || multirow() || multicolumn() || row_end()) return Outcome::EndPass;
  *ended = false;
  return Outcome::Continue;
}

bool ComposeCall::cline() {
  if (!starts_with(text_, U"\\cline")) return false;
  Group g = brace_group(text_, 0, "\\cline");
  std::size_t dash = g.content.find(U'-');
  if (dash == npos) throw ComposeError("\\cline range is not two numbers: " + S(g.content));
  long long a = whole_number<ComposeError>(sub(g.content, 0, dash), "\\cline start");
  long long b = whole_number<ComposeError>(sub(g.content, dash + 1), "\\cline end");
  text_ = after(text_, g.end);
  long long c = column_;
  repeat(hwp_, "TableRightCell", a - c - 1);
  runs(hwp_, {"TableCellBlock", "TableCellBlockExtend"});
  repeat(hwp_, "TableRightCell", b - a);
  border(hwp_, "BorderTypeTop");
  hwp_.Run("Cancel");
  repeat(hwp_, "TableLeftCell", b - c - 1);
  return true;
}

bool ComposeCall::multirow() {
  if (!starts_with(text_, U"\\multirow")) return false;
  std::size_t row_end = text_.find(U"\\\\");
  if (row_end != npos && sub(text_, 0, row_end).find(U'&') == npos && text_.find(U'&') != npos)
    text_.insert(row_end, U"& ");
  Group g = brace_group(text_, 0, "\\multirow");
  long long span = whole_number<ComposeError>(g.content, "\\multirow row count") - 1;
  text_ = after(text_, g.end);
  std::size_t star = text_.find(U"{*}");
  if (star != npos && star < 2) text_ = after(text_, star + 3);
  text_ = unwrap_leading_group(text_);
  runs(hwp_, {"TableCellBlock", "TableCellBlockExtend"});
  spans_.push_back(PendingSpan{column_, static_cast<int>(std::max(-1LL, std::min(span, kMaxMoves))), true});
  repeat(hwp_, "TableLowerCell", span);
  hwp_.Run("TableMergeCell");
  return true;
}

bool ComposeCall::multicolumn() {
  if (!starts_with(text_, U"\\multicolumn")) return false;
  Group g = brace_group(text_, 0, "\\multicolumn");
  long long span = whole_number<ComposeError>(g.content, "\\multicolumn column count") - 1;
  text_ = after(text_, g.end);
  if (text_.find(U'{') != npos) text_ = after(text_, brace_group(text_, 0, "alignment").end);
  text_ = unwrap_leading_group(text_);
  runs(hwp_, {"TableCellBlock", "TableCellBlockExtend"});
  repeat(hwp_, "TableRightCell", span);
  runs(hwp_, {"TableMergeCell", "Cancel"});
  return true;
}

bool ComposeCall::row_end() {
  if (!starts_with(text_, U"\\\\")) return false;
  column_ = 0;
  rule_flag_ = 0;
  cell_fresh_ = true;
  std::vector<std::string> indicator = hwp_.KeyIndicator();
  ustring last = indicator.empty() ? ustring() : from_utf8(indicator.back());
  std::size_t close = last.find(U')');
  ustring cell = sub(last, 0, close);
  std::size_t open = cell.find(U'(');
  cell = open == npos ? ustring() : after(cell, open + 1);
  auto letter = std::find_if(cell.begin(), cell.end(), [](char32_t ch) {
    return (ch >= U'A' && ch <= U'Z') || (ch >= U'a' && ch <= U'z');
  });
  if (letter == cell.end()) throw ComposeError("the caret's cell has no column letter: " + S(last));
  long long caret_column = static_cast<long long>(*letter) - U'A' + 1;
  if (caret_column == columns_) {
    hwp_.Run("TableRightCell");
  } else {
    runs(hwp_, {"TableLowerCell", "TableColBegin"});
  }
  text_.erase(0, 2);
  return true;
}

}  // namespace plimora::engine
