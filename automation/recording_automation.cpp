#include "automation/recording_automation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/ustring.h"

namespace plimora::automation {

namespace {
std::string q(const std::string& s) { return value_to_string(Value(s)); }
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
}  // namespace

void RecordingAutomation::record(std::string line) { trace_.push_back(std::move(line)); }

void RecordingAutomation::query(std::string line) {
  if (trace_queries_) trace_.push_back(std::move(line));
}

void RecordingAutomation::check_failure(const std::string& call) const {
  if (std::find(failing_.begin(), failing_.end(), call) != failing_.end())
    throw HwpError("scripted failure: " + call);
}

bool RecordingAutomation::RegisterModule(const std::string& t, const std::string& n) {
  record("RegisterModule " + t + " " + n);
  check_failure("RegisterModule");
  return inner_ ? inner_->RegisterModule(t, n) : true;
}

bool RecordingAutomation::Open(const std::string& path, const std::string& format,
                               const std::string& arg) {
  record("Open " + q(path) + " " + q(format) + " " + q(arg));
  check_failure("Open");
  return inner_ ? inner_->Open(path, format, arg) : true;
}

void RecordingAutomation::SetMessageBoxMode(long mode) {
  record("SetMessageBoxMode " + std::to_string(mode));
  if (inner_) inner_->SetMessageBoxMode(mode);
}

void RecordingAutomation::SetWindowVisible(int index, bool visible) {
  record("Visible " + std::to_string(index) + " " + (visible ? "1" : "0"));
  if (inner_) inner_->SetWindowVisible(index, visible);
}

bool RecordingAutomation::SaveAs(const std::string& path) {
  record("SaveAs " + q(path));
  check_failure("SaveAs");
  return inner_ ? inner_->SaveAs(path) : true;
}

bool RecordingAutomation::Save(const std::string& path) {
  record("Save " + q(path));
  check_failure("Save");
  return inner_ ? inner_->Save(path) : true;
}

void RecordingAutomation::Quit() {
  record("Quit");
  if (inner_) inner_->Quit();
}

CaretPos RecordingAutomation::GetPos() {
  CaretPos p = inner_ ? inner_->GetPos() : caret_;
  if (trace_queries_)
    query("GetPos " + std::to_string(p.list) + " " + std::to_string(p.para) + " " + std::to_string(p.pos));
  return p;
}

bool RecordingAutomation::SetPos(const CaretPos& p) {
  record("SetPos " + std::to_string(p.list) + " " + std::to_string(p.para) + " " + std::to_string(p.pos));
  if (inner_) return inner_->SetPos(p);
  caret_ = p;
  return true;
}

bool RecordingAutomation::MovePos(int move_id, int para, int pos) {
  record("MovePos " + std::to_string(move_id) + " " + std::to_string(para) + " " + std::to_string(pos));
  if (inner_) return inner_->MovePos(move_id, para, pos);
  if (move_id == kMoveDocBegin) caret_ = CaretPos{};
  return true;
}

std::vector<std::string> RecordingAutomation::KeyIndicator() {
  if (inner_) {
    auto v = inner_->KeyIndicator();
    if (trace_queries_) query("KeyIndicator " + (v.empty() ? std::string() : v.back()));
    return v;
  }
  if (!cells_.empty()) {
    last_cell_ = cells_.front();
    cells_.pop_front();
  }
  // Same shape as the real answer: seq, count, ..., and last "(A1): 문자 입력".
  std::vector<std::string> v = {"1", "1", "1", "1", "1", "1", "1", "(" + last_cell_ + "): 문자 입력"};
  if (trace_queries_) query("KeyIndicator " + v.back());
  return v;
}

long long RecordingAutomation::PointToHwpUnit(double points) {
  long long v = inner_ ? inner_->PointToHwpUnit(points) : std::llround(points * 100.0);
  if (trace_queries_) query("PointToHwpUnit " + num(points));
  return v;
}

long long RecordingAutomation::HwpLineType(const std::string& name) {
  long long v = inner_ ? inner_->HwpLineType(name) : (name == "Solid" ? 1 : 0);
  if (trace_queries_) query("HwpLineType " + name);
  return v;
}

bool RecordingAutomation::Run(const std::string& action) {
  record("Run " + action);
  check_failure(action);
  return inner_ ? inner_->Run(action) : true;
}

ParameterSet& RecordingAutomation::HParameterSet(const std::string& set_name) {
  if (inner_) return inner_->HParameterSet(set_name);
  auto it = sets_.find(set_name);
  if (it == sets_.end()) it = sets_.emplace(set_name, ParameterSet(set_name)).first;
  return it->second;
}

bool RecordingAutomation::GetDefault(const std::string& action, ParameterSet& set) {
  if (trace_queries_) query("GetDefault " + action + " " + set.SetID());
  if (inner_) return inner_->GetDefault(action, set);
  set.Clear();
  return true;
}

bool RecordingAutomation::Execute(const std::string& action, ParameterSet& set) {
  std::string line = "Execute " + action + " " + set.SetID();
  std::string items = set.Describe();
  if (!items.empty()) line += " " + items;
  record(std::move(line));
  check_failure(action);
  if (inner_) return inner_->Execute(action, set);
  if (action == "InsertText") caret_.pos += static_cast<int>(from_utf8(set.ItemText("Text")).size());
  return true;
}

std::string RecordingAutomation::ActionSetId(const std::string& action) const {
  return inner_ ? inner_->ActionSetId(action) : HwpAutomation::ActionSetId(action);
}

ParameterSet RecordingAutomation::CreateSet(const std::string& action) {
  return inner_ ? inner_->CreateSet(action) : HwpAutomation::CreateSet(action);
}

bool RecordingAutomation::InsertPicture(const std::string& path, bool embedded, int size_option,
                                        bool reverse, bool watermark, int effect, double w, double h) {
  record("InsertPicture " + q(path) + " " + (embedded ? "1" : "0") + " " + std::to_string(size_option) +
         " " + (reverse ? "1" : "0") + " " + (watermark ? "1" : "0") + " " + std::to_string(effect) +
         " " + num(w) + " " + num(h));
  check_failure("InsertPicture");
  return inner_ ? inner_->InsertPicture(path, embedded, size_option, reverse, watermark, effect, w, h)
                : true;
}

}  // namespace plimora::automation
