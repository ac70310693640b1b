#pragma once

namespace iplug {

// Host codes: -1 before identification, 0 for a host outside the table.
constexpr int kHostUninit = -1;
constexpr int kHostUnknown = 0;
constexpr int kHostReaper = 1;
constexpr int kHostProTools = 2;
constexpr int kHostFLStudio = 7;
constexpr int kHostAbletonLive = 9;
constexpr int kHostLogic = 21;
constexpr int kHostGarageBand = 22;
constexpr int kHostStudioOne = 26;
constexpr int kHostArdour = 28;
constexpr int kHostBitwig = 34;
constexpr int kHostWaveform = 38;
constexpr int kHostSadie = 45;
constexpr int kHostMixbus = 50;

// Code of a host from its product string (case is ignored). Never -1: an
// empty or unknown product gives 0.
int HostCodeFromProductString(const char* product);

// Display name of a code (1..60), "Unknown" for any other.
const char* HostNameOfCode(int code);

}  // namespace iplug
