#include "hwp/hwpx_writer.h"

#include <filesystem>
#include <memory>
#include <random>

#include <zip.h>

#include "hwp/format_error.h"
#include "hwp/hwpx_parts.h"
#include "hwp/hwpx_xml.h"
#include "hwp/preview_image.h"
#include "hwp/writer_parts.h"

namespace plimora::hwp {

namespace hwpx {

std::string bin_item_id(std::size_t id) { return "image" + std::to_string(id); }

std::string bin_part_name(const Document& doc, std::size_t id) {
  std::string ext = id >= 1 && id <= doc.bin_data.size() ? utf8(doc.bin_data[id - 1].extension) : std::string();
  if (ext.empty()) ext = "bin";
  return "BinData/" + bin_item_id(id) + "." + ext;
}

}  // namespace hwpx

namespace {

using hwpx::XmlOut;

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::string version_xml() {
  XmlOut out;
  out.open("hv:HCFVersion");
  out.attr("xmlns:hv", "http://www.hancom.co.kr/hwpml/2011/version");
  out.attr("tagetApplication", "WORDPROCESSOR");
  out.attr("major", "5");
  out.attr("minor", "1");
  out.attr("micro", "0");
  out.attr("buildNumber", "1");
  out.attr("os", "1");
  out.attr("xmlVersion", "1.2");
  out.attr("application", "Plimora");
  out.attr("appVersion", "1");
  out.close();
  return out.finish();
}

std::string container_xml() {
  XmlOut out;
  out.open("ocf:container");
  out.attr("xmlns:ocf", "urn:oasis:names:tc:opendocument:xmlns:container");
  out.attr("xmlns:hpf", "http://www.hancom.co.kr/schema/2011/hpf");
  out.open("ocf:rootfiles");
  out.open("ocf:rootfile");
  out.attr("full-path", "Contents/content.hpf");
  out.attr("media-type", "application/hwpml-package+xml");
  out.close();
  // The preview text is a root file too, as the word processor lists it.
  out.open("ocf:rootfile");
  out.attr("full-path", "Preview/PrvText.txt");
  out.attr("media-type", "text/plain");
  out.close();
  out.close();
  out.close();
  return out.finish();
}

std::string media_type(const std::string& part) {
  const std::string ext = part.substr(part.rfind('.') + 1);
  if (ext == "jpg" || ext == "jpeg") return "image/jpg";
  if (ext == "png" || ext == "bmp" || ext == "gif") return "image/" + ext;
  return "application/octet-stream";
}

std::string content_hpf(const Document& doc) {
  XmlOut out;
  out.open("opf:package");
  hwpx::declare_namespaces(out);
  out.attr("version", "");
  out.attr("unique-identifier", "");
  out.attr("id", "");
  out.open("opf:metadata");
  out.open("opf:title");
  out.text(hwpx::utf8(doc.summary.title));
  out.close();
  out.open("opf:language");
  out.text("ko");
  out.close();
  out.open("opf:meta");
  out.attr("name", "creator");
  out.attr("content", "text");
  out.text(hwpx::utf8(doc.summary.author));
  out.close();
  out.close();
  out.open("opf:manifest");
  auto item = [&](const std::string& id, const std::string& href, const std::string& type, bool embedded) {
    out.open("opf:item");
    out.attr("id", id);
    out.attr("href", href);
    out.attr("media-type", type);
    if (embedded) out.attr("isEmbeded", "1");
    out.close();
  };
  item("header", "Contents/header.xml", "application/xml", false);
  for (std::size_t i = 0; i < doc.sections.size(); ++i)
    item("section" + std::to_string(i), "Contents/section" + std::to_string(i) + ".xml", "application/xml", false);
  for (std::size_t id = 1; id <= doc.bin_data.size(); ++id) {
    if (doc.bin_data[id - 1].kind == BinDataKind::Link) continue;
    const std::string part = hwpx::bin_part_name(doc, id);
    item(hwpx::bin_item_id(id), part, media_type(part), true);
  }
  out.close();
  out.open("opf:spine");
  out.open("opf:itemref");
  out.attr("idref", "header");
  out.attr("linear", "yes");
  out.close();
  for (std::size_t i = 0; i < doc.sections.size(); ++i) {
    out.open("opf:itemref");
    out.attr("idref", "section" + std::to_string(i));
    out.attr("linear", "yes");
    out.close();
  }
  out.close();
  out.close();
  return out.finish();
}

void fail(zip_t* archive, const std::string& what) {
  std::string why = archive ? zip_strerror(archive) : std::string();
  if (archive) zip_discard(archive);
  throw FormatError("HWPX writing failed: " + what + (why.empty() ? "" : ": " + why));
}

}  // namespace

StreamList hwpx_parts(const Document& doc) {
  StreamList parts;
  parts.emplace_back("mimetype", bytes("application/hwp+zip"));
  parts.emplace_back("version.xml", bytes(version_xml()));
  parts.emplace_back("META-INF/container.xml", bytes(container_xml()));
  parts.emplace_back("Contents/content.hpf", bytes(content_hpf(doc)));
  parts.emplace_back("Contents/header.xml", bytes(hwpx::header_xml(doc)));
  for (std::size_t i = 0; i < doc.sections.size(); ++i)
    parts.emplace_back("Contents/section" + std::to_string(i) + ".xml", bytes(hwpx::section_xml(doc, doc.sections[i])));
  for (std::size_t id = 1; id <= doc.bin_data.size(); ++id) {
    if (doc.bin_data[id - 1].kind == BinDataKind::Link) continue;
    parts.emplace_back(hwpx::bin_part_name(doc, id), doc.bin_data[id - 1].content());
  }
  // The previews, as the word processor carries them: outside the manifest, the text in UTF-8.
  parts.emplace_back("Preview/PrvText.txt", bytes(hwpx::utf8(preview_text(doc))));
  parts.emplace_back("Preview/PrvImage.png", write_preview_image(doc));
  return parts;
}

void write_hwpx(const Document& doc, const std::string& path) {
  namespace fs = std::filesystem;
  const StreamList parts = hwpx_parts(doc);
  const fs::path target = fs::u8path(path);
  std::random_device rd;
  const fs::path temp = fs::path(target).concat(".tmp" + std::to_string(rd()));
  int error = 0;
  zip_t* archive = zip_open(temp.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw FormatError("HWPX writing failed: cannot create " + temp.string());
  for (const auto& [name, data] : parts) {
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    if (!source) fail(archive, name);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      fail(archive, name);
    }
    // The package type is read from the first bytes of the file: the mimetype stays uncompressed.
    const bool store = name == "mimetype" || name.rfind("BinData/", 0) == 0 || name == "Preview/PrvImage.png";
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0)
      fail(archive, name);
  }
  if (zip_close(archive) != 0) {
    std::error_code ec;
    fs::remove(temp, ec);
    fail(archive, "closing " + temp.string());
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    throw FormatError("HWPX writing failed: cannot replace " + path);
  }
}

}  // namespace plimora::hwp
