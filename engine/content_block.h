// The reader's output for a page job: blocks of recognised lines with their marker text.
#pragma once

#include <vector>

#include "core/ustring.h"

namespace plimora::engine {

struct BlockRecord {
  ustring text;     // the block's text with composer markers
  int tab = 1;      // column of the block, 1 to 4
  double ty = 0;    // top of the first line, pixels
  double th = 0;    // height from the first line's top to the last joined line's bottom
  int page = 1;     // 1-based position of the source page in the result
};

struct ContentBlock {
  long long key = 0;                  // page * 100000 + 1000 * column + running number
  std::vector<BlockRecord> records;   // one record
};

struct PageReadResult {
  std::vector<ContentBlock> blocks;   // sorted by key
  long long 예측단 = 0;                // sum of the recognised column numbers
};

}  // namespace plimora::engine
