/*
 * Maps a host's product string to a numeric host code, and a code to a display name. The string is
 * lowered, then each needle in kMatches is tried in table order and the first one found anywhere
 * in it wins, so a longer needle must sit before any shorter needle it contains. kNames is indexed
 * directly by code, with slot 0 for any code it does not cover.
 */
#include "platform/iplug/host_codes.h"

#include <cctype>
#include <cstring>
#include <string>

namespace iplug {

namespace {

struct HostMatch {
  const char* needle;  // lower case, searched anywhere in the product string
  int code;
};

// Longer or more specific names come before the shorter names they contain
// ("vst live" before "live", "wavelab elements" before "wavelab", "mixbus"
// before "ardour").
const HostMatch kMatches[] = {
    {"reaper", 1},          {"protools", 2},        {"pro tools", 2},
    {"cubase", 3},          {"nuendo", 4},          {"cakewalk", 5},
    {"sonar", 5},           {"vegas", 6},           {"fruity", 7},
    {"fl studio", 7},       {"samplitude", 8},      {"vst live", 57},
    {"live", 9},            {"waveform", 38},       {"tracktion", 10},
    {"n-track", 11},        {"ntrack", 11},         {"melodyne", 12},
    {"vstmanlib", 13},      {"vst-scanner", 13},    {"aulab", 14},
    {"forte", 15},          {"chainer", 16},        {"audition", 17},
    {"orion", 18},          {"sawstudio", 20},      {"logic", 21},
    {"garageband", 22},     {"digital performer", 23}, {"standalone", 24},
    {"audiomulch", 25},     {"presonus", 26},       {"studio one", 26},
    {"vst3 test host", 27}, {"vst3plugintesthost", 27}, {"mixbus", 50},
    {"ardour", 28},         {"renoise", 29},        {"openmpt", 30},
    {"wavelab elements", 32}, {"wavelab", 31},      {"twistedwave", 33},
    {"bitwig", 34},         {"reason", 36},         {"goldwave", 37},
    {"audacity", 39},       {"acoustica", 40},      {"plugindoctor", 41},
    {"izotope vst3 host", 60}, {"izotope rx", 42},  {"savihost", 43},
    {"blue cat", 44},       {"sadie", 45},          {"spectralayers", 46},
    {"vst plugin analyser", 48}, {"plugin analyser", 48}, {"vsthost", 47},
    {"wavosaur", 49},       {"kushview element", 51}, {"juce", 52},
    {"komplete kontrol", 53}, {"vst3shell", 54},    {"luna", 55},
    {"audiogridder", 56},   {"equalizer apo", 58},  {"equalizerapo", 58},
    {"architect", 59},      {"bias", 19},           {"www", 35},
};

// Entry i is the name of code i, so the 61 entries cover codes 0 to 60; a new code needs both a
// needle in kMatches and a name at its own index here.
const char* const kNames[61] = {
    "Unknown",       "Reaper",            "Protools",          "Cubase",
    "Nuendo",        "Cakewalk",          "Vegas",             "FL Studio",
    "Samplitude",    "Ableton Live",      "Tracktion",         "n-Track Studio",
    "Melodyne",      "Vst-Scanner",       "Aulab",             "Forte",
    "Chainer",       "Audition",          "Orion",             "Bias",
    "Sawstudio",     "Logic Pro",         "Garageband",        "Digital Performer",
    "Standalone",    "Audiomulch",        "Studio One",        "Vst3 Test Host",
    "Ardour",        "Renoise",           "OpenMPT",           "Wavelab",
    "Wavelab Elements", "TwistedWave",    "Bitwig Studio",     "WWW",
    "Reason",        "GoldWave",          "Waveform",          "Audacity",
    "Acoustica",     "Plugindoctor",      "Izotope RX",        "Savihost",
    "Blue Cat's Vst Host", "Sadie",       "SpectraLayers",     "VSTHost",
    "VST Plugin Analyser", "Wavosaur",    "Mixbus32C",         "Kushview Element",
    "Juce VST Host", "NI Komplete Kontrol", "VST3Shell",       "Luna",
    "AudioGridderServer", "VST Live",     "Equalizer APO",     "Architect",
    "Izotope VST3 Host",
};

}  // namespace

// Null gives kHostUnknown at once; an empty string gives an empty lower-case copy in which no
// needle is found, so it also ends as kHostUnknown.
int HostCodeFromProductString(const char* product) {
  if (!product) return kHostUnknown;
  std::string lower;
  // tolower gets the byte as unsigned char, so bytes above 127 are not passed to it as negative
  // values.
  for (const char* p = product; *p; ++p)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
  // Table order decides: a string holding two needles gets the code of whichever comes first in
  // kMatches, even if the other is longer.
  for (const HostMatch& m : kMatches)
    if (lower.find(m.needle) != std::string::npos) return m.code;
  return kHostUnknown;
}

const char* HostNameOfCode(int code) {
  // Codes 1 to 60 index kNames directly; 0, kHostUninit (-1), 61 and every other value give
  // kNames[0].
  return (code >= 1 && code <= 60) ? kNames[code] : kNames[0];
}

}  // namespace iplug
