#pragma once
// The editor's fonts, text styles and the few colours its controls and graphs
// draw with. One place for them: the controls, the graphs and the layout all
// take their styles from here. Constants only; any thread.

#include "platform/igraphics/igraphics_types.h"

// Font ids and the files registered under them, in registration order.
constexpr const char* kFontRoboto = "Roboto-Regular";
constexpr const char* kFontVerdana = "Verdana Normal";
constexpr const char* kFontVerdanaBold = "Verdana Bold";
struct EditorFontFile {
  const char* id;
  const char* file;
};
constexpr EditorFontFile kEditorFonts[] = {
    {kFontRoboto, "Roboto-Regular.ttf"},
    {kFontVerdana, "verdana.ttf"},
    {kFontVerdanaBold, "verdanab.ttf"},
};

// Every style shares angle 0, a white entry background and black entry text.
const iplug::igraphics::IColor kColorEntryBackground(255, 255, 255, 255);
const iplug::igraphics::IColor kColorEntryText(255, 0, 0, 0);
const iplug::igraphics::IColor kColorTextWhite(255, 255, 255, 255);
const iplug::igraphics::IColor kColorPresetName(255, 159, 160, 161);
const iplug::igraphics::IColor kColorMenuText(255, 0, 0, 0);

inline iplug::igraphics::IText EditorTextStyle(const char* font, float size,
                                               const iplug::igraphics::IColor& colour,
                                               iplug::igraphics::EAlign align,
                                               iplug::igraphics::EVAlign valign) {
  return iplug::igraphics::IText(size, colour, font, align, valign, 0.f, kColorEntryBackground,
                                 kColorEntryText);
}

// The preset name (drawn white while the pointer is over the preset menu).
inline const iplug::igraphics::IText kTextPresetName =
    EditorTextStyle(kFontVerdanaBold, 16.f, kColorPresetName, iplug::igraphics::EAlign::Center,
                    iplug::igraphics::EVAlign::Middle);
// The four filter-frequency value boxes.
inline const iplug::igraphics::IText kTextValueSmall =
    EditorTextStyle(kFontVerdana, 12.f, kColorTextWhite, iplug::igraphics::EAlign::Center,
                    iplug::igraphics::EVAlign::Middle);
// The other ten value boxes.
inline const iplug::igraphics::IText kTextValue =
    EditorTextStyle(kFontVerdana, 13.f, kColorTextWhite, iplug::igraphics::EAlign::Center,
                    iplug::igraphics::EVAlign::Middle);
// The threshold slider's readout and its text entry.
inline const iplug::igraphics::IText kTextSlider =
    EditorTextStyle(kFontVerdana, 10.f, kColorTextWhite, iplug::igraphics::EAlign::Center,
                    iplug::igraphics::EVAlign::Middle);
// The four peak readouts under the meters (right-aligned).
inline const iplug::igraphics::IText kTextReadout =
    EditorTextStyle(kFontVerdana, 10.f, kColorTextWhite, iplug::igraphics::EAlign::Far,
                    iplug::igraphics::EVAlign::Middle);
// The in-editor pop-up menus.
inline const iplug::igraphics::IText kTextMenu =
    EditorTextStyle(kFontRoboto, 19.f, kColorMenuText, iplug::igraphics::EAlign::Center,
                    iplug::igraphics::EVAlign::Top);
// The axis labels of the two graphs ("%d", right-aligned).
inline const iplug::igraphics::IText kTextGraphLabel =
    EditorTextStyle(kFontRoboto, 11.f, kColorTextWhite, iplug::igraphics::EAlign::Far,
                    iplug::igraphics::EVAlign::Middle);

// Other colours.
const iplug::igraphics::IColor kColorSliderReadoutBox(191, 36, 36, 36);
const iplug::igraphics::IColor kColorReadoutBackground(0, 0, 0, 0);  // the peak readouts
const iplug::igraphics::IColor kColorMistTranslucent(191, 223, 223, 223);
const iplug::igraphics::IColor kColorBlueTranslucent(64, 95, 95, 191);
const iplug::igraphics::IColor kColorRedTranslucent(64, 255, 0, 0);
const iplug::igraphics::IColor kColorWhiteTranslucent(64, 255, 255, 255);
