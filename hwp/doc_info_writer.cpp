#include <algorithm>

#include "hwp/bytes.h"
#include "hwp/record.h"
#include "hwp/writer_parts.h"

namespace plimora::hwp {
namespace {

void put(std::vector<uint8_t>& out, uint16_t tag, uint16_t level, ByteWriter& w) {
  append_record(out, tag, level, w.data());
}

void write_face(std::vector<uint8_t>& out, const FaceName& f) {
  ByteWriter w;
  bool has_type = false;
  for (uint8_t b : f.type_info) has_type = has_type || b != 0;
  uint8_t attr = static_cast<uint8_t>(f.attr & 0x1F);
  if (!f.alternate_name.empty()) attr |= 0x80;
  if (has_type) attr |= 0x40;
  if (!f.default_name.empty()) attr |= 0x20;
  w.u8(attr);
  w.wstring(f.name);
  if (attr & 0x80) {
    w.u8(f.alternate_type);
    w.wstring(f.alternate_name);
  }
  if (attr & 0x40) w.bytes(f.type_info.data(), f.type_info.size());
  if (attr & 0x20) w.wstring(f.default_name);
  put(out, kTagFaceName, 1, w);
}

void write_border_fill(std::vector<uint8_t>& out, const BorderFill& b) {
  ByteWriter w;
  w.u16(b.attr);
  for (const auto& side : b.sides) {
    w.u8(side.type);
    w.u8(side.width);
    w.u32(side.color);
  }
  w.u8(b.diagonal.type);
  w.u8(b.diagonal.width);
  w.u32(b.diagonal.color);
  w.u32(b.fill_type);
  if (b.fill_type & 1) {
    w.u32(b.face_color);
    w.u32(b.hatch_color);
    w.i32(b.hatch_style);
  }
  if (b.other_fill.empty()) w.u32(0);
  else w.bytes(b.other_fill);
  put(out, kTagBorderFill, 1, w);
}

void write_char_shape(std::vector<uint8_t>& out, const CharShape& c) {
  ByteWriter w;
  for (auto v : c.font_ids) w.u16(v);
  for (auto v : c.ratio) w.u8(v);
  for (auto v : c.spacing) w.i8(v);
  for (auto v : c.relative_size) w.u8(v);
  for (auto v : c.offset) w.i8(v);
  w.i32(c.height);
  w.u32((c.other_attr & ~3u) | (c.italic ? 1u : 0u) | (c.bold ? 2u : 0u));
  w.i8(c.shadow_gap_x);
  w.i8(c.shadow_gap_y);
  w.u32(c.text_color);
  w.u32(c.underline_color);
  w.u32(c.shade_color);
  w.u32(c.shadow_color);
  w.u16(c.border_fill_id);
  w.u32(c.strike_color);
  put(out, kTagCharShape, 1, w);
}

void write_tab_def(std::vector<uint8_t>& out, const TabDef& t) {
  ByteWriter w;
  w.u32(t.attr);
  w.i32(static_cast<int32_t>(t.stops.size()));
  for (const auto& s : t.stops) {
    w.i32(s.position);
    w.u8(s.kind);
    w.u8(s.fill);
    w.u16(0);
  }
  put(out, kTagTabDef, 1, w);
}

void write_numbering(std::vector<uint8_t>& out, const Numbering& n) {
  ByteWriter w;
  for (const auto& l : n.levels) {
    w.u32(l.attr);
    w.u16(l.width_adjust);
    w.u16(l.text_distance);
    w.u32(l.char_shape_id);
    w.wstring(l.format);
  }
  w.u16(n.start);
  for (const auto& l : n.levels) w.u32(l.start);
  w.bytes(n.extended);
  put(out, kTagNumbering, 1, w);
}

void write_para_shape(std::vector<uint8_t>& out, const ParaShape& p) {
  ByteWriter w;
  const uint32_t legacy_type = p.line_spacing_type < 3 ? p.line_spacing_type : 0;
  const uint32_t attr1 = (p.other_attr1 & ~((7u << 2) | (3u << 23) | (7u << 25) | 3u)) |
                         (static_cast<uint32_t>(p.align) << 2) | (static_cast<uint32_t>(p.head) << 23) |
                         (static_cast<uint32_t>(p.level & 7) << 25) | legacy_type;
  w.u32(attr1);
  w.i32(p.margin_left);
  w.i32(p.margin_right);
  w.i32(p.indent);
  w.i32(p.spacing_before);
  w.i32(p.spacing_after);
  w.i32(p.line_spacing);
  w.u16(p.tab_def_id);
  w.u16(p.numbering_id);
  w.u16(p.border_fill_id);
  for (auto v : p.border_spacing) w.i16(v);
  w.u32(p.attr2);
  w.u32((p.attr3 & ~0x1Fu) | (p.line_spacing_type & 0x1Fu));
  w.i32(p.line_spacing);
  w.u32(p.level);
  put(out, kTagParaShape, 1, w);
}

void write_style(std::vector<uint8_t>& out, const Style& s) {
  ByteWriter w;
  w.wstring(s.name);
  w.wstring(s.english_name);
  w.u8(s.kind);
  w.u8(s.next_style_id);
  w.i16(s.lang_id);
  w.u16(s.para_shape_id);
  w.u16(s.char_shape_id);
  w.u16(0);
  put(out, kTagStyle, 1, w);
}

void write_bin_data(std::vector<uint8_t>& out, const BinData& b, uint16_t id, uint8_t compress) {
  ByteWriter w;
  w.u16(static_cast<uint16_t>(static_cast<uint16_t>(b.kind) | ((compress & 3u) << 4)));
  if (b.kind == BinDataKind::Link) {
    w.wstring(b.absolute_path);
    w.wstring(b.relative_path);
  } else {
    w.u16(id);
    if (b.kind == BinDataKind::Embedding) w.wstring(b.extension);
  }
  put(out, kTagBinData, 1, w);
}

}  // namespace

std::vector<uint8_t> write_doc_info(const Document& doc, const std::vector<uint8_t>& bin_compress) {
  std::vector<uint8_t> out;
  {
    ByteWriter w;
    const auto& p = doc.properties;
    w.u16(static_cast<uint16_t>(std::max<std::size_t>(doc.sections.size(), 1)));
    w.u16(p.page_start);
    w.u16(p.footnote_start);
    w.u16(p.endnote_start);
    w.u16(p.picture_start);
    w.u16(p.table_start);
    w.u16(p.equation_start);
    w.u32(p.caret_list);
    w.u32(p.caret_para);
    w.u32(p.caret_pos);
    put(out, kTagDocumentProperties, 0, w);
  }
  {
    ByteWriter w;
    w.i32(static_cast<int32_t>(doc.bin_data.size()));
    for (const auto& group : doc.fonts) w.i32(static_cast<int32_t>(group.size()));
    w.i32(static_cast<int32_t>(doc.border_fills.size()));
    w.i32(static_cast<int32_t>(doc.char_shapes.size()));
    w.i32(static_cast<int32_t>(doc.tab_defs.size()));
    w.i32(static_cast<int32_t>(doc.numberings.size()));
    w.i32(static_cast<int32_t>(doc.bullets.size()));
    w.i32(static_cast<int32_t>(doc.para_shapes.size()));
    w.i32(static_cast<int32_t>(doc.styles.size()));
    int memo_shapes = 0;
    for (const auto& r : doc.other_doc_info) memo_shapes += r.tag == kTagMemoShape ? 1 : 0;
    w.i32(memo_shapes);
    w.i32(0);
    w.i32(0);
    put(out, kTagIdMappings, 0, w);
  }
  for (std::size_t i = 0; i < doc.bin_data.size(); ++i)
    write_bin_data(out, doc.bin_data[i], static_cast<uint16_t>(i + 1),
                   i < bin_compress.size() ? bin_compress[i] : doc.bin_data[i].compress);
  for (const auto& group : doc.fonts)
    for (const auto& f : group) write_face(out, f);
  for (const auto& b : doc.border_fills) write_border_fill(out, b);
  for (const auto& c : doc.char_shapes) write_char_shape(out, c);
  for (const auto& t : doc.tab_defs) write_tab_def(out, t);
  for (const auto& n : doc.numberings) write_numbering(out, n);
  for (const auto& b : doc.bullets) append_record(out, kTagBullet, 1, b.data);
  for (const auto& p : doc.para_shapes) write_para_shape(out, p);
  for (const auto& s : doc.styles) write_style(out, s);
  if (doc.other_doc_info.empty()) {
    // No line-breaking rules of its own: the word processor's defaults.
    append_record(out, kTagForbiddenChar, 1, std::vector<uint8_t>(16, 0));
    append_record(out, kTagCompatibleDocument, 0, std::vector<uint8_t>(4, 0));
    append_record(out, kTagLayoutCompatibility, 1, std::vector<uint8_t>(20, 0));
  } else {
    for (const auto& r : doc.other_doc_info) append_record(out, r.tag, r.level, r.data);
  }
  return out;
}

}  // namespace plimora::hwp
