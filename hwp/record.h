// The record layer of DocInfo and BodyText streams: header (tag, level, size) and data.
#pragma once

#include <cstdint>
#include <vector>

#include "hwp/bytes.h"

namespace plimora::hwp {

// Record tags (HWPTAG_BEGIN = 0x10).
enum Tag : uint16_t {
  kTagDocumentProperties = 0x10,
  kTagIdMappings = 0x11,
  kTagBinData = 0x12,
  kTagFaceName = 0x13,
  kTagBorderFill = 0x14,
  kTagCharShape = 0x15,
  kTagTabDef = 0x16,
  kTagNumbering = 0x17,
  kTagBullet = 0x18,
  kTagParaShape = 0x19,
  kTagStyle = 0x1A,
  kTagDocData = 0x1B,
  kTagDistributeDocData = 0x1C,
  kTagCompatibleDocument = 0x1E,
  kTagLayoutCompatibility = 0x1F,
  kTagTrackChange = 0x20,
  kTagParaHeader = 0x42,
  kTagParaText = 0x43,
  kTagParaCharShape = 0x44,
  kTagParaLineSeg = 0x45,
  kTagParaRangeTag = 0x46,
  kTagCtrlHeader = 0x47,
  kTagListHeader = 0x48,
  kTagPageDef = 0x49,
  kTagFootnoteShape = 0x4A,
  kTagPageBorderFill = 0x4B,
  kTagShapeComponent = 0x4C,
  kTagTable = 0x4D,
  kTagShapeComponentLine = 0x4E,
  kTagShapeComponentRectangle = 0x4F,
  kTagShapeComponentEllipse = 0x50,
  kTagShapeComponentArc = 0x51,
  kTagShapeComponentPolygon = 0x52,
  kTagShapeComponentCurve = 0x53,
  kTagShapeComponentOle = 0x54,
  kTagShapeComponentPicture = 0x55,
  kTagShapeComponentContainer = 0x56,
  kTagCtrlData = 0x57,
  kTagEqEdit = 0x58,
  kTagShapeComponentTextArt = 0x5A,
  kTagFormObject = 0x5B,
  kTagMemoShape = 0x5C,
  kTagMemoList = 0x5D,
  kTagForbiddenChar = 0x5E,
  kTagChartData = 0x5F,
  kTagTrackChangeContent = 0x60,
  kTagTrackChangeAuthor = 0x61,
  kTagVideoData = 0x62,
};

// Name of a tag for dumps ("PARA_HEADER"), or "TAG_<n>".
const char* tag_name(uint16_t tag);

struct Record {
  uint16_t tag = 0;
  uint16_t level = 0;
  std::vector<uint8_t> data;
};

// Splits a decompressed stream into records. Throws FormatError on a truncated record.
std::vector<Record> parse_records(const std::vector<uint8_t>& stream);

// Appends one record (header, extended size when needed, data).
void append_record(std::vector<uint8_t>& out, uint16_t tag, uint16_t level, const std::vector<uint8_t>& data);

}  // namespace plimora::hwp
