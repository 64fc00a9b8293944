#include "backend/server/closing_reply.h"

#include <httplib.h>

namespace plimora::backend {

namespace {
// A connection is served by one worker thread from its first request to its last.
thread_local bool end_connection = false;
}  // namespace

void reply_and_close(httplib::Response& res, const HttpAnswer& answer) {
  res.status = answer.status;
  res.set_header("Connection", "close");
  res.set_content(answer.body, answer.content_type.c_str());
  end_connection = true;
}

bool take_connection_end() {
  const bool end = end_connection;
  end_connection = false;
  return end;
}

}  // namespace plimora::backend
