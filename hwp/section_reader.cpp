#include <algorithm>

#include "hwp/bytes.h"
#include "hwp/format_error.h"
#include "hwp/reader_parts.h"

namespace plimora::hwp {
namespace {

RawRecord to_raw(const RecordNode& n) {
  RawRecord r{n.record.tag, n.record.level, n.record.data, {}};
  for (const auto& c : n.children) r.children.push_back(to_raw(c));
  return r;
}

uint32_t ctrl_id_of(const Record& r) {
  if (r.data.size() < 4) return 0;
  return static_cast<uint32_t>(r.data[0]) | (static_cast<uint32_t>(r.data[1]) << 8) |
         (static_cast<uint32_t>(r.data[2]) << 16) | (static_cast<uint32_t>(r.data[3]) << 24);
}

ObjectCommon read_common(ByteReader& r) {
  ObjectCommon c;
  r.u32();  // control id
  const uint32_t attr = r.u32();
  c.treat_as_char = attr & 1;
  c.other_attr = attr & ~1u;
  c.vertical_offset = r.i32();
  c.horizontal_offset = r.i32();
  c.width = r.u32();
  c.height = r.u32();
  c.z_order = r.i32();
  for (auto& m : c.outer_margins) m = r.i16();
  c.instance_id = r.u32();
  if (r.remaining() >= 4) c.prevent_page_break = r.i32();
  if (r.remaining() >= 2) {
    const uint16_t n = r.u16();
    if (r.remaining() >= 2u * n) c.description = r.wchars(n);
  }
  return c;
}

ColumnDef read_column_def(ByteReader& r) {
  ColumnDef c;
  r.u32();
  const uint16_t attr = r.u16();
  c.kind = static_cast<uint8_t>(attr & 3);
  c.count = static_cast<uint8_t>((attr >> 2) & 0xFF);
  c.direction = static_cast<uint8_t>((attr >> 10) & 3);
  c.same_width = (attr & 0x1000) != 0 || c.count <= 1;
  if (c.same_width) {
    c.gap = r.i16();
    if (r.remaining() >= 2) r.u16();
  } else {
    r.u16();
    for (int i = 0; i < c.count; ++i) {
      c.widths.push_back(r.u16());
      c.gaps.push_back(r.u16());
    }
  }
  if (r.remaining() >= 6) {
    c.line_type = r.u8();
    c.line_width = r.u8();
    c.line_color = r.u32();
  }
  if (c.count == 0) c.count = 1;
  return c;
}

SectionDef read_section_def(const RecordNode& n) {
  SectionDef d;
  ByteReader r(n.record.data);
  r.u32();
  d.attr = r.u32();
  d.column_gap = r.i16();
  d.vertical_grid = r.i16();
  d.horizontal_grid = r.i16();
  d.default_tab = r.u32();
  d.numbering_id = r.u16();
  d.page_start = r.u16();
  d.picture_start = r.u16();
  d.table_start = r.u16();
  d.equation_start = r.u16();
  if (r.remaining() >= 2) d.lang_id = r.i16();
  int note = 0, border = 0;
  for (const auto& c : n.children) {
    ByteReader s(c.record.data);
    if (c.record.tag == kTagPageDef) {
      auto& p = d.page;
      p.width = s.u32();
      p.height = s.u32();
      p.margin_left = s.u32();
      p.margin_right = s.u32();
      p.margin_top = s.u32();
      p.margin_bottom = s.u32();
      p.margin_header = s.u32();
      p.margin_footer = s.u32();
      p.margin_gutter = s.u32();
      const uint32_t attr = s.u32();
      p.landscape = attr & 1;
      p.binding = static_cast<uint8_t>((attr >> 1) & 3);
    } else if (c.record.tag == kTagFootnoteShape && note < 2) {
      NoteShape& ns = note++ == 0 ? d.footnote : d.endnote;
      ns.attr = s.u32();
      ns.user_char = s.u16();
      ns.prefix = s.u16();
      ns.suffix = s.u16();
      ns.start = s.u16();
      if (s.remaining() >= 16) ns.separator_length = s.i32();
      else ns.separator_length = s.i16();
      ns.margin_above = s.u16();
      ns.margin_below = s.u16();
      ns.between_notes = s.u16();
      ns.line_type = s.u8();
      ns.line_width = s.u8();
      ns.line_color = s.u32();
    } else if (c.record.tag == kTagPageBorderFill && border < 3) {
      auto& b = d.page_border_fills[border++];
      b.attr = s.u32();
      for (auto& o : b.offsets) o = s.i16();
      if (s.remaining() >= 2) b.border_fill_id = s.u16();
    }
  }
  return d;
}

class SectionReader {
 public:
  Section read(const std::vector<RecordNode>& roots) {
    Section section;
    section.paragraphs.clear();
    bool have_def = false, have_columns = false;
    for (std::size_t i = 0; i < roots.size(); ++i) {
      const auto& n = roots[i];
      if (n.record.tag != kTagParaHeader) continue;  // memo lists and the like
      Paragraph p = read_paragraph(n, i == 0 ? &section : nullptr, have_def, have_columns);
      section.paragraphs.push_back(std::move(p));
    }
    if (section.paragraphs.empty()) section.paragraphs.emplace_back();
    return section;
  }

 private:
  // Paragraphs following position `i` among `siblings`, up to the next record that is not a
  // paragraph header.
  std::vector<Paragraph> read_list(const std::vector<RecordNode>& siblings, std::size_t& i) {
    std::vector<Paragraph> out;
    bool unused_def = true, unused_cols = true;
    while (i < siblings.size() && siblings[i].record.tag == kTagParaHeader) {
      out.push_back(read_paragraph(siblings[i], nullptr, unused_def, unused_cols));
      ++i;
    }
    if (out.empty()) out.emplace_back();
    return out;
  }

  Paragraph read_paragraph(const RecordNode& n, Section* section, bool& have_def, bool& have_columns) {
    Paragraph p;
    ByteReader h(n.record.data);
    const uint32_t nchars = h.u32() & 0x7FFFFFFF;
    h.u32();
    p.para_shape_id = h.u16();
    p.style_id = h.u8();
    p.breaks = h.u8();
    if (h.remaining() >= 10) {
      h.skip(6);
      p.instance_id = h.u32();
    }
    std::vector<const RecordNode*> ctrls;
    const Record* text = nullptr;
    const Record* shapes = nullptr;
    for (const auto& c : n.children) {
      if (c.record.tag == kTagParaText) text = &c.record;
      else if (c.record.tag == kTagParaCharShape) shapes = &c.record;
      else if (c.record.tag == kTagCtrlHeader) ctrls.push_back(&c);
    }
    std::size_t next_ctrl = 0;
    if (text) {
      ByteReader t(text->data);
      std::size_t read_chars = 0;
      while (t.remaining() >= 2 && read_chars < nchars) {
        const char16_t c = t.u16();
        ++read_chars;
        if (c == 13) break;
        Element e;
        e.code = c;
        if (is_extended_code(c) || is_inline_code(c)) {
          if (t.remaining() < 14) throw FormatError("control character cut short");
          auto info = t.bytes(12);
          t.u16();
          read_chars += 7;
          if (is_extended_code(c)) {
            if (next_ctrl >= ctrls.size()) continue;  // a control without its header: dropped
            e.control = read_control(*ctrls[next_ctrl++]);
          } else {
            std::copy(info.begin(), info.end(), e.inline_data.begin());
          }
        }
        p.content.push_back(std::move(e));
      }
    }
    p.char_runs.clear();
    if (shapes) {
      ByteReader s(shapes->data);
      while (s.remaining() >= 8) {
        CharRun r;
        r.pos = s.u32();
        r.char_shape_id = s.u32();
        p.char_runs.push_back(r);
      }
    }
    if (p.char_runs.empty()) p.char_runs.push_back(CharRun{});
    // The section's own definitions move to the Section.
    if (section) {
      for (std::size_t i = 0; i < p.content.size();) {
        const auto& e = p.content[i];
        const uint32_t id = e.control ? e.control->ctrl_id() : 0;
        const auto* cols = e.control ? e.control->as<ColumnDef>() : nullptr;
        const auto* other = e.control ? e.control->as<OtherControl>() : nullptr;
        if (id == kCtrlSection && other && !have_def) {
          section->def = read_section_def(section_node_);
          have_def = true;
        } else if (cols && !have_columns) {
          section->columns = *cols;
          have_columns = true;
        } else {
          ++i;
          continue;
        }
        const std::size_t pos = p.position_of(i);
        p.erase(pos, pos + 8);
      }
    }
    p.normalise();
    return p;
  }

  std::shared_ptr<Control> read_control(const RecordNode& n) {
    const uint32_t id = ctrl_id_of(n.record);
    ByteReader r(n.record.data);
    if (id == kCtrlTable) return make_control(read_table(n));
    if (id == kCtrlEquation) {
      Equation e;
      e.common = read_common(r);
      for (const auto& c : n.children)
        if (c.record.tag == kTagEqEdit) read_equation(c.record, e);
      return make_control(std::move(e));
    }
    if (id == kCtrlShape) {
      const RecordNode* pic = find_tag(n, kTagShapeComponentPicture);
      if (pic) return make_control(read_picture(n, *pic));
    }
    if (id == kCtrlFootnote || id == kCtrlEndnote) {
      Note note;
      note.kind = id == kCtrlEndnote ? NoteKind::Endnote : NoteKind::Footnote;
      r.u32();
      if (r.remaining() >= 4) note.number = r.u32();
      if (r.remaining() >= 6) {
        note.prefix = r.u16();
        note.suffix = r.u16();
        note.number_shape = r.u16();
      }
      if (r.remaining() >= 6) {
        r.u16();
        note.instance_id = r.u32();
      }
      for (std::size_t i = 0; i < n.children.size();) {
        if (n.children[i].record.tag == kTagListHeader) {
          ++i;
          note.paragraphs = read_list(n.children, i);
          break;
        }
        ++i;
      }
      return make_control(std::move(note));
    }
    if (id == kCtrlColumn) return make_control(read_column_def(r));
    if (id == kCtrlAutoNumber && n.record.data.size() >= 16) {
      AutoNumber a;
      r.u32();
      const uint32_t attr = r.u32();
      a.kind = static_cast<AutoNumberKind>(attr & 0xF);
      a.other_attr = attr & ~0xFu;
      a.number = r.u16();
      a.user_char = r.u16();
      a.prefix = r.u16();
      a.suffix = r.u16();
      return make_control(a);
    }
    if (id == kCtrlSection) section_node_ = n;
    OtherControl o;
    o.header = to_raw(n);
    return make_control(std::move(o));
  }

  static const RecordNode* find_tag(const RecordNode& n, uint16_t tag) {
    for (const auto& c : n.children) {
      if (c.record.tag == tag) return &c;
      if (const RecordNode* f = find_tag(c, tag)) return f;
    }
    return nullptr;
  }

  static void read_equation(const Record& rec, Equation& e) {
    ByteReader r(rec.data);
    e.attr = r.u32();
    e.script = r.wstring();
    e.base_unit = r.u32();
    e.color = r.u32();
    e.baseline = r.i16();
    // Version and font name follow, after a reserved WORD in the files the word processor writes.
    const std::size_t at = r.pos();
    try {
      r.u16();
      e.version = r.wstring();
      e.font_name = r.wstring();
      if (!r.at_end()) throw FormatError("trailing bytes");
    } catch (const FormatError&) {
      ByteReader again(rec.data);
      again.skip(at);
      e.version = again.remaining() >= 2 ? again.wstring() : u"";
      e.font_name = again.remaining() >= 2 ? again.wstring() : u"";
    }
  }

  Picture read_picture(const RecordNode& n, const RecordNode& pic) {
    Picture p;
    ByteReader r(n.record.data);
    p.common = read_common(r);
    ByteReader s(pic.record.data);
    p.border_color = s.u32();
    p.border_width = s.i32();
    p.border_attr = s.u32();
    s.skip(32);
    const int32_t left = s.i32();
    const int32_t top = s.i32();
    p.original_width = s.i32() - left;
    p.original_height = s.i32() - top;
    s.skip(8);
    p.brightness = s.i8();
    p.contrast = s.i8();
    p.effect = s.u8();
    p.bin_data_id = s.u16();
    return p;
  }

  Table read_table(const RecordNode& n) {
    Table t;
    ByteReader r(n.record.data);
    t.common = read_common(r);
    t.cells.clear();
    bool seen_table = false;
    for (std::size_t i = 0; i < n.children.size();) {
      const auto& c = n.children[i];
      if (c.record.tag == kTagTable) {
        ByteReader tr(c.record.data);
        t.attr = tr.u32();
        t.rows = tr.u16();
        t.cols = tr.u16();
        t.cell_spacing = tr.i16();
        for (auto& v : t.padding) v = tr.u16();
        tr.skip(2u * t.rows);
        if (tr.remaining() >= 2) t.border_fill_id = tr.u16();
        seen_table = true;
        ++i;
      } else if (c.record.tag == kTagListHeader && seen_table) {
        TableCell cell;
        ByteReader lr(c.record.data);
        lr.u32();
        cell.list_attr = lr.u32();
        cell.col = lr.u16();
        cell.row = lr.u16();
        cell.col_span = lr.u16();
        cell.row_span = lr.u16();
        cell.width = lr.u32();
        cell.height = lr.u32();
        for (auto& m : cell.margins) m = lr.u16();
        cell.border_fill_id = lr.u16();
        ++i;
        cell.paragraphs = read_list(n.children, i);
        t.cells.push_back(std::move(cell));
      } else if (!seen_table) {
        t.caption.push_back(to_raw(c));
        ++i;
      } else {
        ++i;
      }
    }
    if (!seen_table) throw FormatError("table without its table record");
    return t;
  }

  RecordNode section_node_;
};

}  // namespace

Section read_section(const std::vector<RecordNode>& roots) { return SectionReader().read(roots); }

}  // namespace plimora::hwp
