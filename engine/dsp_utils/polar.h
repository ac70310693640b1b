// Conversion of interleaved complex pairs between (re, im) and (magnitude, phase).
#pragma once

namespace kolvane {

// `count` is the number of doubles (two per pair); a trailing odd double is
// left alone. The pair at src[src_start + 2j] becomes the pair at
// dst[dst_start + 2j]. Source and destination may overlap in either direction
// (an in-place shift of a spectrum); a count below 2 does nothing.
void RectangularToPolar(const double* src, int src_start, double* dst, int dst_start,
                        int count) noexcept;
void PolarToRectangular(const double* src, int src_start, double* dst, int dst_start,
                        int count) noexcept;

}  // namespace kolvane
