// plimora-convert --eq: translates one LaTeX fragment with a recording word processor and
// prints what was inserted, one line per item.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace plimora::convert {

// Arguments after "--eq": LATEX [--lite] [--set NAME=VALUE ...]. Returns the exit code.
int run_eq_probe(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace plimora::convert
