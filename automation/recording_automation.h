// An automation object that keeps every call as a readable trace line. Alone it answers
// queries with plausible values (a caret that moves with inserted text, a scripted cell for
// KeyIndicator); given an inner object it forwards every call and returns the inner answers.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "automation/hwp_automation.h"

namespace plimora::automation {

class RecordingAutomation : public HwpAutomation {
 public:
  explicit RecordingAutomation(HwpAutomation* inner = nullptr) : inner_(inner) {}

  // The trace, one line per call, e.g. "Run BreakPara",
  // "Execute CharShape HCharShape Height=1000", "InsertPicture \"a.png\" 1 1 0 0 0 30 20".
  const std::vector<std::string>& trace() const { return trace_; }
  void clear_trace() { trace_.clear(); }
  // Also record queries (GetPos, KeyIndicator, PointToHwpUnit, HwpLineType, GetDefault).
  void set_trace_queries(bool on) { trace_queries_ = on; }
  // Without an inner object: the cell KeyIndicator reports next ("B3"); once the queue is
  // empty the last one given stays (default "A1").
  void push_key_indicator_cell(const std::string& cell) { cells_.push_back(cell); }
  // Make the named action or call fail by throwing HwpError (after recording it; the inner
  // object is not called).
  void fail_on(const std::string& call) { failing_.push_back(call); }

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
  std::string ActionSetId(const std::string& action) const override;
  ParameterSet CreateSet(const std::string& action) override;
  bool InsertPicture(const std::string& path, bool embedded, int size_option, bool reverse,
                     bool watermark, int effect, double width_mm, double height_mm) override;

 private:
  void record(std::string line);
  void query(std::string line);
  void check_failure(const std::string& call) const;

  HwpAutomation* inner_;
  std::vector<std::string> trace_;
  bool trace_queries_ = false;
  std::deque<std::string> cells_;
  std::string last_cell_ = "A1";
  std::vector<std::string> failing_;
  std::map<std::string, ParameterSet> sets_;
  CaretPos caret_;
};

}  // namespace plimora::automation
