#include "hwp/hwpx_dom.h"

#include <cstdlib>
#include <cstring>

#include <libxml/parser.h>

#include "core/ustring.h"
#include "hwp/format_error.h"

namespace plimora::hwp::hwpx {

XmlPart::XmlPart(const std::string& bytes, const std::string& name)
    : doc_(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), name.c_str(), nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
           &xmlFreeDoc) {
  if (!doc_ || !root()) throw FormatError("HWPX part " + name + " is not well-formed XML");
}

bool is(const xmlNode* n, const char* local) {
  return n && n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), local) == 0;
}

namespace {
void collect(const xmlNode* n, std::vector<const xmlNode*>& out) {
  for (const xmlNode* c = n->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (is(c, "switch")) {
      const xmlNode* branch = nullptr;
      for (const xmlNode* b = c->children; b; b = b->next)
        if (is(b, "default")) branch = b;
      if (!branch)
        for (const xmlNode* b = c->children; b && !branch; b = b->next)
          if (is(b, "case")) branch = b;
      if (branch) collect(branch, out);
      continue;
    }
    out.push_back(c);
  }
}
}  // namespace

std::vector<const xmlNode*> elements(const xmlNode* n) {
  std::vector<const xmlNode*> out;
  if (n) collect(n, out);
  return out;
}

const xmlNode* child(const xmlNode* n, const char* local) {
  for (const xmlNode* c : elements(n))
    if (is(c, local)) return c;
  return nullptr;
}

const xmlNode* case_child(const xmlNode* n, const char* local) {
  for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next) {
    if (!is(c, "switch")) continue;
    for (const xmlNode* b = c->children; b; b = b->next)
      if (is(b, "case")) {
        for (const xmlNode* e = b->children; e; e = e->next)
          if (is(e, local)) return e;
        break;
      }
  }
  return nullptr;
}

bool has_attr(const xmlNode* n, const char* name) {
  return n && xmlHasProp(n, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

std::string attr(const xmlNode* n, const char* name) {
  if (!n) return {};
  xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
  std::string out = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return out;
}

long long num(const xmlNode* n, const char* name, long long fallback) {
  const std::string v = attr(n, name);
  if (v.empty()) return fallback;
  char* end = nullptr;
  const long long out = std::strtoll(v.c_str(), &end, 10);
  return end && end != v.c_str() ? out : fallback;
}

std::string text(const xmlNode* n) {
  if (!n) return {};
  xmlChar* v = xmlNodeGetContent(n);
  std::string out = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return out;
}

std::u16string utf16(const std::string& utf8) { return to_utf16(utf8); }

uint32_t parse_color(const std::string& s, uint32_t fallback) {
  if (s == "none" || s == "#FFFFFFFF") return 0xFFFFFFFF;
  if (s.size() != 7 || s[0] != '#') return fallback;
  char* end = nullptr;
  const unsigned long rgb = std::strtoul(s.c_str() + 1, &end, 16);
  if (!end || *end) return fallback;
  return static_cast<uint32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

int index_of(const char* const* names, int count, const std::string& value, int fallback) {
  for (int i = 0; i < count; ++i)
    if (value == names[i]) return i;
  return fallback;
}

}  // namespace plimora::hwp::hwpx
