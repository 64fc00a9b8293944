#include "core/safe_links.h"

#include <cctype>

namespace plimora {

namespace {

constexpr std::string_view kScheme = "https://";

bool has_scheme(std::string_view url) {
  if (url.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  return true;
}

// The authority part: after "https://", up to the first "/", "?" or "#".
std::string_view authority(std::string_view url) {
  std::string_view rest = url.substr(kScheme.size());
  const auto end = rest.find_first_of("/?#");
  return end == std::string_view::npos ? rest : rest.substr(0, end);
}

}  // namespace

bool is_https_link(std::string_view url) {
  if (!has_scheme(url)) return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F || c == '\\') return false;
  return !https_host(url).empty();
}

std::string https_host(std::string_view url) {
  if (!has_scheme(url)) return {};
  std::string_view a = authority(url);
  const auto at = a.rfind('@');
  if (at != std::string_view::npos) a = a.substr(at + 1);
  if (!a.empty() && a.front() == '[') {  // an IPv6 literal
    const auto close = a.find(']');
    if (close == std::string_view::npos) return {};
    a = a.substr(0, close + 1);
  } else {
    const auto colon = a.find(':');
    if (colon != std::string_view::npos) a = a.substr(0, colon);
  }
  std::string host;
  for (char c : a) host += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host;
}

}  // namespace plimora
