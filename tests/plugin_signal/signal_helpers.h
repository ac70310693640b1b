#pragma once
// Driving the real module block by block with buffers the test controls.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/so_fixture.h"

// Sets parameters by display name through a program chunk, the way a project
// restore does; this also reaches "LookAhead", which hosts may not automate.
inline bool SetByDocument(khost::PluginHost& host,
                          const std::vector<std::pair<std::string, std::string>>& values)
{
  std::string error;
  const bool done = khost::SetParamsThroughState(host, values, &error);
  EXPECT_TRUE(done) << error;
  return done;
}

// Host buffers for all 4 input and 2 output pins, in double and in float.
struct PinBuffers {
  explicit PinBuffers(int block)
      : in(4, std::vector<double>(static_cast<size_t>(block))),
        out(2, std::vector<double>(static_cast<size_t>(block))),
        in_f(4, std::vector<float>(static_cast<size_t>(block))),
        out_f(2, std::vector<float>(static_cast<size_t>(block)))
  {
    for (auto& c : in) in_ptr.push_back(c.data());
    for (auto& c : out) out_ptr.push_back(c.data());
    for (auto& c : in_f) in_f_ptr.push_back(c.data());
    for (auto& c : out_f) out_f_ptr.push_back(c.data());
  }
  // One sample on an input pin in both forms, so either process call sees
  // the same signal.
  void SetInput(int pin, int frame, double value)
  {
    in[pin][frame] = value;
    in_f[pin][frame] = static_cast<float>(value);
  }
  std::vector<std::vector<double>> in, out;
  std::vector<double*> in_ptr, out_ptr;
  std::vector<std::vector<float>> in_f, out_f;
  std::vector<float*> in_f_ptr, out_f_ptr;
};

// Runs `input` (one signal on both main pins) through the plug-in; returns
// output pin 0.
inline std::vector<double> RunMono(khost::PluginHost& host, const std::vector<double>& input,
                                   int block, bool use_double = true)
{
  std::vector<double> result(input.size());
  khost::Channels main{input, input}, side, out;
  khost::ProcessOptions options;
  options.block = block;
  options.use_double = use_double;
  khost::ProcessAudio(host, main, side, out, options);
  return out[0];
}

inline int PeakIndex(const std::vector<double>& x)
{
  size_t best = 0;
  for (size_t i = 1; i < x.size(); ++i)
    if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
  return static_cast<int>(best);
}
