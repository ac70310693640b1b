#pragma once
// Latency reporting to the host (plug-in delay compensation).

#include "plugin/relaxed.h"

namespace iplug {
class IPlugVST2;
}

class IExtPDCHandler {
public:
  // Hands the latency to the host: stores it as the framework's current
  // latency, updates the effect record and tells the host the input/output
  // properties changed. Before the host is identified it does nothing (the
  // pending value is reported by the first report path after identification).
  // No lock; thread: the caller's (never the audio thread except for the one
  // host that takes its report there).
  static void ReportLatency(iplug::IPlugVST2* plugin, int latency_samples);

  // Latency in host samples handed over for the next report.
  Relaxed<int> pending_latency{0};
};
