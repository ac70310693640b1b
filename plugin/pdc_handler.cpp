/*
 * Passes a latency to the host, skipping a null plugin or an unidentified host.
 */
#include "plugin/pdc_handler.h"

#include "platform/iplug/iplug_vst2.h"

void IExtPDCHandler::ReportLatency(iplug::IPlugVST2* plugin, int latency_samples)
{
  if (!plugin || plugin->CurrentHostCode() == iplug::kHostUninit) return;
  plugin->SetHostLatency(latency_samples);
}
