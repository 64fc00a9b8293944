#include "backend/recognizer/recognizer_config.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace plimora::recognizer {

namespace fs = std::filesystem;

std::string RecognizerConfig::picture_base() const { return public_address + "/img/"; }

RecognizerConfig read_recognizer_config(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
  const fs::path dir = fs::absolute(path).parent_path();
  auto rel = [&](const std::string& p) { return p.empty() || fs::path(p).is_absolute() ? p : (dir / p).string(); };
  RecognizerConfig c;
  c.listen = j.value("listen", c.listen);
  c.port = j.value("port", c.port);
  c.cert = rel(j.value("cert", std::string()));
  c.key = rel(j.value("key", std::string()));
  c.app_id = j.value("app_id", std::string());
  c.app_key = j.value("app_key", std::string());
  c.storage = rel(j.value("storage", std::string()));
  c.base_path = j.value("base_path", c.base_path);
  c.split_seconds = j.value("split_seconds", c.split_seconds);
  c.working_seconds = j.value("working_seconds", c.working_seconds);
  c.script = rel(j.value("script", std::string()));
  const std::string scheme = c.cert.empty() ? "http" : "https";
  c.public_address = j.value("public_address", scheme + "://" + c.listen + ":" + std::to_string(c.port));
  if (c.app_id.empty() || c.app_key.empty()) throw std::runtime_error(path + ": app_id and app_key are required");
  if (c.storage.empty()) throw std::runtime_error(path + ": storage folder is required");
  if (c.base_path.empty() || c.base_path.front() != '/' || c.base_path.back() != '/')
    throw std::runtime_error(path + ": base_path must start and end with '/'");
  if (c.public_address.find('-') != std::string::npos)
    throw std::runtime_error(path + ": public_address must hold no '-' (picture links carry the page after it)");
  return c;
}

}  // namespace plimora::recognizer
