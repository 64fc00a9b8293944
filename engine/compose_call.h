// One `main출력` call: the remaining text, the pending plain run, the choice-style flag, the
// stall guard and, for table content, the table walker.
#pragma once

#include <vector>

#include "engine/composer.h"

namespace plimora::engine {

struct PendingSpan {
  int column = 0;
  int rows = 0;
  bool armed = true;
};

class ComposeCall {
 public:
  ComposeCall(Composer& composer, ustring text, int 단, double size, int se, int 수수, int 영수, ustring kind,
              int table_columns);
  void run();

 private:
  enum class Outcome { Continue, EndPass };

  bool table_mode() const { return table_; }
  Outcome special();
  Outcome size_run();
  Outcome table_rules(bool* ended);
  Outcome plain_rule();
  void track_spans();

  // Text rules.
  bool choice_style();
  bool footnote();
  bool heading();
  bool endnote();
  bool table();
  bool number();
  bool display_math();
  bool inline_math();
  bool picture();
  bool escaped_dollar();
  bool break_marker();
  void deletions();

  // Table-content rules.
  bool cline();
  bool multirow();
  bool multicolumn();
  bool row_end();

  struct WalkerState {
    int column, prev_column, rule_flag;
    std::size_t armed_spans;
    bool operator==(const WalkerState& o) const {
      return column == o.column && prev_column == o.prev_column && rule_flag == o.rule_flag &&
             armed_spans == o.armed_spans;
    }
  };
  WalkerState walker_state() const;
  void before_change();
  void type_plain(const ustring& text);
  // Types the pending plain run at the end of a pass.
  void flush_pending();
  // In table mode: the rest of the text starts (after blanks) with the end of the cell.
  bool at_cell_end() const;

  Composer& c_;
  automation::HwpAutomation& hwp_;
  ustring text_;
  int 단_;
  double size_;
  int se_;
  int 수수_;
  int 영수_;
  ustring kind_;
  int columns_;
  bool table_;

  ustring pending_;
  bool choice_ = false;
  bool typed_any_ = false;   // something has been typed by this call
  bool cell_fresh_ = true;   // table mode: nothing typed into the current cell yet
  // The pass's snapshot is the text as it stood at the start of the pass; it is copied only
  // when a rule that lets the stepping go on changes the text.
  ustring snapshot_;
  bool snapshot_taken_ = false;

  int column_ = 0;
  int prev_column_ = -1;
  int rule_flag_ = 0;
  std::vector<PendingSpan> spans_;
};

}  // namespace plimora::engine
