// Where the composer hands a picture link: `이미지` (link text, width annotation).
#pragma once

#include "automation/hwp_automation.h"
#include "core/ustring.h"

namespace plimora::engine {

class PicturePlacer {
 public:
  virtual ~PicturePlacer() = default;
  virtual void 이미지(automation::HwpAutomation& hwp, const ustring& link, const ustring& width) = 0;
};

}  // namespace plimora::engine
