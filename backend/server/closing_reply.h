// An answer after which the connection ends: the request body the client may still be sending
// is never read (the library would otherwise read it as the next request). The connection loop
// (http_listener.cpp) asks after each request whether its handler wanted the connection ended.
#pragma once

#include "backend/server/http_answer.h"

namespace httplib {
struct Response;
}

namespace plimora::backend {

// Answers with "Connection: close" and marks the connection of this thread to be ended.
void reply_and_close(httplib::Response& res, const HttpAnswer& answer);

// Whether the last request handled on this thread asked for its connection to end; clears it.
bool take_connection_end();

}  // namespace plimora::backend
