#include "jobs/local_pdf_map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QString>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/private_file.h"
#include "core/log.h"

namespace plimora::jobs {

namespace fs = std::filesystem;

namespace {

std::mutex& map_mutex() {
  static std::mutex m;
  return m;
}

nlohmann::ordered_json read_map(const std::string& file) {
  std::ifstream in(fs::u8path(file), std::ios::binary);
  if (!in) return nlohmann::ordered_json::object();
  std::stringstream text;
  text << in.rdbuf();
  auto j = nlohmann::ordered_json::parse(text.str(), nullptr, false);
  if (!j.is_object()) {
    log_warning("PDF 경로 기록 파일을 읽을 수 없어 새로 만듭니다: " + file);
    return nlohmann::ordered_json::object();
  }
  return j;
}

}  // namespace

std::string local_pdf_map_path() {
  return (QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/pdf-paths.json").toStdString();
}

LocalPdfMap::LocalPdfMap(std::string file) : file_(std::move(file)) {}

bool LocalPdfMap::remember(const std::string& pdfid, const std::string& path) {
  if (pdfid.empty() || path.empty()) return false;
  std::error_code ec;
  fs::path full = fs::absolute(fs::u8path(path), ec);
  if (ec) full = fs::u8path(path);
  const std::lock_guard<std::mutex> lock(map_mutex());
  nlohmann::ordered_json map = read_map(file_);
  map.erase(pdfid);
  map[pdfid] = full.lexically_normal().u8string();
  while (map.size() > kMaxEntries) map.erase(map.begin());
  std::string error;
  if (!write_private_file(file_, map.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", error)) {
    log_error("PDF 경로 기록 실패: " + file_ + " (" + error + ")");
    return false;
  }
  return true;
}

std::string LocalPdfMap::path_of(const std::string& pdfid) const {
  const std::lock_guard<std::mutex> lock(map_mutex());
  const nlohmann::ordered_json map = read_map(file_);
  auto it = map.find(pdfid);
  return it != map.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string path_placeholder(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string figure_source_path(const std::string& mapped, const std::string& row_path) {
  if (!mapped.empty()) return mapped;
  auto sep = [](char c) { return c == '/' || c == '\\'; };
  const bool absolute = (!row_path.empty() && sep(row_path[0])) ||
                        (row_path.size() >= 3 && std::isalpha(static_cast<unsigned char>(row_path[0])) &&
                         row_path[1] == ':' && sep(row_path[2]));
  return absolute ? row_path : std::string();
}

}  // namespace plimora::jobs
