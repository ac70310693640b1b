#include "engine/delay_line.h"

#include <climits>
#include <cmath>

namespace kolvane {

bool DelayLine::Start(double rate_hz) noexcept {
  *this = DelayLine{};  // frees any earlier ring; every field to its start value
  const double samples = 3.0 * rate_hz;
  if (!(samples >= 1.0) || samples >= static_cast<double>(INT_MAX)) return false;
  const int n = static_cast<int>(samples);
  // calloc, not new double[n](): zero pages stay unmapped until first written.
  storage.reset(static_cast<double*>(std::calloc(static_cast<std::size_t>(n), sizeof(double))));
  if (!storage) return false;
  length = n;
  max_delay = n;
  zero_run = n;  // calloc'd
  fade_set = static_cast<int>(0.2 * rate_hz);
  fade_len = fade_set;
  smooth_coef = std::exp(-6.283185307179586 / static_cast<double>(fade_set));
  smooth_rest = 1.0 - smooth_coef;
  return true;
}

void DelayLine::Settle(const DelayLine& main) noexcept {
  // Samples from..to (counts in `written`) of `from_line` into this ring, at
  // the same places; shadowed ones only where the other ring does not hold
  // the guard (this ring holds those already).
  auto copy = [this](const DelayLine& from_line, std::int64_t from, std::int64_t to,
                     bool shadowed) {
    if (from < written - length) from = written - length;
    for (std::int64_t s = from; s < to;) {
      const int pos = static_cast<int>(s % length);
      const std::int64_t run = to - s < length - pos ? to - s : length - pos;
      double* const own = storage.get() + pos;
      const double* const other = from_line.storage.get() + pos;
      if (shadowed) {
        const double guard = shadow_guard;
        for (std::int64_t i = 0; i < run; ++i) own[i] = Shadowed(other[i], own[i], guard);
      } else {
        std::memcpy(own, other, sizeof(double) * static_cast<std::size_t>(run));
      }
      s += run;
    }
  };
  if (Borrows()) copy(*borrow_line, borrow_from, borrow_to, borrow_guarded);
  borrow_line = nullptr;
  borrow_from = borrow_to = 0;
  borrow_guarded = false;
  if (lazy_run > 0) copy(main, written - lazy_run, written, false);
  lazy_run = 0;
  if (shadow_run > 0) copy(*shadow_line, written - shadow_run, written, true);
  shadow_run = 0;
}

}  // namespace kolvane
