#include "hwp/hwpx_reader.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "hwp/format_error.h"
#include "hwp/hwp_reader.h"
#include "hwp/hwpx_dom.h"
#include "hwp/hwpx_read_parts.h"

namespace plimora::hwp {

namespace {

using namespace hwpx;

struct Item {
  std::string id, href, media_type;
};

struct Manifest {
  std::vector<Item> items;
  std::vector<std::string> spine;  // item ids in reading order
  std::u16string title, author;
};

Manifest read_manifest(const std::string& xml, const std::string& name) {
  const XmlPart part(xml, name);
  Manifest m;
  const xmlNode* root = part.root();
  if (const xmlNode* meta = child(root, "metadata")) {
    m.title = utf16(text(child(meta, "title")));
    for (const xmlNode* e : elements(meta))
      if (is(e, "meta") && attr(e, "name") == "creator") m.author = utf16(text(e));
  }
  for (const xmlNode* e : elements(child(root, "manifest")))
    if (is(e, "item")) m.items.push_back(Item{attr(e, "id"), attr(e, "href"), attr(e, "media-type")});
  for (const xmlNode* e : elements(child(root, "spine")))
    if (is(e, "itemref")) m.spine.push_back(attr(e, "idref"));
  return m;
}

std::string root_file(const std::map<std::string, const PackagePart*>& parts) {
  auto it = parts.find("META-INF/container.xml");
  if (it != parts.end()) {
    const XmlPart part(it->second->bytes, it->first);
    for (const xmlNode* e : elements(child(part.root(), "rootfiles")))
      if (is(e, "rootfile") && !attr(e, "full-path").empty()) return attr(e, "full-path");
  }
  return "Contents/content.hpf";
}

bool is_section(const std::string& href) {
  const auto slash = href.rfind('/');
  const std::string base = slash == std::string::npos ? href : href.substr(slash + 1);
  return base.rfind("section", 0) == 0 && base.size() > 11 && base.substr(base.size() - 4) == ".xml";
}

// 1-based bin data id of a picture item: "image3" is 3, as the word processor numbers them.
long long picture_number(const std::string& id) {
  if (id.rfind("image", 0) != 0 || id.size() == 5) return 0;
  for (std::size_t i = 5; i < id.size(); ++i)
    if (id[i] < '0' || id[i] > '9') return 0;
  return id.size() > 10 ? 0 : std::stoll(id.substr(5));
}

}  // namespace

Document read_hwpx_parts(const std::vector<PackagePart>& list) {
  std::map<std::string, const PackagePart*> parts;
  for (const auto& p : list) parts[p.name] = &p;
  auto part = [&](const std::string& name) -> const std::string& {
    auto it = parts.find(name);
    if (it == parts.end()) throw FormatError("HWPX package without " + name);
    return it->second->bytes;
  };
  if (list.empty() || list.front().name != "mimetype" || list.front().bytes.rfind("application/hwp+zip", 0) != 0)
    throw FormatError("not an HWPX package (no mimetype application/hwp+zip)");

  const std::string content_name = root_file(parts);
  const Manifest manifest = read_manifest(part(content_name), content_name);
  Document doc;
  doc.sections.clear();
  doc.summary.title = manifest.title;
  doc.summary.author = manifest.author;

  std::map<std::string, const Item*> by_id;
  std::string header = "Contents/header.xml";
  for (const auto& item : manifest.items) {
    by_id[item.id] = &item;
    if (item.id == "header") header = item.href;
  }
  hwpx::read_header(part(header), doc);

  // Pictures: ids from their item names, the others after them.
  std::map<std::string, uint16_t> bin_ids;
  std::vector<const Item*> unnumbered;
  for (const auto& item : manifest.items) {
    if (item.href.rfind("BinData/", 0) != 0) continue;
    const long long n = picture_number(item.id);
    if (n < 1 || n > 0xFFFF) {
      unnumbered.push_back(&item);
      continue;
    }
    bin_ids[item.id] = static_cast<uint16_t>(n);
  }
  uint16_t next = 0;
  for (const auto& [id, n] : bin_ids) next = std::max(next, n);
  for (const Item* item : unnumbered) {
    // Bin data ids are 16-bit: a package numbering past them is not one the format can hold.
    if (next == 0xFFFF) throw FormatError("HWPX package lists more pictures than bin data ids allow");
    bin_ids[item->id] = ++next;
  }
  BinData unused;
  unused.kind = BinDataKind::Link;
  doc.bin_data.assign(next, unused);
  for (const auto& [id, n] : bin_ids) {
    const Item& item = *by_id.at(id);
    BinData& b = doc.bin_data[n - 1];
    b.kind = BinDataKind::Embedding;
    const auto dot = item.href.rfind('.');
    b.extension = dot == std::string::npos ? u"" : utf16(item.href.substr(dot + 1));
    const std::string& bytes = part(item.href);
    b.bytes.assign(bytes.begin(), bytes.end());
  }

  std::vector<std::string> sections;
  for (const auto& id : manifest.spine) {
    auto it = by_id.find(id);
    if (it != by_id.end() && is_section(it->second->href)) sections.push_back(it->second->href);
  }
  if (sections.empty())
    for (const auto& item : manifest.items)
      if (is_section(item.href)) sections.push_back(item.href);
  for (const auto& name : sections) doc.sections.push_back(hwpx::read_section_part(part(name), name, bin_ids));
  if (doc.sections.empty()) throw FormatError("the HWPX package has no section");
  return doc;
}

Document read_hwpx(const std::string& path) { return read_hwpx_parts(read_package(path)); }

FileForm file_form(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  char magic[8] = {};
  if (!in.read(magic, sizeof magic)) return FileForm::Unknown;
  static const unsigned char kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (std::memcmp(magic, kCompound, 8) == 0) return FileForm::Hwp;
  if (std::memcmp(magic, "PK\x03\x04", 4) == 0) return FileForm::Hwpx;
  return FileForm::Unknown;
}

Document read_document(const std::string& path) {
  switch (file_form(path)) {
    case FileForm::Hwp: return read_hwp(path);
    case FileForm::Hwpx: return read_hwpx(path);
    case FileForm::Unknown: break;
  }
  if (!std::filesystem::exists(std::filesystem::u8path(path))) throw FormatError("no such file: " + path);
  throw FormatError("neither an HWP nor an HWPX document: " + path);
}

}  // namespace plimora::hwp
