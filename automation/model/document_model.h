// The word processor on every machine: an automation object that executes the engine's calls
// on an in-memory HWP document and saves it as an HWP 5.0 file.
//
// Caret: a path of nested lists (body, table cells, notes), a paragraph and a WCHAR offset
// (controls count 8, as in the file). In a table the caret also keeps its grid square, so a
// merged cell can be entered from any row or column it covers and left from there.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "hwp/document.h"
#include "automation/hwp_automation.h"

namespace plimora::automation {

class DocumentModel : public HwpAutomation {
 public:
  // Starts with an empty document of one A4 section (what the word processor shows at start).
  DocumentModel();
  ~DocumentModel() override;
  // Controls are shared between lists; a copy would edit the same objects.
  DocumentModel(const DocumentModel&) = delete;
  DocumentModel& operator=(const DocumentModel&) = delete;

  bool RegisterModule(const std::string& module_type, const std::string& module_name) override;
  bool Open(const std::string& path, const std::string& format, const std::string& arg) override;
  void SetMessageBoxMode(long mode) override;
  void SetWindowVisible(int index, bool visible) override;
  bool SaveAs(const std::string& path) override;
  bool Save(const std::string& path) override;
  void Quit() override;

  CaretPos GetPos() override;
  bool SetPos(const CaretPos& pos) override;
  bool MovePos(int move_id, int para = 0, int pos = 0) override;
  std::vector<std::string> KeyIndicator() override;

  long long PointToHwpUnit(double points) override;
  long long HwpLineType(const std::string& name) override;

  bool Run(const std::string& action) override;
  ParameterSet& HParameterSet(const std::string& set_name) override;
  bool GetDefault(const std::string& action, ParameterSet& set) override;
  bool Execute(const std::string& action, ParameterSet& set) override;

  bool InsertPicture(const std::string& path, bool embedded, int size_option, bool reverse,
                     bool watermark, int effect, double width_mm, double height_mm) override;

  // The document as it stands (what SaveAs writes).
  const hwp::Document& document() const { return doc_; }
  hwp::Document& document() { return doc_; }
  // Replaces the document (as Open does) and puts the caret at its start.
  void set_document(hwp::Document doc);
  bool window_visible() const { return visible_; }
  long message_box_mode() const { return message_box_mode_; }
  bool quit() const { return quit_; }
  // The document's file: that of the last SaveAs, or the opened one.
  const std::string& save_path() const { return save_path_; }

  // One nesting level of the caret: a table (with the caret's grid square) or a note.
  // `outer_para` is where the control was last seen in the list around it: CloseEx looks
  // there first and searches that list only when the control has moved.
  struct Frame {
    std::shared_ptr<hwp::Control> control;
    int row = 0;
    int col = 0;
    std::size_t outer_para = 0;
  };
  // A place in the document: the nesting path (empty = body), paragraph and WCHAR offset.
  struct Place {
    std::vector<Frame> path;
    std::size_t para = 0;
    std::size_t pos = 0;
  };

 private:
  // The paragraphs of one list; the body spans every section.
  class ParaList {
   public:
    explicit ParaList(hwp::Document& doc) : doc_(&doc) {}
    explicit ParaList(std::vector<hwp::Paragraph>& paras) : paras_(&paras) {}
    std::size_t size() const;
    hwp::Paragraph& at(std::size_t i);
    // Inserts `p` after paragraph `i`, in the same section.
    void insert_after(std::size_t i, hwp::Paragraph p);
    void erase(std::size_t i);

   private:
    std::pair<std::size_t, std::size_t> locate(std::size_t i) const;
    hwp::Document* doc_ = nullptr;
    std::vector<hwp::Paragraph>* paras_ = nullptr;
  };

  enum class BlockMode { None, Single, Extend, All };
  struct CellRect {
    int top = 0, left = 0, bottom = 0, right = 0;  // inclusive grid squares
  };
  struct CharChange {
    std::optional<int32_t> height;
    std::optional<bool> bold;
  };

  // Session.
  void check_live(const char* call) const;
  void reset_editing_state();

  // Lists and places (caret.cpp).
  ParaList list_of(const std::vector<Frame>& path);
  ParaList list() { return list_of(caret_.path); }
  hwp::Paragraph& paragraph() { return list().at(caret_.para); }
  static bool same_list(const std::vector<Frame>& a, const std::vector<Frame>& b);
  int list_id(const std::vector<Frame>& path);
  std::optional<std::vector<Frame>> path_of_list(int id);
  std::optional<std::vector<Frame>> path_to_control(const hwp::Control* target);
  // Moves the caret; a selection in the same list is extended, one in another list dropped.
  void move_caret(Place to);
  void move_caret_to(std::size_t para, std::size_t pos) { move_caret(Place{caret_.path, para, pos}); }
  // End of the caret's line: before the next line break or at the paragraph end.
  std::size_t line_end() const;
  std::size_t line_start() const;
  int line_number() const;
  const hwp::Paragraph& paragraph_const() const;

  // Text (text_editing.cpp).
  bool has_selection() const;
  // Ordered selection ends in the caret's list.
  std::pair<Place, Place> selection_range() const;
  void delete_selection();
  void delete_back();
  void insert_text(const std::u16string& text);
  void insert_control(std::shared_ptr<hwp::Control> control);
  // The next object's place in the stacking order: one above every object so far.
  int32_t next_z_order();
  void break_paragraph(uint8_t break_flags);
  void break_line();
  uint32_t shape_at_caret();
  uint32_t changed_shape(uint32_t id, const CharChange& change);
  void apply_char_change(const CharChange& change);
  void apply_char_change_in(hwp::Paragraph& p, std::size_t from, std::size_t to, const CharChange& change);
  bool range_all_bold();
  // Paragraphs the paragraph actions apply to: the block's cells, the selection, or the caret's.
  void for_each_target_paragraph(const std::function<void(hwp::Paragraph&)>& fn);
  void set_alignment(hwp::Align align);
  void apply_style(int style_id);
  void put_outline_number();
  void shift_right();
  void select_all();

  // Tables (table_editing.cpp).
  hwp::Table* current_table();
  hwp::TableCell* current_cell();
  void create_table(const ParameterSet& set);
  int32_t available_width();
  // Moves the caret to the grid square (row, col) of the innermost table.
  void enter_cell(int row, int col);
  bool table_move(const std::string& action);
  bool cell_block(const std::string& action);
  CellRect block_rect();
  CellRect expand_to_cells(CellRect r);
  std::vector<hwp::TableCell*> block_cells();
  bool set_block_borders(const std::array<std::optional<uint8_t>, 4>& sides, bool outer_only);
  void set_cell_side(hwp::TableCell& cell, int side, uint8_t type);
  bool merge_cells();
  bool clear_block_contents();
  void append_row();
  std::string cell_name();

  // Objects (objects.cpp).
  void insert_equation(const ParameterSet& set);
  void insert_endnote();
  bool close_ex();
  void number_endnotes();

  // Files (files.cpp).
  bool write_file(const std::string& path);

  hwp::Document doc_;
  // Where embedded pictures wait for the save (made with the first one); none when no
  // temporary file could be made, and they stay in memory.
  std::shared_ptr<hwp::BinStore> bin_store_;
  bool bin_store_failed_ = false;
  Place caret_;
  std::optional<Place> anchor_;  // selection start while a selection is on
  BlockMode block_ = BlockMode::None;
  int block_row_ = 0, block_col_ = 0;  // cell block anchor (grid square)
  std::optional<uint32_t> pending_shape_;  // shape for the next typed text
  std::map<std::string, ParameterSet> sets_;
  std::map<std::tuple<const hwp::Control*, int, int>, int> list_ids_;
  std::map<int, std::tuple<std::weak_ptr<hwp::Control>, int, int>> lists_by_id_;
  int next_list_id_ = 1;
  std::optional<int32_t> next_z_order_;  // counted from the document when first needed
  std::string save_path_;
  bool visible_ = false;
  bool quit_ = false;
  long message_box_mode_ = 0;
};

}  // namespace plimora::automation
