/*
 * One process-wide atomic installer pointer: registering stores it with release, and installing
 * loads it with acquire and runs it only when non-null.
 */
#include "plugin/editor_install.h"

#include <atomic>

namespace {
std::atomic<EditorInstaller> g_installer{nullptr};
}  // namespace

void RegisterEditorInstaller(EditorInstaller installer)
{
  g_installer.store(installer, std::memory_order_release);
}

void InstallRegisteredEditor(Kolvane2& plugin)
{
  if (EditorInstaller installer = g_installer.load(std::memory_order_acquire)) installer(plugin);
}
