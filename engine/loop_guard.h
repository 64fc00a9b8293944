// The loop-guard report (`inflo`): a runaway loop in a job is cut short and reported with
// the job id and a code ("1" from the reader, "2" from the composer). The gateway plugs its
// implementation in; the job never waits on the result.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace plimora::engine {

class LoopGuardReporter {
 public:
  virtual ~LoopGuardReporter() = default;
  virtual void inflo(const std::string& pdfid, const std::string& code) = 0;
};

// Keeps the reports in memory (tests, benchmark, fuzzing).
class RecordingLoopGuard : public LoopGuardReporter {
 public:
  void inflo(const std::string& pdfid, const std::string& code) override {
    reports.emplace_back(pdfid, code);
  }
  std::vector<std::pair<std::string, std::string>> reports;
};

}  // namespace plimora::engine
