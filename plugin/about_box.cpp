/*
 * Builds the about-box text and the version-check address from plain values, and shows them
 * through the editor. ShowAboutBox copies the instance's current host, channel, latency, rate and
 * block figures into AboutFacts and puts AboutText's result in a message dialog. CheckForUpdate
 * turns a format into an address with VersionCheckAddress and hands it to the browser. Both do
 * nothing while PresentEditor finds no editor with a ready drawing context.
 */
#include "plugin/about_box.h"

#include <cstdio>
#include <cstring>

#include "platform/igraphics/igraphics.h"
#include "platform/iplug/host_codes.h"
#include "plugin/kolvane2.h"

#ifndef KOLVANE2_WEB_HOST
// The default web host of the version-check address; a build that defines this macro beforehand
// replaces it.
#define KOLVANE2_WEB_HOST "www.vexmoor.com"
#endif

namespace {

// Every line of the about text, the blank ones too, ends in one "\n".
void AppendLine(std::string& text, const char* line)
{
  text += line;
  text += "\n";
}

} // namespace

std::string AboutText(const AboutFacts& f)
{
  // Each formatted line is cut by snprintf to 255 characters plus the terminating zero, so a long
  // host name or build string cannot overrun the buffer.
  char line[256];
  std::string text;
  AppendLine(text, "Manufacturer: Vexmoor");
  AppendLine(text, "Plugin name: Kolvane2");
  AppendLine(text, "Version: 2.0.16");
  std::snprintf(line, sizeof line, "Build date: %s", f.build_date);
  AppendLine(text, line);
  std::snprintf(line, sizeof line, "Build time: %s", f.build_time);
  AppendLine(text, line);
  AppendLine(text, "");
  // This build's format, API and graphics back end.
  AppendLine(text, "Format: VST2 x64 (INTEL, CAIRO, X11)");
  std::snprintf(line, sizeof line, "Host: %s", iplug::HostNameOfCode(f.host_code));
  AppendLine(text, line);
  std::snprintf(line, sizeof line, "Channels: %d-%d (%d-%d)", f.connected_in, f.connected_out, f.all_in,
                f.all_out);
  AppendLine(text, line);
  // The delay is shown in samples and in milliseconds at the current rate: 64 samples at 48000 Hz
  // give 64 * 1000 / 48000 = 1.33, printed as 1.3 ms.
  std::snprintf(line, sizeof line, "Plugin delay: %d smp (%.1lf ms)", f.latency_samples,
                f.latency_samples * 1000.0 / f.sample_rate);
  AppendLine(text, line);
  std::snprintf(line, sizeof line, "Sample Rate: %.2lf Hz", f.sample_rate);
  AppendLine(text, line);
  std::snprintf(line, sizeof line, "Block Size: %d smp", f.block_size);
  AppendLine(text, line);
  AppendLine(text, "");
  AppendLine(text, "Trademarks:");
  AppendLine(text, "VST/VST3: Steinberg Media Technologies GmbH");
  AppendLine(text, "AAX: Avid Technology Inc.");
  AppendLine(text, "AU: Apple Inc.");
  return text;
}

const char* BuildDateText()
{
  // __DATE__ pads a one-digit day with a blank ("Dec  4 2026"): one blank
  // between the parts.
  static const std::string date = [] {
    std::string d = __DATE__;
    // Only the first double blank is reduced, which is the padding before a one-digit day; a
    // two-digit day has none and the text stays as it is.
    const size_t twin = d.find("  ");
    if (twin != std::string::npos) d.erase(twin, 1);
    return d;
  }();
  return date.c_str();
}

const char* BuildTimeText() { return __TIME__; }

const char* VersionCheckAddressFormat()
{
  // Adjacent string literals join at compile time, so the host macro must be a string literal.
  return "https://" KOLVANE2_WEB_HOST "/productversioncheck?product=%s&version=%s";
}

std::string VersionCheckAddress(const char* product, const char* version, const char* format)
{
  char name[256];
  // A null product counts as empty. Copying through snprintf cuts the name to 255 characters
  // before the suffix test.
  std::snprintf(name, sizeof name, "%s", product ? product : "");
  const size_t n = std::strlen(name);
  // For example "Xnogpu" becomes "X"; a name shorter than five characters is left alone.
  if (n >= 5 && std::strcmp(name + n - 5, "nogpu") == 0) name[n - 5] = '\0';
  char address[1025];
  // The format is used as a printf format, with the product and the version as its two string
  // arguments in that order, so it must hold exactly two %s places. The result is cut to 1024
  // characters.
  std::snprintf(address, sizeof address, format, name, version ? version : "");
  return address;
}

// UI thread, from the editor's idle work.
void IMPlugPaths::ShowAboutBox()
{
  iplug::igraphics::IGraphics* ui = PresentEditor(*owner);
  if (!ui) return;
  AboutFacts f;
  f.host_code = owner->CurrentHostCode();
  f.connected_in = owner->CountConnectedChannels(0);
  f.connected_out = owner->CountConnectedChannels(1);
  f.all_in = owner->MaxNumChannels(0);
  f.all_out = owner->MaxNumChannels(1);
  f.latency_samples = owner->CurrentLatency();
  f.sample_rate = owner->CurrentSampleRate();
  f.block_size = owner->CurrentBlockSize();
  f.build_date = BuildDateText();
  f.build_time = BuildTimeText();
  ui->ShowMessageDialog(AboutText(f).c_str(), "About", iplug::igraphics::EMsgBoxType::kMB_OK, nullptr);
}

// UI thread, from the editor's idle work. The plug-in has no network code:
// the page is opened in the browser and nothing is learnt, so the answer is
// always 0.
int IMPlugPaths::CheckForUpdate(const char* product, const char* version, const char* format)
{
  iplug::igraphics::IGraphics* ui = PresentEditor(*owner);
  // With no format nothing is opened, but the answer is still 0.
  if (ui && format) {
    const std::string address = VersionCheckAddress(product, version, format);
    ui->OpenLink(address.c_str(), nullptr, false);
    ui->EndMouseCapture();
  }
  return 0;
}
