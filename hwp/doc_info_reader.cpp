#include <array>
#include <cstdio>

#include "hwp/bytes.h"
#include "hwp/deflate.h"
#include "hwp/format_error.h"
#include "hwp/reader_parts.h"
#include "hwp/writer_parts.h"

namespace plimora::hwp {
namespace {

FaceName read_face(ByteReader& r) {
  FaceName f;
  f.attr = r.u8();
  f.name = r.wstring();
  if (f.attr & 0x80) {
    f.alternate_type = r.u8();
    f.alternate_name = r.wstring();
  }
  if (f.attr & 0x40)
    for (auto& b : f.type_info) b = r.u8();
  if ((f.attr & 0x20) && r.remaining() >= 2) f.default_name = r.wstring();
  return f;
}

BorderFill read_border_fill(ByteReader& r) {
  BorderFill b;
  b.attr = r.u16();
  for (auto& side : b.sides) {
    side.type = r.u8();
    side.width = r.u8();
    side.color = r.u32();
  }
  b.diagonal.type = r.u8();
  b.diagonal.width = r.u8();
  b.diagonal.color = r.u32();
  b.fill_type = r.u32();
  if (b.fill_type & 1) {
    b.face_color = r.u32();
    b.hatch_color = r.u32();
    b.hatch_style = r.i32();
  }
  b.other_fill = r.bytes(r.remaining());
  return b;
}

CharShape read_char_shape(ByteReader& r) {
  CharShape c;
  for (auto& v : c.font_ids) v = r.u16();
  for (auto& v : c.ratio) v = r.u8();
  for (auto& v : c.spacing) v = r.i8();
  for (auto& v : c.relative_size) v = r.u8();
  for (auto& v : c.offset) v = r.i8();
  c.height = r.i32();
  const uint32_t attr = r.u32();
  c.italic = attr & 1;
  c.bold = (attr & 2) != 0;
  c.other_attr = attr & ~3u;
  c.shadow_gap_x = r.i8();
  c.shadow_gap_y = r.i8();
  c.text_color = r.u32();
  c.underline_color = r.u32();
  c.shade_color = r.u32();
  c.shadow_color = r.u32();
  if (r.remaining() >= 2) c.border_fill_id = r.u16();
  if (r.remaining() >= 4) c.strike_color = r.u32();
  return c;
}

TabDef read_tab_def(ByteReader& r) {
  TabDef t;
  t.attr = r.u32();
  const int32_t count = r.remaining() >= 4 ? r.i32() : r.i16();
  for (int32_t i = 0; i < count && r.remaining() >= 8; ++i) {
    TabStop s;
    s.position = r.i32();
    s.kind = r.u8();
    s.fill = r.u8();
    r.skip(2);
    t.stops.push_back(s);
  }
  return t;
}

Numbering read_numbering(ByteReader& r) {
  Numbering n;
  for (auto& l : n.levels) {
    l.attr = r.u32();
    l.width_adjust = r.u16();
    l.text_distance = r.u16();
    l.char_shape_id = r.u32();
    l.format = r.wstring();
  }
  if (r.remaining() >= 2) n.start = r.u16();
  if (r.remaining() >= 28)
    for (auto& l : n.levels) l.start = r.u32();
  n.extended = r.bytes(r.remaining());
  return n;
}

ParaShape read_para_shape(ByteReader& r) {
  ParaShape p;
  const uint32_t attr1 = r.u32();
  p.align = static_cast<Align>((attr1 >> 2) & 7);
  p.head = static_cast<HeadType>((attr1 >> 23) & 3);
  p.level = static_cast<uint8_t>((attr1 >> 25) & 7);
  p.other_attr1 = attr1 & ~((7u << 2) | (3u << 23) | (7u << 25));
  p.line_spacing_type = static_cast<uint8_t>(attr1 & 3);
  p.margin_left = r.i32();
  p.margin_right = r.i32();
  p.indent = r.i32();
  p.spacing_before = r.i32();
  p.spacing_after = r.i32();
  p.line_spacing = r.i32();
  p.tab_def_id = r.u16();
  p.numbering_id = r.u16();
  p.border_fill_id = r.u16();
  for (auto& v : p.border_spacing) v = r.i16();
  if (r.remaining() >= 4) p.attr2 = r.u32();
  if (r.remaining() >= 8) {
    p.attr3 = r.u32();
    p.line_spacing_type = static_cast<uint8_t>(p.attr3 & 0x1F);
    p.line_spacing = r.i32();
  }
  return p;
}

Style read_style(ByteReader& r) {
  Style s;
  s.name = r.wstring();
  s.english_name = r.wstring();
  s.kind = r.u8();
  s.next_style_id = r.u8();
  s.lang_id = r.i16();
  s.para_shape_id = r.u16();
  s.char_shape_id = r.u16();
  return s;
}

std::vector<uint8_t> bin_bytes(const StreamMap& streams, uint16_t id, const std::u16string& ext, uint8_t compress,
                               bool doc_compressed) {
  auto it = streams.find(bin_data_stream_name(id, ext));
  if (it == streams.end()) {
    // Any extension, any case.
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "BinData/BIN%04X", id);
    for (auto s = streams.begin(); s != streams.end(); ++s) {
      if (s->first.size() >= 15 && s->first.compare(0, 15, prefix) == 0) {
        it = s;
        break;
      }
    }
  }
  if (it == streams.end()) return {};
  const bool deflated = compress == 1 || (compress == 0 && doc_compressed);
  if (!deflated) return it->second;
  try {
    return inflate_raw(it->second);
  } catch (const FormatError&) {
    return it->second;
  }
}

}  // namespace

void read_doc_info(const std::vector<Record>& records, const StreamMap& streams, bool compressed, Document& doc) {
  std::array<int32_t, 18> counts{};
  std::size_t face_index = 0;
  bool after_styles = false;
  for (const auto& rec : records) {
    ByteReader r(rec.data);
    try {
      switch (rec.tag) {
        case kTagDocumentProperties: {
          r.u16();
          auto& p = doc.properties;
          p.page_start = r.u16();
          p.footnote_start = r.u16();
          p.endnote_start = r.u16();
          p.picture_start = r.u16();
          p.table_start = r.u16();
          p.equation_start = r.u16();
          if (r.remaining() >= 12) {
            p.caret_list = r.u32();
            p.caret_para = r.u32();
            p.caret_pos = r.u32();
          }
          break;
        }
        case kTagIdMappings:
          for (auto& c : counts)
            if (r.remaining() >= 4) c = r.i32();
          break;
        case kTagBinData: {
          BinData b;
          const uint16_t attr = r.u16();
          b.kind = static_cast<BinDataKind>(attr & 0xF);
          b.compress = static_cast<uint8_t>((attr >> 4) & 3);
          uint16_t id = static_cast<uint16_t>(doc.bin_data.size() + 1);
          if (b.kind == BinDataKind::Link) {
            b.absolute_path = r.wstring();
            b.relative_path = r.wstring();
          } else {
            id = r.u16();
            if (b.kind == BinDataKind::Embedding) b.extension = r.wstring();
            b.bytes = bin_bytes(streams, id, b.extension, b.compress, compressed);
          }
          doc.bin_data.push_back(std::move(b));
          break;
        }
        case kTagFaceName: {
          // Fonts come grouped by language in the order of the id mapping counts.
          std::size_t group = 0, seen = 0;
          while (group + 1 < kLangCount && face_index >= seen + static_cast<std::size_t>(std::max(counts[1 + group], 0))) {
            seen += static_cast<std::size_t>(std::max(counts[1 + group], 0));
            ++group;
          }
          doc.fonts[group].push_back(read_face(r));
          ++face_index;
          break;
        }
        case kTagBorderFill: doc.border_fills.push_back(read_border_fill(r)); break;
        case kTagCharShape: doc.char_shapes.push_back(read_char_shape(r)); break;
        case kTagTabDef: doc.tab_defs.push_back(read_tab_def(r)); break;
        case kTagNumbering: doc.numberings.push_back(read_numbering(r)); break;
        case kTagBullet: doc.bullets.push_back(RawRecord{rec.tag, rec.level, rec.data, {}}); break;
        case kTagParaShape: doc.para_shapes.push_back(read_para_shape(r)); break;
        case kTagStyle:
          doc.styles.push_back(read_style(r));
          after_styles = true;
          break;
        default:
          if (after_styles || rec.tag != kTagDocumentProperties)
            doc.other_doc_info.push_back(RawRecord{rec.tag, rec.level, rec.data, {}});
          break;
      }
    } catch (const FormatError& e) {
      throw FormatError(std::string("DocInfo ") + (tag_name(rec.tag) ? tag_name(rec.tag) : "record") + ": " + e.what());
    }
  }
}

}  // namespace plimora::hwp
