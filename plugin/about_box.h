#pragma once
// The about text and the version-check address, built from plain facts so
// they can be checked without a host or an editor.

#include <string>

// What the about text reports; the instance fills it from the framework's
// current values.
struct AboutFacts {
  int host_code = -1;
  int connected_in = 0, connected_out = 0;
  int all_in = 0, all_out = 0;
  int latency_samples = 0;
  double sample_rate = 44100.0;
  int block_size = 512;
  const char* build_date = "";  // "Dec 14 2026"
  const char* build_time = "";  // "19:49:03"
};

// The text of the about box, every line ending in "\n".
std::string AboutText(const AboutFacts& facts);

// The date this file was compiled, as "Mmm d yyyy", and its time "hh:mm:ss".
const char* BuildDateText();
const char* BuildTimeText();

// The version-check page's address format: the maker's web host (a build
// setting) under https, then the path with the product and version places.
const char* VersionCheckAddressFormat();

// The address for a product and version: a name ending in "nogpu" loses
// those five characters; the name is cut to 255 characters and the address to
// 1024.
std::string VersionCheckAddress(const char* product, const char* version, const char* format);
