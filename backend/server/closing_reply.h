// An answer after which the connection ends: the request body the client may still be sending
// is never read (the library would otherwise read it as the next request).
#pragma once

#include "backend/server/http_answer.h"

namespace httplib {
struct Response;
}

namespace plimora::backend {

void reply_and_close(httplib::Response& res, const HttpAnswer& answer);

}  // namespace plimora::backend
