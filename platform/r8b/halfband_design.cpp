#include "platform/r8b/halfband_design.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

namespace r8b {
namespace detail {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Modified Bessel function of the first kind, order 0 (power series).
double BesselI0(double x) {
  const double q = 0.25 * x * x;
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k < 500; ++k) {
    term *= q / (double(k) * double(k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

// Kaiser window of beta over a half-band of half-length m (odd), normalised
// so the taps sum to exactly 0.5: both polyphase branches then have unity
// gain at DC.
HalfbandFilter KaiserHalfband(int m, double beta) {
  HalfbandFilter f;
  f.m = m;
  f.phase.resize(size_t(m) + 1);
  const double i0_beta = BesselI0(beta);
  double sum = 0.0;
  for (int j = 0; j <= m / 2; ++j) {
    const int d = 2 * j - m;  // odd distance from the centre
    const double ideal = (((d - 1) / 2) % 2 == 0 ? 1.0 : -1.0) / (kPi * d);
    const double r = double(d) / double(m);
    const double w = BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0_beta;
    // Written to both halves, so the taps are symmetric to the last bit.
    f.phase[size_t(j)] = f.phase[size_t(m - j)] = ideal * w;
    sum += 2.0 * ideal * w;
  }
  for (double& v : f.phase) v *= 0.5 / sum;
  return f;
}

// Largest magnitude of the filter's response from the stop edge to Nyquist.
// The zero-phase response is 0.5 + 2 sum h_d cos(2 pi f d) over odd d; the
// cosines come from a Chebyshev recurrence. The first lobes after the edge
// are the tallest and are sampled densely, the rest more coarsely.
double StopBandPeak(const HalfbandFilter& f, double stop_edge) {
  const double lobe = 1.0 / double(2 * f.m + 1);
  const double dense_end = std::min(0.5, stop_edge + 24.0 * lobe);
  const int dense_points = 24 * 16;
  const int coarse_points = 4 * (f.m + 1);
  double peak = 0.0;
  for (int i = 0; i <= dense_points + coarse_points; ++i) {
    const double freq =
        i <= dense_points
            ? stop_edge + (dense_end - stop_edge) * double(i) / double(dense_points)
            : dense_end + (0.5 - dense_end) * double(i - dense_points) / double(coarse_points);
    const double theta = 2.0 * kPi * freq;
    const double c2 = 2.0 * std::cos(2.0 * theta);
    double prev = std::cos(theta);  // cos(-theta)
    double cur = prev;              // cos(theta)
    double sum = 0.0;
    for (int d = 1; d <= f.m; d += 2) {
      sum += f.phase[size_t((f.m + d) / 2)] * cur;
      const double next = c2 * cur - prev;
      prev = cur;
      cur = next;
    }
    peak = std::max(peak, std::fabs(0.5 + 2.0 * sum));
  }
  return peak;
}

double KaiserBeta(double a_db) {
  return a_db > 50.0 ? 0.1102 * (a_db - 8.7)
                     : 0.5842 * std::pow(a_db - 21.0, 0.4) + 0.07886 * (a_db - 21.0);
}

// Smallest m = 8k - 1 (m + 1 taps per branch: whole blocks of 8 for the
// vector kernels) at or above x.
int BlockM(double x) {
  const int k = std::max(1, int(std::ceil((x + 1.0) / 8.0)));
  return 8 * k - 1;
}

// Shortest m = 8k - 1 for which the window of beta meets limit, searched
// from the window's length estimate.
int ShortestM(double width, double beta, double a_db, double limit) {
  const double stop_edge = 0.25 + 0.5 * width;
  auto meets = [&](int m) { return StopBandPeak(KaiserHalfband(m, beta), stop_edge) <= limit; };
  int m = BlockM(0.5 * (a_db - 7.95) / (2.285 * 2.0 * kPi * width));
  if (meets(m)) {
    while (m > 7 && meets(m - 8)) m -= 8;
  } else {
    for (int tries = 0; tries < 200 && !meets(m); ++tries) m += 8;
  }
  return m;
}

HalfbandFilter Design(double width, double stop_atten_db) {
  // The stop band is measured on the design itself.
  const double limit = std::pow(10.0, -stop_atten_db / 20.0);
  const double stop_edge = 0.25 + 0.5 * width;
  // Short filters (the later stages of a cascade) reach the attenuation with
  // far fewer taps when the window is steeper than the usual formula says:
  // take the first length for which some window of a small range meets it.
  for (int m = 7; m < 64; m += 8) {
    for (double beta = KaiserBeta(stop_atten_db); beta <= KaiserBeta(stop_atten_db) + 5.0;
         beta += 0.25) {
      HalfbandFilter f = KaiserHalfband(m, beta);
      if (StopBandPeak(f, stop_edge) <= limit) return f;
    }
  }
  // Long filters: two windows near the formula's, the shorter design wins.
  int best_m = 0;
  double best_beta = 0.0;
  for (double extra_db : {1.0, 3.0}) {
    const double a_db = stop_atten_db + extra_db;
    const double beta = KaiserBeta(a_db);
    const int m = ShortestM(width, beta, a_db, limit);
    if (best_m == 0 || m < best_m) {
      best_m = m;
      best_beta = beta;
    }
  }
  return KaiserHalfband(best_m, best_beta);
}

}  // namespace

HalfbandFilter DesignHalfband(double width, double stop_atten_db) {
  // A rebuild constructs a dozen or more resamplers that share a few designs
  // (every factor shares the steep first stage): recent designs are kept.
  struct Entry {
    double width;
    double atten_db;
    HalfbandFilter filter;
  };
  static std::mutex mutex;
  static std::deque<Entry> recent;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (const Entry& e : recent)
      if (e.width == width && e.atten_db == stop_atten_db) return e.filter;
  }
  HalfbandFilter f = Design(width, stop_atten_db);
  std::lock_guard<std::mutex> lock(mutex);
  recent.push_front(Entry{width, stop_atten_db, f});
  if (recent.size() > 32) recent.pop_back();
  return f;
}

std::vector<double> StageWidths(int stages, double transition_pct) {
  const double t = transition_pct / 100.0;
  std::vector<double> widths;
  for (int s = 0; s < stages; ++s) {
    if (s == 0) {
      widths.push_back(0.5 * t);
    } else {
      // High rate 2^(s+1) times the low rate: pass up to the top of stage 0's
      // edge band, stop where its first image begins.
      widths.push_back(0.5 - (1.0 + t) / double(1 << (s + 1)));
    }
  }
  return widths;
}

}  // namespace detail
}  // namespace r8b
