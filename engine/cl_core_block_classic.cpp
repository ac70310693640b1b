// The core's block passes for the Classic envelope with a hold.
#include "engine/cl_core_block_passes.h"

namespace kolvane {
namespace block_passes {
template RunStyleFn RunStyle<Style::kClassic>;
}  // namespace block_passes
}  // namespace kolvane
