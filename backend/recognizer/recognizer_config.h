// Configuration of plimora-recognizer, a JSON file:
// {
//   "listen": "127.0.0.1", "port": 9443,
//   "cert": "build/pki/server.crt", "key": "build/pki/server.key",   // empty: plain HTTP
//   "app_id": "...", "app_key": "...",            // required on every call but picture links
//   "storage": "/var/tmp/plimora-recognizer",      // uploaded PDFs and results
//   "base_path": "/v3/pdf/",                       // MATH_AP is https://host:port + base_path
//   "public_address": "https://127.0.0.1:9443",    // written into picture links
//   "split_seconds": 1.0, "working_seconds": 2.0,  // status progression
//   "script": "scripted.json"                      // optional, see status_script.h
// }
#pragma once

#include <string>

namespace plimora::recognizer {

struct RecognizerConfig {
  std::string listen = "127.0.0.1";
  int port = 9443;
  std::string cert, key;
  std::string app_id, app_key;
  std::string storage;
  std::string base_path = "/v3/pdf/";
  std::string public_address;
  double split_seconds = 1.0;
  double working_seconds = 2.0;
  std::string script;

  // Picture links: public_address + "/img/".
  std::string picture_base() const;
};

// Throws std::runtime_error naming the problem. Relative paths are taken from the config's folder.
RecognizerConfig read_recognizer_config(const std::string& path);

}  // namespace plimora::recognizer
