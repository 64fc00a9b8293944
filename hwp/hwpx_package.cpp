#include "hwp/hwpx_package.h"

#include <memory>

#include <zip.h>

#include "hwp/format_error.h"

namespace plimora::hwp {

std::vector<PackagePart> read_package(const std::string& path, const PackageLimits& limits) {
  int error = 0;
  std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(path.c_str(), ZIP_RDONLY, &error), &zip_discard);
  if (!archive) {
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    std::string why = zip_error_strerror(&e);
    zip_error_fini(&e);
    throw FormatError("not an HWPX package: " + path + ": " + why);
  }
  std::vector<PackagePart> parts;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count > limits.parts)
    throw FormatError("HWPX package holds too many parts (" + std::to_string(count) + "): " + path);
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) throw FormatError("damaged HWPX package: " + path);
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_NAME)) throw FormatError("damaged HWPX package: " + path);
    total += st.size;
    if (st.size > limits.part_bytes || total > limits.total_bytes)
      throw FormatError("HWPX part too large (" + std::to_string(st.size) + " bytes): " + std::string(st.name) + " in " + path);
    PackagePart part;
    part.name = st.name;
    part.stored = st.comp_method == ZIP_CM_STORE;
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0), &zip_fclose);
    if (!file) throw FormatError("damaged HWPX part " + part.name + " in " + path);
    part.bytes.resize(st.size);
    if (st.size && zip_fread(file.get(), part.bytes.data(), st.size) != static_cast<zip_int64_t>(st.size))
      throw FormatError("damaged HWPX part " + part.name + " in " + path);
    parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace plimora::hwp
