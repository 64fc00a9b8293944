// bench_convert_compare BEFORE.hwp AFTER.hwp: whether every stream of the two documents holds
// the same bytes once inflated, the summary information (which holds the time of saving)
// aside. Prints each stream that differs; exit status 0 when none does, 1 otherwise.
#include <exception>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "hwp/compound_file.h"
#include "hwp/deflate.h"

namespace {

std::vector<uint8_t> inflated(const std::vector<uint8_t>& bytes) {
  try {
    return plimora::hwp::inflate_raw(bytes);
  } catch (const std::exception&) {
    return bytes;  // stored as it is
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: bench_convert_compare BEFORE.hwp AFTER.hwp\n";
    return 2;
  }
  try {
    const auto before = plimora::hwp::read_compound_file(argv[1]);
    const auto after = plimora::hwp::read_compound_file(argv[2]);
    std::set<std::string> names;
    for (const auto& s : before) names.insert(s.first);
    for (const auto& s : after) names.insert(s.first);
    int differing = 0, compared = 0;
    for (const auto& name : names) {
      if (name.find("SummaryInformation") != std::string::npos) continue;
      auto b = before.find(name), a = after.find(name);
      if (b == before.end() || a == after.end()) {
        std::cout << name << ": only in " << (b == before.end() ? argv[2] : argv[1]) << "\n";
        ++differing;
        continue;
      }
      ++compared;
      const auto x = inflated(b->second), y = inflated(a->second);
      if (x != y) {
        std::size_t at = 0;
        while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
        std::cout << name << ": differs at byte " << at << " (" << x.size() << " and " << y.size() << " bytes)\n";
        ++differing;
      }
    }
    std::cout << compared << " streams compared, " << differing << " differ\n";
    return differing == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "bench_convert_compare: " << e.what() << "\n";
    return 2;
  }
}
