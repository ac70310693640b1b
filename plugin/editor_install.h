#pragma once
// How the editor gets into the plug-in without the shell knowing it: a module
// that links the editor registers its installer once, when it is loaded, and
// every new instance runs it from its constructor to set its editor factory
// and layout. Without a registered installer the instance opens no window.

class Kolvane2;

using EditorInstaller = void (*)(Kolvane2& plugin);

// Any thread, normally once at load time; null removes it.
void RegisterEditorInstaller(EditorInstaller installer);

// The instance's constructor: installs the registered editor, if any.
void InstallRegisteredEditor(Kolvane2& plugin);
