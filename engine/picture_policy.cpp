#include "engine/picture_policy.h"

#include "engine/picture_check.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "core/safe_links.h"

namespace plimora::engine {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string host_of(const std::string& entry) {
  if (entry.find("://") != std::string::npos) return https_host(entry);
  std::string h = lower(entry);
  const auto end = h.find_first_of("/?#");
  if (end != std::string::npos) h = h.substr(0, end);
  if (!h.empty() && h.front() != '[') {
    const auto colon = h.find(':');
    if (colon != std::string::npos) h = h.substr(0, colon);
  }
  return h;
}

}  // namespace

PicturePolicy PicturePolicy::for_hosts(const std::vector<std::string>& entries) {
  PicturePolicy p;
  for (const std::string& e : entries) {
    const std::string h = host_of(e);
    if (!h.empty() && std::find(p.hosts.begin(), p.hosts.end(), h) == p.hosts.end()) p.hosts.push_back(h);
  }
  return p;
}

std::string picture_refusal(const PicturePolicy& policy, const std::string& url) {
  if (!is_https_link(url)) return "https 주소가 아닌 그림: " + url;
  const std::string host = https_host(url);
  if (std::find(policy.hosts.begin(), policy.hosts.end(), host) == policy.hosts.end())
    return "허용되지 않은 호스트의 그림: " + host;
  return {};
}

namespace {
void check_header_size(QImageReader& reader, long long max_pixels, const std::string& path) {
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) throw std::runtime_error("picture size cannot be read: " + path);
  const long long pixels = static_cast<long long>(size.width()) * size.height();
  if (max_pixels > 0 && pixels > max_pixels)
    throw std::runtime_error("picture too large: " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
}
}  // namespace

void check_bounded_picture(const std::string& path, long long max_pixels) {
  check_picture(path);
  QImageReader reader(QString::fromStdString(path));
  check_header_size(reader, max_pixels, path);
}

QImage load_bounded_picture(const std::string& path, long long max_pixels) {
  QImageReader reader(QString::fromStdString(path));
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) throw std::runtime_error("picture size cannot be read: " + path);
  const long long pixels = static_cast<long long>(size.width()) * size.height();
  if (max_pixels > 0 && pixels > max_pixels)
    throw std::runtime_error("picture too large: " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
  QImage image = reader.read();
  if (image.isNull()) throw std::runtime_error("picture cannot be decoded: " + path);
  return image;
}

}  // namespace plimora::engine
