// The document model's session calls and its action table.
#include "automation/model/document_model.h"

#include <cmath>
#include <set>

#include "hwp/default_document.h"
#include "core/ustring.h"

namespace plimora::automation {

namespace {
std::u16string utf8_to_u16(const std::string& utf8) { return to_utf16(utf8); }

// Actions run without parameters, as the engine uses them.
const std::set<std::string>& run_actions() {
  static const std::set<std::string> names = {
      "SelectAll", "Select", "Cancel", "DeleteBack", "ParagraphShapeAlignLeft", "ParagraphShapeAlignCenter",
      "ParagraphShapeAlignRight", "ParagraphShapeAlignJustify", "BreakPara", "BreakLine", "BreakColumn",
      "BreakPage", "RightShiftBlock", "MoveSelTopLevelEnd", "MoveLineEnd", "StyleShortcut1", "PutOutlineNumber",
      "InsertEndnote", "CloseEx", "CharShapeBold", "TableCellBlock", "TableCellBlockExtend", "TableCellBorderNo",
      "TableCellBorderLeft", "TableCellBorderRight", "TableColBegin", "TableColEnd", "TableColPageUp",
      "TableColPageDown", "TableRightCell", "TableRightCellAppend", "TableLeftCell", "TableLowerCell",
      "TableMergeCell", "TableDeleteCell"};
  return names;
}

// Actions that take a parameter set.
const std::set<std::string>& set_actions() {
  static const std::set<std::string> names = {"CharShape", "InsertText", "Style", "CellBorderFill", "EquationCreate",
                                              "TableCreate"};
  return names;
}
}  // namespace

DocumentModel::DocumentModel() : doc_(hwp::make_default_document()) {}
DocumentModel::~DocumentModel() = default;

void DocumentModel::check_live(const char* call) const {
  if (quit_) throw HwpError(std::string(call) + ": the word processor has quit");
}

void DocumentModel::reset_editing_state() {
  caret_ = Place{};
  anchor_.reset();
  block_ = BlockMode::None;
  pending_shape_.reset();
  list_ids_.clear();
  lists_by_id_.clear();
  next_list_id_ = 1;
  next_z_order_.reset();
}

void DocumentModel::set_document(hwp::Document doc) {
  doc_ = std::move(doc);
  if (doc_.sections.empty()) doc_.sections.emplace_back();
  for (auto& s : doc_.sections)
    if (s.paragraphs.empty()) s.paragraphs.emplace_back();
  if (doc_.char_shapes.empty()) doc_.char_shapes.push_back(hwp::CharShape{});
  if (doc_.para_shapes.empty()) doc_.para_shapes.push_back(hwp::ParaShape{});
  reset_editing_state();
}

// RegisterModule: accepted; the model has no file-access prompts to silence.
bool DocumentModel::RegisterModule(const std::string&, const std::string&) {
  check_live("RegisterModule");
  return true;
}

// SetMessageBoxMode: kept; the model never shows a message box.
void DocumentModel::SetMessageBoxMode(long mode) {
  check_live("SetMessageBoxMode");
  message_box_mode_ = mode;
}

// Window visibility: kept; there is no window.
void DocumentModel::SetWindowVisible(int, bool visible) {
  check_live("SetWindowVisible");
  visible_ = visible;
}

// Quit: the document is dropped unsaved; every later call raises HwpError.
void DocumentModel::Quit() {
  if (quit_) return;
  quit_ = true;
  doc_ = hwp::Document{};
  reset_editing_state();
}

// KeyIndicator: section count, section, page, column, line, position, insert mode, and last the
// control text: "(B3): 문자 입력" in a table cell, "문자 입력" elsewhere.
std::vector<std::string> DocumentModel::KeyIndicator() {
  check_live("KeyIndicator");
  const std::string cell = cell_name();
  std::string last = cell.empty() ? "문자 입력" : "(" + cell + "): 문자 입력";
  return {"1", std::to_string(doc_.sections.size()), "1", "1", "1", std::to_string(line_number()),
          std::to_string(caret_.pos + 1), "0", last};
}

// PointToHwpUnit: 1 pt = 100 HWP units.
long long DocumentModel::PointToHwpUnit(double points) { return std::llround(points * 100.0); }

// HwpLineType: the word processor's line type numbers; an unknown name raises HwpError.
long long DocumentModel::HwpLineType(const std::string& name) {
  static const char* const kNames[] = {"None",   "Solid",      "Dash",      "Dot",       "DashDot",
                                       "DashDotDot", "LongDash", "Circle",    "DoubleSlim", "SlimThick",
                                       "ThickSlim", "SlimThickSlim", "Wave", "DoubleWave"};
  for (std::size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i)
    if (name == kNames[i]) return static_cast<long long>(i);
  throw HwpError("HwpLineType: unknown line type " + name);
}

// The object's own parameter sets, made on first use ("HCharShape" has the set id "CharShape").
ParameterSet& DocumentModel::HParameterSet(const std::string& set_name) {
  check_live("HParameterSet");
  auto it = sets_.find(set_name);
  if (it == sets_.end()) {
    const std::string id = set_name.size() > 1 && set_name[0] == 'H' ? set_name.substr(1) : set_name;
    it = sets_.emplace(set_name, ParameterSet(id)).first;
  }
  return it->second;
}

// GetDefault empties the set: Execute then changes only what the caller wrote.
bool DocumentModel::GetDefault(const std::string& action, ParameterSet& set) {
  check_live("GetDefault");
  if (!set_actions().count(action)) throw HwpError("unknown action: " + action);
  set.Clear();
  return true;
}

bool DocumentModel::Execute(const std::string& action, ParameterSet& set) {
  check_live("Execute");
  if (action == "InsertText") {
    // Text at the caret, replacing a selection.
    insert_text(utf8_to_u16(set.ItemText("Text")));
    return true;
  }
  if (action == "CharShape") {
    // Height (HWP units) and Bold of the selection, the cell block or the next typed text.
    CharChange change;
    if (set.HasItem("Height")) {
      const long long h = set.ItemInt("Height");
      if (h <= 0 || h > 409600) throw HwpError("CharShape: bad Height " + std::to_string(h));
      change.height = static_cast<int32_t>(h);
    }
    if (set.HasItem("Bold")) change.bold = set.ItemInt("Bold") != 0;
    apply_char_change(change);
    return true;
  }
  if (action == "Style") {
    // Apply = style number, on the caret's or the selected paragraphs.
    apply_style(static_cast<int>(set.ItemInt("Apply", 0)));
    return true;
  }
  if (action == "CellBorderFill") {
    // BorderTypeTop/Bottom/Left/Right: that outer side of the cell block, or of the caret's cell.
    static const char* const kItems[4] = {"BorderTypeLeft", "BorderTypeRight", "BorderTypeTop", "BorderTypeBottom"};
    std::array<std::optional<uint8_t>, 4> sides;
    for (int s = 0; s < 4; ++s)
      if (set.HasItem(kItems[s])) sides[static_cast<std::size_t>(s)] = static_cast<uint8_t>(set.ItemInt(kItems[s]));
    return set_block_borders(sides, true);
  }
  if (action == "EquationCreate") {
    insert_equation(set);
    return true;
  }
  if (action == "TableCreate") {
    create_table(set);
    return true;
  }
  throw HwpError("unknown action: " + action);
}

bool DocumentModel::Run(const std::string& action) {
  check_live("Run");
  if (!run_actions().count(action)) throw HwpError("unknown action: " + action);
  if (action == "SelectAll") {
    select_all();
  } else if (action == "Select") {
    // Starts a selection at the caret; caret moves then stretch it.
    block_ = BlockMode::None;
    anchor_ = caret_;
  } else if (action == "Cancel") {
    // Ends the selection or cell block; the caret stays.
    anchor_.reset();
    block_ = BlockMode::None;
  } else if (action == "DeleteBack") {
    delete_back();
  } else if (action == "ParagraphShapeAlignLeft") {
    set_alignment(hwp::Align::Left);
  } else if (action == "ParagraphShapeAlignCenter") {
    set_alignment(hwp::Align::Center);
  } else if (action == "ParagraphShapeAlignRight") {
    set_alignment(hwp::Align::Right);
  } else if (action == "ParagraphShapeAlignJustify") {
    set_alignment(hwp::Align::Justify);
  } else if (action == "BreakPara") {
    break_paragraph(0);
  } else if (action == "BreakLine") {
    break_line();
  } else if (action == "BreakColumn") {
    break_paragraph(hwp::kBreakColumn);
  } else if (action == "BreakPage") {
    break_paragraph(hwp::kBreakPage);
  } else if (action == "RightShiftBlock") {
    shift_right();
  } else if (action == "MoveSelTopLevelEnd") {
    // Stretches the selection to the end of the caret's list (the body's end in the body; in a
    // cell or note, that list's end, since a selection stays in one list).
    if (!anchor_) anchor_ = caret_;
    Place anchor = *anchor_;
    const std::size_t last = list().size() - 1;
    move_caret_to(last, list().at(last).length());
    anchor_ = anchor;
  } else if (action == "MoveLineEnd") {
    // The caret to the end of its line (before a line break, or the paragraph's end).
    move_caret_to(caret_.para, line_end());
  } else if (action == "StyleShortcut1") {
    // The style the template puts on Ctrl+1.
    const int style = doc_.style_on_shortcut(1);
    if (style < 0) return false;
    apply_style(style);
  } else if (action == "PutOutlineNumber") {
    // The caret's paragraph becomes an outline paragraph.
    put_outline_number();
  } else if (action == "InsertEndnote") {
    insert_endnote();
  } else if (action == "CloseEx") {
    return close_ex();
  } else if (action == "CharShapeBold") {
    // Bold on unless everything concerned is bold already, then off.
    CharChange change;
    change.bold = !range_all_bold();
    apply_char_change(change);
  } else if (action == "TableCellBlock" || action == "TableCellBlockExtend") {
    return cell_block(action);
  } else if (action == "TableCellBorderNo") {
    // Every side of every cell of the block (or of the caret's cell) loses its line.
    return set_block_borders({uint8_t{0}, uint8_t{0}, uint8_t{0}, uint8_t{0}}, false);
  } else if (action == "TableCellBorderLeft") {
    // A solid line on the block's left edge (set, not toggled).
    return set_block_borders({uint8_t{1}, std::nullopt, std::nullopt, std::nullopt}, true);
  } else if (action == "TableCellBorderRight") {
    return set_block_borders({std::nullopt, uint8_t{1}, std::nullopt, std::nullopt}, true);
  } else if (action == "TableMergeCell") {
    return merge_cells();
  } else if (action == "TableDeleteCell") {
    return clear_block_contents();
  } else {
    return table_move(action);
  }
  return true;
}

}  // namespace plimora::automation
