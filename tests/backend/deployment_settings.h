// The client's service settings for a test deployment of the back end: its gateway, the gateway
// key and the deployment's CA.
#pragma once

#include "service/service_settings.h"
#include "tests/backend/backend_deployment.h"

namespace plimora::backend_test {

inline ServiceSettings client_settings(const Deployment& deployment) {
  ServiceSettings s;
  s.gateway_url = deployment.gateway_url();
  s.gateway_key = kGatewayKey;
  s.ca_file = deployment.ca_file();
  return s;
}

}  // namespace plimora::backend_test
