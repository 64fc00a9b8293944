#include "eq_probe.h"

#include <optional>

#include "core/app_mode.h"
#include "core/ustring.h"
#include "equation/insertion_recorder.h"
#include "equation/replacement_tables.h"
#include "equation/translator.h"

namespace plimora::convert {

namespace {

// One line on standard error for a wrong command line.
constexpr const char* kUsage = "(usage: plimora-convert --eq LATEX [--lite] [--set NAME=VALUE ...]; see plimora-convert --help)\n";

std::optional<int> to_int(const std::string& v) {
  try {
    std::size_t used = 0;
    int n = std::stoi(v, &used);
    if (used != v.size()) return std::nullopt;
    return n;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Applies NAME=VALUE; false when the name or the value is not understood.
bool set_option(equation::EquationOptions& o, const std::string& assignment, std::string& why) {
  std::size_t eq = assignment.find('=');
  if (eq == std::string::npos) {
    why = "expected NAME=VALUE: " + assignment;
    return false;
  }
  std::string name = assignment.substr(0, eq), value = assignment.substr(eq + 1);
  if (name == "rm") {
    o.rm = U(value);
    return true;
  }
  auto n = to_int(value);
  if (!n) {
    why = "not a number: " + assignment;
    return false;
  }
  // Check states: any non-zero value counts as on (2).
  int state = *n != 0 ? 2 : 0;
  if (name == "수수") o.수수 = *n != 0 ? 1 : 0;
  else if (name == "한제") o.한제 = *n != 0;
  else if (name == "sp") o.sp = *n != 0;
  else if (name == "수1") o.수1 = state;
  else if (name == "수2") o.수2 = state;
  else if (name == "수3") o.수3 = state;
  else if (name == "그중") o.그중 = *n != 0;
  else {
    why = "unknown option: " + name;
    return false;
  }
  return true;
}

}  // namespace

int run_eq_probe(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::optional<std::string> latex;
  bool lite = false;
  equation::EquationOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--lite") {
      lite = true;
    } else if (a == "--set") {
      std::string why;
      if (i + 1 >= args.size() || !set_option(options, args[++i], why)) {
        err << "plimora-convert: " << (why.empty() ? "--set needs NAME=VALUE" : why) << " " << kUsage;
        return 2;
      }
    } else if (!latex) {
      latex = a;
    } else {
      err << "plimora-convert: unexpected argument " << a << " " << kUsage;
      return 2;
    }
  }
  if (!latex) {
    err << "plimora-convert: --eq needs a LaTeX fragment " << kUsage;
    return 2;
  }

  const ustring fragment = U(*latex);
  equation::ReplacementTables tables;
  equation::InsertionRecorder recorder;
  is_lite_mode = lite;
  if (lite) {
    // Lite mode types mathematics as text through lite processing.
    recorder.워딩(tables.수식처리_lite(fragment), 10, U"글");
  } else {
    // Display mathematics (no "$") is centred when 그중 is on, as the composer does.
    bool display = fragment.find(U'$') == npos;
    equation::수식타이핑(recorder, recorder, tables, options, fragment, 10, 0, U"글",
                         display && options.그중);
  }
  for (const std::string& line : recorder.lines()) out << line << "\n";
  return 0;
}

}  // namespace plimora::convert
