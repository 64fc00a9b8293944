// LaTeX mathematics to equation script, inserted at the caret.
#pragma once

#include <vector>

#include "automation/hwp_automation.h"
#include "core/ustring.h"
#include "equation/equation_options.h"
#include "equation/replacement_tables.h"
#include "equation/typing_host.h"

namespace plimora::equation {

// Translates one fragment (inline mathematics with its "$", display mathematics without
// "\[" "\]") and inserts it: equation objects through 수식입력, plain text through
// host.워딩, breaks through host.엔터("\p", se). Keeps no state between calls.
void 수식타이핑(automation::HwpAutomation& hwp, TypingHost& host, ReplacementTables& tables,
               const EquationOptions& options, const ustring& fragment, double font_size, int se,
               const ustring& kind, bool c정렬 = false);

// What typing a fragment inserts, worked out without a document: a pure function of the
// fragment, the options and the replacement tables, so it can be made ahead on another thread
// (with tables of its own) and typed later with the same result.
struct EquationPlan {
  enum class Kind { Equation, Text, Break };
  struct Step {
    Kind kind;
    ustring text;          // the script, the plain text or the break marker
    bool centred = false;  // an equation that takes the caller's centring
  };
  std::vector<Step> steps;
};
EquationPlan plan_fragment(ReplacementTables& tables, const EquationOptions& options, const ustring& fragment);
// Types a plan as 수식타이핑 would have typed its fragment.
void type_plan(automation::HwpAutomation& hwp, TypingHost& host, const EquationOptions& options,
               const EquationPlan& plan, double font_size, int se, const ustring& kind, bool c정렬 = false);

// The script the rewrites make of one fragment, before it is split into equations and
// text (a text group is never typed apart here). For tests and measurement.
ustring translate_script(ReplacementTables& tables, const EquationOptions& options,
                         const ustring& fragment);

}  // namespace plimora::equation
