#include "accounts/session.h"

#include "service/gateway_client.h"

namespace plimora {

Session& session() {
  static Session the_session;
  return the_session;
}

void start_session(const Session& values) {
  session() = values;
  set_session_token(values.pw);
}

}  // namespace plimora
