// The conversion modes of plimora-convert: a local result, a stored result by job id, or a PDF
// sent through the recognition service first.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace plimora::convert {

int run_conversion(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
void conversion_usage(std::ostream& err);

}  // namespace plimora::convert
