#include "hwp/outline.h"

#include <cmath>
#include <sstream>

#include "core/ustring.h"

namespace plimora::hwp {
namespace {

using nlohmann::json;

std::string utf8(const std::u16string& s) {
  ustring out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return to_utf8(out);
}

double mm(double units) { return std::round(units_to_mm(units) * 10.0) / 10.0; }

const char* align_name(Align a) {
  switch (a) {
    case Align::Justify: return "justify";
    case Align::Left: return "left";
    case Align::Right: return "right";
    case Align::Center: return "center";
    case Align::Distribute: return "distribute";
    case Align::Divide: return "divide";
  }
  return "justify";
}

class Outliner {
 public:
  explicit Outliner(const Document& doc) : doc_(doc) {}

  json document() const {
    json sections = json::array();
    for (const auto& s : doc_.sections) sections.push_back(section(s));
    return json{{"sections", sections}};
  }

 private:
  json section(const Section& s) const {
    const auto& pg = s.def.page;
    const double w = pg.landscape ? pg.height : pg.width;
    const double h = pg.landscape ? pg.width : pg.height;
    json out{{"page",
              {{"width_mm", mm(w)},
               {"height_mm", mm(h)},
               {"orientation", pg.landscape ? "landscape" : "portrait"},
               {"margins_mm", {mm(pg.margin_left), mm(pg.margin_right), mm(pg.margin_top), mm(pg.margin_bottom)}}}},
             {"columns", s.columns.count},
             {"column_gap_mm", mm(s.columns.gap)},
             {"outline_numbering", s.def.numbering_id},
             {"endnote",
              {{"start", s.def.endnote.start},
               {"suffix", utf8(std::u16string(s.def.endnote.suffix ? 1 : 0, s.def.endnote.suffix))},
               {"placement", (s.def.endnote.attr >> 8) & 3}}},
             {"paragraphs", paragraphs(s.paragraphs)}};
    return out;
  }

  json paragraphs(const std::vector<Paragraph>& list) const {
    json out = json::array();
    for (const auto& p : list) out.push_back(paragraph(p));
    return out;
  }

  static std::string plain(const std::vector<Paragraph>& list) {
    std::u16string text;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) text += u'\n';
      text += list[i].text();
    }
    return utf8(text);
  }

  json paragraph(const Paragraph& p) const {
    json out;
    out["style"] = p.style_id;
    if (p.style_id < doc_.styles.size()) out["style_name"] = utf8(doc_.styles[p.style_id].name);
    if (p.para_shape_id < doc_.para_shapes.size()) {
      const auto& ps = doc_.para_shapes[p.para_shape_id];
      out["align"] = align_name(ps.align);
      if (ps.head == HeadType::Outline) out["outline_level"] = ps.level + 1;
    }
    json breaks = json::array();
    if (p.breaks & kBreakPage) breaks.push_back("page");
    if (p.breaks & kBreakColumn) breaks.push_back("column");
    int line_breaks = 0;
    for (const auto& e : p.content) line_breaks += e.code == 10 && !e.control ? 1 : 0;
    if (line_breaks) out["line_breaks"] = line_breaks;
    out["breaks"] = breaks;

    // Text runs: characters between character shape changes.
    json runs = json::array();
    std::size_t pos = 0;
    std::size_t run = 0;
    std::u16string text;
    auto flush = [&](std::size_t r) {
      if (text.empty()) return;
      const uint32_t id = p.char_runs.empty() ? 0 : p.char_runs[r].char_shape_id;
      json j{{"text", utf8(text)}, {"char_shape", id}};
      if (id < doc_.char_shapes.size()) {
        j["size_pt"] = height_to_pt(doc_.char_shapes[id].height);
        j["bold"] = doc_.char_shapes[id].bold;
      }
      runs.push_back(j);
      text.clear();
    };
    json equations = json::array(), tables = json::array(), pictures = json::array(), endnotes = json::array(),
         footnotes = json::array(), columns = json::array();
    for (const auto& e : p.content) {
      while (run + 1 < p.char_runs.size() && p.char_runs[run + 1].pos <= pos) {
        flush(run);
        ++run;
      }
      if (e.control) {
        control(*e.control, equations, tables, pictures, endnotes, footnotes, columns);
      } else if (e.code >= 32 || e.code == 9 || e.code == 10) {
        text.push_back(e.code == 10 ? u'\n' : e.code);
      }
      pos += e.width();
    }
    flush(run);
    out["runs"] = runs;
    if (!equations.empty()) out["equations"] = equations;
    if (!tables.empty()) out["tables"] = tables;
    if (!pictures.empty()) out["pictures"] = pictures;
    if (!endnotes.empty()) out["endnotes"] = endnotes;
    if (!footnotes.empty()) out["footnotes"] = footnotes;
    if (!columns.empty()) out["column_changes"] = columns;
    return out;
  }

  void control(const Control& c, json& equations, json& tables, json& pictures, json& endnotes, json& footnotes,
               json& columns) const {
    if (const auto* e = c.as<Equation>()) {
      equations.push_back({{"script", utf8(e->script)},
                           {"font", utf8(e->font_name)},
                           {"version", utf8(e->version)},
                           {"base_unit_pt", height_to_pt(static_cast<int32_t>(e->base_unit))},
                           {"treat_as_char", e->common.treat_as_char}});
    } else if (const auto* t = c.as<Table>()) {
      json cells = json::array();
      for (const auto& cell : t->cells) {
        json borders = json::array();
        if (cell.border_fill_id >= 1 && cell.border_fill_id <= doc_.border_fills.size())
          for (const auto& side : doc_.border_fills[cell.border_fill_id - 1].sides) borders.push_back(side.type);
        cells.push_back({{"row", cell.row},
                         {"col", cell.col},
                         {"row_span", cell.row_span},
                         {"col_span", cell.col_span},
                         {"width_mm", mm(cell.width)},
                         {"borders", borders},
                         {"text", plain(cell.paragraphs)},
                         {"paragraphs", paragraphs(cell.paragraphs)}});
      }
      tables.push_back({{"rows", t->rows},
                        {"cols", t->cols},
                        {"treat_as_char", t->common.treat_as_char},
                        {"width_mm", mm(t->common.width)},
                        {"cells", cells}});
    } else if (const auto* p = c.as<Picture>()) {
      json j{{"width_mm", mm(p->common.width)},
             {"height_mm", mm(p->common.height)},
             {"bin_data", p->bin_data_id},
             {"treat_as_char", p->common.treat_as_char}};
      if (p->bin_data_id >= 1 && p->bin_data_id <= doc_.bin_data.size()) {
        const auto& b = doc_.bin_data[p->bin_data_id - 1];
        j["format"] = utf8(b.extension);
        j["bytes"] = b.content_size();
      }
      pictures.push_back(j);
    } else if (const auto* n = c.as<Note>()) {
      json j{{"number", n->number}, {"text", plain(n->paragraphs)}, {"paragraphs", paragraphs(n->paragraphs)}};
      (n->kind == NoteKind::Endnote ? endnotes : footnotes).push_back(j);
    } else if (const auto* cd = c.as<ColumnDef>()) {
      columns.push_back({{"columns", cd->count}, {"gap_mm", mm(cd->gap)}});
    }
  }

  const Document& doc_;
};

void text_paragraphs(const json& paras, const std::string& indent, std::ostringstream& out) {
  for (std::size_t i = 0; i < paras.size(); ++i) {
    const auto& p = paras[i];
    out << indent << "paragraph " << i << " style " << p["style"];
    if (p.contains("outline_level")) out << " outline " << p["outline_level"];
    if (p.contains("align")) out << " " << p["align"].get<std::string>();
    for (const auto& b : p["breaks"]) out << " [" << b.get<std::string>() << " break]";
    out << "\n";
    for (const auto& r : p["runs"]) {
      out << indent << "  \"" << r["text"].get<std::string>() << "\"";
      if (r.contains("size_pt")) out << " " << r["size_pt"].get<double>() << "pt" << (r["bold"].get<bool>() ? " bold" : "");
      out << "\n";
    }
    if (p.contains("equations"))
      for (const auto& e : p["equations"]) out << indent << "  equation: " << e["script"].get<std::string>() << "\n";
    if (p.contains("pictures"))
      for (const auto& pic : p["pictures"])
        out << indent << "  picture " << pic["width_mm"].get<double>() << " x " << pic["height_mm"].get<double>()
            << " mm\n";
    if (p.contains("tables")) {
      for (const auto& t : p["tables"]) {
        out << indent << "  table " << t["rows"] << " x " << t["cols"] << "\n";
        for (const auto& c : t["cells"]) {
          out << indent << "    cell (" << c["row"] << "," << c["col"] << ")";
          if (c["row_span"] != 1 || c["col_span"] != 1) out << " span " << c["row_span"] << "x" << c["col_span"];
          out << ": \"" << c["text"].get<std::string>() << "\"\n";
        }
      }
    }
    if (p.contains("column_changes"))
      for (const auto& c : p["column_changes"]) out << indent << "  columns from here: " << c["columns"] << "\n";
    for (const char* kind : {"endnotes", "footnotes"})
      if (p.contains(kind))
        for (const auto& n : p[kind])
          out << indent << "  " << (kind[0] == 'e' ? "endnote " : "footnote ") << n["number"] << ": \""
              << n["text"].get<std::string>() << "\"\n";
  }
}

}  // namespace

json outline_json(const Document& doc) { return Outliner(doc).document(); }

std::string outline_text(const Document& doc) {
  const json j = outline_json(doc);
  std::ostringstream out;
  for (std::size_t i = 0; i < j["sections"].size(); ++i) {
    const auto& s = j["sections"][i];
    out << "section " << i << ": " << s["page"]["width_mm"].get<double>() << " x "
        << s["page"]["height_mm"].get<double>() << " mm " << s["page"]["orientation"].get<std::string>() << ", "
        << s["columns"] << (s["columns"] == 1 ? " column" : " columns") << "\n";
    text_paragraphs(s["paragraphs"], "  ", out);
  }
  return out.str();
}

}  // namespace plimora::hwp
