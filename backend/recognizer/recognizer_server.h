// The HTTP(S) face of the recognition stand-in: maps the service's contract onto
// RecognitionService.
#pragma once

#include <httplib.h>

#include <memory>

#include "backend/recognizer/recognition_service.h"

namespace plimora::recognizer {

// A server with every route installed; TLS when the configuration names a certificate.
std::unique_ptr<httplib::Server> make_server(const RecognizerConfig& config, RecognitionService& service);

}  // namespace plimora::recognizer
