// A recording word processor that is also the typing host, keeping what a translation
// inserted in order: equation objects, plain text and breaks. Used by the probe, the tests
// and the benchmark.
#pragma once

#include <string>
#include <vector>

#include "automation/recording_automation.h"
#include "core/ustring.h"
#include "equation/typing_host.h"

namespace plimora::equation {

class InsertionRecorder : public automation::RecordingAutomation, public TypingHost {
 public:
  enum class Kind { Equation, Text, Break };
  struct Item {
    Kind kind;
    ustring text;  // the script, the plain text or the break marker
    double size = 0;  // font size of text; base size of an equation
    bool operator==(const Item& o) const { return kind == o.kind && text == o.text; }
  };

  bool Execute(const std::string& action, automation::ParameterSet& set) override;
  void 워딩(const ustring& text, double size, const ustring& kind) override;
  void 엔터(const ustring& marker, int se) override;

  const std::vector<Item>& items() const { return items_; }
  void clear() {
    items_.clear();
    clear_trace();
  }
  // One line per item: "EQ\tscript", "TEXT\ttext", "BREAK\tmarker".
  std::vector<std::string> lines() const;

 private:
  std::vector<Item> items_;
};

}  // namespace plimora::equation
