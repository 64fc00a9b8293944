#include "hwp/equation_size_memo.h"

#include <map>
#include <mutex>
#include <utility>

namespace plimora::hwp {

namespace {
struct Memo {
  std::mutex mutex;
  // The same script may be offered more than once before it is taken.
  std::multimap<std::pair<std::u16string, uint32_t>, EquationExtent> sizes;
};

Memo& memo() {
  static Memo m;
  return m;
}
}  // namespace

void offer_equation_size(const std::u16string& script, uint32_t base_unit, const EquationExtent& extent) {
  Memo& m = memo();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (m.sizes.size() >= kEquationSizeMemoLimit) return;
  m.sizes.emplace(std::make_pair(script, base_unit), extent);
}

std::optional<EquationExtent> take_equation_size(const std::u16string& script, uint32_t base_unit) {
  Memo& m = memo();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (m.sizes.empty()) return std::nullopt;
  const auto it = m.sizes.find(std::make_pair(script, base_unit));
  if (it == m.sizes.end()) return std::nullopt;
  const EquationExtent e = it->second;
  m.sizes.erase(it);
  return e;
}

EquationExtent equation_size(const std::u16string& script, uint32_t base_unit) {
  if (auto e = take_equation_size(script, base_unit)) return *e;
  return estimate_equation_size(script, base_unit);
}

}  // namespace plimora::hwp
