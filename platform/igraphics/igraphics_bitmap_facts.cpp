// What the pixels of a bitmap frame tell the redraw, found out once per
// image and kept with it: the boxes a frame draws anything in (the rest is
// never composited), where two frames differ (a new value repaints only
// those rows), and an opaque rectangle (what lies under it need not be
// painted). Only for frames drawn pixel for pixel; elsewhere the answers
// are the safe ones (all of the frame changes, nothing is opaque). UI thread.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/igraphics/igraphics_draw_state.h"
#include "platform/igraphics/igraphics_linux.h"

namespace iplug {
namespace igraphics {

namespace {

enum FactKind : uint64_t { kInk = 1, kChange = 2, kOpaque = 3 };
constexpr int kMaxFrames = 0x7fff;

bool IsWhole(double v) { return std::fabs(v - std::round(v)) < 1e-3; }

uint64_t Key(FactKind kind, const IBitmap& b, int f1, int f2) {
  return (static_cast<uint64_t>(kind) << 60) | (static_cast<uint64_t>(b.FramesAreHorizontal()) << 59) |
         (static_cast<uint64_t>(b.N()) << 40) | (static_cast<uint64_t>(f1) << 20) |
         static_cast<uint64_t>(f2);
}

const uint32_t* Row(const BitmapImage& img, const FramePlace& p, int frame_src_x, int y) {
  return reinterpret_cast<const uint32_t*>(img.argb.get() +
                                           static_cast<std::size_t>(p.src_y + y) * img.stride) +
         frame_src_x;
}

bool Inked(uint32_t px) { return (px >> 24) != 0; }
bool Opaque(uint32_t px) { return (px >> 24) == 0xff; }

// Bands of rows; in each, the runs of columns with any ink (runs closer
// than a gap joined); equal runs in consecutive bands make one box.
std::vector<int> InkBoxes(const BitmapImage& img, const FramePlace& p) {
  constexpr int kBandRows = 8, kJoinGap = 16, kMaxBoxes = 64;
  const int w = p.w_px, h = p.h_px;
  std::vector<int> boxes;
  std::vector<int> runs, prev_runs;
  std::vector<uint8_t> any(static_cast<std::size_t>(w));
  std::size_t prev_first = 0;  // the previous band's first box
  for (int y0 = 0; y0 < h; y0 += kBandRows) {
    const int y1 = std::min(h, y0 + kBandRows);
    std::fill(any.begin(), any.end(), 0);
    for (int y = y0; y < y1; ++y) {
      const uint32_t* row = Row(img, p, p.src_x, y);
      for (int x = 0; x < w; ++x) any[x] |= Inked(row[x]) ? 1 : 0;
    }
    runs.clear();
    for (int x = 0; x < w;) {
      if (!any[x]) {
        ++x;
        continue;
      }
      int end = x;
      while (end < w && any[end]) ++end;
      if (!runs.empty() && x - runs.back() < kJoinGap)
        runs.back() = end;
      else {
        runs.push_back(x);
        runs.push_back(end);
      }
      x = end;
    }
    if (!runs.empty() && runs == prev_runs) {
      for (std::size_t k = prev_first; k < boxes.size(); k += 4) boxes[k + 3] = y1;
    } else {
      prev_first = boxes.size();
      for (std::size_t k = 0; k < runs.size(); k += 2)
        boxes.insert(boxes.end(), {runs[k], y0, runs[k + 1], y1});
    }
    prev_runs.swap(runs);
  }
  if (boxes.size() > 4 * static_cast<std::size_t>(kMaxBoxes)) {
    int x0 = w, y0 = h, x1 = 0, y1 = 0;
    for (std::size_t k = 0; k < boxes.size(); k += 4) {
      x0 = std::min(x0, boxes[k]);
      y0 = std::min(y0, boxes[k + 1]);
      x1 = std::max(x1, boxes[k + 2]);
      y1 = std::max(y1, boxes[k + 3]);
    }
    boxes.assign({x0, y0, x1, y1});
  }
  return boxes;
}

// The bounding box of the pixels where frames a and b differ; empty (no
// values) when they are the same.
std::vector<int> ChangeBox(const BitmapImage& img, const FramePlace& pa, const FramePlace& pb) {
  const int w = pa.w_px, h = pa.h_px;
  int x0 = w, y0 = h, x1 = 0, y1 = 0;
  for (int y = 0; y < h; ++y) {
    const uint32_t* ra = reinterpret_cast<const uint32_t*>(
        img.argb.get() + static_cast<std::size_t>(pa.src_y + y) * img.stride) + pa.src_x;
    const uint32_t* rb = reinterpret_cast<const uint32_t*>(
        img.argb.get() + static_cast<std::size_t>(pb.src_y + y) * img.stride) + pb.src_x;
    if (std::memcmp(ra, rb, static_cast<std::size_t>(w) * 4) == 0) continue;
    int l = 0, r = w;
    while (ra[l] == rb[l]) ++l;
    while (ra[r - 1] == rb[r - 1]) --r;
    x0 = std::min(x0, l);
    x1 = std::max(x1, r);
    y0 = std::min(y0, y);
    y1 = y + 1;
  }
  if (x1 <= x0) return {};
  return {x0, y0, x1, y1};
}

// The largest rectangle of fully opaque pixels (the histogram method, row
// by row); empty when there is none.
std::vector<int> OpaqueBox(const BitmapImage& img, const FramePlace& p) {
  const int w = p.w_px, h = p.h_px;
  std::vector<int> height(static_cast<std::size_t>(w) + 1, 0);  // a sentinel 0 at w
  std::vector<int> stack;
  stack.reserve(static_cast<std::size_t>(w) + 1);
  long best = 0;
  std::vector<int> box;
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = Row(img, p, p.src_x, y);
    for (int x = 0; x < w; ++x) height[x] = Opaque(row[x]) ? height[x] + 1 : 0;
    stack.clear();
    for (int x = 0; x <= w; ++x) {
      while (!stack.empty() && height[stack.back()] >= height[x]) {
        const int hh = height[stack.back()];
        stack.pop_back();
        const int left = stack.empty() ? 0 : stack.back() + 1;
        const long area = static_cast<long>(hh) * (x - left);
        if (area > best) {
          best = area;
          box = {left, y + 1 - hh, x, y + 1};
        }
      }
      stack.push_back(x);
    }
  }
  return box;
}

IRECT ToPoints(const FramePlace& p, const std::vector<int>& box) {
  if (box.size() < 4) return IRECT();
  const double v = p.v;
  return IRECT(static_cast<float>(p.x + box[0] / v), static_cast<float>(p.y + box[1] / v),
               static_cast<float>(p.x + box[2] / v), static_cast<float>(p.y + box[3] / v));
}

}  // namespace

bool PlaceFrame(const IBitmap& bitmap, const IRECT& bounds, int frame, double s, FramePlace& out) {
  const BitmapImage* img = bitmap.Image();
  if (!bitmap.IsValid() || !img || !img->argb) return false;
  if (!std::isfinite(bounds.L) || !std::isfinite(bounds.T) || !std::isfinite(bounds.R) ||
      !std::isfinite(bounds.B))
    return false;
  const int n = bitmap.N();
  out.frame = std::clamp(frame, 1, n);
  const int f = out.frame - 1;
  out.v = std::max(1, bitmap.DrawScale());
  out.w_px = bitmap.FW() * out.v;
  out.h_px = bitmap.FH() * out.v;
  out.src_x = bitmap.FramesAreHorizontal() ? f * out.w_px : 0;
  out.src_y = bitmap.FramesAreHorizontal() ? 0 : f * out.h_px;
  if (out.w_px <= 0 || out.h_px <= 0 || out.src_x + out.w_px > img->width_px ||
      out.src_y + out.h_px > img->height_px)
    return false;
  out.x = bounds.MW() - 0.5 * bitmap.FW();
  out.y = bounds.MH() - 0.5 * bitmap.FH();
  out.native = std::fabs(s - out.v) < 1e-6 && IsWhole(out.x * s) && IsWhole(out.y * s);
  out.dx = out.native ? static_cast<int>(std::lround(out.x * s)) : 0;
  out.dy = out.native ? static_cast<int>(std::lround(out.y * s)) : 0;
  return true;
}

const std::vector<int>& FrameInkBoxes(const IBitmap& bitmap, const FramePlace& place) {
  static const std::vector<int> kNone;
  const BitmapImage* img = bitmap.Image();
  if (!img || bitmap.N() > kMaxFrames) return kNone;
  const uint64_t key = Key(kInk, bitmap, place.frame, 0);
  auto it = img->pixel_facts.find(key);
  if (it != img->pixel_facts.end()) return it->second;
  std::vector<int> boxes;
  auto* surface = static_cast<cairo_surface_t*>(img->surface);
  if (surface && cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24)
    boxes = {0, 0, place.w_px, place.h_px};  // no transparency anywhere
  else
    boxes = InkBoxes(*img, place);
  return img->pixel_facts[key] = std::move(boxes);
}

// UI thread.
IRECT IGraphicsLinux::FrameChange(const IBitmap& bitmap, const IRECT& bounds, int a, int b) {
  const double s = CurrentDrawScale();
  FramePlace pa, pb;
  if (!PlaceFrame(bitmap, bounds, a, s, pa) || !PlaceFrame(bitmap, bounds, b, s, pb)) return IRECT();
  if (pa.frame == pb.frame) return IRECT();
  if (!pa.native || bitmap.N() > kMaxFrames) return IGraphics::FrameChange(bitmap, bounds, a, b);
  const uint64_t key = Key(kChange, bitmap, std::min(pa.frame, pb.frame), std::max(pa.frame, pb.frame));
  auto& facts = bitmap.Image()->pixel_facts;
  auto it = facts.find(key);
  if (it == facts.end()) it = facts.emplace(key, ChangeBox(*bitmap.Image(), pa, pb)).first;
  return ToPoints(pa, it->second);
}

// UI thread.
IRECT IGraphicsLinux::FrameOpaqueRect(const IBitmap& bitmap, const IRECT& bounds, int frame,
                                      const IBlend* blend) {
  if (BlendOperator(blend) != CAIRO_OPERATOR_OVER || BlendWeight(blend) < 1.f) return IRECT();
  FramePlace p;
  if (!PlaceFrame(bitmap, bounds, frame, CurrentDrawScale(), p) || !p.native ||
      bitmap.N() > kMaxFrames)
    return IRECT();
  const uint64_t key = Key(kOpaque, bitmap, p.frame, 0);
  auto& facts = bitmap.Image()->pixel_facts;
  auto it = facts.find(key);
  if (it == facts.end()) it = facts.emplace(key, OpaqueBox(*bitmap.Image(), p)).first;
  return ToPoints(p, it->second);
}

}  // namespace igraphics
}  // namespace iplug
