// The idle work, every ~20 ms on a non-audio thread whether or not the editor
// is open. Only the latency step for now; the editor's share (resize, about
// box, meters) comes with the editor.

#include "plugin/kolvane2.h"

void Kolvane2::IdleTick()
{
  // One host takes its report from the audio block instead.
  if (CurrentHostCode() != iplug::kHostProTools && CurrentLatency() != pending_latency)
    ReportLatency(this, pending_latency);
  if (!editor_open) return;
  ServeEditorRequests(*this);
}
