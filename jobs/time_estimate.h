// The launcher's page range and time estimate for one job, from its stored result.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace plimora::jobs {

struct PagePlan {
  int start = 1;            // first page, 1-based
  int end = 0;              // last page; the result's page count when given as 0 or past the end
  std::string estimate;     // the sentence shown on the working page; empty without a page list
  double seconds = 0;       // the estimate itself
};

// start_text / end_text: the page fields as typed (empty: 1 and the last page).
// rate: result characters the word processor types per second.
// Throws std::runtime_error when the result's page list is empty (nothing to estimate from).
PagePlan plan_pages(const nlohmann::json& result, const std::string& start_text, const std::string& end_text,
                    double rate);

// "약 N분 …" above a minute, else "약 N초 …" (at least 1 second).
std::string estimate_sentence(double seconds);

}  // namespace plimora::jobs
