// An off-screen layer: drawing made once between IGraphics::StartLayer and
// EndLayer, kept as pixels at the draw scale it was made at, and composited
// again with DrawLayer as often as needed (a control's parts that change
// only with its settings). The context that made a layer owns its pixels'
// format; a layer is drawn only by that context. UI thread.
#pragma once

#include <memory>

#include "platform/igraphics/igraphics_types.h"

namespace iplug {
namespace igraphics {

class ILayer {
 public:
  ILayer(const IRECT& bounds, float scale) : bounds_(bounds), scale_(scale) {}
  virtual ~ILayer() = default;
  ILayer(const ILayer&) = delete;
  ILayer& operator=(const ILayer&) = delete;

  // The area it covers, in points, and the draw scale its pixels are for.
  const IRECT& Bounds() const { return bounds_; }
  float Scale() const { return scale_; }

 private:
  IRECT bounds_;
  float scale_;
};

using ILayerPtr = std::unique_ptr<ILayer>;

}  // namespace igraphics
}  // namespace iplug
