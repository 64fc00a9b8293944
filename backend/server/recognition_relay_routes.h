// The relay's routes on the back end's HTTP server.
#pragma once

namespace httplib {
class Server;
}

namespace plimora::backend {

class RecognitionRelay;
struct RecognitionConfig;

// Upload, status and result under the service's own path, the result store and delete.
void add_recognition_relay_routes(httplib::Server& http, const RecognitionConfig& config, RecognitionRelay& relay);

}  // namespace plimora::backend
