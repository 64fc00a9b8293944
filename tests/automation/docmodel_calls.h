// The call sequences the conversion engine makes on the automation object (composer,
// table builder, equation insertion, worker), so that tests can drive the document model
// exactly as a conversion does.
#pragma once

#include <cctype>
#include <string>

#include "automation/hwp_automation.h"

namespace docmodel_calls {

using plimora::automation::HwpAutomation;
using plimora::automation::ParameterSet;

inline void run(HwpAutomation& h, const char* action) { h.Run(action); }

// Worker: preparing the opened template for typing (fontz points, left aligned when c8).
inline void prepare_document(HwpAutomation& h, double fontz, bool c8 = false) {
  h.MovePos(2);
  run(h, "SelectAll");
  plimora::automation::SetCharHeight(h, fontz);
  if (c8) run(h, "ParagraphShapeAlignLeft");
  run(h, "SelectAll");
  run(h, "DeleteBack");
  run(h, "Cancel");
  if (c8) run(h, "ParagraphShapeAlignLeft");
  h.MovePos(2);
}

// Composer's insert-text operation: sized text in the body, plain text in a table cell.
inline void wording(HwpAutomation& h, const std::string& text, double size, bool table = false, bool c8 = false) {
  run(h, c8 ? "ParagraphShapeAlignLeft" : "ParagraphShapeAlignJustify");
  if (table) {
    plimora::automation::InsertText(h, text);
    return;
  }
  auto first = h.GetPos();
  plimora::automation::InsertText(h, text);
  auto second = h.GetPos();
  h.SetPos(first);
  run(h, "Select");
  h.SetPos(second);
  plimora::automation::SetCharHeight(h, size);
  run(h, "Cancel");
  run(h, "Select");
  h.MovePos(23);
  plimora::automation::SetCharHeight(h, 10);
  run(h, "Cancel");
}

// Composer's heading: the text, then bold over it, then bold toggled off for what follows.
inline void heading(HwpAutomation& h, const std::string& text, double size) {
  auto first = h.GetPos();
  wording(h, text, size);
  auto second = h.GetPos();
  h.SetPos(first);
  run(h, "Select");
  h.SetPos(second);
  ParameterSet& set = h.Prepare("CharShape", "HCharShape");
  set.SetItem("Bold", 1LL);
  h.Execute("CharShape", set);
  h.SetPos(second);
  run(h, "Cancel");
  run(h, "CharShapeBold");
}

// Composer's break for "\n" (with outline numbering: the shortcut-1 style on what follows).
inline void paragraph_break(HwpAutomation& h, bool outline = false) {
  run(h, "BreakPara");
  if (outline) {
    run(h, "MoveSelTopLevelEnd");
    run(h, "StyleShortcut1");
    run(h, "Cancel");
  }
}

inline void apply_style(HwpAutomation& h, long long style) {
  ParameterSet& set = h.Prepare("Style", "HStyle");
  set.SetItem("Apply", style);
  h.Execute("Style", set);
}

// Endnote marker: an empty endnote, typing goes on in the body.
inline void endnote(HwpAutomation& h, bool outline = false) {
  run(h, "InsertEndnote");
  run(h, "CloseEx");
  if (outline) run(h, "PutOutlineNumber");
}

// Equation insertion with the HEqEdit fields.
inline void equation(HwpAutomation& h, const std::string& script, double base_points,
                     const std::string& font = "HYhwpEQ") {
  ParameterSet& set = h.Prepare("EquationCreate", "HEqEdit");
  set.SetItem("EqFontName", font);
  set.SetItem("Version", std::string("Equation Version 60"));
  set.SetItem("TreatAsChar", 1LL);
  set.SetItem("string", script);
  set.SetItem("BaseUnit", h.PointToHwpUnit(base_points));
  h.Execute("EquationCreate", set);
}

// Table builder, creation with the measured width W (0 = unmeasured).
inline void create_table(HwpAutomation& h, int rows, int cols, long long width = 0) {
  auto act = h.CreateAction("TableCreate");
  ParameterSet set = act.CreateSet();
  act.GetDefault(set);
  set.SetItem("Rows", static_cast<long long>(rows));
  set.SetItem("Cols", static_cast<long long>(cols));
  set.SetItem("WidthType", width > 0 ? 2LL : 0LL);
  set.SetItem("HeightType", 0LL);
  auto& widths = set.CreateItemArray("ColWidth", static_cast<std::size_t>(cols));
  if (width > 0)
    for (int i = 0; i < cols; ++i) widths.SetItem(static_cast<std::size_t>(i), width * 25 / cols);
  set.CreateItemSet("TableProperties", "Table").SetItem("TreatAsChar", 1LL);
  act.Execute(set);
}

inline void select_all_cells(HwpAutomation& h) {
  run(h, "TableCellBlock");
  run(h, "TableCellBlockExtend");
  run(h, "TableCellBlockExtend");
}

inline void clear_borders(HwpAutomation& h) {
  select_all_cells(h);
  run(h, "TableCellBorderNo");
  run(h, "Cancel");
  run(h, "TableColBegin");
  run(h, "TableColPageUp");
}

// The walk over the column specification's l, c, r and | characters.
inline void column_spec(HwpAutomation& h, const std::string& spec, int cols) {
  std::string chars;
  for (char c : spec)
    if (c == 'l' || c == 'c' || c == 'r' || c == '|') chars.push_back(c);
  int remaining = cols;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char c = chars[i];
    if (c == '|') {
      run(h, "TableColPageUp");
      run(h, "TableCellBlock");
      run(h, "TableCellBlockExtend");
      run(h, "TableColPageDown");
      run(h, i + 1 == chars.size() ? "TableCellBorderRight" : "TableCellBorderLeft");
      run(h, "Cancel");
      run(h, "TableColPageUp");
      continue;
    }
    --remaining;
    run(h, "TableCellBlock");
    run(h, "TableCellBlockExtend");
    run(h, "TableColPageDown");
    run(h, c == 'l' ? "ParagraphShapeAlignLeft" : c == 'c' ? "ParagraphShapeAlignCenter" : "ParagraphShapeAlignRight");
    run(h, "Cancel");
    if (c != 'r') {
      run(h, "TableColPageUp");
      if (remaining > 0) {
        run(h, "TableRightCell");
        run(h, "TableColPageUp");
      }
    } else if (remaining > 0) {
      run(h, "TableRightCellAppend");
      run(h, "TableColPageUp");
    }
  }
}

inline void clear_cells(HwpAutomation& h) {
  select_all_cells(h);
  run(h, "TableDeleteCell");
  run(h, "Cancel");
  run(h, "TableColBegin");
  run(h, "TableColPageUp");
}

// Rule drawing: a top rule on the caret's cell, or a bottom rule under its whole row.
inline void cell_border(HwpAutomation& h, const char* item) {
  ParameterSet& set = h.Prepare("CellBorderFill", "HCellBorderFill");
  set.SetItem(item, h.HwpLineType("Solid"));
  h.Execute("CellBorderFill", set);
}
inline void top_rule(HwpAutomation& h) { cell_border(h, "BorderTypeTop"); }
inline void bottom_rule(HwpAutomation& h) {
  run(h, "TableColBegin");
  run(h, "TableCellBlock");
  run(h, "TableCellBlockExtend");
  run(h, "TableColEnd");
  cell_border(h, "BorderTypeBottom");
  run(h, "Cancel");
}

// The caret's column number (1-based) from KeyIndicator, parsed as the table builder does.
inline int caret_column(HwpAutomation& h) {
  std::string last = h.KeyIndicator().back();
  last = last.substr(0, last.find(')'));
  last = last.substr(last.find('(') + 1);
  for (char c : last)
    if (std::isalpha(static_cast<unsigned char>(c))) return std::toupper(static_cast<unsigned char>(c)) - 'A' + 1;
  return 0;
}

// Row end "\\".
inline void row_end(HwpAutomation& h, int cols) {
  if (caret_column(h) == cols) {
    run(h, "TableRightCell");
  } else {
    run(h, "TableLowerCell");
    run(h, "TableColBegin");
  }
}

// "\cline{a-b}" with the walker's column counter c.
inline void cline(HwpAutomation& h, int a, int b, int c) {
  for (int i = 0; i < a - c - 1; ++i) run(h, "TableRightCell");
  run(h, "TableCellBlock");
  run(h, "TableCellBlockExtend");
  for (int i = 0; i < b - a; ++i) run(h, "TableRightCell");
  top_rule(h);
  run(h, "Cancel");
  for (int i = 0; i < b - c - 1; ++i) run(h, "TableLeftCell");
}

// "\multirow{n}" and "\multicolumn{n}".
inline void multirow(HwpAutomation& h, int rows) {
  run(h, "TableCellBlock");
  run(h, "TableCellBlockExtend");
  for (int i = 0; i < rows - 1; ++i) run(h, "TableLowerCell");
  run(h, "TableMergeCell");
}
inline void multicolumn(HwpAutomation& h, int cols) {
  run(h, "TableCellBlock");
  run(h, "TableCellBlockExtend");
  for (int i = 0; i < cols - 1; ++i) run(h, "TableRightCell");
  run(h, "TableMergeCell");
  run(h, "Cancel");
}

// Leaving the table after its content.
inline void close_table(HwpAutomation& h, bool outline = false) {
  run(h, "CloseEx");
  run(h, "MoveLineEnd");
  if (outline) run(h, "StyleShortcut1");
}

}  // namespace docmodel_calls
