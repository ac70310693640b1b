// The level below which a magnitude reads as silence: every dB figure of the
// plug-in (the automatic release, meters, readouts, histograms and the gain
// reduction the host asks for) is 20·log10(m) above it and -144 dB at or
// below it (20·log10(6.309e-8) is -144.0 dB to one decimal).
#pragma once

namespace kolvane {

constexpr double kSilenceMagnitude = 6.309e-8;
constexpr double kSilenceDb = -144.0;

}  // namespace kolvane
