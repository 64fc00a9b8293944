// A small document holding one of everything the conversion writes: styled and bold runs,
// an outline heading, an inline equation, a table with a merged cell and its own borders,
// a picture, an endnote, a column break and a page break, in a two-column A4 section.
#pragma once

#include <vector>

#include "hwp/document.h"

namespace plimora::hwp::testing {

// A 1 x 1 PNG image.
std::vector<uint8_t> tiny_png();

struct FixtureOptions {
  bool equations = true;
};
Document make_fixture(const FixtureOptions& options = {});

}  // namespace plimora::hwp::testing
