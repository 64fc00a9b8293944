// The gateway call as the window's job-page controllers use it, replaceable in tests.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "service/gateway_client.h"

namespace plimora::jobs {

using GatewayQuery = std::function<std::optional<GatewayAnswer>(const std::string& sql, const SqlParams& params)>;

// mysqll with the process-wide session.
inline GatewayQuery default_gateway_query() {
  return [](const std::string& sql, const SqlParams& params) { return mysqll(sql, params); };
}

// The first row of an answer, when it is a non-empty list of objects.
inline const GatewayAnswer* first_row(const std::optional<GatewayAnswer>& answer) {
  if (!answer || !answer->is_array() || answer->empty() || !(*answer)[0].is_object()) return nullptr;
  return &(*answer)[0];
}

// A column of a row as text (numbers written out; null and missing give "").
inline std::string column_text(const GatewayAnswer& row, const char* name) {
  auto it = row.find(name);
  if (it == row.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

}  // namespace plimora::jobs
