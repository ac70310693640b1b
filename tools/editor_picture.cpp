/*
 * Gets the plug-in's editor image through two vendor-specific dispatches and saves it as a PNG
 * with cairo. The first call, without a buffer, gets only width, height and stride. The second
 * passes a buffer of stride times height bytes for the plug-in to fill.
 */
#include "tools/editor_picture.h"

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace khost {

bool WriteEditorPicture(PluginHost& host, const std::string& path, std::string* error)
{
  vst2::EditorPixels pixels;
  // First the size, then the picture into a buffer of that size.
  host.Dispatch(vst2::effVendorSpecific, vst2::kEditorPixelsQueryIndex,
                vst2::kEditorPixelsQueryValue, &pixels);
  // Before allocating, rejects an empty size, a stride narrower than 4 bytes per pixel, or more
  // than 1 << 30 bytes. 800x600 at stride 3200 needs 1,920,000 bytes.
  const int64_t bytes = static_cast<int64_t>(pixels.stride) * pixels.height;
  if (pixels.width <= 0 || pixels.height <= 0 || pixels.stride < 4 * pixels.width ||
      bytes > (int64_t{1} << 30)) {
    if (error) *error = "the plug-in drew no editor picture";
    return false;
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(bytes));
  pixels.data = buffer.data();
  pixels.capacity = bytes;
  // The second call must return 1. Its reported size is checked again, so a larger stride or
  // height reported this time is refused instead of being read past the buffer.
  if (host.Dispatch(vst2::effVendorSpecific, vst2::kEditorPixelsQueryIndex,
                    vst2::kEditorPixelsQueryValue, &pixels) != 1 ||
      static_cast<int64_t>(pixels.stride) * pixels.height > bytes) {
    if (error) *error = "the plug-in drew no editor picture";
    return false;
  }
  // Wraps the vector's bytes as ARGB32 rows of the reported stride. The vector stays alive until
  // after the surface is destroyed.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      buffer.data(), CAIRO_FORMAT_ARGB32, pixels.width, pixels.height, pixels.stride);
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    if (error) *error = "cannot write " + path + ": " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace khost
