// Shared pieces of the equation tests: replacement tables and a translation that returns
// what was inserted.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "equation/insertion_recorder.h"
#include "equation/replacement_tables.h"
#include "equation/translator.h"

namespace plimora::equation::eqtest {

inline std::string fixture_path() { return std::string(PLIMORA_SOURCE_DIR) + "/tests/equation/replacements_fixture.json"; }

inline Json fixture_file() {
  std::ifstream in(fixture_path());
  std::stringstream s;
  s << in.rdbuf();
  return Json::parse(s.str());
}

// Tables whose mathematical-mode map touches nothing the examples hold.
inline ReplacementTables inert_tables() {
  Json file = Json::object();
  file["normal_mode_replacements"]["mathematical_mode"]["\\unusedcommand"] = "unused";
  return ReplacementTables::from_file(file);
}

inline std::vector<std::string> typed(ReplacementTables& tables, const EquationOptions& options,
                                      const std::string& fragment, bool centre = false,
                                      const char* kind = "글", double size = 10) {
  InsertionRecorder rec;
  수식타이핑(rec, rec, tables, options, from_utf8(fragment), size, 1, from_utf8(kind), centre);
  return rec.lines();
}

}  // namespace plimora::equation::eqtest
