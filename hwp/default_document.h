// The document every new file and template starts from: fonts, shapes, border fills,
// outline numbering and styles as the word processor gives a blank document.
#pragma once

#include "hwp/document.h"

namespace plimora::hwp {

// Style indexes of the default document.
enum DefaultStyle : uint8_t {
  kStyleNormal = 0,   // 바탕글, applied by Ctrl+1
  kStyleBody = 1,     // 본문
  kStyleOutline1 = 2, // 개요 1 .. 개요 7 at 2..8
  kStylePageNumber = 9,
  kStyleHeader = 10,
  kStyleFootnote = 11,
  kStyleEndnote = 12,
  kStyleMemo = 13,
};

// Border fills of the default document (1-based ids).
enum DefaultBorderFill : uint16_t {
  kBorderFillNone = 1,       // no lines, no fill
  kBorderFillCharacter = 2,  // no lines, white fill
  kBorderFillSolid = 3,      // solid 0.12 mm lines on every side (table cells)
};

// A4 portrait, one column, the default shapes and styles, one empty paragraph.
Document make_default_document();

// A4 / B4 paper in HWP units (the narrow side first, as the file stores it).
constexpr uint32_t kA4Width = 59528, kA4Height = 84188;
constexpr uint32_t kB4Width = 72850, kB4Height = 103181;

}  // namespace plimora::hwp
