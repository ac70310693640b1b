// Linked into the plug-in module only: registers the editor with the shell
// when the module is loaded, so every instance it creates gets the editor's
// factory and layout.

#include "editor/editor_layout.h"
#include "plugin/editor_install.h"

namespace {

struct RegisterEditor {
  RegisterEditor() { RegisterEditorInstaller(&InstallEditor); }
};
const RegisterEditor register_editor;

}  // namespace
