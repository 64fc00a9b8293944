// Request counters in the database: at most `limit` requests per bucket in each fixed window,
// shared by every back end on the database.
#pragma once

#include <string>

#include "backend/server/database.h"

namespace plimora::backend {

// Counts one request in the bucket's current window; false (and nothing counted) when the window
// already holds `limit` requests. Throws DatabaseError.
bool take_request(Connection& c, const std::string& bucket, int limit, long long window_seconds = 3600);

// Takes back one request counted by take_request in the current window.
void give_back(Connection& c, const std::string& bucket, long long window_seconds = 3600);
// Seconds until the current window ends.
long long window_left(long long window_seconds = 3600);

}  // namespace plimora::backend
