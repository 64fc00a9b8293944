// Picture links of the recognised text: what a link says, and where the composer finds one.
#pragma once

#include <string>
#include <vector>

#include "core/ustring.h"

namespace plimora::engine {

struct PictureRegion {
  long long left = 0;
  long long top = 0;
  long long right = 0;
  long long bottom = 0;
  long long width() const { return right - left; }
  long long height() const { return bottom - top; }
};

// What a picture link says: addresses, region, page number, file name.
struct PictureLink {
  std::string address;       // with its query, https
  std::string base_address;  // before the "?"
  PictureRegion region;
  std::string page_number;   // between the first and second "-" before ".jpg"
  std::string file_name;     // last part of the base address
};

// Raises std::runtime_error for a link without "?" or without "-" before ".jpg".
PictureLink parse_picture_link(const ustring& link);

// A picture call at the start of the composer's text ("![](http…"): the link, its width
// annotation (taken out of the text) and the text after the link.
struct PictureCall {
  ustring link;
  ustring width;
  ustring rest;
};
PictureCall split_picture_call(ustring text);

// The download addresses of the picture links in `text`, in order (links that do not parse
// are left out).
std::vector<std::string> picture_addresses(const ustring& text);

}  // namespace plimora::engine
