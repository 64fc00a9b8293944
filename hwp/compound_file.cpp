#include "hwp/compound_file.h"

#include <gsf/gsf.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "hwp/format_error.h"

namespace plimora::hwp {
namespace {

void init_gsf() {
  static std::once_flag once;
  std::call_once(once, [] { gsf_init(); });
}

std::string take_error(GError* err, const std::string& fallback) {
  std::string text = err && err->message ? err->message : fallback;
  if (err) g_error_free(err);
  return text;
}

void collect(GsfInfile* dir, const std::string& prefix, StreamMap& out) {
  const int n = gsf_infile_num_children(dir);
  for (int i = 0; i < n; ++i) {
    const char* name = gsf_infile_name_by_index(dir, i);
    GsfInput* child = gsf_infile_child_by_index(dir, i);
    if (!child || !name) continue;
    const std::string path = prefix.empty() ? name : prefix + "/" + name;
    if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
      collect(GSF_INFILE(child), path, out);
    } else {
      const gsf_off_t size = gsf_input_size(child);
      std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
      if (size > 0 && !gsf_input_read(child, static_cast<size_t>(size), bytes.data())) {
        g_object_unref(child);
        throw FormatError("stream " + path + " cannot be read");
      }
      out[path] = std::move(bytes);
    }
    g_object_unref(child);
  }
}

StreamMap read_from(GsfInput* input) {
  GError* err = nullptr;
  GsfInfile* ole = gsf_infile_msole_new(input, &err);
  g_object_unref(input);
  if (!ole) throw FormatError("not a compound file: " + take_error(err, "unknown error"));
  StreamMap out;
  try {
    collect(ole, "", out);
  } catch (...) {
    g_object_unref(ole);
    throw;
  }
  g_object_unref(ole);
  return out;
}

}  // namespace

StreamMap read_compound_file(const std::string& path) {
  init_gsf();
  GError* err = nullptr;
  GsfInput* input = gsf_input_stdio_new(path.c_str(), &err);
  if (!input) throw FormatError("cannot open " + path + ": " + take_error(err, "unknown error"));
  return read_from(input);
}

StreamMap read_compound_bytes(const std::vector<uint8_t>& bytes) {
  init_gsf();
  GsfInput* input = gsf_input_memory_new_clone(bytes.data(), static_cast<gsf_off_t>(bytes.size()));
  if (!input) throw FormatError("cannot read compound bytes");
  return read_from(input);
}

void write_compound_file(const std::string& path,
                         const std::vector<std::pair<std::string, std::vector<uint8_t>>>& streams) {
  std::vector<std::pair<std::string, StreamBytes>> made;
  made.reserve(streams.size());
  for (const auto& [name, bytes] : streams) made.emplace_back(name, [&bytes] { return bytes; });
  write_compound_file(path, std::move(made));
}

void write_compound_file(const std::string& path, std::vector<std::pair<std::string, StreamBytes>> streams) {
  init_gsf();
  const std::string temp = path + ".part";
  GError* err = nullptr;
  GsfOutput* sink = gsf_output_stdio_new(temp.c_str(), &err);
  if (!sink) throw FormatError("cannot create " + path + ": " + take_error(err, "unknown error"));
  GsfOutfile* root = gsf_outfile_msole_new(sink);
  g_object_unref(sink);
  std::map<std::string, GsfOutfile*> storages;
  bool ok = true;
  std::string why;
  auto storage_for = [&](const std::string& dir) -> GsfOutfile* {
    if (dir.empty()) return root;
    auto it = storages.find(dir);
    if (it != storages.end()) return it->second;
    GsfOutput* s = gsf_outfile_new_child(root, dir.c_str(), TRUE);
    storages[dir] = GSF_OUTFILE(s);
    return GSF_OUTFILE(s);
  };
  // Storages first, in the order their first stream appears, so their streams follow.
  std::vector<std::string> order;
  for (auto& [name, make] : streams) {
    std::vector<uint8_t> bytes;
    try {
      bytes = make();
    } catch (const std::exception& e) {
      why = e.what();
      ok = false;
      break;
    }
    make = nullptr;  // what it held goes with it
    const auto slash = name.find('/');
    const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    GsfOutfile* parent = storage_for(dir);
    GsfOutput* out = gsf_outfile_new_child(parent, leaf.c_str(), FALSE);
    if (!out) { ok = false; break; }
    if (!bytes.empty() && !gsf_output_write(out, bytes.size(), bytes.data())) ok = false;
    if (!gsf_output_close(out)) ok = false;
    g_object_unref(out);
    if (!ok) break;
  }
  for (auto& [dir, s] : storages) {
    if (!gsf_output_close(GSF_OUTPUT(s))) ok = false;
    g_object_unref(s);
  }
  if (!gsf_output_close(GSF_OUTPUT(root))) ok = false;
  g_object_unref(root);
  std::error_code ec;
  if (!ok) {
    std::filesystem::remove(temp, ec);
    throw FormatError("cannot write " + path + (why.empty() ? std::string() : ": " + why));
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    throw FormatError("cannot replace " + path + ": " + ec.message());
  }
}

}  // namespace plimora::hwp
