// PrvImage: a small picture of the first page (paper, text lines as grey bars, pictures,
// tables and equations as boxes), as PNG, for file managers and thumbnailers.
#pragma once

#include <cstdint>
#include <vector>

#include "hwp/document.h"

namespace plimora::hwp {

// Width of the preview in pixels; the height follows the paper.
constexpr int kPreviewWidth = 240;

// The PNG bytes of the first page's preview.
std::vector<uint8_t> write_preview_image(const Document& doc);

}  // namespace plimora::hwp
