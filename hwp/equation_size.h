// An estimate of the size an equation script takes on the page, for the object's box; the
// word processor lays the equation out again when it draws it.
#pragma once

#include <cstdint>
#include <string>

namespace plimora::hwp {

struct EquationExtent {
  uint32_t width = 0;    // HWP units
  uint32_t height = 0;   // HWP units
  int16_t baseline = 85; // baseline position, percent of the height from the top
};

// `base_unit` is the letter size in 1/100 pt (which is one HWP unit per 1/100 pt).
EquationExtent estimate_equation_size(const std::u16string& script, uint32_t base_unit);

}  // namespace plimora::hwp
