#include <algorithm>

#include "hwp/bytes.h"
#include "hwp/record.h"
#include "hwp/writer_parts.h"

namespace plimora::hwp {
namespace {

class SectionWriter {
 public:
  SectionWriter(const Document& doc, uint32_t& next_instance_id, const SectionSink* sink)
      : doc_(doc), next_id_(next_instance_id), sink_(sink) {}

  std::vector<uint8_t> write(const Section& section) {
    const auto& page = section.def.page;
    const int32_t text_width = static_cast<int32_t>(
        (page.landscape ? page.height : page.width) - page.margin_left - page.margin_right - page.margin_gutter);
    write_list(section.paragraphs, 0, std::max<int32_t>(text_width, 1000), &section);
    drain(0);
    return std::move(out_);
  }

 private:
  // Hands the records written so far to the sink once they reach `at_least` bytes.
  void drain(std::size_t at_least) {
    if (!sink_ || out_.empty() || out_.size() < at_least) return;
    (*sink_)(out_.data(), out_.size());
    out_.clear();
  }

  void record(uint16_t tag, uint16_t level, const std::vector<uint8_t>& data) {
    append_record(out_, tag, level, data);
    drain(kDrainBytes);
  }

  void put(uint16_t tag, uint16_t level, ByteWriter& w) { record(tag, level, w.data()); }

  uint32_t instance_id(uint32_t id) { return id != 0 ? id : next_id_++; }

  int32_t char_height(uint32_t shape) const {
    return shape < doc_.char_shapes.size() ? doc_.char_shapes[shape].height : 1000;
  }

  // A paragraph list; `section` is set for the body list, whose first paragraph carries
  // the section and column definitions.
  void write_list(const std::vector<Paragraph>& paragraphs, uint16_t level, int32_t width, const Section* section) {
    int32_t y = 0;
    if (paragraphs.empty()) {
      Paragraph empty;
      write_paragraph(empty, level, true, width, y, section);
      return;
    }
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
      write_paragraph(paragraphs[i], level, i + 1 == paragraphs.size(), width, y, i == 0 ? section : nullptr);
  }

  static void text_control(ByteWriter& text, char16_t code, uint32_t ctrl_id) {
    text.u16(code);
    text.u32(ctrl_id);
    text.zeros(8);
    text.u16(code);
  }

  void write_paragraph(const Paragraph& p, uint16_t level, bool last, int32_t width, int32_t& y,
                       const Section* section) {
    const uint32_t lead = section ? 16 : 0;  // secd + cold
    ByteWriter text;
    uint32_t mask = 0;
    if (section) {
      text_control(text, 2, kCtrlSection);
      text_control(text, 2, kCtrlColumn);
      mask |= 1u << 2;
    }
    int32_t height = 0;
    int32_t above = 0;  // floating objects the text starts below
    std::vector<const Control*> controls;
    for (const auto& e : p.content) {
      if (e.control) {
        const char16_t code = e.code != 0 && is_extended_code(e.code) ? e.code : e.control->code();
        text_control(text, code, e.control->ctrl_id());
        mask |= 1u << code;
        controls.push_back(e.control.get());
        height = std::max(height, object_height(*e.control));
        above = std::max(above, height_above_text(*e.control));
      } else if (is_inline_code(e.code)) {
        text.u16(e.code);
        text.bytes(e.inline_data.data(), e.inline_data.size());
        text.u16(e.code);
        mask |= 1u << e.code;
      } else if (is_extended_code(e.code)) {
        text.u16(u' ');  // an extended code without its control cannot be written
      } else {
        if (e.code < 32) mask |= 1u << e.code;
        text.u16(e.code);
      }
    }
    text.u16(13);
    const uint32_t nchars = static_cast<uint32_t>(text.size() / 2);

    std::vector<CharRun> runs = valid_runs(p);
    for (auto& r : runs)
      if (r.pos > 0) r.pos += lead;
    for (const auto& r : runs) height = std::max(height, char_height(r.char_shape_id));
    if (height <= 0) height = 1000;

    ByteWriter header;
    header.u32(nchars | (last ? 0x80000000u : 0u));
    header.u32(mask);
    header.u16(p.para_shape_id < doc_.para_shapes.size() ? p.para_shape_id : 0);
    header.u8(p.style_id < doc_.styles.size() ? p.style_id : 0);
    header.u8(static_cast<uint8_t>(p.breaks | (section ? kBreakSection | kBreakMultiColumn : 0)));
    header.u16(static_cast<uint16_t>(runs.size()));
    header.u16(0);
    header.u16(1);
    header.u32(p.instance_id);
    header.u16(0);
    put(kTagParaHeader, level, header);
    if (nchars > 1) put(kTagParaText, static_cast<uint16_t>(level + 1), text);

    ByteWriter shapes;
    for (const auto& r : runs) {
      shapes.u32(r.pos);
      shapes.u32(r.char_shape_id);
    }
    put(kTagParaCharShape, static_cast<uint16_t>(level + 1), shapes);

    ByteWriter seg;
    y += above;
    seg.u32(0);
    seg.i32(y);
    seg.i32(height);
    seg.i32(height);
    seg.i32(height * 85 / 100);
    seg.i32(height * 60 / 100);
    seg.i32(0);
    seg.i32(width);
    seg.u32(0x00060000);
    put(kTagParaLineSeg, static_cast<uint16_t>(level + 1), seg);
    y += height + height * 60 / 100;

    if (section) {
      write_section_def(section->def, static_cast<uint16_t>(level + 1));
      write_column_def(section->columns, static_cast<uint16_t>(level + 1));
    }
    for (const Control* c : controls) write_control(*c, static_cast<uint16_t>(level + 1));
  }

  // The paragraph's runs sorted, one per position, inside the paragraph, the first at 0,
  // each naming an existing character shape (0 otherwise), so the file stays readable
  // whatever an edit left behind.
  std::vector<CharRun> valid_runs(const Paragraph& p) const {
    std::vector<CharRun> runs = p.char_runs;
    std::stable_sort(runs.begin(), runs.end(), [](const CharRun& a, const CharRun& b) { return a.pos < b.pos; });
    const std::size_t length = p.length();
    std::vector<CharRun> out;
    for (CharRun r : runs) {
      if (r.pos > 0 && r.pos >= length) continue;
      if (r.char_shape_id >= doc_.char_shapes.size()) r.char_shape_id = 0;
      if (!out.empty() && out.back().pos == r.pos) out.back() = r;
      else out.push_back(r);
    }
    if (out.empty()) out.push_back(CharRun{});
    out.front().pos = 0;
    return out;
  }

  static int32_t object_height(const Control& c) {
    if (const auto* t = c.as<Table>()) return t->common.treat_as_char ? static_cast<int32_t>(t->common.height) : 0;
    if (const auto* e = c.as<Equation>()) return e->common.treat_as_char ? static_cast<int32_t>(e->common.height) : 0;
    if (const auto* p = c.as<Picture>()) return p->common.treat_as_char ? static_cast<int32_t>(p->common.height) : 0;
    return 0;
  }

  static int32_t height_above_text(const Control& c) {
    if (const auto* t = c.as<Table>()) return t->common.height_above_text();
    if (const auto* e = c.as<Equation>()) return e->common.height_above_text();
    if (const auto* p = c.as<Picture>()) return p->common.height_above_text();
    return 0;
  }

  void write_section_def(const SectionDef& d, uint16_t level) {
    ByteWriter w;
    w.u32(kCtrlSection);
    w.u32(d.attr);
    w.i16(d.column_gap);
    w.i16(d.vertical_grid);
    w.i16(d.horizontal_grid);
    w.u32(d.default_tab);
    w.u16(d.numbering_id);
    w.u16(d.page_start);
    w.u16(d.picture_start);
    w.u16(d.table_start);
    w.u16(d.equation_start);
    w.i16(d.lang_id);
    w.zeros(17);
    put(kTagCtrlHeader, level, w);

    const uint16_t sub = static_cast<uint16_t>(level + 1);
    ByteWriter page;
    const auto& pg = d.page;
    for (uint32_t v : {pg.width, pg.height, pg.margin_left, pg.margin_right, pg.margin_top, pg.margin_bottom,
                       pg.margin_header, pg.margin_footer, pg.margin_gutter})
      page.u32(v);
    page.u32((pg.landscape ? 1u : 0u) | ((pg.binding & 3u) << 1));
    put(kTagPageDef, sub, page);
    for (const NoteShape* n : {&d.footnote, &d.endnote}) {
      ByteWriter w2;
      w2.u32(n->attr);
      w2.u16(n->user_char);
      w2.u16(n->prefix);
      w2.u16(n->suffix);
      w2.u16(n->start);
      w2.i32(n->separator_length);
      w2.u16(n->margin_above);
      w2.u16(n->margin_below);
      w2.u16(n->between_notes);
      w2.u8(n->line_type);
      w2.u8(n->line_width);
      w2.u32(n->line_color);
      put(kTagFootnoteShape, sub, w2);
    }
    for (const auto& b : d.page_border_fills) {
      ByteWriter w3;
      w3.u32(b.attr);
      for (auto v : b.offsets) w3.i16(v);
      w3.u16(b.border_fill_id);
      put(kTagPageBorderFill, sub, w3);
    }
  }

  void write_column_def(const ColumnDef& c, uint16_t level) {
    ByteWriter w;
    w.u32(kCtrlColumn);
    const bool same = c.same_width || c.widths.size() != c.count;
    const uint16_t attr = static_cast<uint16_t>((c.kind & 3u) | (static_cast<uint32_t>(c.count) << 2) |
                                                ((c.direction & 3u) << 10) | (same ? 0x1000u : 0u));
    w.u16(attr);
    if (same) {
      w.i16(c.gap);
      w.u16(0);
    } else {
      w.u16(0);
      for (std::size_t i = 0; i < c.widths.size(); ++i) {
        w.u16(c.widths[i]);
        w.u16(i < c.gaps.size() ? c.gaps[i] : 0);
      }
    }
    w.u8(c.line_type);
    w.u8(c.line_width);
    w.u32(c.line_color);
    put(kTagCtrlHeader, level, w);
  }

  // Returns the instance id written.
  uint32_t write_common(ByteWriter& w, uint32_t ctrl_id, const ObjectCommon& c) {
    w.u32(ctrl_id);
    w.u32((c.other_attr & ~1u) | (c.treat_as_char ? 1u : 0u));
    w.i32(c.vertical_offset);
    w.i32(c.horizontal_offset);
    w.u32(c.width);
    w.u32(c.height);
    w.i32(c.z_order);
    for (auto m : c.outer_margins) w.i16(m);
    const uint32_t id = instance_id(c.instance_id);
    w.u32(id);
    w.i32(c.prevent_page_break);
    w.wstring(c.description);
    return id;
  }

  void write_raw(const RawRecord& r, uint16_t level) {
    record(r.tag, level, r.data);
    for (const auto& child : r.children) write_raw(child, static_cast<uint16_t>(level + 1));
  }

  void write_control(const Control& c, uint16_t level) {
    const uint16_t sub = static_cast<uint16_t>(level + 1);
    if (const auto* t = c.as<Table>()) {
      write_table(*t, level);
    } else if (const auto* e = c.as<Equation>()) {
      ByteWriter w;
      write_common(w, kCtrlEquation, e->common);
      put(kTagCtrlHeader, level, w);
      ByteWriter q;
      q.u32(e->attr);
      q.wstring(e->script);
      q.u32(e->base_unit);
      q.u32(e->color);
      q.i16(e->baseline);
      q.u16(0);
      q.wstring(e->version);
      q.wstring(e->font_name);
      put(kTagEqEdit, sub, q);
    } else if (const auto* p = c.as<Picture>()) {
      write_picture(*p, level);
    } else if (const auto* n = c.as<Note>()) {
      ByteWriter w;
      w.u32(n->kind == NoteKind::Endnote ? kCtrlEndnote : kCtrlFootnote);
      w.u32(n->number);
      w.u16(n->prefix);
      w.u16(n->suffix);
      w.u16(n->number_shape);
      w.u16(0);
      w.u32(instance_id(n->instance_id));
      put(kTagCtrlHeader, level, w);
      ByteWriter list;
      list.u32(static_cast<uint32_t>(std::max<std::size_t>(n->paragraphs.size(), 1)));
      list.u32(0);
      list.zeros(8);
      put(kTagListHeader, sub, list);
      write_list(n->paragraphs, sub, 42520, nullptr);
    } else if (const auto* cd = c.as<ColumnDef>()) {
      write_column_def(*cd, level);
    } else if (const auto* a = c.as<AutoNumber>()) {
      ByteWriter w;
      w.u32(kCtrlAutoNumber);
      w.u32((a->other_attr & ~0xFu) | static_cast<uint32_t>(a->kind));
      w.u16(a->number);
      w.u16(a->user_char);
      w.u16(a->prefix);
      w.u16(a->suffix);
      put(kTagCtrlHeader, level, w);
    } else if (const auto* o = c.as<OtherControl>()) {
      write_raw(o->header, level);
    }
  }

  void write_table(const Table& t, uint16_t level) {
    const uint16_t sub = static_cast<uint16_t>(level + 1);
    ByteWriter w;
    write_common(w, kCtrlTable, t.common);
    put(kTagCtrlHeader, level, w);
    for (const auto& r : t.caption) write_raw(r, sub);

    std::vector<const TableCell*> cells;
    for (const auto& c : t.cells) cells.push_back(&c);
    std::stable_sort(cells.begin(), cells.end(), [](const TableCell* a, const TableCell* b) {
      return a->row != b->row ? a->row < b->row : a->col < b->col;
    });
    ByteWriter tw;
    tw.u32(t.attr);
    tw.u16(t.rows);
    tw.u16(t.cols);
    tw.i16(t.cell_spacing);
    for (auto v : t.padding) tw.u16(v);
    for (uint16_t r = 0; r < t.rows; ++r) {
      uint16_t n = 0;
      for (const auto* c : cells) n = static_cast<uint16_t>(n + (c->row == r ? 1 : 0));
      tw.u16(n);
    }
    tw.u16(t.border_fill_id);
    tw.u16(0);
    put(kTagTable, sub, tw);

    for (const auto* c : cells) {
      ByteWriter lw;
      lw.u32(static_cast<uint32_t>(std::max<std::size_t>(c->paragraphs.size(), 1)));
      lw.u32(c->list_attr);
      lw.u16(c->col);
      lw.u16(c->row);
      lw.u16(c->col_span);
      lw.u16(c->row_span);
      lw.u32(c->width);
      lw.u32(c->height);
      for (auto m : c->margins) lw.u16(m);
      lw.u16(c->border_fill_id <= doc_.border_fills.size() ? c->border_fill_id : 0);
      lw.u32(c->width);
      lw.zeros(9);
      put(kTagListHeader, sub, lw);
      const int32_t inner = static_cast<int32_t>(c->width) - c->margins[0] - c->margins[1];
      write_list(c->paragraphs, sub, std::max<int32_t>(inner, 100), nullptr);
    }
  }

  void write_picture(const Picture& p, uint16_t level) {
    const uint16_t sub = static_cast<uint16_t>(level + 1);
    ByteWriter w;
    const uint32_t id = write_common(w, kCtrlShape, p.common);
    put(kTagCtrlHeader, level, w);

    const int32_t width = static_cast<int32_t>(p.common.width);
    const int32_t height = static_cast<int32_t>(p.common.height);
    ByteWriter sc;
    sc.u32(kShapePicture);
    sc.u32(kShapePicture);
    sc.i32(0);
    sc.i32(0);
    sc.u16(0);
    sc.u16(1);
    sc.i32(width);
    sc.i32(height);
    sc.i32(width);
    sc.i32(height);
    sc.u32(0x20000000);
    sc.u16(0);
    sc.i32(width / 2);
    sc.i32(height / 2);
    sc.u16(1);
    for (int m = 0; m < 3; ++m)
      for (double v : {1.0, 0.0, 0.0, 0.0, 1.0, 0.0}) sc.f64(v);
    put(kTagShapeComponent, sub, sc);

    ByteWriter pw;
    pw.u32(p.border_color);
    pw.i32(p.border_width);
    pw.u32(p.border_attr);
    for (int32_t v : {0, 0, width, 0, width, height, 0, height}) pw.i32(v);
    pw.i32(0);
    pw.i32(0);
    pw.i32(p.original_width > 0 ? p.original_width : width);
    pw.i32(p.original_height > 0 ? p.original_height : height);
    pw.zeros(8);
    pw.i8(p.brightness);
    pw.i8(p.contrast);
    pw.u8(p.effect);
    pw.u16(p.bin_data_id);
    pw.u8(0);
    pw.u32(id);
    pw.u32(0);
    pw.zeros(9);
    put(kTagShapeComponentPicture, static_cast<uint16_t>(sub + 1), pw);
  }

  static constexpr std::size_t kDrainBytes = 64 * 1024;

  const Document& doc_;
  uint32_t& next_id_;
  const SectionSink* sink_;
  std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> write_section(const Document& doc, const Section& section, uint32_t& next_instance_id) {
  return SectionWriter(doc, next_instance_id, nullptr).write(section);
}

void write_section(const Document& doc, const Section& section, uint32_t& next_instance_id, const SectionSink& sink) {
  SectionWriter(doc, next_instance_id, &sink).write(section);
}

}  // namespace plimora::hwp
