#include "backend/server/closing_reply.h"

#include <httplib.h>

#include <memory>

namespace plimora::backend {

void reply_and_close(httplib::Response& res, const HttpAnswer& answer) {
  res.status = answer.status;
  res.set_header("Connection", "close");
  auto body = std::make_shared<std::string>(answer.body);
  // The body is written whole; the provider's "false" then makes the library drop the connection.
  res.set_content_provider(body->size(), answer.content_type.c_str(),
                           [body](size_t offset, size_t length, httplib::DataSink& sink) {
                             sink.write(body->data() + offset, length);
                             return false;
                           });
}

}  // namespace plimora::backend
