// The relay's routes on the back end's HTTP server.
#pragma once

#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace plimora::backend {

class RecognitionRelay;
struct RecognitionConfig;

// The paths of the upload route ("/v3/pdf/" and "/v3/pdf"); none without a service.
std::vector<std::string> relay_upload_paths(const RecognitionConfig& config);

// Upload, status and result under the service's own path, the result store and delete.
void add_recognition_relay_routes(httplib::Server& http, const RecognitionConfig& config, RecognitionRelay& relay);

}  // namespace plimora::backend
