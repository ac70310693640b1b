#pragma once

namespace iplug {

// Where a parameter change comes from; passed with every change.
enum ChangeSource : int {
  kSourceReset = 0,     // every parameter once, when the host opens the instance
  kSourceHost = 1,      // host automation
  kSourcePreset = 2,    // preset recall and state restore
  kSourceEditor = 3,    // editor gestures and editor commands
  kSourceToEditor = 4,  // a value handed to the editor
};

}  // namespace iplug
