// Equations translated ahead of the composer: a few threads, each with its own copy of the
// replacement tables, make the plan of every formula the result names, in order, and estimate
// the size of each of its equations at the body's letter size; the composer takes each plan
// when it reaches its formula and types it. A plan is a pure function of the formula's text,
// so the document is the one the composer would have made; a formula that is not the next one
// listed (a number, a table cell, a formula the list missed) is translated by the composer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/ustring.h"
#include "equation/equation_options.h"
#include "equation/replacement_tables.h"
#include "equation/translator.h"
#include "hwp/equation_size.h"

namespace plimora::engine {

inline constexpr int kEquationThreads = 2;

struct PlannedEquation {
  equation::EquationPlan plan;
  // Sizes of its equation scripts (as the document model receives them) at `base_unit`.
  std::vector<std::pair<std::u16string, hwp::EquationExtent>> sizes;
  uint32_t base_unit = 0;
};

class EquationPrefetch {
 public:
  // `tables` must have its mathematical-mode map loaded (each thread copies it).
  EquationPrefetch(std::vector<ustring> fragments, const equation::ReplacementTables& tables,
                   equation::EquationOptions options, uint32_t base_unit, int threads);
  ~EquationPrefetch();
  EquationPrefetch(const EquationPrefetch&) = delete;
  EquationPrefetch& operator=(const EquationPrefetch&) = delete;

  // The plan of `fragment` when it is the next formula listed or one of the few after it
  // (those skipped are dropped), waiting for it if it is still being made; nothing otherwise.
  std::optional<PlannedEquation> take(const ustring& fragment);

  std::size_t taken() const { return taken_; }

 private:
  struct Slot {
    ustring fragment;
    bool done = false;
    bool failed = false;  // translating threw: the composer translates it and meets the error itself
    PlannedEquation result;
  };
  void work(equation::ReplacementTables& tables);  // the thread's own copy

  equation::EquationOptions options_;
  uint32_t base_unit_;
  std::vector<Slot> slots_;
  std::size_t next_ = 0;    // next slot to make
  std::size_t cursor_ = 0;  // next slot the composer may take
  std::size_t taken_ = 0;
  std::optional<std::size_t> waiting_for_;  // the slot the composer waits for
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable work_cv_, done_cv_;
  std::vector<std::thread> threads_;
};

// The formulas a block's marker text holds, in order, as the composer hands them to the
// translator: inline "$…$" (an escaped dollar inside as the equation's own) and display "\[…\]".
std::vector<ustring> formulas_of(const ustring& prepared_text);

}  // namespace plimora::engine
