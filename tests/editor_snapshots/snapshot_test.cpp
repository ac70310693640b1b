// Reference snapshots of the whole editor at 100 % and 200 %: the default
// state, and after a session (next preset, the drum loop through the
// plug-in, meters and heat map refreshed, the slider hovered; then a menu
// open). A render matches its reference when at most 0.5 % of its pixels
// differ by more than 16 levels in a channel.
//
// KOLVANE_UPDATE_SNAPSHOTS=1 writes the references instead of comparing
// (scripts/update-snapshots.sh). A failing render is written beside the test
// binary as <name>.actual.png.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "editor/editor_layout.h"
#include "editor/layout_table.h"
#include "platform/igraphics/igraphics_linux.h"
#include "tests/common/instance_fixture.h"
#include "tools/host_lib.h"

using iplug::igraphics::IGraphics;
using iplug::igraphics::IGraphicsLinux;
using iplug::igraphics::IMouseMod;

namespace {

namespace layout = kolvane::layout;

struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> rgba;
};

bool LoadPng(const std::string& path, Image& image)
{
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
  int n = 0;
  unsigned char* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()),
                                                &image.w, &image.h, &n, 4);
  if (!pixels) return false;
  image.rgba.assign(pixels, pixels + static_cast<size_t>(image.w) * image.h * 4);
  stbi_image_free(pixels);
  return true;
}

// Pixels whose largest channel difference exceeds 16 levels.
long DifferingPixels(const Image& a, const Image& b)
{
  long count = 0;
  for (size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
    int worst = 0;
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(a.rgba[i + c] - b.rgba[i + c]));
    if (worst > 16) ++count;
  }
  return count;
}

class EditorSnapshots : public kolvane_test::InstanceFixture,
                        public ::testing::WithParamInterface<double> {
protected:
  void SetUp() override
  {
    InstanceFixture::SetUp();
    iplug::GraphicsWindowOps ops;
    ops.open_window = [](IGraphics*, void*) { return true; };
    ops.destroy = [](IGraphics* g) { delete g; };
    ops.send_value = [](IGraphics* g, int index, double value, bool normalized) {
      g->SendValueToControls(index, value, normalized);
    };
    iplug::SetGraphicsWindowOps(ops);
    InstallEditor(*plugin_);
    scale_ = GetParam();
    plugin_->ParameterAt(kgui_scale)->Set(scale_);
    plugin_->gui_scale = scale_;
    static int parent = 0;
    ASSERT_EQ(plugin_->Dispatch(vst2::effEditOpen, 0, 0, &parent, 0.f), 1);
    g_ = dynamic_cast<IGraphicsLinux*>(plugin_->EditorGraphics());
    ASSERT_NE(g_, nullptr);
    g_->UseManualClock(1000);
    Idle(3);
  }
  void TearDown() override
  {
    plugin_->Dispatch(vst2::effEditClose, 0, 0, nullptr, 0.f);
    InstanceFixture::TearDown();
  }

  // Host idle calls, 20 ms apart: queued values, the editor tick, the redraw.
  void Idle(int ticks)
  {
    for (int i = 0; i < ticks; ++i) g_->Tick(20);
  }

  // Press and release at a point in editor points.
  void Click(float x, float y)
  {
    const IMouseMod left(true);
    g_->OnMouseMove(x * scale_, y * scale_, IMouseMod());
    g_->OnMouseDown(x * scale_, y * scale_, left);
    g_->OnMouseUp(x * scale_, y * scale_, left);
  }

  // Four seconds of the drum loop through the instance, with the editor's
  // idle work running as a host would run it between blocks.
  void PlayDrumLoop()
  {
    const double rate = 44100.0;
    khost::Channels main, side;
    khost::MakeDefaultSignal(rate, 4.0, main, side);
    const int block = 512;
    std::vector<double> out_l(block), out_r(block);
    const int frames = static_cast<int>(main[0].size());
    for (int done = 0; done < frames; done += block) {
      const int n = std::min(block, frames - done);
      double* in[4] = {main[0].data() + done, main[1].data() + done, side[0].data() + done,
                       side[1].data() + done};
      double* out[2] = {out_l.data(), out_r.data()};
      plugin_->RenderBlock(in, out, n);
      if ((done / block) % 4 == 0) Idle(1);
    }
    Idle(3);
  }

  std::vector<unsigned char> Pixels() const
  {
    const unsigned char* p = g_->SurfaceData();
    return std::vector<unsigned char>(p, p + static_cast<size_t>(g_->SurfaceStride()) * g_->WindowHeight());
  }

  void Check(const std::string& name)
  {
    // What the redraws of what changed left is what a full repaint draws.
    const std::vector<unsigned char> kept = Pixels();
    g_->Draw(iplug::igraphics::IRECT(0.f, 0.f, static_cast<float>(g_->BaseWidth()),
                                     static_cast<float>(g_->BaseHeight())));
    const std::vector<unsigned char> full = Pixels();
    ASSERT_EQ(kept.size(), full.size());
    const auto first = std::mismatch(kept.begin(), kept.end(), full.begin()).first;
    if (first != kept.end()) {
      const long at = static_cast<long>(first - kept.begin()) / 4;
      const long w = g_->SurfaceStride() / 4;
      ADD_FAILURE() << name << ": pixel " << at % w << "," << at / w
                    << " differs from a full repaint";
    }
    g_->SetAllControlsDirty();
    Idle(1);
    const std::string file = name + (scale_ > 1.5 ? "_200.png" : "_100.png");
    const std::string reference = std::string(KOLVANE_SNAPSHOT_DIR) + "/" + file;
    const char* update = std::getenv("KOLVANE_UPDATE_SNAPSHOTS");
    if (update && update[0] == '1') {
      ASSERT_TRUE(g_->RenderToPNG(reference.c_str())) << reference;
      return;
    }
    const std::string actual_path = file.substr(0, file.size() - 4) + ".actual.png";
    ASSERT_TRUE(g_->RenderToPNG(actual_path.c_str()));
    Image expected, actual;
    ASSERT_TRUE(LoadPng(reference, expected)) << "no reference " << reference
                                              << " (scripts/update-snapshots.sh writes it)";
    ASSERT_TRUE(LoadPng(actual_path, actual));
    ASSERT_EQ(actual.w, expected.w);
    ASSERT_EQ(actual.h, expected.h);
    const long differing = DifferingPixels(actual, expected);
    const long allowed = static_cast<long>(0.005 * actual.w * actual.h);
    EXPECT_LE(differing, allowed) << file << ": " << differing << " pixels differ; see "
                                  << actual_path;
    if (differing <= allowed) std::remove(actual_path.c_str());
  }

  double scale_ = 1.0;
  IGraphicsLinux* g_ = nullptr;
};

TEST_P(EditorSnapshots, DefaultState)
{
  EXPECT_EQ(g_->WindowWidth(), static_cast<int>(664 * scale_ + 0.5));
  Check("default");
}

TEST_P(EditorSnapshots, AfterASession)
{
  // The next factory preset, then the drum loop with the meters running.
  Click(layout::kPresetNextRect.MW(), layout::kPresetNextRect.MH());
  Idle(2);
  PlayDrumLoop();
  // The pointer rests on the threshold slider: its readout shows.
  g_->OnMouseMove(layout::kThresholdSliderRect.MW() * scale_,
                  layout::kThresholdSliderRect.MH() * scale_, IMouseMod());
  Idle(2);
  Check("session_hover");

  // A selector's menu open over the panel.
  Click(layout::kGainStageSelectorRect.MW(), layout::kGainStageSelectorRect.MH());
  Idle(2);
  ASSERT_TRUE(g_->PopupMenuShowing());
  Check("session_menu");
}

INSTANTIATE_TEST_SUITE_P(Scales, EditorSnapshots, ::testing::Values(1.0, 2.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                           return info.param > 1.5 ? std::string("At200") : std::string("At100");
                         });

}  // namespace
