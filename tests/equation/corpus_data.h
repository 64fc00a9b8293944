// Data files of the corpus tests: the shipped replacement file, the keyword list of the
// equation-script reference and the LaTeX corpus.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/ustring.h"

namespace plimora::equation::testing {

// resources/latex_replacements.json of the source tree, parsed with its key order.
const nlohmann::ordered_json& shipped_replacement_file();
std::string keyword_list_path();
// The corpus fragments in file order, notes left out.
const std::vector<ustring>& latex_corpus();
// The distinct command names ("\alpha") that occur in the corpus.
std::vector<ustring> corpus_commands();

}  // namespace plimora::equation::testing
