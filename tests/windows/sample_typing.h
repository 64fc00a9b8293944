// Types a recognition-result fixture the way a conversion job does (reader, composer,
// equation translator and insertion) onto any automation object: the same input for the
// recording automation and for the COM object.
#pragma once

#include <string>
#include <vector>

#include "automation/hwp_automation.h"

namespace plimora::wintest {

struct Sample {
  std::string name;
  std::string fixture;  // file in tests/fixtures
  int pages = 1;
  std::vector<std::string> options;  // JobOptions assignments
  std::vector<std::string> cells;    // what KeyIndicator reports, in turn
};

// The samples of the checks and the benchmark; the first is the sample exam.
const std::vector<Sample>& samples();

// Number of blocks that failed (0 when all were typed).
int type_sample(automation::HwpAutomation& hwp, const Sample& sample);

}  // namespace plimora::wintest
