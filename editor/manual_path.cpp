#include "editor/manual_path.h"

#include "editor/editor_build_settings.h"

WDL_String ManualPath() {
  WDL_String path;
  // The format is a literal of the build, checked by the compiler and by the
  // build's configure step (exactly three %s).
  path.SetFormatted(4096, KOLVANE2_DOC_DIR, kManualProductName, kManualProductName, " manual.pdf");
  return path;
}
