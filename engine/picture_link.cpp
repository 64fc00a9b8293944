#include "engine/picture_link.h"

#include <stdexcept>

#include "engine/text_slices.h"
#include "equation/bracket.h"

namespace plimora::engine {

namespace {

long long query_number(const std::string& name, const std::string& value) {
  return whole_number<std::runtime_error>(from_utf8(value), "picture " + name);
}

}  // namespace

PictureLink parse_picture_link(const ustring& link) {
  ustring cleaned = replace_all(replace_all(link, U"\\", U""), U")", U"");
  std::size_t open = cleaned.find(U'(');
  ustring address = open == npos ? cleaned : after(cleaned, open + 1);
  address = replace_first(address, U"http:", U"https:");
  std::size_t q = address.find(U'?');
  if (q == npos) throw std::runtime_error("picture link without a query: " + S(address));
  PictureLink out;
  out.address = S(address);
  ustring base = sub(address, 0, q);
  out.base_address = S(base);

  long long values[4] = {0, 0, 0, 0};
  static const char32_t* names[4] = {U"height", U"width", U"top_left_y", U"top_left_x"};
  for (const ustring& item : split(after(address, q + 1), U"&")) {
    std::size_t eq = item.find(U'=');
    if (eq == npos) continue;
    ustring name = sub(item, 0, eq);
    for (int i = 0; i < 4; ++i)
      if (name == names[i]) values[i] = query_number(S(name), S(after(item, eq + 1)));
  }
  out.region.left = values[3];
  out.region.top = values[2];
  out.region.right = values[3] + values[1];
  out.region.bottom = values[2] + values[0];

  std::size_t jpg = base.find(U".jpg");
  ustring stem = jpg == npos ? base : sub(base, 0, jpg);
  std::size_t d1 = stem.find(U'-');
  if (d1 == npos) throw std::runtime_error("picture address without a page number: " + out.base_address);
  std::size_t d2 = stem.find(U'-', d1 + 1);
  out.page_number = S(sub(stem, d1 + 1, d2));
  std::size_t slash = base.rfind(U'/');
  out.file_name = S(slash == npos ? base : after(base, slash + 1));
  return out;
}

PictureCall split_picture_call(ustring text) {
  PictureCall call;
  std::size_t p = text.find(U"p:");
  if (p != npos) {
    std::size_t e = equation::괄호(text, U":", U"~", 1);
    if (e > p + 2 && e <= text.size() && text[e - 1] == U'~') call.width = sub(text, p + 2, e);
  }
  if (!call.width.empty()) text = replace_first(text, call.width, U"");
  std::size_t open = text.find(U'(');
  std::size_t end = equation::괄호(text, U"(", U")", static_cast<long long>(open));
  call.link = sub(text, 0, end);
  call.rest = after(text, end);
  return call;
}

std::vector<std::string> picture_addresses(const ustring& text) {
  std::vector<std::string> out;
  for (std::size_t at = text.find(U"![](http"); at != npos; at = text.find(U"![](http", at + 1)) {
    try {
      out.push_back(parse_picture_link(split_picture_call(after(text, at)).link).address);
    } catch (const std::exception&) {
      // typed and reported by the composer when it gets there
    }
  }
  return out;
}

}  // namespace plimora::engine
