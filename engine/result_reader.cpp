#include "engine/result_reader.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/choice_layout.h"
#include "engine/math_spans.h"
#include "engine/text_slices.h"

namespace plimora::engine {

using nlohmann::json;

namespace {

const json& field(const json& object, const char* name, const std::string& where) {
  if (!object.is_object()) throw ReaderError(where + " is not an object");
  auto it = object.find(name);
  if (it == object.end()) throw ReaderError("missing field '" + std::string(name) + "' in " + where);
  return *it;
}

double number_field(const json& object, const char* name, const std::string& where) {
  const json& v = field(object, name, where);
  if (!v.is_number()) throw ReaderError("field '" + std::string(name) + "' in " + where + " is not a number");
  return v.get<double>();
}

long long int_field(const json& object, const char* name, const std::string& where) {
  const json& v = field(object, name, where);
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) return static_cast<long long>(d);
  }
  throw ReaderError("field '" + std::string(name) + "' in " + where + " is not a whole number");
}

ustring text_field(const json& object, const std::string& where) {
  const json& v = field(object, "text", where);
  if (v.is_null()) return {};
  if (!v.is_string()) throw ReaderError("field 'text' in " + where + " is not a text");
  return from_utf8(v.get_ref<const std::string&>());
}

std::string page_where(int index) { return "page " + std::to_string(index + 1); }
std::string line_where(int index, std::size_t line) {
  return page_where(index) + " line " + std::to_string(line + 1);
}

const json& lines_of(const json& page, int index) {
  const json& lines = field(page, "lines", page_where(index));
  if (!lines.is_array()) throw ReaderError("field 'lines' in " + page_where(index) + " is not a list");
  return lines;
}

int column_of(int x, int 단) {
  switch (단) {
    case 2: return x > 45 ? 2 : 1;
    case 3: return x > 60 ? 3 : (x > 30 && x < 61 ? 2 : 1);
    case 4: return x > 71 ? 4 : (x > 47 && x < 72 ? 3 : (x > 23 && x < 48 ? 2 : 1));
    default: return 1;
  }
}

ustring number_text(long long n) { return from_utf8(std::to_string(n)); }

// Dominant size: the size with the most characters, the first met on a tie; 0 when none.
long long dominant_size(const json& pages, int start, int end) {
  std::vector<std::pair<long long, long long>> totals;
  for (int p = start; p < end; ++p) {
    const json& lines = lines_of(pages[p], p);
    for (std::size_t l = 0; l < lines.size(); ++l) {
      std::string where = line_where(p, l);
      long long chars = static_cast<long long>(text_field(lines[l], where).size());
      long long size = int_field(lines[l], "font_size", where);
      auto it = std::find_if(totals.begin(), totals.end(), [&](const auto& t) { return t.first == size; });
      if (it == totals.end()) totals.emplace_back(size, chars);
      else it->second += chars;
    }
  }
  if (totals.empty()) throw ReaderError("no lines in the page range: no dominant font size");
  auto best = totals.begin();
  for (auto it = totals.begin(); it != totals.end(); ++it)
    if (it->second > best->second) best = it;
  if (best->first == 0) throw ReaderError("dominant font size is 0");
  return best->first;
}

// Restores "(1)" to "(5)" from their spaced forms.
ustring unspace_labels(ustring text) {
  for (char32_t d = U'1'; d <= U'5'; ++d) {
    ustring spaced = U"( ";
    spaced += d;
    spaced += U" )";
    ustring plain = U"(";
    plain += d;
    plain += U")";
    replace_in_place(text, spaced, plain);
  }
  return text;
}

// Every "$ " that is a delimiter becomes " $ "; an escaped dollar keeps its backslash.
ustring space_before_dollars(ustring_view text) {
  ustring out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'$' && i + 1 < text.size() && text[i + 1] == U' ' && !is_escaped_dollar(text, i)) {
      out += U" $ ";
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// A line that opens a problem: a number of one to three digits and "." or ")" (after an
// endnote or size marker and blanks).
bool starts_with_problem_number(ustring_view text) {
  std::size_t i = 0;
  if (text.compare(0, 4, U"\\:f<") == 0) {
    std::size_t e = text.find(U">>");
    if (e == npos) return false;
    i = e + 2;
  }
  while (i < text.size() && text[i] == U' ') ++i;
  bool dollar = i < text.size() && text[i] == U'$';  // a number recognised as a formula
  if (dollar) ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_ascii_digit(text[i])) ++i, ++digits;
  if (dollar && !(i < text.size() && text[i++] == U'$')) return false;
  return digits >= 1 && digits <= 3 && i < text.size() && (text[i] == U'.' || text[i] == U')');
}

// Whether two texts set side by side need a blank between them: neither has one at the
// seam, and the second does not begin with a choice label (the layout separates those).
bool needs_separating_space(ustring_view before, ustring_view next) {
  ustring_view head = before;
  while (head.size() >= 4 && head.substr(head.size() - 4) == U"::::") head.remove_suffix(4);
  if (head.empty() || next.empty()) return false;
  if (head.back() == U' ' || head.back() == U'\t' || next.front() == U' ' || next.front() == U'\t') return false;
  if (next.size() >= 3 && next[0] == U'(' && next[1] >= U'1' && next[1] <= U'5' && next[2] == U')') return false;
  if (next.front() >= U'①' && next.front() <= U'⑤') return false;
  return true;
}

ustring strip_leading_soft_breaks(ustring text) {
  std::size_t i = 0;
  while (text.compare(i, 2, U"\\p") == 0) i += 2;
  return text.substr(i);
}

std::string percent_encode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string result_url(const std::string& host, const std::string& pdfid) {
  return "https://" + host + "/json/" + percent_encode(pdfid) + ".json";
}

json parse_result(const std::string& body) {
  json result = json::parse(body, nullptr, false);
  if (result.is_discarded()) throw ReaderError("the result is not JSON");
  if (!result.is_object()) throw ReaderError("the result is not a JSON object");
  return result;
}

json download_result(Downloader& downloader, const std::string& host, const std::string& pdfid,
                     double timeout_seconds) {
  DownloadResult r = downloader.get(result_url(host, pdfid), timeout_seconds);
  if (!r.ok) {
    std::string why = r.error.empty() ? "status " + std::to_string(r.status) : r.error;
    throw ReaderError("result download failed: " + why);
  }
  return parse_result(r.body);
}

PageReadResult read_pages(const json& result, const ReaderContext& ctx, int start, int end, int endnotes,
                          int 단, int fontz) {
  const JobOptions& o = ctx.options;
  const json& pages = field(result, "pages", "the result");
  if (!pages.is_array()) throw ReaderError("field 'pages' is not a list");
  if (start < 0) throw ReaderError("page index " + std::to_string(start) + " is before the first page");
  if (end > static_cast<int>(pages.size()))
    throw ReaderError("page index " + std::to_string(end - 1) + " is beyond the result (" +
                      std::to_string(pages.size()) + " pages)");

  long long dominant = o.글통 == 1 ? 0 : dominant_size(pages, start, end);
  double ratio = dominant ? static_cast<double>(fontz) / static_cast<double>(dominant) : 0.0;
  double spacing = dominant ? 4.0 * static_cast<double>(dominant) : 110.0;
  ustring prefix = endnotes > 0 ? U"\\미주" : U"";
  auto runaway = [&] {
    if (ctx.loop_guard) ctx.loop_guard->inflo(o.pdfid, "1");
  };

  PageReadResult out;
  double prev_middle = 0;
  for (int p = start; p < end; ++p) {
    const json& page = pages[p];
    const std::string pw = page_where(p);
    const json& lines = lines_of(page, p);
    if (lines.empty()) continue;
    long long page_no = int_field(page, "page", pw);
    long long page_width = int_field(page, "page_width", pw);
    number_field(page, "page_height", pw);
    if (page_width <= 0) throw ReaderError("field 'page_width' in " + pw + " is not above 0");
    ustring width_text = number_text(page_width);

    int running = 0;
    int prev_column = 1;
    double prev_bottom = 0;
    bool kept_any = false;
    ContentBlock* block = nullptr;
    double block_top = 0;

    for (std::size_t l = 0; l < lines.size(); ++l) {
      const json& line = lines[l];
      const std::string where = line_where(p, l);
      out.예측단 += int_field(line, "column", where);
      if (o.손글 && int_field(line, "is_handwritten", where) == 1) continue;

      ustring text = normalise_line(text_field(line, where), ctx.np);
      long long font_size = int_field(line, "font_size", where);
      const json& region = field(line, "region", where);
      const std::string rw = "the region of " + where;
      double left = number_field(region, "top_left_x", rw);
      double top = number_field(region, "top_left_y", rw);
      long long width = int_field(region, "width", rw);
      double height = number_field(region, "height", rw);

      double xf = left / static_cast<double>(page_width) * 100.0;
      int x = std::isfinite(xf) ? static_cast<int>(std::max(-1e9, std::min(1e9, std::trunc(xf)))) : 0;
      double middle = top + height / 2.0;
      double bottom = top + height;

      if (dominant && font_size != dominant) {
        double n = std::trunc(ratio * static_cast<double>(font_size));
        text = U"\\:f<" + number_text(static_cast<long long>(n)) + U">>" + text + U"f::";
      }
      text = replace_first(text, U"begin{tabular}", U"begin{tabular}<<" + number_text(width) + U">>");
      replace_in_place(text, U"![](https:", U"![](http:" + width_text + U"~");

      int column = column_of(x, 단);
      // With endnotes every problem needs its own block, however close the problems stand.
      bool new_problem = endnotes > 0 && kept_any && starts_with_problem_number(text);
      if (!kept_any || top - prev_bottom > spacing || column != prev_column || new_problem) {
        ++running;
        ContentBlock b;
        b.key = page_no * 100000 + 1000LL * column + running;
        BlockRecord r;
        r.text = prefix + text;
        r.tab = column;
        r.ty = top;
        r.th = height;
        r.page = p + 1;
        b.records.push_back(std::move(r));
        out.blocks.push_back(std::move(b));
        block = &out.blocks.back();
        block_top = top;
      } else {
        BlockRecord& r = block->records.front();
        r.th = bottom - block_top;
        double distance = std::fabs(middle - prev_middle);
        if (distance < 20) r.text += U"::::";
        double threshold = o.oen_on() ? static_cast<double>(font_size) : 2.5 * static_cast<double>(font_size);
        if (distance > threshold) r.text += U"\\n";
        // Texts side by side on one row are two words, not one.
        else if (distance < 20 && needs_separating_space(r.text, text)) r.text += U" ";
        r.text += text;
      }
      kept_any = true;
      BlockRecord& r = block->records.front();
      r.text = soft_breaks(r.text);
      // Recognised text breaks its own lines (table rows, display lines) with line feeds; they
      // are soft breaks like the joining marker, so the table's row ends meet the closing rule.
      replace_in_place(r.text, U"\n", U"\\p");
      prev_column = column;
      prev_middle = middle;
      prev_bottom = bottom;
      r.text = lay_out_choices(r.text, o.oen_on(), runaway);
      r.text = unspace_labels(std::move(r.text));
    }
  }

  std::stable_sort(out.blocks.begin(), out.blocks.end(),
                   [](const ContentBlock& a, const ContentBlock& b) { return a.key < b.key; });

  int current_page = 0;
  int prev_col = 1;
  double prev_bot = 0;
  for (std::size_t i = 0; i < out.blocks.size(); ++i) {
    BlockRecord& r = out.blocks[i].records.front();
    bool page_broken = false;
    if (r.page != current_page) {
      ustring page_text = number_text(r.page);
      if (o.작페) {
        r.text = (i == 0 ? U"- " : U"\\q- ") + page_text + U"페이지- \\n" + r.text;
        page_broken = i > 0;
      } else if (i > 0) {
        r.text = U"\\q " + r.text;
        page_broken = true;
      }
      current_page = r.page;
    }
    replace_in_place(r.text, U"::::", U"");
    r.text += U"\\n";
    r.text = strip_leading_soft_breaks(std::move(r.text));
    double gap = r.ty - prev_bot;
    if (gap > spacing || r.tab != prev_col) {
      if (r.tab == prev_col && i > 0) {
        double n = std::floor(gap / 65.0);
        ustring breaks;
        for (long long k = 0; k < static_cast<long long>(std::min(n, 10000.0)); ++k) breaks += U"\\n";
        r.text = breaks + r.text;
      } else if (r.tab != prev_col && !page_broken) {
        r.text = U"\\q" + r.text;
      }
    }
    prev_col = r.tab;
    prev_bot = r.ty + r.th;
    r.text = space_before_dollars(r.text);
  }
  return out;
}

ustring read_whole_text(const json& result, const ReaderContext& ctx) {
  ustring text = display_dollars_as_brackets(text_field(result, "the result"));
  if (ctx.np) text = ctx.np(text);
  text = replace_all(replace_all(text, U"\\(", U"$"), U"\\)", U"$");
  text = unwrap_figures(unwrap_table_floats(std::move(text)));
  if (ctx.np) text = ctx.np(text);
  text = replace_fullwidth_parentheses(text);

  text = classify_choice_labels(text);
  std::size_t cut = choice_set_start(text);
  if (cut != npos) {
    auto runaway = [&] {
      if (ctx.loop_guard) ctx.loop_guard->inflo(ctx.options.pdfid, "1");
    };
    ustring tail = delete_soft_breaks(text.substr(cut), runaway);
    text = text.substr(0, cut) + tab_layout(std::move(tail));
  }
  return text;
}

PageReadResult json변환(Downloader& downloader, const std::string& host, const ReaderContext& ctx,
                        const std::string& pdfid, int start, int end, int endnotes, int 단, int fontz,
                        const std::string& /*용지크기*/, int /*se*/, int /*수수*/, int /*영수*/) {
  json result = download_result(downloader, host, pdfid);
  return read_pages(result, ctx, start, end, endnotes, 단, fontz);
}

std::pair<ustring, int> json이미지변환(Downloader& downloader, const std::string& host,
                                       const ReaderContext& ctx, const std::string& pdfid) {
  json result = download_result(downloader, host, pdfid);
  return {read_whole_text(result, ctx), 1};
}

}  // namespace plimora::engine
