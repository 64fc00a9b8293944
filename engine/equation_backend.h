// What the composer asks of the equation side: typing one fragment as an equation, and the
// lite rewriting of mathematics into plain text. The translator bridge implements it over
// the equation library; tests may record the calls instead.
#pragma once

#include "automation/hwp_automation.h"
#include "core/ustring.h"
#include "equation/typing_host.h"

namespace plimora::engine {

class EquationBackend {
 public:
  virtual ~EquationBackend() = default;
  // `수식타이핑`: the fragment (with its "$" signs, if any) as an equation at the caret.
  virtual void 수식타이핑(automation::HwpAutomation& hwp, equation::TypingHost& host, const ustring& fragment,
                      double size, int se, const ustring& kind, bool centred) = 0;
  // `수식처리_lite`: mathematics rewritten as plain text.
  virtual ustring 수식처리_lite(const ustring& text) = 0;
  // `수식np처리`: the replacement step applied to every recognised line.
  virtual ustring 수식np처리(const ustring& text) = 0;
};

}  // namespace plimora::engine
