// The replacement file latex_replacements.json and its three maps, kept per conversion
// worker: the lite and normal maps (for recognised text), the mathematical-mode map
// (inside the translator) and the lite map (lite processing). Not shared between threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/downloader.h"
#include "core/ustring.h"

namespace plimora::equation {

using Json = nlohmann::ordered_json;

// A map compiled for application: entries in file order.
struct ReplacementList {
  struct Entry {
    ustring key;
    ustring value;
    bool plain = true;  // false: a backslash key not followed by an ASCII letter (math mode)
    std::vector<std::uint16_t> grams;  // hashed character pairs of the key (a quick absence test)
  };
  bool is_object = false;  // a value that is not an object changes nothing
  std::vector<Entry> entries;
  // Entries by the least common character pair of their key: the entries of pair g are
  // anchored[anchor_start[g] .. anchor_start[g + 1]), in file order. Empty: not indexed.
  std::vector<std::uint32_t> anchor_start;
  std::vector<std::uint32_t> anchored;
  bool empty() const { return entries.empty(); }
};

// Entries of a JSON object in file order; with `mathematical_mode`, keys that begin with a
// backslash and hold none of "\{", "\}", "\[", "\]" match only where no ASCII letter
// follows. Entries whose value is not a string are skipped.
ReplacementList compile_replacements(const Json& map, bool mathematical_mode = false);
// Plain application, entry by entry in file order.
ustring apply_replacements(const ustring& text, const ReplacementList& list);

// The parts of the fraction at p ("\frac{") that hold more than one term, put in brackets.
ustring bracket_fraction_parts(ustring text, std::size_t p);

// Checks the published file's bytes against the text of its signature file: empty when the
// signature is valid, otherwise why not.
using RuleSignatureCheck = std::function<std::string(const std::string& bytes, const std::string& signature)>;

class ReplacementTables {
 public:
  // Without a downloader or with an empty FTPUR the published copy is not tried; without a
  // signature check it is never accepted.
  explicit ReplacementTables(Downloader* downloader = nullptr, std::string ftpur = "",
                             RuleSignatureCheck signature_check = {});
  // Every cache filled from an already loaded file; nothing is fetched or read.
  static ReplacementTables from_file(const Json& file);

  // Published copy (5 s) with a valid signature beside it (NAME.sig), then the shipped
  // resource, then an empty object; logged.
  Json load_latex_replacements_from_web_and_bundle();

  // lite = "lite_mode_replacements", normal = the "normal_mode_replacements" object.
  std::pair<Json, Json> load_np_replacements();
  static ustring apply_np_replacements(const ustring& text, const std::pair<Json, Json>& maps,
                                       bool lite);
  // The map of the current mode (is_lite_mode at the time of the call).
  ustring 수식np처리(const ustring& text);

  Json load_mathematical_mode_replacements();
  ustring apply_mathematical_mode_replacements(const ustring& fragment);
  // Loads the mathematical-mode map (as the first fragment would); whether it holds entries.
  // Only then do translations depend on nothing but the fragment, the options and the tables.
  bool mathematical_mode_ready();

  Json load_lite_replacements();
  static ustring apply_lite_replacements(const ustring& text, const Json& map);
  // Mathematics as plain text, ready to be typed.
  ustring 수식처리_lite(const ustring& text);

  // How many times the file was loaded (each filled cache loads once). For tests.
  int load_count() const { return load_count_; }

 private:
  // The published copy when it arrives with a valid signature; the reason otherwise.
  std::optional<Json> published_copy(std::string& error);

  Downloader* downloader_;
  std::string ftpur_;
  RuleSignatureCheck signature_check_;
  int load_count_ = 0;

  std::optional<ReplacementList> np_lite_;
  std::optional<ReplacementList> np_normal_;
  bool math_loaded_ = false;
  ReplacementList math_;
  std::optional<ReplacementList> lite_;
};

}  // namespace plimora::equation
