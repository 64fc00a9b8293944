#include "exam_generator.h"

#include <algorithm>
#include <random>
#include <vector>

namespace plimora::bench {

namespace {

constexpr int kPageWidth = 2480;
constexpr int kPageHeight = 3508;
constexpr int kColumnLeft[2] = {150, 1300};
constexpr int kColumnWidth = 1030;
constexpr int kTop = 260;
constexpr int kBottom = 3320;
constexpr int kLineGap = 16;      // inside a problem: joined into one block
constexpr int kProblemGap = 130;  // between problems: a new block
constexpr int kFontSize = 12;
constexpr int kNoteFontSize = 10;

// A problem is a list of parts; each part becomes one or more result lines and one Markdown
// paragraph (or table, or picture).
struct Text {
  std::string tex;  // Korean text with $...$ formulas
  int font_size = kFontSize;
};
struct Display {
  std::string tex;
};
struct Table {
  std::vector<std::vector<std::string>> rows;  // cells with $...$ formulas
  std::string caption;                         // empty: a bare tabular
};
struct Figure {
  int width = 0, height = 0;
  std::string caption;
  bool as_float = true;  // \begin{figure} ... or a bare ![](...) link
};
struct Choices {
  std::vector<std::string> items;  // five formulas or numbers
  bool side_by_side = true;
};
struct Part {
  enum Kind { kText, kDisplay, kTable, kFigure, kChoices } kind;
  Text text;
  Display display;
  Table table;
  Figure figure;
  Choices choices;
};

class Dice {
 public:
  explicit Dice(std::uint32_t seed) : rng_(seed) {}
  // The modulo keeps the sequence the same on every standard library.
  int between(int lo, int hi) { return lo + static_cast<int>(rng_() % static_cast<std::uint32_t>(hi - lo + 1)); }
  bool chance(int percent) { return between(1, 100) <= percent; }
  template <class T>
  const T& pick(const std::vector<T>& v) { return v[static_cast<std::size_t>(between(0, static_cast<int>(v.size()) - 1))]; }

 private:
  std::mt19937 rng_;
};

std::string n(int v) { return std::to_string(v); }

// Inline formulas: fractions, roots, powers, greek letters, functions, limits, sums, vectors.
std::string inline_formula(Dice& d) {
  const int a = d.between(2, 9), b = d.between(1, 12), c = d.between(1, 5);
  switch (d.between(0, 17)) {
    case 0: return "$f(x)=x^{2}-" + n(a) + " x+" + n(b) + "$";
    case 1: return "$\\frac{" + n(b) + "}{" + n(a) + "}$";
    case 2: return "$\\sqrt{" + n(a * b + 1) + "}$";
    case 3: return "$\\sqrt[3]{" + n(a) + " x^{2}}$";
    case 4: return "$\\sin \\theta=\\frac{1}{" + n(a) + "}$";
    case 5: return "$\\cos ^{2} x+\\sin ^{2} x=1$";
    case 6: return "$\\log _{2} " + n(1 << c) + "$";
    case 7: return "$\\alpha+\\beta=" + n(a) + "$";
    case 8: return "$\\alpha \\beta=\\frac{" + n(b) + "}{" + n(a) + "}$";
    case 9: return "$\\lim _{x \\rightarrow " + n(a) + "} \\frac{x^{2}-" + n(a * a) + "}{x-" + n(a) + "}$";
    case 10: return "$\\sum_{k=1}^{" + n(a + 5) + "}(2 k-1)$";
    case 11: return "$a_{n+1}=2 a_{n}+" + n(b) + "$";
    case 12: return "$x^{3}-" + n(a) + " x^{2}+" + n(b) + " x-" + n(c) + "=0$";
    case 13: return "$\\left|x-" + n(a) + "\\right| \\leq " + n(b) + "$";
    case 14: return "$\\overline{\\mathrm{AB}}=" + n(a) + "$";
    case 15: return "$\\angle \\mathrm{ABC}=\\frac{\\pi}{" + n(a) + "}$";
    case 16: return "$\\vec{a}=(" + n(a) + ", -" + n(c) + ")$";
    default: return "$\\mathrm{P}(A \\cap B)=\\frac{1}{" + n(a) + "}$";
  }
}

std::string display_formula(Dice& d) {
  const int a = d.between(2, 9), b = d.between(1, 9), c = d.between(2, 6);
  switch (d.between(0, 5)) {
    case 0: return "\\int_{0}^{" + n(a) + "}\\left(x^{2}+" + n(b) + " x\\right) d x=\\frac{" + n(a * a * a) + "}{3}+" + n(b) + " k";
    case 1:
      return "f(x)=\\left\\{\\begin{array}{ll}x^{2}+" + n(a) + " & (x<" + n(b) + ") \\\\ " + n(c) +
             " x-1 & (x \\geq " + n(b) + ")\\end{array}\\right.";
    case 2: return "\\sum_{k=1}^{n} \\frac{1}{k(k+" + n(1) + ")}=\\frac{n}{n+1}";
    case 3: return "\\lim _{n \\rightarrow \\infty} \\frac{" + n(a) + " n^{2}+1}{n^{2}+" + n(b) + "}=" + n(a);
    case 4: return "\\frac{d}{d x} \\ln \\left(x^{2}+" + n(a) + "\\right)=\\frac{2 x}{x^{2}+" + n(a) + "}";
    default: return "\\sqrt{a^{2}+b^{2}}=" + n(c) + " \\sqrt{" + n(a) + "}";
  }
}

std::string question(Dice& d, int number) {
  const std::string no = n(number) + ". ";
  switch (d.between(0, 7)) {
    case 0: return no + "함수 " + inline_formula(d) + " 에 대하여 " + inline_formula(d) + " 의 값은?";
    case 1: return no + "다음 조건을 만족시키는 실수 $a$ 의 최댓값을 구하시오.";
    case 2: return no + "그림과 같이 삼각형 ABC 에서 " + inline_formula(d) + " 일 때, 선분 BC 의 길이는?";
    case 3: return no + "이차방정식 " + inline_formula(d) + " 의 두 근을 $\\alpha, \\beta$ 라 할 때, " + inline_formula(d) + " 의 값은?";
    case 4: return no + "수열 $\\left\\{a_{n}\\right\\}$ 이 모든 자연수 $n$ 에 대하여 " + inline_formula(d) + " 을 만족시킨다.";
    case 5: return no + "좌표평면 위의 점 $\\mathrm{P}(" + n(d.between(1, 9)) + ", " + n(d.between(1, 9)) + ")$ 에서 직선 $y=2 x+1$ 까지의 거리는?";
    case 6: return no + "다음 표는 어느 학교 학생 " + n(d.between(20, 300)) + "명의 통학 시간을 조사한 것이다.";
    default: return no + "두 사건 $A, B$ 에 대하여 " + inline_formula(d) + " 일 때, $\\mathrm{P}(B)$ 의 값은? [" + n(d.between(2, 4)) + "점]";
  }
}

std::string follow_up(Dice& d) {
  switch (d.between(0, 4)) {
    case 0: return "이때 " + inline_formula(d) + " 이고 " + inline_formula(d) + " 이다.";
    case 1: return "위의 식에서 " + inline_formula(d) + " 을 만족시키는 모든 실수의 합을 구하시오.";
    case 2: return "곡선 $y=e^{x}$ 와 직선 $y=x+" + n(d.between(1, 5)) + "$ 로 둘러싸인 부분의 넓이를 $S$ 라 하자.";
    case 3: return "점 $\\mathrm{A}$ 에서 " + inline_formula(d) + " 이고, 각의 크기는 " + inline_formula(d) + " 이다.";
    default: return "조건 (가), (나)를 모두 만족시키는 자연수 $k$ 의 개수를 " + inline_formula(d) + " 라 하자.";
  }
}

Table table(Dice& d, int number) {
  Table t;
  const int columns = d.between(3, 5);
  std::vector<std::string> head = {"$x$"}, body = {"$f(x)$"}, third = {"도수"};
  for (int c = 1; c < columns; ++c) {
    head.push_back(n(c * d.between(1, 3)));
    body.push_back("$\\frac{" + n(d.between(1, 9)) + "}{" + n(d.between(2, 9)) + "}$");
    third.push_back(n(d.between(1, 40)));
  }
  t.rows = {head, body};
  if (d.chance(50)) t.rows.push_back(third);
  if (d.chance(40)) t.caption = "표 " + n(number);
  return t;
}

std::vector<std::string> choice_items(Dice& d) {
  std::vector<std::string> items;
  const int kind = d.between(0, 2), base = d.between(1, 9);
  for (int i = 0; i < 5; ++i) {
    if (kind == 0) items.push_back(n(base + i));
    else if (kind == 1) items.push_back("$\\frac{" + n(base + i) + "}{" + n(base + 5) + "}$");
    else items.push_back("$" + n(base + i) + " \\sqrt{" + n(d.between(2, 7)) + "}$");
  }
  return items;
}

std::vector<Part> problem(Dice& d, int number, int& table_no, int& figure_no) {
  std::vector<Part> parts;
  auto text = [&](std::string tex, int size = kFontSize) {
    Part p{Part::kText, {std::move(tex), size}, {}, {}, {}, {}};
    parts.push_back(std::move(p));
  };
  text(question(d, number));
  if (d.chance(70)) text(follow_up(d));
  if (d.chance(45)) parts.push_back(Part{Part::kDisplay, {}, {display_formula(d)}, {}, {}, {}});
  if (d.chance(25)) parts.push_back(Part{Part::kTable, {}, {}, table(d, ++table_no), {}, {}});
  if (d.chance(30)) {
    Figure f;
    f.width = d.between(40, 90) * 10;
    f.height = d.between(20, 45) * 10;
    f.as_float = d.chance(60);
    if (d.chance(50)) f.caption = "그림 " + n(++figure_no);
    parts.push_back(Part{Part::kFigure, {}, {}, {}, f, {}});
  }
  if (d.chance(15)) text("(단, " + inline_formula(d) + " 는 상수이다.)", kNoteFontSize);
  if (d.chance(85)) parts.push_back(Part{Part::kChoices, {}, {}, {}, {}, {choice_items(d), d.chance(60)}});
  return parts;
}

// ---- the recognition result --------------------------------------------------------------

nlohmann::json line(const std::string& text, int size, int column, int x, int y, int w, int h) {
  return {{"text", text},
          {"font_size", size},
          {"column", column},
          {"is_handwritten", 0},
          {"region", {{"top_left_x", x}, {"top_left_y", y}, {"width", w}, {"height", h}}}};
}

int text_width(const std::string& s) {
  // Roughly 13 pixels per code point of the printed line, at most a column.
  int points = 0;
  for (unsigned char c : s) points += (c & 0xC0) != 0x80;
  return std::min(kColumnWidth, 40 + points * 13);
}

std::string tabular(const Table& t) {
  std::string spec = "{|";
  for (std::size_t c = 0; c < t.rows[0].size(); ++c) spec += "c|";
  spec += "}";
  std::string s = "\\begin{tabular}" + spec + "\n";
  for (const auto& row : t.rows) {
    s += "\\hline ";
    for (std::size_t c = 0; c < row.size(); ++c) s += (c ? " & " : "") + row[c];
    s += " \\\\\n";
  }
  return s + "\\hline\n\\end{tabular}";
}

// Lays problems into two columns and pages: one problem never straddles a column.
class ResultWriter {
 public:
  explicit ResultWriter(const ExamSpec& spec) : spec_(spec) { start_page(); }

  static int height_of(const std::vector<Part>& parts) {
    int h = 0;
    for (const auto& p : parts) h += part_height(p) + kLineGap;
    return h;
  }

  // Places one problem; gives back the addresses of its figures, in order.
  std::vector<std::string> place(const std::vector<Part>& parts) {
    if (y_ + height_of(parts) > kBottom) next_column();
    figures_.clear();
    for (const auto& p : parts) put(p);
    y_ += kProblemGap;
    return figures_;
  }

  bool full() const { return page_ > spec_.pages; }
  void next_column() {
    if (++column_ == 2) {
      finish_page();
      ++page_;
      start_page();
    }
    y_ = kTop;
  }
  // Once full, every page up to the last has been finished.
  nlohmann::json take() const { return {{"pages", pages_}}; }

 private:
  static int part_height(const Part& p) {
    switch (p.kind) {
      case Part::kText: return p.text.font_size == kFontSize ? 44 : 38;
      case Part::kDisplay: return 96;
      case Part::kTable: return 30 + 52 * static_cast<int>(p.table.rows.size()) + (p.table.caption.empty() ? 0 : 50);
      case Part::kFigure: return p.figure.height;
      case Part::kChoices: return p.choices.side_by_side ? 44 : 5 * (44 + kLineGap) - kLineGap;
    }
    return 0;
  }

  void start_page() {
    lines_ = nlohmann::json::array();
    column_ = 0;
    y_ = kTop;
  }
  void finish_page() {
    if (page_ > spec_.pages) return;
    pages_.push_back({{"page", page_}, {"page_width", kPageWidth}, {"page_height", kPageHeight}, {"lines", lines_}});
    lines_ = nlohmann::json::array();
  }
  void add(const std::string& text, int size, int dx, int y, int w, int h) {
    lines_.push_back(line(text, size, column_, kColumnLeft[column_] + dx, y, w, h));
  }

  void put(const Part& p) {
    const int h = part_height(p);
    switch (p.kind) {
      case Part::kText: add(p.text.tex, p.text.font_size, 0, y_, text_width(p.text.tex), h); break;
      case Part::kDisplay: add("\\[\n" + p.display.tex + "\n\\]", kFontSize, 250, y_, 560, h); break;
      case Part::kTable: {
        std::string t = tabular(p.table);
        if (!p.table.caption.empty())
          t = "\\begin{table}\n\\captionsetup{labelformat=empty}\n\\caption{" + p.table.caption + "}\n" + t + "\n\\end{table}";
        add(t, kFontSize, 60, y_, 180 * static_cast<int>(p.table.rows[0].size()), h);
        break;
      }
      case Part::kFigure: {
        const int x = kColumnLeft[column_] + 120;
        const std::string address = picture_address(spec_, page_, x, y_, p.figure.width, p.figure.height);
        figures_.push_back(address);
        std::string t;
        if (p.figure.as_float) {
          t = "\\begin{figure}\n\\includegraphics[max width=\\textwidth]{" + address + "}\n";
          if (!p.figure.caption.empty()) t += "\\caption{" + p.figure.caption + "}\n";
          t += "\\end{figure}";
        } else {
          t = "![](" + address + ")";
        }
        add(t, kFontSize, 120, y_, p.figure.width, h);
        break;
      }
      case Part::kChoices: {
        const auto& c = p.choices.items;
        auto label = [&](std::size_t i) { return "(" + n(static_cast<int>(i) + 1) + ") " + c[i]; };
        if (p.choices.side_by_side) {
          // Three lines on one row, a few pixels apart vertically, as recognised.
          add(label(0), kFontSize, 0, y_, 200, 44);
          add(label(1), kFontSize, 210, y_ + 3, 200, 44);
          add(label(2) + " " + label(3) + " " + label(4), kFontSize, 420, y_ + 1, 600, 44);
        } else {
          for (std::size_t i = 0; i < c.size(); ++i) add(label(i), kFontSize, 0, y_ + static_cast<int>(i) * (44 + kLineGap), 260, 44);
        }
        break;
      }
    }
    y_ += h + kLineGap;
  }

  const ExamSpec& spec_;
  nlohmann::json pages_ = nlohmann::json::array();
  nlohmann::json lines_;
  std::vector<std::string> figures_;
  int page_ = 1, column_ = 0, y_ = kTop;
};

// ---- the same content as Markdown --------------------------------------------------------

std::string markdown_of(const std::vector<Part>& parts, const std::vector<std::string>& figures) {
  static const char* circled[5] = {"①", "②", "③", "④", "⑤"};
  std::string md;
  std::string paragraph;
  std::size_t figure = 0;
  auto flush = [&] {
    if (!paragraph.empty()) md += paragraph + "\n\n";
    paragraph.clear();
  };
  for (const auto& p : parts) {
    switch (p.kind) {
      case Part::kText: {
        // "12. " at the start of a paragraph would make a list; the dot is escaped.
        std::string t = p.text.tex;
        auto dot = t.find(". ");
        if (paragraph.empty() && dot != std::string::npos && dot < 4 && std::all_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(dot), ::isdigit))
          t = "**" + t.substr(0, dot) + "\\.**" + t.substr(dot + 1);
        paragraph += (paragraph.empty() ? "" : "\n") + t;
        break;
      }
      case Part::kDisplay:
        flush();
        md += "$$" + p.display.tex + "$$\n\n";
        break;
      case Part::kTable: {
        flush();
        if (!p.table.caption.empty()) md += "Table: " + p.table.caption + "\n\n";
        const auto& rows = p.table.rows;
        for (std::size_t r = 0; r < rows.size(); ++r) {
          md += "|";
          for (const auto& cell : rows[r]) md += " " + cell + " |";
          md += "\n";
          if (r == 0) {
            md += "|";
            for (std::size_t c = 0; c < rows[r].size(); ++c) md += ":---:|";
            md += "\n";
          }
        }
        md += "\n";
        break;
      }
      case Part::kFigure:
        flush();
        md += "![" + p.figure.caption + "](" + figures.at(figure++) + ")\n\n";
        break;
      case Part::kChoices: {
        flush();
        const auto& c = p.choices.items;
        for (std::size_t i = 0; i < c.size(); ++i) {
          md += std::string(circled[i]) + " " + c[i];
          if (i + 1 < c.size()) md += p.choices.side_by_side ? "   " : "\\\n";
        }
        md += "\n\n";
        break;
      }
    }
  }
  flush();
  return md;
}

void count(const std::vector<Part>& parts, ExamCounts& c) {
  auto formulas = [](const std::string& s) {
    int dollars = 0;
    for (char ch : s) dollars += ch == '$';
    return dollars / 2;
  };
  ++c.problems;
  for (const auto& p : parts) {
    switch (p.kind) {
      case Part::kText: c.inline_formulas += formulas(p.text.tex); break;
      case Part::kDisplay: ++c.display_formulas; break;
      case Part::kTable:
        ++c.tables;
        for (const auto& row : p.table.rows)
          for (const auto& cell : row) c.inline_formulas += formulas(cell);
        break;
      case Part::kFigure: ++c.figures; break;
      case Part::kChoices:
        (p.choices.side_by_side ? c.side_by_side_choices : c.stacked_choices) += 1;
        for (const auto& item : p.choices.items) c.inline_formulas += formulas(item);
        break;
    }
  }
}

}  // namespace

std::string picture_address(const ExamSpec& spec, int page, int left, int top, int width, int height) {
  return spec.picture_base + spec.picture_stem + "-" + n(page) + ".jpg?height=" + n(height) + "&width=" + n(width) +
         "&top_left_y=" + n(top) + "&top_left_x=" + n(left);
}

ExamDocument generate_exam(const ExamSpec& spec) {
  ExamDocument doc;
  Dice dice(spec.seed);
  ResultWriter writer(spec);
  doc.markdown = "# 수학 영역\n\n";
  int number = 1, table_no = 0, figure_no = 0;
  while (true) {
    auto parts = problem(dice, number, table_no, figure_no);
    const auto figures = writer.place(parts);
    if (writer.full()) break;  // the problem fell onto a page past the last: dropped
    doc.markdown += markdown_of(parts, figures);
    count(parts, doc.counts);
    ++number;
  }
  doc.result = writer.take();
  for (const auto& page : doc.result["pages"]) doc.counts.lines += static_cast<int>(page["lines"].size());
  return doc;
}

}  // namespace plimora::bench
