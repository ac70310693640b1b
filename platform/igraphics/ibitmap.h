// A bitmap strip: one decoded image shared by reference between copies,
// holding N frames side by side or stacked. Sizes are in points, which are
// the pixels of the 1x image. UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace iplug {
namespace igraphics {

// The decoded pixels, premultiplied ARGB32 as cairo wants them. Owned by the
// context's bitmap cache and shared by every IBitmap of that variant.
struct BitmapImage {
  int width_px = 0;   // of this variant (twice the point size for @2x)
  int height_px = 0;
  int stride = 0;     // bytes per row
  std::unique_ptr<unsigned char[]> argb;  // premultiplied, native endian
  void* surface = nullptr;  // the drawing back end's cached source, if any
  // What the drawing back end found out once about these pixels (where two
  // frames differ, where a frame is opaque, where it draws anything), under
  // keys of its own. The pixels never change, so the facts never go stale.
  mutable std::unordered_map<uint64_t, std::vector<int>> pixel_facts;
  ~BitmapImage();
};

class IBitmap {
 public:
  IBitmap() = default;
  IBitmap(std::shared_ptr<BitmapImage> image, int w_pt, int h_pt, int n, bool framesAreHorizontal,
          int drawScale, std::string resourceName)
      : image_(std::move(image)), w_(w_pt), h_(h_pt), n_(n < 1 ? 1 : n),
        horizontal_(framesAreHorizontal), draw_scale_(drawScale),
        name_(std::move(resourceName)) {}

  bool IsValid() const { return image_ != nullptr && w_ > 0 && h_ > 0; }
  int W() const { return IsValid() ? w_ : 0; }
  int H() const { return IsValid() ? h_ : 0; }
  int N() const { return n_; }
  bool FramesAreHorizontal() const { return horizontal_; }
  // Frame size in points (integer division, as the strip is cut).
  int FW() const { return horizontal_ ? W() / n_ : W(); }
  int FH() const { return horizontal_ ? H() : H() / n_; }
  // 1 for the plain file, 2 for the @2x variant.
  int DrawScale() const { return draw_scale_; }
  const std::string& ResourceName() const { return name_; }
  const BitmapImage* Image() const { return image_.get(); }
  // The image kept alive by the caller (to tell later whether a strip still
  // draws from the same pixels).
  const std::shared_ptr<BitmapImage>& ImageRef() const { return image_; }

 private:
  std::shared_ptr<BitmapImage> image_;
  int w_ = 0, h_ = 0, n_ = 1;
  bool horizontal_ = false;
  int draw_scale_ = 1;
  std::string name_;
};

using BitmapStrip = IBitmap;

}  // namespace igraphics
}  // namespace iplug
