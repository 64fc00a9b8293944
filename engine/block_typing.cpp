#include "engine/block_typing.h"

#include <string>

#include "core/log.h"

namespace plimora::engine {

int type_blocks(Composer& composer, const std::vector<ContentBlock>& blocks,
                const std::function<void(int percent)>& progress) {
  const JobOptions& o = composer.options();
  int failed = 0;
  const std::size_t n = blocks.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (progress) progress(static_cast<int>(i * 100 / n));
    try {
      if (blocks[i].records.empty()) throw ComposeError("block without a record");
      composer.main출력(blocks[i].records.front().text, o.단, o.fontz, o.se, o.수수, o.영수, kKindText, 0);
    } catch (const std::exception& e) {
      ++failed;
      log_error("블록 " + std::to_string(i) + " 입력 중 오류: " + e.what());
    }
  }
  return failed;
}

}  // namespace plimora::engine
