// Registers the X11 window back end as the framework's GraphicsWindowOps, so
// effEditOpen embeds the editor's IGraphicsLinux context in the host's X11
// window. Call once before the host can open an editor (the module's entry).
#pragma once

namespace iplug {
namespace igraphics {

void InstallX11WindowOps();

}  // namespace igraphics
}  // namespace iplug
