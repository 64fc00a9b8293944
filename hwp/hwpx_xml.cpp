#include "hwp/hwpx_xml.h"

#include <cstdio>

#include "core/ustring.h"
#include "hwp/format_error.h"

namespace plimora::hwp::hwpx {

namespace {
const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
void check(int rc, const char* what) {
  if (rc < 0) throw FormatError(std::string("HWPX XML writing failed: ") + what);
}
}  // namespace

XmlOut::XmlOut() : buffer_(xmlBufferCreate()), writer_(buffer_ ? xmlNewTextWriterMemory(buffer_, 0) : nullptr) {
  if (!writer_) throw FormatError("HWPX XML writer could not start");
  check(xmlTextWriterStartDocument(writer_, "1.0", "UTF-8", "yes"), "declaration");
}

XmlOut::~XmlOut() {
  if (writer_) xmlFreeTextWriter(writer_);
  if (buffer_) xmlBufferFree(buffer_);
}

void XmlOut::open(const char* name) { check(xmlTextWriterStartElement(writer_, X(name)), name); }
void XmlOut::attr(const char* name, const std::string& value) {
  check(xmlTextWriterWriteAttribute(writer_, X(name), X(value.c_str())), name);
}
void XmlOut::text(const std::string& utf8) { check(xmlTextWriterWriteString(writer_, X(utf8.c_str())), "text"); }
void XmlOut::close() { check(xmlTextWriterEndElement(writer_), "end of element"); }

std::string XmlOut::finish() {
  check(xmlTextWriterEndDocument(writer_), "end of document");
  check(xmlTextWriterFlush(writer_), "flush");
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer_)), static_cast<std::size_t>(xmlBufferLength(buffer_)));
}

void declare_namespaces(XmlOut& out) {
  static const char* const kNamespaces[][2] = {
      {"xmlns:ha", "http://www.hancom.co.kr/hwpml/2011/app"},
      {"xmlns:hp", "http://www.hancom.co.kr/hwpml/2011/paragraph"},
      {"xmlns:hp10", "http://www.hancom.co.kr/hwpml/2016/paragraph"},
      {"xmlns:hs", "http://www.hancom.co.kr/hwpml/2011/section"},
      {"xmlns:hc", "http://www.hancom.co.kr/hwpml/2011/core"},
      {"xmlns:hh", "http://www.hancom.co.kr/hwpml/2011/head"},
      {"xmlns:hpf", "http://www.hancom.co.kr/schema/2011/hpf"},
      {"xmlns:dc", "http://purl.org/dc/elements/1.1/"},
      {"xmlns:opf", "http://www.idpf.org/2007/opf/"},
  };
  for (const auto& ns : kNamespaces) out.attr(ns[0], ns[1]);
}

std::string utf8(const std::u16string& s) {
  ustring out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    out.push_back(c);
  }
  return to_utf8(out);
}

std::string color(uint32_t bgr) {
  if (bgr == 0xFFFFFFFF) return "#FFFFFFFF";
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
  return buf;
}

std::string line_width(uint8_t index) {
  static const char* const kWidths[] = {"0.1 mm", "0.12 mm", "0.15 mm", "0.2 mm", "0.25 mm", "0.3 mm",
                                        "0.4 mm", "0.5 mm",  "0.6 mm",  "0.7 mm", "1.0 mm",  "1.5 mm",
                                        "2.0 mm", "3.0 mm",  "4.0 mm",  "5.0 mm"};
  return kWidths[index < 16 ? index : 0];
}

std::string line_type(uint8_t type) {
  static const char* const kTypes[] = {"NONE", "SOLID", "DASH", "DOT", "DASH_DOT", "DASH_DOT_DOT", "LONG_DASH",
                                       "CIRCLE", "DOUBLE_SLIM", "SLIM_THICK", "THICK_SLIM", "SLIM_THICK_SLIM"};
  return kTypes[type < 12 ? type : 1];
}

}  // namespace plimora::hwp::hwpx
