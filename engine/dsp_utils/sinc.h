// Unnormalised sinc, sin(x)/x.
#pragma once

namespace kolvane {

// Exactly 1.0 near zero, where sin(x)/x would lose precision or divide by 0.
double Sinc(double x) noexcept;

}  // namespace kolvane
