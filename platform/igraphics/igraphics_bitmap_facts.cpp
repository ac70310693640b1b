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

// Tags each entry in pixel_facts, so the ink, change and opaque facts of the same frame get keys
// of their own.
enum FactKind : uint64_t { kInk = 1, kChange = 2, kOpaque = 3 };
// Strips with more frames than this get no cached facts. The bound keeps frame numbers and the
// frame count inside their bit fields of Key.
constexpr int kMaxFrames = 0x7fff;

// Within 1e-3 of an integer: 12.0004 counts as whole, 12.01 does not.
bool IsWhole(double v) { return std::fabs(v - std::round(v)) < 1e-3; }

// Packs the fact into one key: kind from bit 60, orientation at bit 59, frame count from bit 40,
// f1 from bit 20 and f2 in the low bits. For example, kChange on a vertical 10-frame strip, frames
// 3 and 7, gives (2<<60)|(10<<40)|(3<<20)|7.
uint64_t Key(FactKind kind, const IBitmap& b, int f1, int f2) {
  return (static_cast<uint64_t>(kind) << 60) | (static_cast<uint64_t>(b.FramesAreHorizontal()) << 59) |
         (static_cast<uint64_t>(b.N()) << 40) | (static_cast<uint64_t>(f1) << 20) |
         static_cast<uint64_t>(f2);
}

// The alpha byte is the top byte of native ARGB32, and 0xff is full coverage.
bool Opaque(uint32_t px) { return (px >> 24) == 0xff; }

// Row src_y times stride, plus 4 bytes per pixel for src_x, gives the frame's top-left pixel.
const unsigned char* FrameData(const BitmapImage& img, const FramePlace& p) {
  return img.argb.get() + static_cast<std::size_t>(p.src_y) * img.stride + 4 * static_cast<std::size_t>(p.src_x);
}

}  // namespace

// Works band by band. It ORs "alpha is not zero" per column over the band's rows, then splits the
// columns into runs, joining inked columns separated by fewer than kJoinGap empty ones. A band
// whose runs equal the previous band's stretches that band's boxes down; any other band starts new
// boxes.
std::vector<int> InkBoxes(const unsigned char* data, int stride, int w, int h, int bandRows,
                          int maxBoxes) {
  constexpr int kJoinGap = 16;  // ink runs closer than this make one
  std::vector<int> boxes, runs, prev_runs;
  // One flag per column, cleared for each band.
  std::vector<uint8_t> any(static_cast<std::size_t>(w));
  std::size_t prev_first = 0;  // the previous band's first box
  for (int y0 = 0; y0 < h; y0 += bandRows) {
    // The last band may be short: h=20 with bandRows 8 gives bands 0-8, 8-16 and 16-20.
    const int y1 = std::min(h, y0 + bandRows);
    std::fill(any.begin(), any.end(), 0);
    for (int y = y0; y < y1; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<std::size_t>(y) * stride);
      for (int x = 0; x < w; ++x) any[x] |= (row[x] >> 24) != 0;
    }
    runs.clear();
    for (int x = 0; x < w;) {
      if (!any[x]) {
        ++x;
        continue;
      }
      int end = x;
      // Scans until 16 empty columns in a row or the edge. Ink at 10..12 followed by empty columns
      // stops the scan at end=29.
      for (int gap = 0; end < w && gap < kJoinGap; ++end) gap = any[end] ? 0 : gap + 1;
      while (!any[end - 1]) --end;
      runs.push_back(x);
      runs.push_back(end);
      x = end;
    }
    // A band without ink adds nothing and leaves prev_runs empty. The next inked band then cannot
    // match it, so a transparent band splits the boxes above from those below.
    if (!runs.empty() && runs == prev_runs) {
      // Value k+3 is y1 of each of the previous band's boxes.
      for (std::size_t k = prev_first; k < boxes.size(); k += 5) boxes[k + 3] = y1;
    } else {
      prev_first = boxes.size();
      for (std::size_t k = 0; k < runs.size(); k += 2)
        boxes.insert(boxes.end(), {runs[k], y0, runs[k + 1], y1, 0});
    }
    // The swap keeps the old buffer for reuse, and prev_runs now holds this band's runs.
    prev_runs.swap(runs);
  }
  // Too many boxes collapse into one box around them all, still flagged 0.
  if (boxes.size() > 5 * static_cast<std::size_t>(maxBoxes)) {
    // Starting from the inverted extremes lets the first box set every bound.
    int x0 = w, y0 = h, x1 = 0, y1 = 0;
    for (std::size_t k = 0; k < boxes.size(); k += 5) {
      x0 = std::min(x0, boxes[k]);
      y0 = std::min(y0, boxes[k + 1]);
      x1 = std::max(x1, boxes[k + 2]);
      y1 = std::max(y1, boxes[k + 3]);
    }
    boxes.assign({x0, y0, x1, y1, 0});
  }
  return boxes;
}

namespace {

// The bounding box of the pixels where frames a and b differ; empty (no
// values) when they are the same.
std::vector<int> ChangeBox(const BitmapImage& img, const FramePlace& pa, const FramePlace& pb) {
  // Both frames come from one strip, so they have the same size.
  const int w = pa.w_px, h = pa.h_px;
  int x0 = w, y0 = h, x1 = 0, y1 = 0;
  for (int y = 0; y < h; ++y) {
    const uint32_t* ra = reinterpret_cast<const uint32_t*>(
        img.argb.get() + static_cast<std::size_t>(pa.src_y + y) * img.stride) + pa.src_x;
    const uint32_t* rb = reinterpret_cast<const uint32_t*>(
        img.argb.get() + static_cast<std::size_t>(pb.src_y + y) * img.stride) + pb.src_x;
    // Identical rows are skipped with one compare. A differing row holds at least one unequal
    // pixel, so the narrowing loops stop inside the row.
    if (std::memcmp(ra, rb, static_cast<std::size_t>(w) * 4) == 0) continue;
    int l = 0, r = w;
    while (ra[l] == rb[l]) ++l;
    while (ra[r - 1] == rb[r - 1]) --r;
    x0 = std::min(x0, l);
    x1 = std::max(x1, r);
    y0 = std::min(y0, y);
    // Rows run top to bottom, so the last differing row sets y1.
    y1 = y + 1;
  }
  // Any differing row gives l < r, so x1 <= x0 only when the frames match.
  if (x1 <= x0) return {};
  return {x0, y0, x1, y1};
}

}  // namespace

// Grows a cross from the centre pixel along its row and column, then tests the rectangle it spans.
// It shrinks that rectangle by one pixel per side, at most 32 times, until every pixel is opaque.
// A frame with a 2-pixel transparent border yields {2,2,w-2,h-2} at inset 0.
std::vector<int> OpaqueBox(const unsigned char* data, int stride, int w, int h) {
  const int cx = w / 2, cy = h / 2;
  auto row_of = [&](int y) {
    return reinterpret_cast<const uint32_t*>(data + static_cast<std::size_t>(y) * stride);
  };
  auto at = [&](int x, int y) { return row_of(y)[x]; };
  // The size test comes first, so an empty frame returns before any pixel is read.
  if (w < 1 || h < 1 || !Opaque(at(cx, cy))) return {};
  int l = cx, r = cx + 1, t = cy, b = cy + 1;
  while (l > 0 && Opaque(at(l - 1, cy))) --l;
  while (r < w && Opaque(at(r, cy))) ++r;
  while (t > 0 && Opaque(at(cx, t - 1))) --t;
  while (b < h && Opaque(at(cx, b))) ++b;
  constexpr int kMaxInset = 32;
  // The loop stops past kMaxInset or once the rectangle would be empty.
  for (int inset = 0; inset <= kMaxInset && r - l > 2 * inset && b - t > 2 * inset; ++inset) {
    const int x0 = l + inset, x1 = r - inset, y0 = t + inset, y1 = b - inset;
    bool all = true;
    // The corners first: that is where rounded art fails.
    for (int y : {y0, y1 - 1})
      for (int x : {x0, x1 - 1}) all = all && Opaque(at(x, y));
    for (int y = y0; all && y < y1; ++y) {
      const uint32_t* row = row_of(y);
      for (int x = x0; x < x1; ++x)
        if (!Opaque(row[x])) {
          all = false;
          break;
        }
    }
    // The first rectangle that passes is the largest of the nested candidates.
    if (all) return {x0, y0, x1, y1};
  }
  return {};
}

// Cuts the opaque rectangle out of every ink box it overlaps, leaving up to four pieces: above,
// below, left and right. No pixel then lies in two boxes, and the rectangle itself is appended
// flagged 1.
std::vector<int> CopyAndInkBoxes(const unsigned char* data, int stride, int w, int h, int bandRows,
                                 int maxBoxes, const std::vector<int>& opaque) {
  std::vector<int> ink = InkBoxes(data, stride, w, h, bandRows, maxBoxes);
  const std::vector<int>& o = opaque;
  constexpr long kMinCopyPx = 4096;
  // An opaque rectangle that is absent (size not 4) or under 4096 pixels leaves the ink boxes as
  // they are; 60x60 = 3600 is too small.
  if (o.size() != 4 || static_cast<long>(o[2] - o[0]) * (o[3] - o[1]) < kMinCopyPx) return ink;
  std::vector<int> boxes;
  auto add = [&boxes](int l, int t, int r, int b) {
    // Empty pieces are dropped, so an ink box lying wholly inside the opaque rectangle leaves
    // nothing.
    if (r > l && b > t) boxes.insert(boxes.end(), {l, t, r, b, 0});
  };
  for (std::size_t k = 0; k + 4 < ink.size(); k += 5) {
    const int x0 = ink[k], y0 = ink[k + 1], x1 = ink[k + 2], y1 = ink[k + 3];
    if (x1 <= o[0] || o[2] <= x0 || y1 <= o[1] || o[3] <= y0) {
      add(x0, y0, x1, y1);
      continue;
    }
    add(x0, y0, x1, o[1]);  // above
    add(x0, o[3], x1, y1);  // below
    // The left and right pieces span only the rows shared with the opaque rectangle, so they never
    // overlap the above and below pieces.
    const int t = std::max(y0, o[1]), b = std::min(y1, o[3]);
    add(x0, t, o[0], b);  // left
    add(o[2], t, x1, b);  // right
  }
  boxes.insert(boxes.end(), {o[0], o[1], o[2], o[3], 1});
  return boxes;
}

namespace {

// The frame's largest opaque rectangle (OpaqueBox), worked out once.
const std::vector<int>& OpaqueFact(const IBitmap& bitmap, const FramePlace& p) {
  // Keyed by the frame alone, with f2 = 0.
  const uint64_t key = Key(kOpaque, bitmap, p.frame, 0);
  auto& facts = bitmap.Image()->pixel_facts;
  auto it = facts.find(key);
  if (it == facts.end()) {
    auto* surface = static_cast<cairo_surface_t*>(bitmap.Image()->surface);
    std::vector<int> box;
    // Decode gives a surface the RGB24 format only when no pixel has alpha under 255, so the whole
    // frame counts without a scan.
    if (surface && cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24)
      box = {0, 0, p.w_px, p.h_px};  // no transparency anywhere
    else
      box = OpaqueBox(FrameData(*bitmap.Image(), p), bitmap.Image()->stride, p.w_px, p.h_px);
    it = facts.emplace(key, std::move(box)).first;
  }
  return it->second;
}

// Converts pixels to points. With v=2, p.x=10 and box x from 4 to 20, the rectangle spans x 12 to
// 20.
IRECT ToPoints(const FramePlace& p, const std::vector<int>& box) {
  // ChangeBox's empty result gives an empty IRECT.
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
  // Frame 0 becomes 1, and a frame past N becomes N.
  out.frame = std::clamp(frame, 1, n);
  const int f = out.frame - 1;
  // At least one image pixel per point, even when DrawScale is 0 or below.
  out.v = std::max(1, bitmap.DrawScale());
  out.w_px = bitmap.FW() * out.v;
  out.h_px = bitmap.FH() * out.v;
  out.src_x = bitmap.FramesAreHorizontal() ? f * out.w_px : 0;
  out.src_y = bitmap.FramesAreHorizontal() ? 0 : f * out.h_px;
  // Rejects a frame that reaches past the decoded image, such as an N larger than the strip holds.
  if (out.w_px <= 0 || out.h_px <= 0 || out.src_x + out.w_px > img->width_px ||
      out.src_y + out.h_px > img->height_px)
    return false;
  // Bounds' centre minus half the frame size in points.
  out.x = bounds.MW() - 0.5 * bitmap.FW();
  out.y = bounds.MH() - 0.5 * bitmap.FH();
  // Native needs the draw scale to equal v and the top-left to land on whole device pixels. With s
  // = v = 2, x=10.5 gives 21 (native), while x=10.25 gives 20.5 (not).
  out.native = std::fabs(s - out.v) < 1e-6 && IsWhole(out.x * s) && IsWhole(out.y * s);
  out.dx = out.native ? static_cast<int>(std::lround(out.x * s)) : 0;
  out.dy = out.native ? static_cast<int>(std::lround(out.y * s)) : 0;
  return true;
}

const std::vector<int>& FrameInkBoxes(const IBitmap& bitmap, const FramePlace& place) {
  // A static empty vector, so this path can also return a reference.
  static const std::vector<int> kNone;
  const BitmapImage* img = bitmap.Image();
  if (!img || bitmap.N() > kMaxFrames) return kNone;
  const uint64_t key = Key(kInk, bitmap, place.frame, 0);
  auto it = img->pixel_facts.find(key);
  if (it != img->pixel_facts.end()) return it->second;
  std::vector<int> boxes;
  auto* surface = static_cast<cairo_surface_t*>(img->surface);
  if (surface && cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24) {
    // One box flagged 1 for the whole frame, so it is all copied.
    boxes = {0, 0, place.w_px, place.h_px, 1};  // no transparency anywhere
  } else {
    // A large opaque part is copied; the ink around it is composited.
    boxes = CopyAndInkBoxes(FrameData(*img, place), img->stride, place.w_px, place.h_px, 8, 64,
                            OpaqueFact(bitmap, place));
  }
  // Stores the boxes and returns a reference to the stored copy.
  return img->pixel_facts[key] = std::move(boxes);
}

void CompositeInkBoxes(cairo_t* cr, cairo_surface_t* src, int x, int y, const std::vector<int>& boxes,
                       cairo_operator_t op, float weight) {
  // Over at full weight equals a copy for fully opaque pixels, which the flagged boxes hold.
  const bool copy_opaque = op == CAIRO_OPERATOR_OVER && weight >= 1.f;
  // Pass 0: the opaque boxes as copies; pass 1: everything else.
  for (int pass = copy_opaque ? 0 : 1; pass < 2; ++pass) {
    cairo_new_path(cr);
    bool any = false;
    for (std::size_t k = 0; k + 4 < boxes.size(); k += 5) {
      const int* b = boxes.data() + k;
      // While copying, pass 0 takes the flagged boxes and pass 1 the rest; otherwise pass 1 takes
      // every box.
      if (copy_opaque && (b[4] != 0) != (pass == 0)) continue;
      cairo_rectangle(cr, x + b[0], y + b[1], b[2] - b[0], b[3] - b[1]);
      any = true;
    }
    // A pass without boxes sets no operator or source.
    if (!any) continue;
    cairo_set_operator(cr, pass == 0 ? CAIRO_OPERATOR_SOURCE : op);
    cairo_set_source_surface(cr, src, x, y);
    // With whole offsets and the identity matrix, nearest filtering maps one source pixel to one
    // device pixel.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    if (weight >= 1.f) {
      cairo_fill(cr);
    } else {
      // Below full weight the boxes become a clip for an alpha paint; restore drops the clip
      // again.
      cairo_save(cr);
      cairo_clip(cr);
      cairo_paint_with_alpha(cr, weight);
      cairo_restore(cr);
    }
  }
  // Leaves no path behind for the caller.
  cairo_new_path(cr);
}

// UI thread.
IRECT IGraphicsLinux::FrameChange(const IBitmap& bitmap, const IRECT& bounds, int a, int b) {
  const double s = CurrentDrawScale();
  FramePlace pa, pb;
  if (!PlaceFrame(bitmap, bounds, a, s, pa) || !PlaceFrame(bitmap, bounds, b, s, pb)) return IRECT();
  // After clamping, both frames can be the same, e.g. a=0 and b=1, so nothing changes.
  if (pa.frame == pb.frame) return IRECT();
  // Non-native placements and oversized strips get the base class answer.
  if (!pa.native || bitmap.N() > kMaxFrames) return IGraphics::FrameChange(bitmap, bounds, a, b);
  // Ordered frames let (a,b) and (b,a) share one entry.
  const uint64_t key = Key(kChange, bitmap, std::min(pa.frame, pb.frame), std::max(pa.frame, pb.frame));
  auto& facts = bitmap.Image()->pixel_facts;
  auto it = facts.find(key);
  if (it == facts.end()) it = facts.emplace(key, ChangeBox(*bitmap.Image(), pa, pb)).first;
  return ToPoints(pa, it->second);
}

// UI thread.
IRECT IGraphicsLinux::FrameOpaqueRect(const IBitmap& bitmap, const IRECT& bounds, int frame,
                                      const IBlend* blend) {
  // Only over at full weight lets an opaque pixel hide what lies beneath it.
  if (BlendOperator(blend) != CAIRO_OPERATOR_OVER || BlendWeight(blend) < 1.f) return IRECT();
  FramePlace p;
  if (!PlaceFrame(bitmap, bounds, frame, CurrentDrawScale(), p) || !p.native ||
      bitmap.N() > kMaxFrames)
    return IRECT();
  return ToPoints(p, OpaqueFact(bitmap, p));
}

}  // namespace igraphics
}  // namespace iplug
