// Which figure links a job may fetch, and how large a picture may be: figures come only from
// the recognition service's and the back end's hosts, over https, within a byte and a pixel cap.
#pragma once

#include <string>
#include <vector>

class QImage;

namespace plimora::engine {

struct PicturePolicy {
  std::vector<std::string> hosts;           // lower case; an empty list lets nothing through
  long long max_bytes = 20LL * 1024 * 1024;  // before download
  long long max_pixels = 64LL * 1000 * 1000; // before decode (width × height)

  // The hosts of these addresses or bare host names ("https://h/x", "h", "h:443"); empty
  // entries are skipped.
  static PicturePolicy for_hosts(const std::vector<std::string>& addresses_or_hosts);
};

// Empty when `url` may be fetched; otherwise why not, for the log.
std::string picture_refusal(const PicturePolicy& policy, const std::string& url);

// Decodes a picture file after reading its size from the header; throws std::runtime_error
// when the size cannot be read, exceeds the pixel cap, or the picture does not decode.
QImage load_bounded_picture(const std::string& path, long long max_pixels);

}  // namespace plimora::engine
