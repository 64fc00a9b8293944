#include "jobs/time_estimate.h"

#include <cmath>
#include <stdexcept>

#include "core/log.h"
#include "core/ustring.h"

namespace plimora::jobs {

std::string estimate_sentence(double seconds) {
  const std::string tail = " 정도 작업시간 소요 예정 입니다. 컴퓨터 환경에 따라 달라질 수 있습니다.";
  if (seconds > 60) return "약 " + std::to_string(static_cast<long long>(std::floor(seconds / 60))) + "분" + tail;
  const long long whole = std::max<long long>(1, static_cast<long long>(std::floor(seconds)));
  return "약 " + std::to_string(whole) + "초" + tail;
}

PagePlan plan_pages(const nlohmann::json& result, const std::string& start_text, const std::string& end_text,
                    double rate) {
  PagePlan plan;
  plan.start = start_text.empty() ? 1 : std::stoi(start_text);
  plan.end = end_text.empty() ? 0 : std::stoi(end_text);
  const auto pages = result.is_object() ? result.find("pages") : result.end();
  if (!result.is_object() || pages == result.end() || !pages->is_array()) {
    log_warning("JSON 데이터에 'pages'가 없거나 유효하지 않습니다.");
    return plan;
  }
  const int count = static_cast<int>(pages->size());
  if (count == 0) throw std::runtime_error("결과에 페이지가 없습니다");
  if (plan.end == 0 || plan.end > count) plan.end = count;
  // L: the result written out as text, counted in characters.
  const double length = static_cast<double>(from_utf8(result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)).size());
  plan.seconds = length / rate * (plan.end - plan.start + 1) / count;
  plan.estimate = estimate_sentence(plan.seconds);
  return plan;
}

}  // namespace plimora::jobs
