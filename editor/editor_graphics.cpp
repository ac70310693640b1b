// The editor's graphics context and the installation of the factory and
// layout into the instance. UI thread (the installer: the constructor's).

#include "editor/editor_layout.h"

#include "editor/layout_table.h"
#include "platform/igraphics/igraphics_linux.h"
#include "plugin/kolvane2.h"
#include "plugin/instance_config.h"

namespace {
// The second resource location: a folder of this name (the override folder).
constexpr const char* kSharedResourceFolder = kolvane_config::kProductName;
}  // namespace

iplug::igraphics::IGraphics* CreateEditorGraphics(Kolvane2& plugin)
{
  namespace layout = kolvane::layout;
  auto* g = new iplug::igraphics::IGraphicsLinux(plugin, layout::kEditorWidth,
                                                 layout::kEditorHeight, layout::kEditorFps,
                                                 static_cast<float>(plugin.gui_scale));
  g->SetResourceBundleId(kolvane_config::kBundleId);
  g->SetSharedResourceFolder(kSharedResourceFolder);
  return g;
}

void RunEditorLayout(Kolvane2& plugin, iplug::igraphics::IGraphics* g)
{
  LayoutEditor(plugin, g);
}

void InstallEditor(Kolvane2& plugin)
{
  plugin.EditorFactory = [&plugin]() { return CreateEditorGraphics(plugin); };
  plugin.EditorLayout = [&plugin](iplug::igraphics::IGraphics* g) { RunEditorLayout(plugin, g); };
}
