#pragma once
// The preset key table: the parameters a key-restricted preset load or state
// restore touches (indices 2 to 30). Keys, types and formats are carried as
// they stand; only the index is read.

struct ParamKey {
  const char* key;
  int index;       // -1 ends the table
  int type;        // 2 integer, 3 enumerated, 4 double
  const char* format;
};

extern const ParamKey kParamKeys[];

// Marks the values a preset record or file does not name: a parameter still
// holding it after the named values are in takes its default (so does one
// named with exactly this value).
constexpr double kNotNamedMarker = 9.999e-8;
