// `inflo`: the loop-guard report, one row (job id, guard code) in `태그Plimora무한` through the
// gateway. The answer is not looked at; the job goes on.
#pragma once

#include <string>

#include "engine/loop_guard.h"

namespace plimora {

void inflo(const std::string& pdfid, const std::string& code);

// The engine's reporter interface on the gateway.
class GatewayLoopGuard : public engine::LoopGuardReporter {
 public:
  void inflo(const std::string& pdfid, const std::string& code) override { plimora::inflo(pdfid, code); }
};

}  // namespace plimora
