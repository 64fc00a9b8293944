// `inflo`: the loop-guard report, one row (job id, guard code) in `태그Plimora무한` through the
// gateway. The answer is not looked at; the job goes on.
#pragma once

#include <string>

namespace plimora {

void inflo(const std::string& pdfid, const std::string& code);

}  // namespace plimora
