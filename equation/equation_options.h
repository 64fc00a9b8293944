// Per-job options the equation translator and equation insertion read.
#pragma once

#include "core/ustring.h"

namespace plimora::equation {

struct EquationOptions {
  int 수수 = 1;                      // 0: a fragment of digits only is typed as plain text
  bool 한제 = false;                 // text without Latin letters inside mathematics as plain text
  ustring rm = U"[문서기준]";        // "[문서기준]", "[수식글꼴제외]" or "[rm문자+수식글꼴]"
  bool sp = true;                    // wide spacing around commas
  int 수1 = 2;                       // 0 or 2: one equation per line
  int 수2 = 0;                       // 0 or 2: split at "="
  int 수3 = 0;                       // 0 or 2: split at ","
  ustring 수식글꼴 = U"HYhwpEQ";     // "HYhwpEQ" or "HancomEQN"
  double 기본글크 = 10;              // base font size in points (equations in table cells)
  bool 그중 = true;                  // centre display equations (read by the caller)
};

}  // namespace plimora::equation
