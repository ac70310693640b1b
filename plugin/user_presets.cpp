// User preset records made from the preset files of the data folder.

#include "plugin/kolvane2.h"

bool Kolvane2::MakeUserPresetFromFile(iplug::PresetSlot* record, const WDL_String& path,
                                      bool restrict)
{
  return FillPresetRecordFromFile(*this, record, path, restrict);
}
