// Equation sizes worked out ahead, on other threads, for scripts about to be inserted: each
// offered size is taken once by make_equation, which otherwise estimates it itself. The size
// is a pure function of the script and the base unit, so a taken size is the one it would
// have estimated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hwp/equation_size.h"

namespace plimora::hwp {

// Keeps at most kEquationSizeMemoLimit sizes; further offers are dropped until some are taken.
inline constexpr std::size_t kEquationSizeMemoLimit = 8192;
void offer_equation_size(const std::u16string& script, uint32_t base_unit, const EquationExtent& extent);
std::optional<EquationExtent> take_equation_size(const std::u16string& script, uint32_t base_unit);
// The offered size, or the estimate.
EquationExtent equation_size(const std::u16string& script, uint32_t base_unit);

}  // namespace plimora::hwp
