#include "hwp/record.h"

#include <string>

namespace plimora::hwp {

const char* tag_name(uint16_t tag) {
  switch (tag) {
    case kTagDocumentProperties: return "DOCUMENT_PROPERTIES";
    case kTagIdMappings: return "ID_MAPPINGS";
    case kTagBinData: return "BIN_DATA";
    case kTagFaceName: return "FACE_NAME";
    case kTagBorderFill: return "BORDER_FILL";
    case kTagCharShape: return "CHAR_SHAPE";
    case kTagTabDef: return "TAB_DEF";
    case kTagNumbering: return "NUMBERING";
    case kTagBullet: return "BULLET";
    case kTagParaShape: return "PARA_SHAPE";
    case kTagStyle: return "STYLE";
    case kTagDocData: return "DOC_DATA";
    case kTagDistributeDocData: return "DISTRIBUTE_DOC_DATA";
    case kTagCompatibleDocument: return "COMPATIBLE_DOCUMENT";
    case kTagLayoutCompatibility: return "LAYOUT_COMPATIBILITY";
    case kTagTrackChange: return "TRACKCHANGE";
    case kTagParaHeader: return "PARA_HEADER";
    case kTagParaText: return "PARA_TEXT";
    case kTagParaCharShape: return "PARA_CHAR_SHAPE";
    case kTagParaLineSeg: return "PARA_LINE_SEG";
    case kTagParaRangeTag: return "PARA_RANGE_TAG";
    case kTagCtrlHeader: return "CTRL_HEADER";
    case kTagListHeader: return "LIST_HEADER";
    case kTagPageDef: return "PAGE_DEF";
    case kTagFootnoteShape: return "FOOTNOTE_SHAPE";
    case kTagPageBorderFill: return "PAGE_BORDER_FILL";
    case kTagShapeComponent: return "SHAPE_COMPONENT";
    case kTagTable: return "TABLE";
    case kTagShapeComponentLine: return "SHAPE_COMPONENT_LINE";
    case kTagShapeComponentRectangle: return "SHAPE_COMPONENT_RECTANGLE";
    case kTagShapeComponentEllipse: return "SHAPE_COMPONENT_ELLIPSE";
    case kTagShapeComponentArc: return "SHAPE_COMPONENT_ARC";
    case kTagShapeComponentPolygon: return "SHAPE_COMPONENT_POLYGON";
    case kTagShapeComponentCurve: return "SHAPE_COMPONENT_CURVE";
    case kTagShapeComponentOle: return "SHAPE_COMPONENT_OLE";
    case kTagShapeComponentPicture: return "SHAPE_COMPONENT_PICTURE";
    case kTagShapeComponentContainer: return "SHAPE_COMPONENT_CONTAINER";
    case kTagCtrlData: return "CTRL_DATA";
    case kTagEqEdit: return "EQEDIT";
    case kTagShapeComponentTextArt: return "SHAPE_COMPONENT_TEXTART";
    case kTagFormObject: return "FORM_OBJECT";
    case kTagMemoShape: return "MEMO_SHAPE";
    case kTagMemoList: return "MEMO_LIST";
    case kTagForbiddenChar: return "FORBIDDEN_CHAR";
    case kTagChartData: return "CHART_DATA";
    case kTagTrackChangeContent: return "TRACK_CHANGE";
    case kTagTrackChangeAuthor: return "TRACK_CHANGE_AUTHOR";
    case kTagVideoData: return "VIDEO_DATA";
    default: return nullptr;
  }
}

std::vector<Record> parse_records(const std::vector<uint8_t>& stream) {
  std::vector<Record> out;
  ByteReader in(stream);
  while (!in.at_end()) {
    if (in.remaining() < 4) throw FormatError("truncated record header");
    const uint32_t header = in.u32();
    Record r;
    r.tag = static_cast<uint16_t>(header & 0x3FF);
    r.level = static_cast<uint16_t>((header >> 10) & 0x3FF);
    uint32_t size = header >> 20;
    if (size == 0xFFF) size = in.u32();
    if (size > in.remaining()) throw FormatError("record of tag " + std::to_string(r.tag) + " runs past its stream");
    r.data = in.bytes(size);
    out.push_back(std::move(r));
  }
  return out;
}

void append_record(std::vector<uint8_t>& out, uint16_t tag, uint16_t level, const std::vector<uint8_t>& data) {
  const std::size_t size = data.size();
  const uint32_t size_field = size >= 0xFFF ? 0xFFFu : static_cast<uint32_t>(size);
  const uint32_t header = (tag & 0x3FFu) | ((level & 0x3FFu) << 10) | (size_field << 20);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(header >> (8 * i)));
  if (size_field == 0xFFF)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
  out.insert(out.end(), data.begin(), data.end());
}

}  // namespace plimora::hwp
