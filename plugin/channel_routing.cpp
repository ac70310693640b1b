/*
 * Picks, from the numbers of connected input and output channels and the side-chain switch, the
 * host channel index for each engine input and output; a layout not listed falls back to channel 0
 * (and 1 when present).
 */
#include "plugin/channel_routing.h"

ChannelRoute RouteFor(int n_in, int n_out, bool side_chain) noexcept
{
  const int fallback_out_r = n_out == 1 ? 0 : 1;
  if (!side_chain) {
    if (n_out == 1 && n_in >= 1 && n_in <= 3) return {0, 0, 0, 0, 0, 0};
    if (n_out == 2 && n_in >= 2 && n_in <= 4) return {0, 1, 0, 1, 0, 1};
    return {0, 0, 0, 0, 0, fallback_out_r};
  }
  if (n_out == 1) {
    if (n_in == 1) return {0, 0, 0, 0, 0, 0};
    if (n_in == 2) return {0, 0, 1, 1, 0, 0};
    if (n_in == 3) return {0, 0, 1, 2, 0, 0};
  }
  if (n_out == 2) {
    if (n_in == 2) return {0, 1, 0, 1, 0, 1};
    // With three inputs the one side-chain channel feeds both side-chain inputs.
    if (n_in == 3) return {0, 1, 2, 2, 0, 1};
    if (n_in == 4) return {0, 1, 2, 3, 0, 1};
  }
  return {0, 1, 0, 1, 0, fallback_out_r};
}
