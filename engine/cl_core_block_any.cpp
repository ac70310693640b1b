// The core's block passes for the pass-through envelope (between Init and Update).
#include "engine/cl_core_block_passes.h"

namespace kolvane {
namespace block_passes {
template RunStyleFn RunStyle<Style::kAny>;
}  // namespace block_passes
}  // namespace kolvane
