// Reading the XML parts of an HWPX package: a parsed part and lookups by local name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <libxml/tree.h>

namespace plimora::hwp::hwpx {

// One parsed part. Throws FormatError when the bytes are no well-formed XML; external
// entities and network access are refused.
class XmlPart {
 public:
  XmlPart(const std::string& bytes, const std::string& name);
  const xmlNode* root() const { return xmlDocGetRootElement(doc_.get()); }

 private:
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc_;
};

bool is(const xmlNode* n, const char* local);
// Element children in order. A compatibility switch stands for the children of its default
// branch (the form every reader understands).
std::vector<const xmlNode*> elements(const xmlNode* n);
// The first element child named `local` (through switches), or nullptr.
const xmlNode* child(const xmlNode* n, const char* local);
// The first element named `local` in a compatibility switch's first case (the newer form),
// or nullptr when `n` has no such switch.
const xmlNode* case_child(const xmlNode* n, const char* local);
// Attribute value by local name ("" when absent).
std::string attr(const xmlNode* n, const char* name);
bool has_attr(const xmlNode* n, const char* name);
// Attribute as an integer; `fallback` when absent or not a number.
long long num(const xmlNode* n, const char* name, long long fallback = 0);
// Text content of the element and its descendants.
std::string text(const xmlNode* n);
std::u16string utf16(const std::string& utf8);
// "#RRGGBB" as 0x00BBGGRR; "none" and "#FFFFFFFF" as 0xFFFFFFFF.
uint32_t parse_color(const std::string& s, uint32_t fallback = 0);
// Index into `names` of `value`, or `fallback`.
int index_of(const char* const* names, int count, const std::string& value, int fallback = 0);

}  // namespace plimora::hwp::hwpx
