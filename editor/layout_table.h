#pragma once
// The editor's geometry in one place: the base size, every control's anchor and
// rectangle, the bitmap frame sizes of the artwork, the inner geometry of the meters,
// the slider and the two plots, and the sections and captions printed on the
// background. The editor's layout code and the artwork generator both read this
// table, so a caption can never drift away from its control.
//
// Header-only, constexpr, no dependencies. All values are editor points at draw
// scale 1.0 (the 1x PNG's pixels), origin top-left, y growing downwards.
// Any thread (constants only).

namespace kolvane {
namespace layout {

struct Point {
  float x, y;
};

// (left, top, right, bottom), like IRECT.
struct Rect {
  float l, t, r, b;
  constexpr float W() const { return r - l; }
  constexpr float H() const { return b - t; }
  constexpr float MW() const { return 0.5f * (l + r); }
  constexpr float MH() const { return 0.5f * (t + b); }
};

// One PNG of the artwork: its file name, frame count and arrangement, and the size
// of one frame. The 1x PNG is frame_w x (frame_h * frames) stacked, or
// (frame_w * frames) x frame_h side by side; the @2x PNG is exactly twice that.
struct BitmapSpec {
  const char* file;
  int frames;
  bool side_by_side;
  int frame_w, frame_h;
  constexpr int PngW() const { return side_by_side ? frame_w * frames : frame_w; }
  constexpr int PngH() const { return side_by_side ? frame_h : frame_h * frames; }
};

// A control of one bitmap frame placed with its top-left corner at p.
constexpr Rect RectAt(Point p, const BitmapSpec& s) {
  return Rect{p.x, p.y, p.x + static_cast<float>(s.frame_w), p.y + static_cast<float>(s.frame_h)};
}

// ---------------------------------------------------------------- editor size
constexpr int kEditorWidth = 664;
constexpr int kEditorHeight = 462;
constexpr int kEditorFps = 60;
constexpr Rect kEditorRect{0.f, 0.f, 664.f, 462.f};

// ---------------------------------------------------------------- bitmaps
constexpr BitmapSpec kBackground{"background.png", 1, false, 664, 462};
constexpr BitmapSpec kButtonResize{"button_resize.png", 2, false, 16, 16};
constexpr BitmapSpec kButtonPrevious{"button_previous.png", 2, false, 24, 24};
constexpr BitmapSpec kButtonNext{"button_next.png", 2, false, 24, 24};
constexpr BitmapSpec kPluginMenu{"pluginmenu.png", 2, false, 26, 24};
constexpr BitmapSpec kIconUpdate{"iconupdateavailable.png", 2, false, 28, 28};
constexpr BitmapSpec kSelectorListen{"selector_listen.png", 6, false, 68, 26};
constexpr BitmapSpec kButtonOs1{"ob_button_os1_small.png", 2, false, 24, 22};
constexpr BitmapSpec kButtonOs2{"ob_button_os2_small.png", 2, false, 24, 22};
constexpr BitmapSpec kButtonOs4{"ob_button_os4_small.png", 2, false, 24, 22};
constexpr BitmapSpec kButtonOs8{"ob_button_os8_small.png", 2, false, 24, 22};
constexpr BitmapSpec kSelectorChannel{"selector_channel.png", 6, false, 52, 22};
constexpr BitmapSpec kSwitchSmall{"ob_button_small.png", 2, false, 30, 22};
constexpr BitmapSpec kValueBoxSmall{"simple_parameter_small.png", 1, false, 52, 20};
constexpr BitmapSpec kSelectorSlope{"selector_slope.png", 8, false, 64, 22};
constexpr BitmapSpec kSelectorDetIn{"selector_det_in.png", 2, false, 64, 22};
constexpr BitmapSpec kSelectorCl{"selector_cl.png", 2, false, 70, 24};
constexpr BitmapSpec kSelectorPeakSel{"selector_peaksel.png", 3, false, 70, 24};
constexpr BitmapSpec kValueBox{"simple_parameter.png", 1, false, 66, 24};
constexpr BitmapSpec kSelectorGainSel{"selector_gainsel.png", 3, false, 70, 24};
constexpr BitmapSpec kPushButtonSmall{"ob_button1_small.png", 2, false, 30, 22};
constexpr BitmapSpec kSliderTrack{"slider_12-60db_base.png", 1, false, 24, 210};
constexpr BitmapSpec kSliderHandle{"slider_12-60db_act.png", 1, false, 24, 10};
constexpr BitmapSpec kLevelMeter{"led_meter_12-60db.png", 25, true, 36, 228};
constexpr BitmapSpec kGrMeter{"gr_meter_0-60db.png", 21, true, 36, 228};
constexpr BitmapSpec kClipLamp{"led_small.png", 2, false, 10, 10};
constexpr BitmapSpec kScope1Bottom{"scope1_bot.png", 1, false, 160, 160};
constexpr BitmapSpec kScope1Draw{"scope1_draw.png", 1, false, 152, 152};
constexpr BitmapSpec kScope1Top{"scope1_top.png", 1, false, 160, 160};
constexpr BitmapSpec kScope2Bottom{"scope2_bot.png", 1, false, 160, 84};
constexpr BitmapSpec kScope2Draw{"scope2_draw.png", 1, false, 152, 72};
constexpr BitmapSpec kScope2Top{"scope2_top.png", 1, false, 160, 84};

// Every bitmap of the editor, once.
constexpr BitmapSpec kAllBitmaps[] = {
    kBackground,     kButtonResize,    kButtonPrevious,  kButtonNext,    kPluginMenu,
    kIconUpdate,     kSelectorListen,  kButtonOs1,       kButtonOs2,     kButtonOs4,
    kButtonOs8,      kSelectorChannel, kSwitchSmall,     kValueBoxSmall, kSelectorSlope,
    kSelectorDetIn,  kSelectorCl,      kSelectorPeakSel, kValueBox,      kSelectorGainSel,
    kPushButtonSmall, kSliderTrack,    kSliderHandle,    kLevelMeter,    kGrMeter,
    kClipLamp,       kScope1Bottom,    kScope1Draw,      kScope1Top,     kScope2Bottom,
    kScope2Draw,     kScope2Top,
};
constexpr int kBitmapCount = static_cast<int>(sizeof(kAllBitmaps) / sizeof(kAllBitmaps[0]));
static_assert(kBitmapCount == 32, "the editor uses 32 bitmaps");

// ---------------------------------------------------------------- top bar
// Corner resizer: the bottom-right square, its bitmap drawn offset by (1, 1).
constexpr Rect kResizerRect{664.f - 16.f, 462.f - 16.f, 664.f, 462.f};
constexpr Point kResizerDrawOffset{1.f, 1.f};

constexpr Point kUpdateIconPos{632.f, 2.f};
constexpr Rect kUpdateIconRect = RectAt(kUpdateIconPos, kIconUpdate);

constexpr Point kPluginMenuPos{200.f, 57.f};
constexpr Rect kPluginMenuRect = RectAt(kPluginMenuPos, kPluginMenu);

// Preset menu: name box (also its text rectangle) and the two step buttons.
constexpr Rect kPresetNameRect{230.f, 58.f, 389.f, 80.f};
constexpr Point kPresetPreviousPos{393.f, 57.f};
constexpr Point kPresetNextPos{420.f, 57.f};
constexpr Rect kPresetPreviousRect = RectAt(kPresetPreviousPos, kButtonPrevious);
constexpr Rect kPresetNextRect = RectAt(kPresetNextPos, kButtonNext);
// The control's bounds: the union of the three.
constexpr Rect kPresetMenuRect{230.f, 57.f, 444.f, 81.f};
constexpr int kPresetNameChars = 18;

constexpr Point kMonitorSelectorPos{462.f, 55.f};
constexpr Rect kMonitorSelectorRect = RectAt(kMonitorSelectorPos, kSelectorListen);

// Oversampling radio buttons 1x, 2x, 4x, 8x.
constexpr Point kOsButtonPos[4] = {{534.f, 57.f}, {560.f, 57.f}, {586.f, 57.f}, {612.f, 57.f}};
constexpr Rect kOsButtonRect[4] = {
    RectAt(kOsButtonPos[0], kButtonOs1), RectAt(kOsButtonPos[1], kButtonOs2),
    RectAt(kOsButtonPos[2], kButtonOs4), RectAt(kOsButtonPos[3], kButtonOs8)};
constexpr Rect kOsRadioRect{534.f, 57.f, kOsButtonRect[3].r, kOsButtonRect[3].b};

// ---------------------------------------------------------------- filter row
constexpr Point kInChannelSelectorPos{40.f, 151.f};
constexpr Point kInFilterSwitchPos{95.f, 151.f};
constexpr Point kInLowCutBoxPos{129.f, 152.f};
constexpr Point kInHighCutBoxPos{185.f, 152.f};
constexpr Point kInSlopeSelectorPos{240.f, 151.f};
constexpr Point kDetSourceSelectorPos{309.f, 151.f};
constexpr Point kDetChannelSelectorPos{376.f, 151.f};
constexpr Point kDetFilterSwitchPos{431.f, 151.f};
constexpr Point kDetLowCutBoxPos{465.f, 152.f};
constexpr Point kDetHighCutBoxPos{521.f, 152.f};
constexpr Point kDetSlopeSelectorPos{576.f, 151.f};

constexpr Rect kInChannelSelectorRect = RectAt(kInChannelSelectorPos, kSelectorChannel);
constexpr Rect kInFilterSwitchRect = RectAt(kInFilterSwitchPos, kSwitchSmall);
constexpr Rect kInLowCutBoxRect = RectAt(kInLowCutBoxPos, kValueBoxSmall);
constexpr Rect kInHighCutBoxRect = RectAt(kInHighCutBoxPos, kValueBoxSmall);
constexpr Rect kInSlopeSelectorRect = RectAt(kInSlopeSelectorPos, kSelectorSlope);
constexpr Rect kDetSourceSelectorRect = RectAt(kDetSourceSelectorPos, kSelectorDetIn);
constexpr Rect kDetChannelSelectorRect = RectAt(kDetChannelSelectorPos, kSelectorChannel);
constexpr Rect kDetFilterSwitchRect = RectAt(kDetFilterSwitchPos, kSwitchSmall);
constexpr Rect kDetLowCutBoxRect = RectAt(kDetLowCutBoxPos, kValueBoxSmall);
constexpr Rect kDetHighCutBoxRect = RectAt(kDetHighCutBoxPos, kValueBoxSmall);
constexpr Rect kDetSlopeSelectorRect = RectAt(kDetSlopeSelectorPos, kSelectorSlope);

// ---------------------------------------------------------------- compressor
constexpr Point kCompTypeSelectorPos{39.f, 218.f};
constexpr Point kDetectionSelectorPos{114.f, 218.f};
constexpr Point kRmsWindowBoxPos{191.f, 220.f};
constexpr Point kGainStageSelectorPos{39.f, 266.f};
constexpr Point kRatioBoxPos{116.f, 268.f};
constexpr Point kKneeBoxPos{191.f, 268.f};
constexpr Point kAttackBoxPos{41.f, 316.f};
constexpr Point kHoldBoxPos{116.f, 316.f};
constexpr Point kReleaseBoxPos{191.f, 316.f};
constexpr Point kMakeupBoxPos{41.f, 364.f};
constexpr Point kSetMakeupButtonPos{114.f, 365.f};
constexpr Point kAutoMakeupSwitchPos{151.f, 362.f};
constexpr Point kAutoReleaseSwitchPos{188.f, 362.f};
constexpr Point kLookaheadBoxPos{41.f, 412.f};
constexpr Point kMaxGrBoxPos{116.f, 412.f};
constexpr Point kDryWetBoxPos{191.f, 412.f};

constexpr Rect kCompTypeSelectorRect = RectAt(kCompTypeSelectorPos, kSelectorCl);
constexpr Rect kDetectionSelectorRect = RectAt(kDetectionSelectorPos, kSelectorPeakSel);
constexpr Rect kRmsWindowBoxRect = RectAt(kRmsWindowBoxPos, kValueBox);
constexpr Rect kGainStageSelectorRect = RectAt(kGainStageSelectorPos, kSelectorGainSel);
constexpr Rect kRatioBoxRect = RectAt(kRatioBoxPos, kValueBox);
constexpr Rect kKneeBoxRect = RectAt(kKneeBoxPos, kValueBox);
constexpr Rect kAttackBoxRect = RectAt(kAttackBoxPos, kValueBox);
constexpr Rect kHoldBoxRect = RectAt(kHoldBoxPos, kValueBox);
constexpr Rect kReleaseBoxRect = RectAt(kReleaseBoxPos, kValueBox);
constexpr Rect kMakeupBoxRect = RectAt(kMakeupBoxPos, kValueBox);
constexpr Rect kSetMakeupButtonRect = RectAt(kSetMakeupButtonPos, kPushButtonSmall);
constexpr Rect kAutoMakeupSwitchRect = RectAt(kAutoMakeupSwitchPos, kSwitchSmall);
constexpr Rect kAutoReleaseSwitchRect = RectAt(kAutoReleaseSwitchPos, kSwitchSmall);
constexpr Rect kLookaheadBoxRect = RectAt(kLookaheadBoxPos, kValueBox);
constexpr Rect kMaxGrBoxRect = RectAt(kMaxGrBoxPos, kValueBox);
constexpr Rect kDryWetBoxRect = RectAt(kDryWetBoxPos, kValueBox);

// ---------------------------------------------------------------- slider
constexpr Point kThresholdSliderPos{519.f, 219.f};
constexpr Rect kThresholdSliderRect = RectAt(kThresholdSliderPos, kSliderTrack);
constexpr float kSliderTopDb = 12.f;
constexpr float kSliderBottomDb = -60.f;
// Handle travel: its centre runs from kSliderHandleCentreTop (+12 dB) down to
// kSliderHandleCentreTop + kSliderTravel (-60 dB), measured from the track's top.
constexpr float kSliderHandleCentreTop = 0.5f * kSliderHandle.frame_h;
constexpr float kSliderTravel = static_cast<float>(kSliderTrack.frame_h - kSliderHandle.frame_h);
// Handle centre below the track's top for a threshold in dB.
constexpr float SliderHandleCentreY(float db) {
  return kSliderHandleCentreTop + kSliderTravel * (kSliderTopDb - db) / (kSliderTopDb - kSliderBottomDb);
}
constexpr float kSliderTickStepDb = 6.f;
// Groove and handle cap in the track's own coordinates: the numerals sit left of it.
constexpr float kSliderGrooveL = 16.f;
constexpr float kSliderGrooveR = 20.f;
constexpr float kSliderCapL = 12.f;  // the handle image is transparent left of this

// ---------------------------------------------------------------- meters
constexpr Point kInMeterPos{433.f, 214.f};
constexpr Point kDetMeterPos{471.f, 214.f};
constexpr Point kGrMeterPos{549.f, 214.f};
constexpr Point kOutMeterPos{588.f, 214.f};
constexpr Rect kInMeterRect = RectAt(kInMeterPos, kLevelMeter);
constexpr Rect kDetMeterRect = RectAt(kDetMeterPos, kLevelMeter);
constexpr Rect kGrMeterRect = RectAt(kGrMeterPos, kGrMeter);
constexpr Rect kOutMeterRect = RectAt(kOutMeterPos, kLevelMeter);

// Peak readouts (right-aligned text, transparent background).
constexpr Rect kInPeakRect{445.f, 430.f, 467.f, 439.f};
constexpr Rect kDetPeakRect{483.f, 430.f, 505.f, 439.f};
constexpr Rect kGrPeakRect{561.f, 430.f, 583.f, 439.f};
constexpr Rect kOutPeakRect{600.f, 430.f, 622.f, 439.f};

// Clip lamps.
constexpr Point kInClipPos{453.f, 223.f};
constexpr Point kDetClipPos{491.f, 223.f};
constexpr Point kOutClipPos{608.f, 223.f};
constexpr Rect kInClipRect = RectAt(kInClipPos, kClipLamp);
constexpr Rect kDetClipRect = RectAt(kDetClipPos, kClipLamp);
constexpr Rect kOutClipRect = RectAt(kOutClipPos, kClipLamp);

// Inside one meter frame (frame coordinates, 36 x 228).
// Level meter: 24 segments of 3 dB from -60 (bottom) to +12 (top).
constexpr int kLevelSegments = 24;
constexpr float kLevelSegTop = 21.f;     // top of the +9..+12 dB segment
constexpr float kLevelSegPitch = 8.f;    // 7 lit + 1 gap
constexpr float kLevelSegHeight = 7.f;
constexpr float kLevelSegBottom = kLevelSegTop + kLevelSegments * kLevelSegPitch;  // 213
constexpr float kLevelTopDb = 12.f;
constexpr float kLevelBottomDb = -60.f;
constexpr float kLevelYellowFromDb = -12.f;  // green below, yellow up to 0 dB
constexpr float kLevelRedFromDb = 0.f;       // red above
// Gain-reduction meter: 20 segments of 3 dB from 0 (top) down to 60 dB.
constexpr int kGrSegments = 20;
constexpr float kGrSegTop = 21.f;
constexpr float kGrSegPitch = 9.f;  // 8 lit + 1 gap
constexpr float kGrSegHeight = 8.f;
constexpr float kGrSegBottom = kGrSegTop + kGrSegments * kGrSegPitch;  // 201
constexpr float kGrYellowFromDb = 6.f;
constexpr float kGrRedFromDb = 12.f;
// Shared columns: segments and numerals.
constexpr float kMeterSegL = 15.f;
constexpr float kMeterSegR = 34.f;
constexpr float kMeterScaleR = 13.f;  // numerals right-aligned here
// Clip-lamp spot and peak readout zone, matching the lamp and readout rectangles.
constexpr Rect kMeterLampSpot{20.f, 9.f, 30.f, 19.f};
constexpr Rect kMeterReadoutZone{12.f, 216.f, 34.f, 225.f};
static_assert(kInClipRect.l - kInMeterRect.l == kMeterLampSpot.l, "lamp spot matches the lamp");
static_assert(kInClipRect.t - kInMeterRect.t == kMeterLampSpot.t, "lamp spot matches the lamp");
static_assert(kInPeakRect.l - kInMeterRect.l == kMeterReadoutZone.l, "readout zone matches");
static_assert(kInPeakRect.t - kInMeterRect.t == kMeterReadoutZone.t, "readout zone matches");
static_assert(kOutClipRect.l - kOutMeterRect.l == kMeterLampSpot.l, "lamp spot matches the lamp");
static_assert(kDetClipRect.l - kDetMeterRect.l == kMeterLampSpot.l, "lamp spot matches the lamp");

// ---------------------------------------------------------------- graphs
// Transfer graph: layers at (268, 212), the graph itself from (272, 216).
constexpr Point kScope1LayerPos{268.f, 212.f};
constexpr Rect kScope1LayerRect = RectAt(kScope1LayerPos, kScope1Bottom);
constexpr Point kTransferGraphPos{272.f, 216.f};
constexpr Rect kTransferGraphRect = RectAt(kTransferGraphPos, kScope1Draw);
// Integer plot geometry the graph derives from its rectangle (80 % of 152 = 121.6,
// rounded down to a multiple of 4): a 120-pt square from -60 to +20 dB.
constexpr int kTransferX0i = 292;
constexpr int kTransferY0i = 226;
constexpr int kTransferSize = 120;                          // w4 = h4
constexpr int kTransferYb = kTransferY0i + kTransferSize;   // 346
constexpr int kTransferGridStep = 30;                       // 20 dB, one label each
constexpr float kTransferPtPerDb = 1.5f;
constexpr float kTransferLowDb = -60.f;
constexpr float kTransferHighDb = 20.f;
constexpr int kGraphLabelSize = 11;

// Envelope graph: layers at (268, 375), the graph itself from (272, 384).
constexpr Point kScope2LayerPos{268.f, 375.f};
constexpr Rect kScope2LayerRect = RectAt(kScope2LayerPos, kScope2Bottom);
constexpr Point kEnvelopeGraphPos{272.f, 384.f};
constexpr Rect kEnvelopeGraphRect = RectAt(kEnvelopeGraphPos, kScope2Draw);
// 80 % of 152 = 121.6 wide, 60 % of 72 = 43.2 high.
constexpr int kEnvelopeX0i = 292;
constexpr int kEnvelopeY0i = 388;
constexpr int kEnvelopeY1i = 431;
constexpr int kEnvelopeW2 = 120;
constexpr int kEnvelopeH2 = 42;

// ---------------------------------------------------------------- all controls
// Every control the user sees or clicks, apart from the layers that lie over the
// meters and graphs on purpose (clip lamps, peak readouts, reset areas, the graphs
// themselves). None of these overlap; captions keep clear of all of them.
struct NamedRect {
  const char* name;
  Rect r;
};
constexpr NamedRect kControlRects[] = {
    {"plug-in menu", kPluginMenuRect},         {"preset menu", kPresetMenuRect},
    {"update icon", kUpdateIconRect},          {"monitor", kMonitorSelectorRect},
    {"oversampling", kOsRadioRect},            {"in channel", kInChannelSelectorRect},
    {"in split switch", kInFilterSwitchRect},  {"in low cut", kInLowCutBoxRect},
    {"in high cut", kInHighCutBoxRect},        {"in slope", kInSlopeSelectorRect},
    {"det source", kDetSourceSelectorRect},    {"det channel", kDetChannelSelectorRect},
    {"det filter switch", kDetFilterSwitchRect}, {"det low cut", kDetLowCutBoxRect},
    {"det high cut", kDetHighCutBoxRect},      {"det slope", kDetSlopeSelectorRect},
    {"comp type", kCompTypeSelectorRect},      {"detection", kDetectionSelectorRect},
    {"rms window", kRmsWindowBoxRect},         {"gain stage", kGainStageSelectorRect},
    {"ratio", kRatioBoxRect},                  {"knee", kKneeBoxRect},
    {"attack", kAttackBoxRect},                {"hold", kHoldBoxRect},
    {"release", kReleaseBoxRect},              {"make-up", kMakeupBoxRect},
    {"set make-up", kSetMakeupButtonRect},     {"auto make-up", kAutoMakeupSwitchRect},
    {"auto release", kAutoReleaseSwitchRect},  {"look-ahead", kLookaheadBoxRect},
    {"max gr", kMaxGrBoxRect},                 {"dry/wet", kDryWetBoxRect},
    {"threshold", kThresholdSliderRect},       {"in meter", kInMeterRect},
    {"det meter", kDetMeterRect},              {"gr meter", kGrMeterRect},
    {"out meter", kOutMeterRect},              {"transfer graph", kScope1LayerRect},
    {"envelope graph", kScope2LayerRect},      {"resizer", kResizerRect},
};

// ---------------------------------------------------------------- background
// The background is built of full-width bands: the title bar (logo and toolbar),
// the filter band (input split | detector) and the main band (compressor | graphs |
// meters). Section titles sit in the bands; every control gets a caption above it.
constexpr Rect kHeaderBand{0.f, 0.f, 664.f, 92.f};
constexpr Rect kFilterBand{0.f, 96.f, 664.f, 180.f};
constexpr Rect kMainBand{0.f, 186.f, 664.f, 462.f};
constexpr float kFilterDividerX = 306.f;   // input split | detector
constexpr float kMainDividerLeftX = 264.f;  // compressor | graphs
constexpr float kMainDividerRightX = 430.f; // graphs | meters

enum class TextAlign { Left, Centre, Right };
struct Title {
  const char* text;
  float x, baseline;
  TextAlign align;
};
// Logo on the toolbar row, maker above it on the caption row, tag line by the
// update icon.
constexpr Title kProductTitle{"Kolvane2", 16.f, 77.f, TextAlign::Left};
constexpr Title kMakerTitle{"Vexmoor", 17.f, 49.f, TextAlign::Left};
constexpr Title kTagline{"DYNAMICS  COMPRESSOR", 622.f, 20.f, TextAlign::Right};
constexpr Title kSectionTitles[] = {
    {"INPUT  \xC2\xB7  BAND SPLIT", kInChannelSelectorRect.l, 114.f, TextAlign::Left},
    {"DETECTOR", kDetSourceSelectorRect.l, 114.f, TextAlign::Left},
    {"COMPRESSOR", kCompTypeSelectorRect.l, 199.f, TextAlign::Left},
    {"TRANSFER", kScope1LayerRect.MW(), 199.f, TextAlign::Centre},
};

// A caption printed centred above a control: its box ends kCaptionGap above the
// top of the control's row and is kCaptionHeight high; the text is centred on the
// box (on its cap height).
constexpr float kCaptionGap = 2.f;
constexpr float kCaptionHeight = 11.f;
struct Caption {
  const char* text;
  Rect box;
};
constexpr Caption CaptionAbove(const char* text, const Rect& control, float row_top) {
  return Caption{text, Rect{control.l, row_top - kCaptionGap - kCaptionHeight, control.r,
                            row_top - kCaptionGap}};
}
// Rows share one caption line: the top of the row's highest control.
constexpr float kToolbarRowTop = 55.f;
constexpr float kFilterRowTop = 151.f;
constexpr float kCompRow1Top = 218.f;
constexpr float kCompRow2Top = 266.f;
constexpr float kCompRow3Top = 316.f;
constexpr float kCompRow4Top = 362.f;
constexpr float kCompRow5Top = 412.f;
constexpr float kMeterRowTop = 214.f;

constexpr Caption kCaptions[] = {
    // toolbar
    CaptionAbove("Preset", kPresetNameRect, kToolbarRowTop),
    CaptionAbove("Monitor", kMonitorSelectorRect, kToolbarRowTop),
    CaptionAbove("Oversampling", kOsRadioRect, kToolbarRowTop),
    // filter band, input split
    CaptionAbove("Channel", kInChannelSelectorRect, kFilterRowTop),
    CaptionAbove("Split", kInFilterSwitchRect, kFilterRowTop),
    CaptionAbove("Low Cut", kInLowCutBoxRect, kFilterRowTop),
    CaptionAbove("High Cut", kInHighCutBoxRect, kFilterRowTop),
    CaptionAbove("Slope", kInSlopeSelectorRect, kFilterRowTop),
    // filter band, detector
    CaptionAbove("Source", kDetSourceSelectorRect, kFilterRowTop),
    CaptionAbove("Channel", kDetChannelSelectorRect, kFilterRowTop),
    CaptionAbove("Filter", kDetFilterSwitchRect, kFilterRowTop),
    CaptionAbove("Low Cut", kDetLowCutBoxRect, kFilterRowTop),
    CaptionAbove("High Cut", kDetHighCutBoxRect, kFilterRowTop),
    CaptionAbove("Slope", kDetSlopeSelectorRect, kFilterRowTop),
    // compressor
    CaptionAbove("Comp Type", kCompTypeSelectorRect, kCompRow1Top),
    CaptionAbove("Detection", kDetectionSelectorRect, kCompRow1Top),
    CaptionAbove("RMS Window", kRmsWindowBoxRect, kCompRow1Top),
    CaptionAbove("Gain Stage", kGainStageSelectorRect, kCompRow2Top),
    CaptionAbove("Ratio", kRatioBoxRect, kCompRow2Top),
    CaptionAbove("Knee", kKneeBoxRect, kCompRow2Top),
    CaptionAbove("Attack", kAttackBoxRect, kCompRow3Top),
    CaptionAbove("Hold", kHoldBoxRect, kCompRow3Top),
    CaptionAbove("Release", kReleaseBoxRect, kCompRow3Top),
    CaptionAbove("Make-up", kMakeupBoxRect, kCompRow4Top),
    CaptionAbove("Auto", kAutoMakeupSwitchRect, kCompRow4Top),
    CaptionAbove("Auto Rel", kAutoReleaseSwitchRect, kCompRow4Top),
    CaptionAbove("Look-ahead", kLookaheadBoxRect, kCompRow5Top),
    CaptionAbove("Max GR", kMaxGrBoxRect, kCompRow5Top),
    CaptionAbove("Dry/Wet", kDryWetBoxRect, kCompRow5Top),
};

// Titles over the meters (centred on the segment column) and over the slider.
constexpr Caption MeterTitle(const char* text, const Rect& meter) {
  return Caption{text, Rect{meter.l + kMeterSegL - 6.f, kMeterRowTop - kCaptionGap - kCaptionHeight,
                            meter.l + kMeterSegR + 6.f, kMeterRowTop - kCaptionGap}};
}
constexpr Caption kMeterTitles[] = {
    MeterTitle("IN", kInMeterRect),
    MeterTitle("DET", kDetMeterRect),
    Caption{"THRESH", Rect{kThresholdSliderRect.l - 10.f, kMeterRowTop - kCaptionGap - kCaptionHeight,
                           kThresholdSliderRect.r + 10.f, kMeterRowTop - kCaptionGap}},
    MeterTitle("GR", kGrMeterRect),
    MeterTitle("OUT", kOutMeterRect),
};

}  // namespace layout
}  // namespace kolvane
