// A small element writer over libxml2's text writer, for the XML parts of an HWPX package.
#pragma once

#include <cstdint>
#include <string>

#include <libxml/xmlwriter.h>

namespace plimora::hwp::hwpx {

// The namespaces every content part declares on its root element.
void declare_namespaces(class XmlOut& out);

class XmlOut {
 public:
  XmlOut();
  ~XmlOut();
  XmlOut(const XmlOut&) = delete;
  XmlOut& operator=(const XmlOut&) = delete;

  void open(const char* name);
  void attr(const char* name, const std::string& value);
  void attr(const char* name, const char* value) { attr(name, std::string(value)); }
  void attr(const char* name, long long value) { attr(name, std::to_string(value)); }
  void attr(const char* name, int value) { attr(name, static_cast<long long>(value)); }
  void attr(const char* name, unsigned value) { attr(name, static_cast<long long>(value)); }
  void text(const std::string& utf8);
  void close();
  // Opens and closes an element without content.
  void empty(const char* name) { open(name); close(); }
  // The finished document (all elements closed), UTF-8.
  std::string finish();

 private:
  xmlBufferPtr buffer_;
  xmlTextWriterPtr writer_;
};

std::string utf8(const std::u16string& s);
// 0x00BBGGRR as "#RRGGBB" ("#FFFFFFFF" for no colour).
std::string color(uint32_t bgr);
// Line width index of the format as "0.12 mm".
std::string line_width(uint8_t index);
std::string line_type(uint8_t type);

}  // namespace plimora::hwp::hwpx
