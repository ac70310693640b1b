#pragma once
// Editor creation and layout: the graphics context the instance's factory
// makes, and the layout that builds the 58 controls on it. UI thread only.

class Kolvane2;
namespace iplug {
namespace igraphics {
class IGraphics;
}
}  // namespace iplug

// A new graphics context of 664 x 462 points at 60 frames per second and the
// instance's GUI scale, with the resource locations set. The framework owns it.
iplug::igraphics::IGraphics* CreateEditorGraphics(Kolvane2& plugin);

// Builds the editor on g once: fonts, text entry and menus, hover tracking,
// the three hidden binders, the corner grip and its scale limits, then every
// visible control in drawing order; records the control indices and graph
// pointers in the instance, marks the controls built and hands the graphs
// their data. A context without a drawing back end disables the editor; a
// context that already holds controls is left as it is.
void LayoutEditor(Kolvane2& plugin, iplug::igraphics::IGraphics* g);

// The layout for the framework's call: LayoutEditor with that instance.
void RunEditorLayout(Kolvane2& plugin, iplug::igraphics::IGraphics* g);

// Installs CreateEditorGraphics and RunEditorLayout as the instance's editor
// factory and layout.
void InstallEditor(Kolvane2& plugin);
