// Types the reader's blocks one after another: progress before each block, a failure in
// one block logged with its index and the block skipped.
#pragma once

#include <functional>
#include <vector>

#include "engine/composer.h"
#include "engine/content_block.h"

namespace plimora::engine {

// `progress` receives i * 100 / n before block i. Returns how many blocks failed.
int type_blocks(Composer& composer, const std::vector<ContentBlock>& blocks,
                const std::function<void(int percent)>& progress = nullptr);

}  // namespace plimora::engine
