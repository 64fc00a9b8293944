// The form a conversion saves: the binary HWP 5.0 file, or the XML-based HWPX package the
// word processor's newer versions save by default.
#pragma once

#include <optional>
#include <string>

namespace plimora::engine {

enum class DocumentForm { Hwp, Hwpx };

inline const char* extension_of(DocumentForm form) { return form == DocumentForm::Hwpx ? ".hwpx" : ".hwp"; }
// "hwp" or "hwpx", as stored per user and given to --format.
inline const char* name_of(DocumentForm form) { return form == DocumentForm::Hwpx ? "hwpx" : "hwp"; }
inline std::optional<DocumentForm> form_named(const std::string& name) {
  if (name == "hwp") return DocumentForm::Hwp;
  if (name == "hwpx") return DocumentForm::Hwpx;
  return std::nullopt;
}
// The form a path names by its extension (".hwpx" in any case is HWPX, anything else HWP).
inline DocumentForm form_of_path(const std::string& path) {
  if (path.size() < 5) return DocumentForm::Hwp;
  std::string ext = path.substr(path.size() - 5);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".hwpx" ? DocumentForm::Hwpx : DocumentForm::Hwp;
}

}  // namespace plimora::engine
