#include "service/loop_guard_report.h"

#include "service/gateway_client.h"
#include "service/statements.h"

namespace plimora {

void inflo(const std::string& pdfid, const std::string& code) { mysqll(sql::kInsertLoopGuard, {pdfid, code}); }

}  // namespace plimora
