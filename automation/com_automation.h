// The installed word processor behind the automation interface: its COM object
// "HWPFrame.HwpObject" driven through IDispatch. Windows only; COM must be initialised on the
// calling thread (single-threaded apartment) before construction, and the object is used on
// that thread only.
#pragma once

#ifdef _WIN32

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "automation/hwp_automation.h"

namespace plimora::automation {

class ComAutomation : public HwpAutomation {
 public:
  // Creates the word processor's object; HwpError when it is not installed or does not start.
  ComAutomation();
  ~ComAutomation() override;
  ComAutomation(const ComAutomation&) = delete;
  ComAutomation& operator=(const ComAutomation&) = delete;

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
  // GetDefault and Execute work on the object's set behind `set` (its own sets, sets made by
  // CreateSet); a set made by hand gets one from CreateAction(action) first.
  bool GetDefault(const std::string& action, ParameterSet& set) override;
  bool Execute(const std::string& action, ParameterSet& set) override;

  bool InsertPicture(const std::string& path, bool embedded, int size_option, bool reverse,
                     bool watermark, int effect, double width_mm, double height_mm) override;

  ParameterSet CreateSet(const std::string& action) override;

  class Dispatch;

 private:
  Dispatch& haction();
  // CreateAction(action), made once per action name.
  std::shared_ptr<Dispatch> action_object(const std::string& action);

  // Sub-objects are fetched once and kept for the object's life: each fetch is a call into
  // the word processor's process.
  std::shared_ptr<Dispatch> hwp_;
  std::shared_ptr<Dispatch> haction_;
  std::shared_ptr<Dispatch> hparameter_set_;
  std::shared_ptr<Dispatch> windows_;
  std::map<std::string, std::shared_ptr<Dispatch>> actions_;
  // The object's own parameter sets by name ("HCharShape"), each bound to the object's
  // HParameterSet.<name>.HSet: every write goes to the object as it is made.
  std::map<std::string, ParameterSet> sets_;
};

// Points the word processor's file-path security module at `dll_path` (the string value
// FilePathCheckerModule under HKCU\Software\HNC\HwpAutomation\Modules, key created if missing),
// unless it already holds it. Run at each sign-in; a failure is logged as
// "레지스트리 작업 중 오류 발생: " and the error, and false is returned.
bool register_file_path_checker(const std::string& dll_path);

}  // namespace plimora::automation

#endif  // _WIN32
