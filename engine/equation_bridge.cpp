#include "engine/equation_bridge.h"

#include "engine/job_options.h"
#include "equation/translator.h"
#include "hwp/equation_size_memo.h"

namespace plimora::engine {

void TranslatorEquations::수식타이핑(automation::HwpAutomation& hwp, equation::TypingHost& host,
                                   const ustring& fragment, double size, int se, const ustring& kind,
                                   bool centred) {
  std::optional<PlannedEquation> planned = prefetch_ ? prefetch_->take(fragment) : std::nullopt;
  if (!planned) {
    equation::수식타이핑(hwp, host, tables_, options_, fragment, size, se, kind, centred);
    return;
  }
  // Sizes estimated ahead wait for the document model only while this plan is typed.
  for (const auto& [script, extent] : planned->sizes) hwp::offer_equation_size(script, planned->base_unit, extent);
  try {
    equation::type_plan(hwp, host, options_, planned->plan, size, se, kind, centred);
  } catch (...) {
    for (const auto& s : planned->sizes) hwp::take_equation_size(s.first, planned->base_unit);
    throw;
  }
  for (const auto& s : planned->sizes) hwp::take_equation_size(s.first, planned->base_unit);
}

equation::EquationOptions JobOptions::equation_options() const {
  equation::EquationOptions e;
  e.수수 = 수수;
  e.한제 = 한제;
  if (rm) e.rm = from_utf8(*rm);
  e.sp = sp_on();
  e.수1 = 수1;
  e.수2 = 수2;
  e.수3 = 수3;
  if (!수식글꼴.empty()) e.수식글꼴 = from_utf8(수식글꼴);
  e.기본글크 = 기본글크;
  e.그중 = 그중_on();
  return e;
}

}  // namespace plimora::engine
