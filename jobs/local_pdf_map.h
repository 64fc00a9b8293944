// The PDFs this computer uploaded: pdf id -> the file's full local path, kept in the user's
// configuration folder, so that figures can be cut from the PDF without the server learning the
// teacher's folder names (the job row's `경로` holds only the file's name).
#pragma once

#include <cstddef>
#include <string>

namespace plimora::jobs {

// <AppConfigLocation>/pdf-paths.json
std::string local_pdf_map_path();

// A JSON object {pdfid: path}, newest last, readable by the user only. Calls from several
// threads are serialised; each write replaces the file whole (a temporary file, then rename).
class LocalPdfMap {
 public:
  explicit LocalPdfMap(std::string file = local_pdf_map_path());

  // Records the absolute form of `path` for `pdfid`; false, logged, when it cannot be written.
  // Beyond kMaxEntries the oldest entries are dropped.
  bool remember(const std::string& pdfid, const std::string& path);
  // The recorded path, or empty (no entry, no file, or a file that does not read as the map).
  std::string path_of(const std::string& pdfid) const;

  static constexpr std::size_t kMaxEntries = 2000;

 private:
  std::string file_;
};

// The name put in the job row's `경로` for a local file: its last part only.
std::string path_placeholder(const std::string& path);

// The PDF to cut figures from: the local map's entry, else the job row's `경로` when it is an
// absolute path (rows of older clients); a bare name gives nothing. The worker still checks
// whatever this gives (local_pdf_check.h).
std::string figure_source_path(const std::string& mapped, const std::string& row_path);

}  // namespace plimora::jobs
