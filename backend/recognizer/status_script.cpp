#include "backend/recognizer/status_script.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace plimora::recognizer {

namespace fs = std::filesystem;

StatusScript StatusScript::load(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read script " + path);
  nlohmann::json j = nlohmann::json::parse(in);
  if (!j.is_object() || !j.contains("uploads") || !j["uploads"].is_array())
    throw std::runtime_error(path + ": expected {\"uploads\": [...]}");
  StatusScript s;
  const fs::path dir = fs::absolute(path).parent_path();
  for (const auto& u : j["uploads"]) {
    ScriptedUpload up;
    if (u.contains("statuses")) {
      if (!u["statuses"].is_array() || u["statuses"].empty())
        throw std::runtime_error(path + ": \"statuses\" must be a non-empty list");
      for (const auto& st : u["statuses"]) up.statuses.push_back(st);
    }
    if (u.contains("refuse_upload")) up.refuse_upload = u["refuse_upload"].get<bool>();
    if (u.contains("result")) {
      fs::path r = u["result"].get<std::string>();
      up.result_path = (r.is_absolute() ? r : dir / r).string();
    }
    s.uploads_.push_back(std::move(up));
  }
  return s;
}

std::optional<ScriptedUpload> StatusScript::for_upload(std::size_t index) const {
  if (index >= uploads_.size()) return std::nullopt;
  return uploads_[index];
}

}  // namespace plimora::recognizer
