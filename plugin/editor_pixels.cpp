// The editor picture our stand-in host asks for: the editor opened without a
// window, fed like an open editor, drawn and copied out. The host's UI thread.

#include <cstring>

#include "platform/igraphics/igraphics_linux.h"
#include "plugin/kolvane2.h"

namespace {

// Idle passes before the picture: queued values, the meter refresh and the
// graph recomputes all land in the first; the rest let the meters settle.
constexpr int kIdlePasses = 3;

// The editor is open (headless) around this call.
intptr_t CopyEditorPixels(Kolvane2& plugin, vst2::EditorPixels& out)
{
  intptr_t copied = 0;
  auto* g = dynamic_cast<iplug::igraphics::IGraphicsLinux*>(plugin.EditorGraphics());
  if (g && g->SurfaceData()) {
    plugin.meters_pending = true;
    for (int i = 0; i < kIdlePasses; ++i) plugin.EditorIdle();
    g->SetAllControlsDirty();
    g->Draw(iplug::igraphics::IRECT(0.f, 0.f, static_cast<float>(g->BaseWidth()),
                                    static_cast<float>(g->BaseHeight())));
    out.width = g->WindowWidth();
    out.height = g->WindowHeight();
    out.stride = g->SurfaceStride();
    const int64_t bytes = static_cast<int64_t>(out.stride) * out.height;
    if (out.data && out.capacity >= bytes) {
      std::memcpy(out.data, g->SurfaceData(), static_cast<size_t>(bytes));
      copied = 1;
    }
  }
  return copied;
}

}  // namespace

intptr_t Kolvane2::VendorSpecific(int32_t index, intptr_t value, void* ptr, float opt)
{
  (void)opt;
  if (index != vst2::kEditorPixelsQueryIndex || value != vst2::kEditorPixelsQueryValue || !ptr)
    return 0;
  if (!OpenHeadlessEditor()) return 0;
  const intptr_t copied = CopyEditorPixels(*this, *static_cast<vst2::EditorPixels*>(ptr));
  CloseHeadlessEditor();
  return copied;
}
