// Value types of the graphics layer: rectangles in editor points, colours,
// text styles, mouse modifiers and blends. Plain values, any thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>

namespace iplug {
namespace igraphics {

class IControl;

// A rectangle in editor points (664 x 462 at 100 %). Contains is half-open,
// so an empty rectangle contains nothing.
struct IRECT {
  float L = 0.f, T = 0.f, R = 0.f, B = 0.f;

  IRECT() = default;
  IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}

  float W() const { return R - L; }
  float H() const { return B - T; }
  float MW() const { return 0.5f * (L + R); }
  float MH() const { return 0.5f * (T + B); }
  bool Empty() const { return L == 0.f && T == 0.f && R == 0.f && B == 0.f; }
  bool Contains(float x, float y) const { return L <= x && x < R && T <= y && y < B; }
  bool Intersects(const IRECT& o) const { return L < o.R && o.L < R && T < o.B && o.T < B; }
  // The smallest rectangle holding both; an empty side is ignored.
  IRECT Union(const IRECT& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    return IRECT(L < o.L ? L : o.L, T < o.T ? T : o.T, R > o.R ? R : o.R, B > o.B ? B : o.B);
  }
  IRECT GetTranslated(float dx, float dy) const { return IRECT(L + dx, T + dy, R + dx, B + dy); }
  bool operator==(const IRECT& o) const { return L == o.L && T == o.T && R == o.R && B == o.B; }
  bool operator!=(const IRECT& o) const { return !(*this == o); }
};

// 8-bit channels, alpha first.
struct IColor {
  int A = 255, R = 0, G = 0, B = 0;
  IColor() = default;
  IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
  bool operator==(const IColor& o) const { return A == o.A && R == o.R && G == o.G && B == o.B; }
  bool operator!=(const IColor& o) const { return !(*this == o); }
};

const IColor COLOR_TRANSPARENT(0, 0, 0, 0);
const IColor COLOR_BLACK(255, 0, 0, 0);
const IColor COLOR_WHITE(255, 255, 255, 255);
const IColor COLOR_GRAY(255, 127, 127, 127);
const IColor COLOR_RED(255, 255, 0, 0);

enum class EAlign { Near, Center, Far };
enum class EVAlign { Top, Middle, Bottom };

// A text style: font id (as registered), em size in points, colours,
// alignment inside the rectangle it is drawn in.
struct IText {
  char fontID[64] = "";
  float size = 14.f;
  IColor fgColor = COLOR_BLACK;
  IColor textEntryBGColor = COLOR_WHITE;
  IColor textEntryFGColor = COLOR_BLACK;
  float angle = 0.f;
  EAlign align = EAlign::Center;
  EVAlign valign = EVAlign::Middle;

  IText() = default;
  IText(float sz, const IColor& color, const char* font = nullptr, EAlign a = EAlign::Center,
        EVAlign va = EVAlign::Middle, float ang = 0.f,
        const IColor& entryBG = COLOR_WHITE, const IColor& entryFG = COLOR_BLACK)
      : size(sz), fgColor(color), textEntryBGColor(entryBG), textEntryFGColor(entryFG),
        angle(ang), align(a), valign(va) {
    if (font) {
      std::strncpy(fontID, font, sizeof(fontID) - 1);
      fontID[sizeof(fontID) - 1] = '\0';
    }
  }
};

// Mouse buttons and keyboard modifiers of a gesture. The right button stands
// in for the Command-press of other platforms; there is no Command flag.
struct IMouseMod {
  bool L = false;  // left button
  bool R = false;  // right button
  bool S = false;  // Shift
  bool C = false;  // Control
  bool A = false;  // Alt
  int64_t touchID = 0;
  float touchRadius = 0.0f;

  IMouseMod() = default;
  IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false)
      : L(l), R(r), S(s), C(c), A(a) {}
};

enum class EBlend { Default, SrcOver, Add };

// How a drawing is composited. A null IBlend* means source-over at 1.0.
struct IBlend {
  EBlend type = EBlend::Default;
  float weight = 1.0f;
  IBlend() = default;
  IBlend(EBlend t, float w = 1.0f) : type(t), weight(w) {}
};

// The effective weight of a possibly null blend, clamped to [0, 1].
inline float BlendWeight(const IBlend* blend) {
  if (!blend) return 1.0f;
  const float w = blend->weight;
  return w < 0.f ? 0.f : (w > 1.f ? 1.f : w);
}

using IActionFunction = std::function<void(IControl*)>;

enum class EDirection { Vertical, Horizontal };

}  // namespace igraphics
}  // namespace iplug
