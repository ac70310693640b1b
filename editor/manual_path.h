#pragma once
// Where the plug-in menu finds the user manual. Any thread (pure function).

#include "platform/iplug/wdl_string.h"

// The product's name as the manual's folder and file carry it.
constexpr const char* kManualProductName = "Kolvane2";

// The manual's path: the build's documents format (KOLVANE2_DOC_DIR, by default
// "/usr/share/doc/%s/%s%s") filled with the product name, the product name
// again and " manual.pdf"; at most 4096 characters.
WDL_String ManualPath();
