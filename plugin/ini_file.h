#pragma once
// The settings file "plugin.ini": lines of key=value with a decimal integer value.

#include <cstdio>

// The value of the last line of the open file that sets `key`, or default_value.
// A line counts when it starts with the key and "=" exactly, then (after blanks)
// a decimal integer that fits an int; anything after the number is ignored.
// Lines are read in pieces of at most 2047 bytes, each piece treated as a line.
int ReadIniIntFrom(FILE* file, const char* key, int default_value);

// The same for the file at `path`; default_value when it does not open.
int ReadIniIntFile(const char* path, const char* key, int default_value);
