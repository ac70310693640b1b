#pragma once
// Which host channel feeds each engine input and takes each engine output, from
// the numbers of connected channels (inputs 0/1 main pair, 2/3 side-chain pair).

struct ChannelRoute {
  // Indices into the host's input and output pointer arrays.
  int main_l, main_r, sc_l, sc_r;
  int out_l, out_r;
};

ChannelRoute RouteFor(int connected_inputs, int connected_outputs, bool side_chain) noexcept;
