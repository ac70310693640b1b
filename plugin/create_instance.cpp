#include <mutex>

#include "plugin/kolvane2.h"

Kolvane2* CreatePluginInstance(const iplug::HostCallbackInfo& host)
{
  // Hosts may scan or create instances from several threads; construction
  // touches process-wide things (data folder, settings file, the random seed).
  // Recursive: a construction that ends up creating another instance must not
  // deadlock. A function-local static is made on first use, so it exists
  // before any caller and outlives every instance.
  static std::recursive_mutex creation_mutex;
  std::lock_guard<std::recursive_mutex> lock(creation_mutex);
  return new Kolvane2(host);  // an allocation failure propagates to the entry point
}
