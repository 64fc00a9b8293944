// Opening and saving the document model's document: an HWP 5.0 file, or an HWPX package when
// the name ends in ".hwpx" (opening tells the two apart by content).
#include <chrono>
#include <filesystem>

#include "hwp/hwp_reader.h"
#include "hwp/hwp_writer.h"
#include "hwp/hwpx_reader.h"
#include "hwp/hwpx_writer.h"
#include "automation/model/document_model.h"
#include "core/log.h"

namespace plimora::automation {

namespace fs = std::filesystem;

namespace {
bool names_hwpx(const std::string& path) {
  std::string ext = fs::u8path(path).extension().u8string();
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".hwpx";
}

bool writable(const fs::path& p) {
  std::error_code ec;
  const fs::perms perms = fs::status(p, ec).permissions();
  if (ec) return false;
  return (perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) != fs::perms::none;
}

// Pushes the modification time past `before` when the file system's clock did not move on
// (saves within one tick of its resolution).
void advance_mtime(const fs::path& p, fs::file_time_type before) {
  using namespace std::chrono;
  const fs::file_time_type::duration steps[] = {duration_cast<fs::file_time_type::duration>(microseconds(1)),
                                                duration_cast<fs::file_time_type::duration>(milliseconds(1)),
                                                duration_cast<fs::file_time_type::duration>(seconds(1)),
                                                duration_cast<fs::file_time_type::duration>(seconds(2))};
  std::error_code ec;
  for (const auto& step : steps) {
    if (fs::last_write_time(p, ec) > before) return;
    fs::last_write_time(p, before + step, ec);
  }
}
}  // namespace

// Open: the file replaces the document; the caret goes to its start. A file that is missing
// or neither an HWP nor an HWPX document gives false and keeps the document.
bool DocumentModel::Open(const std::string& path, const std::string&, const std::string&) {
  check_live("Open");
  try {
    hwp::Document doc = hwp::read_document(path);
    set_document(std::move(doc));
  } catch (const std::exception& e) {
    log_warning("HWP open failed: " + path + ": " + e.what());
    return false;
  }
  save_path_ = path;
  return true;
}

// Writes the document to `path` (the writer replaces the file whole). A read-only file or
// folder is refused, as the word processor refuses it; the modification time always moves
// forward, even for two saves within one tick of the file system's clock.
bool DocumentModel::write_file(const std::string& path) {
  const fs::path target = fs::u8path(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  const bool existed = fs::exists(target, ec);
  if (!fs::is_directory(folder, ec) || !writable(folder)) return false;
  if (existed && (!fs::is_regular_file(target, ec) || !writable(target))) return false;
  const fs::file_time_type before = existed ? fs::last_write_time(target, ec) : fs::file_time_type{};

  number_endnotes();
  try {
    if (names_hwpx(path)) hwp::write_hwpx(doc_, path);
    else hwp::write_hwp(doc_, path);
  } catch (const std::exception& e) {
    log_warning("HWP save failed: " + path + ": " + e.what());
    return false;
  }
  if (existed) advance_mtime(target, before);
  return true;
}

// SaveAs: the document goes to `path`, which becomes its file. False on failure.
bool DocumentModel::SaveAs(const std::string& path) {
  check_live("SaveAs");
  if (!write_file(path)) return false;
  save_path_ = path;
  return true;
}

// Save: writes to the document's file (that of the last SaveAs, or the opened one); a document
// without a file goes to `path`.
bool DocumentModel::Save(const std::string& path) {
  check_live("Save");
  const std::string& target = !save_path_.empty() ? save_path_ : path;
  if (target.empty()) return false;
  return write_file(target);
}

}  // namespace plimora::automation
