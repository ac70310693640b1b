#pragma once
// A live engine and its lock as the instance hands them to the graphs, and a
// context stand-in that records what a graph draws.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/comp_engine.h"
#include "platform/igraphics/igraphics.h"

namespace graph_test {

using iplug::igraphics::IColor;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

struct Line {
  IColor color;
  float x1, y1, x2, y2;
};
struct Text {
  std::string text;
  IRECT rect;
};
struct Fill {
  IColor color;
  IRECT rect;
};

class Recorder : public iplug::igraphics::IDrawObserver {
public:
  void OnLine(const IColor& c, float x1, float y1, float x2, float y2) override
  {
    lines.push_back({c, x1, y1, x2, y2});
  }
  void OnText(const IText&, const char* utf8, const IRECT& r) override
  {
    texts.push_back({utf8, r});
  }
  void OnFill(const IColor& c, const IRECT& r) override { fills.push_back({c, r}); }
  void Clear()
  {
    lines.clear();
    texts.clear();
    fills.clear();
  }
  std::vector<Line> lines;
  std::vector<Text> texts;
  std::vector<Fill> fills;
};

// A context without a surface that records the drawing calls.
struct RecordingGraphics {
  RecordingGraphics() { g.SetDrawObserver(&rec); }
  iplug::igraphics::IGraphics g;
  Recorder rec;
};

// The everyday settings of a fresh instance.
inline kolvane::EngineParams DefaultParams()
{
  kolvane::EngineParams p;
  p.cl_type = 1;
  p.mb_hp = 300.0;
  p.mb_lp = 3400.0;
  p.df_hp = 300.0;
  p.df_lp = 3400.0;
  p.threshold_db = 0.0;
  p.ratio = 2.0;
  p.attack_ms = 10.0;
  p.release_ms = 50.0;
  p.maxgr = -96.0;
  return p;
}

struct LiveEngine {
  explicit LiveEngine(double rate = 44100.0)
  {
    engine = std::make_unique<kolvane::CompEngine>();
    engine->PrepareRate(rate);
    engine->SetParameters(DefaultParams());
  }
  void Set(const kolvane::EngineParams& p)
  {
    std::lock_guard<std::recursive_mutex> lock(dsp_mutex);
    engine->SetParameters(p);
  }
  std::recursive_mutex dsp_mutex;
  std::unique_ptr<kolvane::CompEngine> engine;
};

}  // namespace graph_test
