#include "corpus_data.h"

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "core/unicode_class.h"

namespace plimora::equation::testing {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream body;
  body << in.rdbuf();
  return body.str();
}

}  // namespace

const nlohmann::ordered_json& shipped_replacement_file() {
  static const nlohmann::ordered_json file =
      nlohmann::ordered_json::parse(read_file(std::string(PLIMORA_SOURCE_DIR) + "/resources/latex_replacements.json"));
  return file;
}

std::string keyword_list_path() { return std::string(PLIMORA_EQUATION_DATA_DIR) + "/hwp_script_keywords.txt"; }

const std::vector<ustring>& latex_corpus() {
  static const std::vector<ustring> corpus = [] {
    std::vector<ustring> lines;
    std::istringstream in(read_file(std::string(PLIMORA_EQUATION_DATA_DIR) + "/latex_corpus.txt"));
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line.rfind("# ", 0) == 0) continue;
      lines.push_back(U(line));
    }
    return lines;
  }();
  return corpus;
}

std::vector<ustring> corpus_commands() {
  std::set<ustring> names;
  for (const auto& f : latex_corpus()) {
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (f[i] != U'\\') continue;
      std::size_t j = i + 1;
      while (j < f.size() && is_ascii_letter(f[j])) ++j;
      if (j > i + 1) names.insert(f.substr(i, j - i));
    }
  }
  return {names.begin(), names.end()};
}

}  // namespace plimora::equation::testing
