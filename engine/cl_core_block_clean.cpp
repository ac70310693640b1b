// The core's block passes for the Clean envelope.
#include "engine/cl_core_block_passes.h"

namespace kolvane {
namespace block_passes {
template RunStyleFn RunStyle<Style::kClean>;
}  // namespace block_passes
}  // namespace kolvane
