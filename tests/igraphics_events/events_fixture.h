// A headless context on a small plug-in that records what the editor tells
// the host, and a probe control that records what the context calls.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/igraphics/igraphics.h"
#include "platform/iplug/iplug_api_base.h"

namespace eventstest {

using namespace iplug::igraphics;

// Parameter indices; kNumParams sizes the table in Config, so a new parameter must go before it.
enum Param { kGain = 0, kRatio, kMode, kSwitch, kSteps, kNumParams };

// Builds the configuration passed to the base constructor, so nParams must match the parameters
// TestDelegate initialises.
inline iplug::PluginConfig Config() {
  iplug::PluginConfig c;
  c.nParams = kNumParams;
  c.pluginName = "EventsTest";
  return c;
}

// Records begin/set/end, the handler's calls and host window requests.
class TestDelegate : public iplug::IPlugAPIBase {
 public:
  // These ranges feed the tests: Gain clamps typed "100" to 12 and "-99 dB" to -60, and Mode has
  // four items, so choosing item 2 is normalized to 2/3 and logged as 0.666667.
  TestDelegate() : iplug::IPlugAPIBase(Config()) {
    ParameterAt(kGain)->InitDouble("Gain", 0.0, -60.0, 12.0, 0.1, "dB");
    ParameterAt(kRatio)->InitDouble("Ratio", 2.0, 1.0, 20.0, 0.01);
    // Static storage keeps these pointers valid after the constructor returns, whatever InitEnum
    // keeps of them.
    static const char* const modes[] = {"Peak", "RMS", "Slow", "Fast"};
    ParameterAt(kMode)->InitEnum("Mode", 0, 4, "", 0, "", modes);
    ParameterAt(kSwitch)->InitBool("Switch", false);
    ParameterAt(kSteps)->InitInt("Steps", 0, 0, 10);
  }
  // ChangeSource is logged as its integer value, so assertions such as "handle 2 src3 -1" depend
  // on that numbering.
  void HandleParamOrCommand(int index, iplug::ChangeSource source, int offset) override {
    Log("handle " + std::to_string(index) + " src" + std::to_string(static_cast<int>(source)) + " " +
        std::to_string(offset));
  }
  void ResizeHostWindow(int w, int h) override { Log("host " + std::to_string(w) + "x" + std::to_string(h)); }
  void EditorIdle() override { ++editor_idles; }

  // Joins the entries in arrival order with "; " and clears them, so each call returns only what
  // happened since the previous one; an empty log gives "".
  std::string Take() {
    std::string s;
    for (const auto& e : log) s += (s.empty() ? "" : "; ") + e;
    log.clear();
    return s;
  }
  void Log(const std::string& s) { log.push_back(s); }
  std::vector<std::string> log;
  int editor_idles = 0;

 protected:
  // Uses ostream's default precision of six significant digits, which turns 2/3 into "0.666667".
  void InformHostOfParamChange(int index, double normalized) override {
    std::ostringstream o;
    o << "set " << index << " " << normalized;
    Log(o.str());
  }
  void InformHostOfBeginEdit(int index) override { Log("begin " + std::to_string(index)); }
  void InformHostOfEndEdit(int index) override { Log("end " + std::to_string(index)); }
};

// Records every callback as one short word with its arguments.
class Probe : public IControl {
 public:
  Probe(const IRECT& r, int param = -1, const char* name = "p") : IControl(r, param), name_(name) {}
  // Appends " R" for a right-button press so tests can tell the buttons apart.
  void OnMouseDown(float x, float y, const IMouseMod& m) override { Rec("down", x, y, m.R ? " R" : ""); }
  void OnMouseRelease(float x, float y, const IMouseMod&) override { Rec("up", x, y); }
  void OnDoubleClick(float x, float y, const IMouseMod&) override { Rec("dbl", x, y); }
  // Deltas are summed rather than logged, so tests check the total distance; each event still adds
  // one ".drag" word.
  void OnDragMove(float, float, float dX, float dY, const IMouseMod&) override {
    drag_x += dX;
    drag_y += dY;
    calls.push_back(name_ + ".drag");
  }
  // The delta is truncated to int, so a fractional notch logs as 0.
  void OnWheel(float, float, const IMouseMod&, float d) override { calls.push_back(name_ + ".wheel" + std::to_string(static_cast<int>(d))); }
  void OnHoverStart(float, float, const IMouseMod&) override { calls.push_back(name_ + ".hover"); }
  void OnHoverEnd() override { calls.push_back(name_ + ".leave"); }
  void OnScaleChanged() override { ++scale_changes; }
  // Logs the chosen index, or "null" when there is no choice, then forwards to the base so its own
  // handling still runs.
  void OnMenuChoice(IPopupMenu* chosen, int slot) override {
    calls.push_back(name_ + ".menu " + (chosen ? std::to_string(chosen->SelectedItemIndex()) : "null"));
    IControl::OnMenuChoice(chosen, slot);
  }
  void Paint(IGraphics&) override { ++paints; }

  // Produces words such as "p.down@310,310", with the floats printed by ostream.
  void Rec(const char* what, float x, float y, const char* extra = "") {
    std::ostringstream o;
    o << name_ << "." << what << "@" << x << "," << y << extra;
    calls.push_back(o.str());
  }
  // Same as TestDelegate::Take, but the words are joined with single spaces.
  std::string Take() {
    std::string s;
    for (const auto& e : calls) s += (s.empty() ? "" : " ") + e;
    calls.clear();
    return s;
  }

  std::string name_;
  std::vector<std::string> calls;
  float drag_x = 0.f, drag_y = 0.f;
  int scale_changes = 0;
  int paints = 0;
};

// A context without a surface at a given scale, on a manual clock.
struct Editor {
  // delegate is declared before g, so it is constructed first and already exists when g receives
  // it; swapping the two members would break this.
  explicit Editor(float scale = 1.f) : g(delegate, 664, 462, 60, scale) {
    // With the manual clock, time moves only through Tick(ms), so timing-based behaviour is
    // deterministic.
    g.UseManualClock(1000);
    g.AddPopupMenuControl();
    g.AddTextEntryControl();
  }
  // The cast relies on AddControl returning the control it was given.
  Probe* Add(const IRECT& r, int param = -1, const char* name = "p") {
    return static_cast<Probe*>(g.AddControl(new Probe(r, param, name)));
  }
  // Input in points (converted to window pixels).
  void Down(float x, float y, IMouseMod m = IMouseMod(true)) { g.OnMouseDown(x * S(), y * S(), m); }
  // Converts points to pixels: a point at (10,10) at scale 1.5 arrives as (15,15).
  void Up(float x, float y, IMouseMod m = IMouseMod(true)) { g.OnMouseUp(x * S(), y * S(), m); }
  void Move(float x, float y, IMouseMod m = IMouseMod()) { g.OnMouseMove(x * S(), y * S(), m); }
  void Click(float x, float y, IMouseMod m = IMouseMod(true)) {
    Down(x, y, m);
    Up(x, y, m);
  }
  void Key(int keysym, const char* utf8 = nullptr) { g.OnKeyDown(keysym, utf8, IMouseMod()); }
  // Each byte is sent as its own key with a one-character string, so only single-byte text is
  // typed correctly.
  void Type(const char* text) {
    for (const char* p = text; *p; ++p) {
      const char s[2] = {*p, 0};
      Key(*p, s);
    }
  }
  // Read on every call, so input keeps following scale changes.
  float S() const { return g.CurrentDrawScale(); }

  TestDelegate delegate;
  IGraphics g;
};

}  // namespace eventstest
