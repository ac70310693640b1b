// Linear-phase half-band low-pass filters and the stage plan of a 2^k cascade.
#pragma once

#include <vector>

namespace r8b {
namespace detail {

// A half-band filter of length 2m+1 (m odd), centre tap 0.5. Every other tap
// is zero, so only the taps at even indices are kept: phase[j] = h[2j],
// j = 0..m, a symmetric set summing to exactly 0.5.
struct HalfbandFilter {
  int m = 1;
  std::vector<double> phase;
};

// Kaiser-windowed design. width is the transition band (stop edge minus pass
// edge) in cycles per sample at the filter's high rate; the band is centred on
// a quarter of that rate, as every half-band's is.
HalfbandFilter DesignHalfband(double width, double stop_atten_db);

// Transition widths of the stages of a 2^stages cascade for a transition band
// of transition_pct percent of the low-rate Nyquist frequency. Stage 0 works
// between the low rate and twice it and carries the steep edge; the later
// stages only have to keep images of that edge band away from it.
std::vector<double> StageWidths(int stages, double transition_pct);

}  // namespace detail
}  // namespace r8b
