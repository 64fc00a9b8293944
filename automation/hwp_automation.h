// The word-processor automation interface the engine drives: one object per job,
// used only on the job's thread. Implementations: RecordingAutomation (a trace of calls),
// the document model (writes HWP 5.0 files), and the COM object on Windows.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/parameter_set.h"

namespace plimora::automation {

// Every failure of the word processor reaches the caller as this exception.
class HwpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A caret position as GetPos gives it: list (0 = body, others = cells, notes), paragraph, offset.
struct CaretPos {
  int list = 0;
  int para = 0;
  int pos = 0;
  bool operator==(const CaretPos& o) const { return list == o.list && para == o.para && pos == o.pos; }
};

// MovePos codes the engine uses.
enum MoveId : int { kMoveDocBegin = 2, kMoveDocEnd = 3, kMoveLineEnd = 23 };

class HwpAutomation;

// The object CreateAction returns ("TableCreate"): CreateSet, GetDefault, Execute.
class Action {
 public:
  Action(HwpAutomation& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
  ParameterSet CreateSet() const;  // the owner's CreateSet(name)
  void GetDefault(ParameterSet& set) const;
  bool Execute(ParameterSet& set) const;
  const std::string& name() const { return name_; }

 private:
  HwpAutomation& owner_;
  std::string name_;
};

class HwpAutomation {
 public:
  virtual ~HwpAutomation() = default;

  // Session and files.
  virtual bool RegisterModule(const std::string& module_type, const std::string& module_name) = 0;
  virtual bool Open(const std::string& path, const std::string& format, const std::string& arg) = 0;
  virtual void SetMessageBoxMode(long mode) = 0;
  // XHwpWindows.Item(index).Visible
  virtual void SetWindowVisible(int index, bool visible) = 0;
  // False is failure.
  virtual bool SaveAs(const std::string& path) = 0;
  // Writes to the file of the last SaveAs.
  virtual bool Save(const std::string& path) = 0;
  virtual void Quit() = 0;

  // Caret.
  virtual CaretPos GetPos() = 0;
  virtual bool SetPos(const CaretPos& pos) = 0;
  virtual bool MovePos(int move_id, int para = 0, int pos = 0) = 0;
  // Its last element holds, in parentheses, the caret's cell as column letter and row number.
  virtual std::vector<std::string> KeyIndicator() = 0;

  // Units and constants.
  virtual long long PointToHwpUnit(double points) = 0;
  virtual long long HwpLineType(const std::string& name) = 0;

  // HAction.Run: a named action without parameters.
  virtual bool Run(const std::string& action) = 0;
  // HParameterSet.<name>.HSet: the object's own parameter set of that name ("HCharShape", ...).
  virtual ParameterSet& HParameterSet(const std::string& set_name) = 0;
  // HAction.GetDefault / HAction.Execute with a parameter set.
  virtual bool GetDefault(const std::string& action, ParameterSet& set) = 0;
  virtual bool Execute(const std::string& action, ParameterSet& set) = 0;
  // The parameter set id an action takes ("TableCreate" -> "TableCreation").
  virtual std::string ActionSetId(const std::string& action) const;
  // CreateAction(action).CreateSet(): a new set of the action's id.
  virtual ParameterSet CreateSet(const std::string& action);
  Action CreateAction(const std::string& action) { return Action(*this, action); }

  // InsertPicture(path, embedded, size option, reverse, watermark, effect, width mm, height mm).
  virtual bool InsertPicture(const std::string& path, bool embedded, int size_option, bool reverse,
                             bool watermark, int effect, double width_mm, double height_mm) = 0;

  // Shorthand for the GetDefault / write / Execute pattern on the object's own set.
  ParameterSet& Prepare(const std::string& action, const std::string& set_name);
};

// Convenience used by every typing operation: HInsertText with Text = text.
bool InsertText(HwpAutomation& hwp, const std::string& utf8_text);
// CharShape with Height = PointToHwpUnit(points).
bool SetCharHeight(HwpAutomation& hwp, double points);

}  // namespace plimora::automation
