#include "equation/insertion_recorder.h"

#include "equation/insertion.h"

namespace plimora::equation {

bool InsertionRecorder::Execute(const std::string& action, automation::ParameterSet& set) {
  if (action == kEqAction)
    items_.push_back({Kind::Equation, from_utf8(set.ItemText(kEqString)),
                      static_cast<double>(set.ItemInt(kEqBaseUnit)) / 100.0});
  return RecordingAutomation::Execute(action, set);
}

void InsertionRecorder::워딩(const ustring& text, double size, const ustring&) {
  items_.push_back({Kind::Text, text, size});
}

void InsertionRecorder::엔터(const ustring& marker, int) { items_.push_back({Kind::Break, marker, 0}); }

std::vector<std::string> InsertionRecorder::lines() const {
  std::vector<std::string> out;
  out.reserve(items_.size());
  for (const Item& it : items_) {
    const char* tag = it.kind == Kind::Equation ? "EQ\t" : it.kind == Kind::Text ? "TEXT\t" : "BREAK\t";
    out.push_back(tag + to_utf8(it.text));
  }
  return out;
}

}  // namespace plimora::equation
