#include "equation/replacement_tables.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/app_mode.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "equation/bracket.h"
#include "equation/rewriters.h"

namespace plimora::equation {

namespace {

constexpr const char* kFileName = "latex_replacements.json";

std::string version_text(const Json& file) {
  auto it = file.find("version");
  if (it == file.end()) return "unknown";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// The member `key` of `obj` when both are objects; else null (a missing map is empty).
Json member(const Json& obj, const char* key) {
  if (!obj.is_object()) return Json();
  auto it = obj.find(key);
  return it == obj.end() ? Json() : *it;
}

bool is_ascii_letter_at(const ustring& text, std::size_t i) {
  if (i >= text.size()) return false;
  char32_t c = text[i];
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

// Every occurrence of `key` not followed directly by an ASCII letter, left to right.
ustring replace_command(const ustring& text, const ustring& key, const ustring& value) {
  ustring out;
  std::size_t from = 0;
  std::size_t hit = text.find(key);
  if (hit == npos) return text;
  while (hit != npos) {
    std::size_t after = hit + key.size();
    if (is_ascii_letter_at(text, after)) {
      hit = text.find(key, hit + 1);
      continue;
    }
    out.append(text, from, hit - from);
    out.append(value);
    from = after;
    hit = text.find(key, after);
  }
  out.append(text, from, npos);
  return out;
}

// Parses a JSON object; the error text on failure.
bool parse_object(const std::string& body, Json& out, std::string& error) {
  try {
    Json j = Json::parse(body);
    if (!j.is_object()) {
      error = "JSON value is not an object";
      return false;
    }
    out = std::move(j);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool read_object_file(const std::string& path, Json& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::ostringstream body;
  body << in.rdbuf();
  return parse_object(body.str(), out, error);
}

// Hashed pairs of neighbouring characters; a single character counts as a pair with 0.
constexpr std::size_t kGramBits = 4096;
std::uint16_t gram(char32_t a, char32_t b) {
  return static_cast<std::uint16_t>((a * 131u + b * 7u + (a >> 12)) & (kGramBits - 1));
}

std::vector<std::uint16_t> grams_of(const ustring& key) {
  std::vector<std::uint16_t> g;
  if (key.size() == 1) g.push_back(gram(key[0], 0));
  for (std::size_t i = 0; i + 1 < key.size(); ++i) g.push_back(gram(key[i], key[i + 1]));
  std::sort(g.begin(), g.end());
  g.erase(std::unique(g.begin(), g.end()), g.end());
  return g;
}

// Which pairs occur in a text: a key with a pair that does not occur cannot occur.
class TextGrams {
 public:
  explicit TextGrams(const ustring& text) { fill(text); }
  void fill(const ustring& text) {
    for (std::uint16_t g : distinct_) bits_[g >> 6] = 0;
    distinct_.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
      set(gram(text[i], 0));
      if (i + 1 < text.size()) set(gram(text[i], text[i + 1]));
    }
  }
  bool may_hold(const std::vector<std::uint16_t>& grams) const {
    for (std::uint16_t g : grams)
      if (!has(g)) return false;
    return true;
  }
  const std::vector<std::uint16_t>& distinct() const { return distinct_; }

 private:
  bool has(std::uint16_t g) const { return bits_[g >> 6] >> (g & 63) & 1; }
  void set(std::uint16_t g) {
    if (has(g)) return;
    bits_[g >> 6] |= std::uint64_t{1} << (g & 63);
    distinct_.push_back(g);
  }
  std::uint64_t bits_[kGramBits / 64] = {};
  std::vector<std::uint16_t> distinct_;
};

// Indices of the entries after `after` (all when npos) whose anchor pair occurs, ascending.
void candidates(const ReplacementList& list, const TextGrams& present, std::size_t after,
                std::vector<std::uint32_t>& out) {
  out.clear();
  for (std::uint16_t g : present.distinct())
    for (std::uint32_t k = list.anchor_start[g]; k < list.anchor_start[g + 1u]; ++k)
      if (after == npos || list.anchored[k] > after) out.push_back(list.anchored[k]);
  std::sort(out.begin(), out.end());
}

void build_anchor_index(ReplacementList& list) {
  std::vector<std::uint32_t> uses(kGramBits, 0);
  for (const auto& e : list.entries)
    for (std::uint16_t g : e.grams) ++uses[g];
  std::vector<std::uint16_t> anchor(list.entries.size());
  std::vector<std::uint32_t> per(kGramBits + 1, 0);
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    const auto& g = list.entries[i].grams;
    anchor[i] = *std::min_element(g.begin(), g.end(), [&](std::uint16_t a, std::uint16_t b) {
      return uses[a] < uses[b];
    });
    ++per[anchor[i] + 1u];
  }
  for (std::size_t g = 0; g < kGramBits; ++g) per[g + 1] += per[g];
  list.anchor_start = per;
  list.anchored.assign(list.entries.size(), 0);
  for (std::size_t i = 0; i < list.entries.size(); ++i) list.anchored[per[anchor[i]]++] = static_cast<std::uint32_t>(i);
}

}  // namespace

ReplacementList compile_replacements(const Json& map, bool mathematical_mode) {
  ReplacementList list;
  if (!map.is_object()) return list;
  list.is_object = true;
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (!it.value().is_string()) continue;
    ReplacementList::Entry e;
    e.key = from_utf8(it.key());
    if (e.key.empty()) continue;
    e.value = from_utf8(it.value().get<std::string>());
    e.grams = grams_of(e.key);
    if (mathematical_mode) {
      bool escaped_delimiter = contains(e.key, U"\\{") || contains(e.key, U"\\}") ||
                               contains(e.key, U"\\[") || contains(e.key, U"\\]");
      e.plain = escaped_delimiter || e.key[0] != U'\\';
    }
    list.entries.push_back(std::move(e));
  }
  build_anchor_index(list);
  return list;
}

ustring apply_replacements(const ustring& text, const ReplacementList& list) {
  ustring out = text;
  if (list.entries.empty()) return out;
  auto apply = [&](const ReplacementList::Entry& e) {
    if (out.find(e.key) == npos) return false;
    ustring next = e.plain ? replace_all(out, e.key, e.value) : replace_command(out, e.key, e.value);
    if (next == out) return false;
    out = std::move(next);
    return true;
  };
  TextGrams present(out);
  if (list.anchor_start.size() != kGramBits + 1) {
    for (const auto& e : list.entries)
      if (present.may_hold(e.grams) && apply(e)) present.fill(out);
    return out;
  }
  // Only entries whose anchor pair occurs can apply; after a change the list is taken
  // again from the new text, for the entries that follow.
  std::vector<std::uint32_t> todo;
  candidates(list, present, npos, todo);
  for (std::size_t k = 0; k < todo.size(); ++k) {
    const std::uint32_t i = todo[k];
    const auto& e = list.entries[i];
    if (!present.may_hold(e.grams) || !apply(e)) continue;
    present.fill(out);
    candidates(list, present, i, todo);
    k = static_cast<std::size_t>(-1);
  }
  return out;
}

ReplacementTables::ReplacementTables(Downloader* downloader, std::string ftpur, RuleSignatureCheck signature_check)
    : downloader_(downloader), ftpur_(std::move(ftpur)), signature_check_(std::move(signature_check)) {}

ReplacementTables ReplacementTables::from_file(const Json& file) {
  ReplacementTables t;
  Json lite = member(file, "lite_mode_replacements");
  Json normal = member(file, "normal_mode_replacements");
  t.np_lite_ = compile_replacements(lite);
  t.np_normal_ = compile_replacements(member(normal, "normal_mode"));
  t.math_ = compile_replacements(member(normal, "mathematical_mode"), true);
  t.math_loaded_ = true;
  t.lite_ = compile_replacements(lite);
  return t;
}

std::optional<Json> ReplacementTables::published_copy(std::string& error) {
  const std::string url = "https://" + ftpur_ + "/latex/" + kFileName;
  DownloadResult r = downloader_->get(url, 5.0);
  if (!r.ok) {
    error = !r.error.empty() ? r.error : "HTTP status " + std::to_string(r.status);
    return std::nullopt;
  }
  // Rules steer every equation typed: only a file signed with the release key (or the
  // rule file's own key) replaces the shipped one.
  if (!signature_check_) {
    error = "서명을 확인할 공개 키가 없습니다";
    return std::nullopt;
  }
  DownloadResult sig = downloader_->get(url + ".sig", 5.0);
  if (!sig.ok) {
    error = "서명 파일을 받을 수 없습니다 (" + (!sig.error.empty() ? sig.error : "HTTP status " + std::to_string(sig.status)) + ")";
    return std::nullopt;
  }
  const std::string refused = signature_check_(r.body, sig.body);
  if (!refused.empty()) {
    error = "서명 확인 실패: " + refused;
    return std::nullopt;
  }
  Json file;
  if (!parse_object(r.body, file, error)) return std::nullopt;
  return file;
}

Json ReplacementTables::load_latex_replacements_from_web_and_bundle() {
  ++load_count_;
  std::string error;
  Json file;
  // Without a downloader or a host there is no published copy to try.
  if (downloader_ && !ftpur_.empty()) {
    log_info("웹에서 LaTeX 변환 규칙 직접 로드 시도...");
    if (auto published = published_copy(error)) {
      log_info("웹에서 LaTeX 변환 규칙 로드 성공! 버전: " + version_text(*published));
      return *published;
    }
    log_warning("웹에서 LaTeX 변환 규칙 로드 실패: " + error);
  }

  if (read_object_file(resource_path(kFileName), file, error)) {
    log_info("번들된 LaTeX 변환 규칙 사용! 버전: " + version_text(file));
    return file;
  }
  log_error("번들된 JSON 파일 로드 실패: " + error);
  log_error("모든 LaTeX 변환 규칙 로드 방법이 실패했습니다.");
  return Json::object();
}

std::pair<Json, Json> ReplacementTables::load_np_replacements() {
  Json file = load_latex_replacements_from_web_and_bundle();
  return {member(file, "lite_mode_replacements"), member(file, "normal_mode_replacements")};
}

ustring ReplacementTables::apply_np_replacements(const ustring& text,
                                                 const std::pair<Json, Json>& maps, bool lite) {
  const Json map = lite ? maps.first : member(maps.second, "normal_mode");
  return apply_replacements(text, compile_replacements(map));
}

ustring ReplacementTables::수식np처리(const ustring& text) {
  if (!np_lite_) {
    auto maps = load_np_replacements();
    np_lite_ = compile_replacements(maps.first);
    np_normal_ = compile_replacements(member(maps.second, "normal_mode"));
  }
  return apply_replacements(text, is_lite_mode.load() ? *np_lite_ : *np_normal_);
}

Json ReplacementTables::load_mathematical_mode_replacements() {
  return member(member(load_latex_replacements_from_web_and_bundle(), "normal_mode_replacements"),
                "mathematical_mode");
}

bool ReplacementTables::mathematical_mode_ready() {
  if (!math_loaded_) {
    math_ = compile_replacements(load_mathematical_mode_replacements(), true);
    math_loaded_ = true;
  }
  return !math_.empty();
}

ustring ReplacementTables::apply_mathematical_mode_replacements(const ustring& fragment) {
  if (!math_loaded_) {
    math_ = compile_replacements(load_mathematical_mode_replacements(), true);
    math_loaded_ = true;
  }
  if (math_.empty()) {
    // The copy in the working directory, tried again on every fragment while empty.
    Json file;
    std::string error;
    if (!read_object_file(kFileName, file, error)) return fragment;
    math_ = compile_replacements(
        member(member(file, "normal_mode_replacements"), "mathematical_mode"), true);
    if (math_.empty()) return fragment;
  }
  return apply_replacements(fragment, math_);
}

Json ReplacementTables::load_lite_replacements() {
  return member(load_latex_replacements_from_web_and_bundle(), "lite_mode_replacements");
}

ustring ReplacementTables::apply_lite_replacements(const ustring& text, const Json& map) {
  return apply_replacements(text, compile_replacements(map));
}

namespace {

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// Whether a fraction part reads as one term once its braces are gone: nothing at its top
// level joins two terms (a sign, a relation, a comma, a slash or a binary operator).
bool single_term(ustring_view part) {
  static const ustring_view joiners = U"+-=<>,/±∓×÷·";
  static const ustring_view operator_words[] = {U"\\pm", U"\\mp", U"\\times", U"\\div", U"\\cdot",
                                                U"\\leq", U"\\geq", U"\\le", U"\\ge", U"\\neq"};
  int depth = 0;
  for (std::size_t i = 0; i < part.size(); ++i) {
    char32_t c = part[i];
    if (c == U'{') ++depth;
    else if (c == U'}') --depth;
    if (depth != 0) continue;
    if (joiners.find(c) != npos) return false;
    if (c == U'\\')
      for (ustring_view w : operator_words)
        if (part.compare(i, w.size(), w) == 0 && (i + w.size() >= part.size() || !is_ascii_letter(part[i + w.size()])))
          return false;
  }
  return true;
}

}  // namespace

// "\frac{a+1}{b}" as "\frac{(a+1)}{b}": brackets keep the grouping the braces gave, since
// lite processing removes the braces.
ustring bracket_fraction_parts(ustring t, std::size_t p) {
  std::size_t num_open = p + 5;
  BracketMatch num = match_bracket(t, U"{", U"}", static_cast<long long>(num_open));
  if (!num.found || num.end == 0) return t;
  std::size_t num_close = num.end - 1;  // the numerator's "}"
  std::size_t den_open = num_close + 1;
  std::size_t den_close = npos;
  if (den_open < t.size() && t[den_open] == U'{') {
    BracketMatch den = match_bracket(t, U"{", U"}", static_cast<long long>(den_open));
    if (den.found && den.end > 0) den_close = den.end - 1;
  }
  if (den_close != npos) {
    ustring den = t.substr(den_open + 1, den_close - den_open - 1);
    if (!single_term(strip(den))) {
      t.insert(den_close, U")");
      t.insert(den_open + 1, U"(");
    }
  }
  ustring numerator = t.substr(num_open + 1, num_close - num_open - 1);
  if (!single_term(strip(numerator))) {
    t.insert(num_close, U")");
    t.insert(num_open + 1, U"(");
  }
  return t;
}

ustring ReplacementTables::수식처리_lite(const ustring& text) {
  ustring t = text;
  // Each rewrite removes "\frac" and adds one "/", so the text shrinks and the loop ends.
  for (std::size_t p = t.find(U"\\frac{"); p != npos; p = t.find(U"\\frac{")) {
    if (!match_bracket(t, U"{", U"}", static_cast<long long>(p + 5)).found) break;
    t = bracket_fraction_parts(std::move(t), p);
    // Lite processing always writes "/" between numerator and denominator.
    t = 분수(t, p + 1, true);
  }
  if (!lite_) lite_ = compile_replacements(load_lite_replacements());
  if (!lite_->empty()) t = apply_replacements(t, *lite_);
  t = replace_all(t, U"{", U"");
  t = replace_all(t, U"}", U"");
  t = replace_all(t, U"\\괄1", U"{");
  t = replace_all(t, U"\\괄2", U"}");
  t = replace_all(t, U"$", U"");
  t = replace_all(t, U"\\", U"");
  return replace_all(t, U"`딸`", U"$");
}

}  // namespace plimora::equation
