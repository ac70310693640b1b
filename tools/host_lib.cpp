#include "tools/host_lib.h"

#include <dlfcn.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "engine/silence_level.h"

namespace khost {

namespace {

// The host whose plug-in is being created on this thread: the callback has
// no effect record to find it by until the entry point returns.
thread_local PluginHost* t_loading = nullptr;

// Renders a four-character code with its most significant byte first, so 0x41424344 prints as
// "ABCD"; any byte outside printable ASCII (32..126) becomes '?', so the text is always four
// characters.
std::string FourCCText(int32_t v) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((static_cast<uint32_t>(v) >> shift) & 0xff);
    s.push_back((c >= 32 && c < 127) ? c : '?');
  }
  return s;
}

// Copies at most size - 1 bytes and always writes a terminator, so with size 4 the text "kolvane"
// arrives as "kol". A null destination or a zero size writes nothing.
void CopyText(void* dst, const std::string& text, size_t size) {
  if (!dst || size == 0) return;
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(dst, text.data(), n);
  static_cast<char*>(dst)[n] = '\0';
}

// The zeroed 256-byte buffer gives the plug-in room for its string; the last byte is forced to
// zero afterwards so a plug-in that fills the buffer without a terminator still yields a bounded
// string.
std::string ReadText(PluginHost& host, int32_t opcode, int32_t index) {
  char buf[256] = {};
  host.Dispatch(opcode, index, 0, buf);
  buf[sizeof buf - 1] = '\0';
  return buf;
}

// Magnitudes at or below the silence threshold map to the fixed silence level instead of taking
// the log of a tiny or zero value; above it, 0.5 gives about -6.02 dB and 1.0 gives 0 dB.
double Db(double magnitude)
{
  return magnitude > kolvane::kSilenceMagnitude ? 20.0 * std::log10(magnitude) : kolvane::kSilenceDb;
}

}  // namespace

std::unique_ptr<PluginHost> PluginHost::Load(const std::string& path, const HostIdentity& identity,
                                             std::string* error, const char* entryName) {
  // Every failure path goes through here; the returned null lets the partly built host be
  // destroyed, which dlcloses the library without sending effClose because effect_ is still null.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::unique_ptr<PluginHost>();
  };
  std::unique_ptr<PluginHost> host(new PluginHost());
  host->identity_ = identity;
  // RTLD_NOW resolves every symbol at load time, so a library with missing symbols fails here
  // rather than in the middle of a later call.
  host->library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!host->library_) {
    const char* e = dlerror();
    return fail(std::string("cannot load ") + path + ": " + (e ? e : "?"));
  }
  void* sym = nullptr;
  // An explicit entry name is the only symbol tried; otherwise VSTPluginMain is looked up first
  // and main only when it is missing.
  if (entryName) {
    sym = dlsym(host->library_, entryName);
  } else {
    sym = dlsym(host->library_, "VSTPluginMain");
    if (!sym) sym = dlsym(host->library_, "main");
  }
  if (!sym) return fail("no VSTPluginMain or main in " + path);
  auto entry = reinterpret_cast<vst2::PluginEntryProc>(sym);
  // The plug-in may call the host back from inside its entry point before effect->user is set, so
  // the host is published for this thread during the call and withdrawn right after.
  t_loading = host.get();
  vst2::AEffect* effect = entry(&PluginHost::Callback);
  t_loading = nullptr;
  if (!effect) return fail("the entry point returned no effect");
  // user is set only after the magic check, so Callback finds this host through the effect record
  // from now on instead of through t_loading.
  if (effect->magic != vst2::kEffectMagic) return fail("the effect record has the wrong magic");
  effect->user = host.get();
  host->effect_ = effect;
  return host;
}

// Processing is stopped first when the plug-in is still resumed, and effClose goes out before
// dlclose so that no plug-in code runs after its library is unloaded.
PluginHost::~PluginHost() {
  if (effect_) {
    if (open_) Suspend();
    Dispatch(vst2::effClose);
    effect_ = nullptr;
  }
  if (library_) dlclose(library_);
}

intptr_t PluginHost::Callback(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                              void* ptr, float opt) {
  // A plug-in that calls before any host is known, from another thread during loading or with a
  // foreign record, gets an answer only to the version query and 0 for everything else.
  PluginHost* host = (effect && effect->user) ? static_cast<PluginHost*>(effect->user) : t_loading;
  if (!host) return opcode == vst2::audioMasterVersion ? vst2::kVstVersion : 0;
  return host->Answer(opcode, index, value, ptr, opt);
}

// Thread: any; the plug-in calls back from its own threads too.
intptr_t PluginHost::Answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  switch (opcode) {
    case vst2::audioMasterVersion:
      return vst2::kVstVersion;
    case vst2::audioMasterGetProductString:
      CopyText(ptr, identity_.product, vst2::kVstMaxProductStrLen);
      return 1;
    case vst2::audioMasterGetVendorString:
      CopyText(ptr, identity_.vendor, vst2::kVstMaxVendorStrLen);
      return 1;
    case vst2::audioMasterGetVendorVersion:
      return 1;
    case vst2::audioMasterGetSampleRate:
      return static_cast<intptr_t>(rate_);
    case vst2::audioMasterGetBlockSize:
      return block_;
    case vst2::audioMasterIOChanged:
      // The latency is stored before the count is raised, so a reader that sees the count go up
      // reads the latency of that call or a later one.
      latency_at_io_changed_.store(Latency());
      io_changed_.fetch_add(1);
      return 1;
    case vst2::audioMasterAutomate: {
      automate_.fetch_add(1);
      std::lock_guard<std::mutex> lock(events_mutex_);
      events_.push_back({opcode, index, value, opt});
      return 1;
    }
    case vst2::audioMasterSizeWindow: {
      // The handler is copied under the lock and called outside it, so a handler may itself call
      // Events, ClearEvents or SetSizeWindowHandler without deadlocking on the non-recursive
      // mutex. With no handler set the request is accepted.
      std::function<bool(int, int)> handler;
      {
        std::lock_guard<std::mutex> lock(events_mutex_);
        events_.push_back({opcode, index, value, opt});
        handler = size_window_;
      }
      return (!handler || handler(index, static_cast<int>(value))) ? 1 : 0;
    }
    case vst2::audioMasterUpdateDisplay:
      update_display_.fetch_add(1);
      return 1;
    case vst2::audioMasterBeginEdit:
    case vst2::audioMasterEndEdit: {
      std::lock_guard<std::mutex> lock(events_mutex_);
      events_.push_back({opcode, index, value, opt});
      return 1;
    }
    case vst2::audioMasterGetTime:
      (void)value;
      // The plug-in receives a pointer to this member, which stays valid for the host's lifetime
      // but is rewritten on every request; only tempo (fixed at 120) and the 4/4 signature are
      // flagged as valid.
      time_.sampleRate = rate_;
      time_.tempo = 120.0;
      time_.timeSigNumerator = 4;
      time_.timeSigDenominator = 4;
      time_.flags = vst2::kVstTempoValid | vst2::kVstTimeSigValid;
      return reinterpret_cast<intptr_t>(&time_);
    case vst2::audioMasterGetLanguage:
      return 1;  // English
    case vst2::audioMasterCanDo: {
      const char* text = static_cast<const char*>(ptr);
      if (!text) return 0;
      // Only these three capabilities are confirmed; every other query, and a null query string,
      // answers 0.
      for (const char* yes : {"sendVstTimeInfo", "sizeWindow", "supplyIdle"})
        if (std::strcmp(text, yes) == 0) return 1;
      return 0;
    }
    default:
      return 0;
  }
}

std::vector<HostEvent> PluginHost::Events() const {
  std::lock_guard<std::mutex> lock(events_mutex_);
  // Returns a copy taken under the lock, so the caller can inspect it while the plug-in keeps
  // appending from other threads.
  return events_;
}

void PluginHost::ClearEvents() {
  std::lock_guard<std::mutex> lock(events_mutex_);
  events_.clear();
}

void PluginHost::SetSizeWindowHandler(std::function<bool(int, int)> handler) {
  std::lock_guard<std::mutex> lock(events_mutex_);
  size_window_ = std::move(handler);
}

intptr_t PluginHost::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  // With no effect loaded every opcode answers 0, which the Set... methods report as false.
  return effect_ ? effect_->dispatcher(effect_, opcode, index, value, ptr, opt) : 0;
}

// The order matters: rate, block size and speakers are set while the plug-in is off, 64-bit
// processing is requested, and only then does Resume switch it on. Calling it twice opens the
// plug-in twice.
void PluginHost::Start(double rate, int block, int nIn, int nOut) {
  Open();
  SetSampleRate(rate);
  SetBlockSize(block);
  SetSpeakers(nIn, nOut);
  Dispatch(vst2::effSetProcessPrecision, 0, vst2::kVstProcessPrecision64);
  Resume();
}

void PluginHost::Open() {
  Dispatch(vst2::effOpen);
}

bool PluginHost::SetSampleRate(double rate) {
  // The rate is kept even when the plug-in rejects it, because the GetSampleRate callback reports
  // this value; the plug-in receives it as a float in opt.
  rate_ = rate;
  return Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate)) != 0;
}

bool PluginHost::SetBlockSize(int frames) {
  block_ = frames;
  return Dispatch(vst2::effSetBlockSize, 0, frames) != 0;
}

bool PluginHost::SetSpeakers(int nIn, int nOut) {
  vst2::VstSpeakerArrangement in{}, out{};
  in.numChannels = nIn;
  out.numChannels = nOut;
  // Inputs map 1 to mono, 2 to stereo and any other count to user-defined, while outputs map 1 to
  // mono and every other count to stereo; the input arrangement travels in value as a pointer, the
  // output one in ptr.
  in.type = nIn == 1 ? vst2::kSpeakerArrMono : (nIn == 2 ? vst2::kSpeakerArrStereo : vst2::kSpeakerArrUserDefined);
  out.type = nOut == 1 ? vst2::kSpeakerArrMono : vst2::kSpeakerArrStereo;
  return Dispatch(vst2::effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out) != 0;
}

void PluginHost::Resume() {
  // Resume switches power on before starting processing and Suspend undoes the two in reverse
  // order; open_ tells the destructor whether a Suspend is still owed.
  Dispatch(vst2::effMainsChanged, 0, 1);
  Dispatch(vst2::effStartProcess);
  open_ = true;
}

void PluginHost::Suspend() {
  Dispatch(vst2::effStopProcess);
  Dispatch(vst2::effMainsChanged, 0, 0);
  open_ = false;
}

bool PluginHost::SetBypass(bool on) { return Dispatch(vst2::effSetBypass, 0, on ? 1 : 0) != 0; }

std::string PluginHost::ParamName(int index) { return ReadText(*this, vst2::effGetParamName, index); }
std::string PluginHost::ParamLabel(int index) { return ReadText(*this, vst2::effGetParamLabel, index); }
std::string PluginHost::ParamDisplay(int index) { return ReadText(*this, vst2::effGetParamDisplay, index); }
bool PluginHost::CanBeAutomated(int index) { return Dispatch(vst2::effCanBeAutomated, index) != 0; }
std::string PluginHost::EffectName() { return ReadText(*this, vst2::effGetEffectName, 0); }
std::string PluginHost::VendorString() { return ReadText(*this, vst2::effGetVendorString, 0); }
std::string PluginHost::ProductString() { return ReadText(*this, vst2::effGetProductString, 0); }

bool PluginHost::SetParamText(int index, const std::string& text) {
  // The dispatcher takes a writable char pointer, so the plug-in gets a private copy of the text
  // rather than the caller's const string.
  std::string copy = text;
  return Dispatch(vst2::effString2Parameter, index, 0, &copy[0]) != 0;
}

void PluginHost::SetParamNormalized(int index, float value) {
  if (effect_) effect_->setParameter(effect_, index, value);
}

float PluginHost::ParamNormalized(int index) { return effect_ ? effect_->getParameter(effect_, index) : 0.0f; }

// Names are matched first, so a parameter literally named "3" wins over index 3; only an all-digit
// text is then read as an index, and with 8 parameters "12" gives -1.
int PluginHost::FindParam(const std::string& nameOrIndex) {
  for (int i = 0; i < NumParams(); ++i)
    if (ParamName(i) == nameOrIndex) return i;
  if (!nameOrIndex.empty() && nameOrIndex.find_first_not_of("0123456789") == std::string::npos) {
    long i = std::strtol(nameOrIndex.c_str(), nullptr, 10);
    if (i >= 0 && i < NumParams()) return static_cast<int>(i);
  }
  return -1;
}

std::string PluginHost::PinLabel(bool input, int index) {
  vst2::VstPinProperties props{};
  // A zero answer means the plug-in has no properties for that pin, returned as an empty label;
  // otherwise the label is forced to end inside its fixed array.
  if (!Dispatch(input ? vst2::effGetInputProperties : vst2::effGetOutputProperties, index, 0, &props))
    return "";
  props.label[sizeof props.label - 1] = '\0';
  return props.label;
}

bool PluginHost::GainReduction(float* db) {
  float value = 0.0f;
  // The vendor-specific query writes the reduction into value; on a zero answer *db is left
  // untouched.
  if (!Dispatch(vst2::effVendorSpecific, vst2::kGainReductionQueryIndex, vst2::kGainReductionQueryValue,
                &value))
    return false;
  *db = value;
  return true;
}

int PluginHost::Latency() const {
  // initialDelay is read with a relaxed atomic load because the plug-in may rewrite it from its
  // own threads while the host reads it.
  return effect_ ? __atomic_load_n(&effect_->initialDelay, __ATOMIC_RELAXED) : 0;
}

std::vector<uint8_t> PluginHost::GetChunk(bool program) {
  void* data = nullptr;
  // The plug-in keeps ownership of the bytes it points at, so they are copied out at once; a null
  // pointer or a size of zero or less gives an empty vector.
  intptr_t size = Dispatch(vst2::effGetChunk, program ? 1 : 0, 0, &data);
  if (size <= 0 || !data) return {};
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

bool PluginHost::SetChunk(const std::vector<uint8_t>& bytes, bool program) {
  std::vector<uint8_t> copy = bytes;  // the plug-in may keep nothing of ours
  // The size travels in value, and an empty chunk is passed as a null pointer rather than a
  // pointer into an empty vector.
  return Dispatch(vst2::effSetChunk, program ? 1 : 0, static_cast<intptr_t>(copy.size()),
                  copy.empty() ? nullptr : copy.data()) != 0;
}

// Both entries are called without a null check; ProcessAudio checks the effect's flags and
// pointers before choosing one.
void PluginHost::ProcessFloat(float** in, float** out, int frames) {
  effect_->processReplacing(effect_, in, out, frames);
}

void PluginHost::ProcessDouble(double** in, double** out, int frames) {
  effect_->processDoubleReplacing(effect_, in, out, frames);
}

ProcessReport ProcessAudio(PluginHost& host, const Channels& main, const Channels& side, Channels& out,
                           const ProcessOptions& options) {
  ProcessReport report;
  vst2::AEffect* e = host.Effect();
  // Every count is forced into a usable range: at least one input and one output buffer, a block
  // of at least one frame, 1 or 2 main channels and 0 to 2 side-chain channels. The length comes
  // from the first main channel.
  const int numIn = std::max(e->numInputs, 1);
  const int numOut = std::max(e->numOutputs, 1);
  const size_t frames = main.empty() ? 0 : main[0].size();
  const int block = std::max(options.block, 1);
  const int mainCh = std::clamp(options.main_channels, 1, 2);
  const int sideCh = std::clamp(options.side_channels, 0, 2);

  // Host buffers: every pin gets one (unconnected pins read silence).
  Channels inD(static_cast<size_t>(numIn), std::vector<double>(static_cast<size_t>(block)));
  Channels outD(static_cast<size_t>(numOut), std::vector<double>(static_cast<size_t>(block)));
  std::vector<std::vector<float>> inF(static_cast<size_t>(numIn), std::vector<float>(static_cast<size_t>(block)));
  std::vector<std::vector<float>> outF(static_cast<size_t>(numOut), std::vector<float>(static_cast<size_t>(block)));
  std::vector<double*> inPtrD, outPtrD;
  std::vector<float*> inPtrF, outPtrF;
  for (auto& c : inD) inPtrD.push_back(c.data());
  for (auto& c : outD) outPtrD.push_back(c.data());
  for (auto& c : inF) inPtrF.push_back(c.data());
  for (auto& c : outF) outPtrF.push_back(c.data());

  // out is sized and zeroed before the capability check, so a plug-in that cannot process still
  // leaves silence of the input's length.
  out.assign(static_cast<size_t>(mainCh), std::vector<double>(frames));
  const bool canDouble = (e->flags & vst2::effFlagsCanDoubleReplacing) && e->processDoubleReplacing;
  const bool canFloat = (e->flags & vst2::effFlagsCanReplacing) && e->processReplacing;
  // With use_double the double entry is used whenever it exists; without it, double is used only
  // when there is no float entry. A request for double on a plug-in with only float processing
  // falls back to float.
  report.used_double = options.use_double ? canDouble : !canFloat && canDouble;
  report.processed = canDouble || canFloat;
  if (!report.processed) return report;
  // Bypass is applied every call, so a previous bypass is switched off again when options.bypass
  // is false.
  host.SetBypass(options.bypass);
  report.peak_in_db = PeakDb(main);

  // The last block may be shorter: 1000 frames in blocks of 512 run as 512 and then 488.
  for (size_t start = 0; start < frames; start += static_cast<size_t>(block)) {
    const int n = static_cast<int>(std::min(frames - start, static_cast<size_t>(block)));
    // Pins in order: the main channels, then the side-chain channels.
    for (int pin = 0; pin < numIn; ++pin) {
      const std::vector<double>* src = nullptr;
      // A source shorter than the pin layout is stretched by reusing its last channel: a mono main
      // with two main pins feeds channel 0 to pin 1, since min(1, 0) is 0. Pins beyond main and
      // side stay null and read zero.
      if (pin < mainCh)
        src = &main[static_cast<size_t>(std::min(pin, static_cast<int>(main.size()) - 1))];
      else if (pin - mainCh < sideCh && !side.empty())
        src = &side[static_cast<size_t>(std::min(pin - mainCh, static_cast<int>(side.size()) - 1))];
      for (int i = 0; i < n; ++i) {
        // Samples past the end of a shorter source read as zero, and both the double and the float
        // buffers are filled whichever entry runs.
        double v = (src && start + static_cast<size_t>(i) < src->size()) ? (*src)[start + static_cast<size_t>(i)] : 0.0;
        inD[static_cast<size_t>(pin)][static_cast<size_t>(i)] = v;
        inF[static_cast<size_t>(pin)][static_cast<size_t>(i)] = static_cast<float>(v);
      }
    }
    if (report.used_double)
      host.ProcessDouble(inPtrD.data(), outPtrD.data(), n);
    else
      host.ProcessFloat(inPtrF.data(), outPtrF.data(), n);
    // Only outputs that exist are copied, so a plug-in with one output and two main channels
    // leaves out[1] silent.
    for (int c = 0; c < mainCh && c < numOut; ++c)
      for (int i = 0; i < n; ++i)
        out[static_cast<size_t>(c)][start + static_cast<size_t>(i)] =
            report.used_double ? outD[static_cast<size_t>(c)][static_cast<size_t>(i)]
                               : static_cast<double>(outF[static_cast<size_t>(c)][static_cast<size_t>(i)]);
    float gr = 0.0f;
    // Gain reduction is asked after every block; the report keeps the most negative finite answer,
    // and because it starts at 0, positive answers never change it.
    if (host.GainReduction(&gr)) {
      report.gain_reduction_answered = true;
      if (std::isfinite(gr)) report.max_gain_reduction_db = std::min(report.max_gain_reduction_db, static_cast<double>(gr));
    }
  }
  report.peak_out_db = PeakDb(out);
  // Latency is read after all processing, so it reflects any change the plug-in made while
  // running.
  report.latency = host.Latency();
  return report;
}

// The peak is the largest absolute sample over every channel; no channels or all-zero audio give
// the silence level.
double PeakDb(const Channels& channels) {
  double peak = 0.0;
  for (const auto& c : channels)
    for (double v : c) peak = std::max(peak, std::fabs(v));
  return Db(peak);
}

void MakeDefaultSignal(double rate, double seconds, Channels& main, Channels& side) {
  // Fractional frames are dropped and negative lengths become zero, so 2 seconds at 48000 Hz gives
  // 96000 frames.
  const size_t frames = static_cast<size_t>(std::max(0.0, seconds * rate));
  main.assign(2, std::vector<double>(frames, 0.0));
  side.assign(2, std::vector<double>(frames, 0.0));
  const double kPi = 3.14159265358979323846;
  const double beat = 0.5;  // 120 BPM
  uint32_t noise = 0x12345678u;
  // A xorshift generator with a fixed seed, so every run produces the same signal; each call
  // returns a value in [-1, 1).
  auto white = [&noise] {
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    return static_cast<double>(noise) / 2147483648.0 - 1.0;
  };
  const double bassNotes[4] = {55.0, 55.0, 65.41, 49.0};  // A1 A1 C2 G1, one per bar
  double hatState = 0.0, bassPhase = 0.0;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double inBeat = std::fmod(t, beat);
    // With beats of half a second, t = 2.3 s is beat 4 and 0.3 s into it; beats 1, 3, 5 and so on
    // carry the snare.
    const int beatIndex = static_cast<int>(t / beat);
    // Kick on every beat: a falling sine with a fast decay.
    const double kickFreq = 50.0 + 100.0 * std::exp(-inBeat * 30.0);
    const double kick = 0.9 * std::exp(-inBeat * 9.0) * std::sin(2.0 * kPi * kickFreq * inBeat);
    // Snare on beats 2 and 4: noise and a 180 Hz body.
    double snare = 0.0;
    if (beatIndex % 2 == 1)
      snare = std::exp(-inBeat * 18.0) * (0.35 * white() + 0.25 * std::sin(2.0 * kPi * 180.0 * inBeat));
    // Hats on eighths: high-passed noise, short.
    const double inEighth = std::fmod(t, beat / 2.0);
    const double n = white();
    // The difference between successive noise samples acts as a simple high-pass filter that
    // leaves mostly hiss.
    const double hp = n - hatState;
    hatState = n;
    const double hat = 0.12 * std::exp(-inEighth * 60.0) * hp;
    // Bass: a soft square-ish tone, one note per bar.
    const double note = bassNotes[(beatIndex / 4) % 4];
    bassPhase += note / rate;
    // The phase is kept in [0, 1) and accumulated per sample, so a change of note keeps the
    // waveform continuous instead of jumping.
    bassPhase -= std::floor(bassPhase);
    const double bass = 0.25 * std::tanh(3.0 * std::sin(2.0 * kPi * bassPhase)) * (0.6 + 0.4 * std::exp(-inBeat * 4.0));
    main[0][i] = 0.45 * (kick + snare + hat * 0.8 + bass);
    main[1][i] = 0.45 * (kick + snare * 0.9 + hat + bass);
    side[0][i] = side[1][i] = 0.8 * kick;
  }
}

bool ReadWav(const std::string& path, Channels& channels, double* rate, std::string* error) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    if (error) *error = std::string("cannot read ") + path + ": " + sf_strerror(nullptr);
    return false;
  }
  // libsndfile delivers frames interleaved; they are read in one go and then split into one vector
  // per channel.
  std::vector<double> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_count_t got = sf_readf_double(f, interleaved.data(), info.frames);
  sf_close(f);
  // Channels are sized to the frames actually read, which may be fewer than the header announced.
  channels.assign(static_cast<size_t>(info.channels), std::vector<double>(static_cast<size_t>(got)));
  for (sf_count_t i = 0; i < got; ++i)
    for (int c = 0; c < info.channels; ++c)
      channels[static_cast<size_t>(c)][static_cast<size_t>(i)] =
          interleaved[static_cast<size_t>(i) * static_cast<size_t>(info.channels) + static_cast<size_t>(c)];
  *rate = info.samplerate;
  return true;
}

bool WriteWav(const std::string& path, const Channels& channels, double rate, std::string* error) {
  if (channels.empty()) {
    if (error) *error = "nothing to write";
    return false;
  }
  SF_INFO info{};
  // The rate is rounded to a whole number for the header, and samples are stored as 32-bit floats.
  info.samplerate = static_cast<int>(std::lround(rate));
  info.channels = static_cast<int>(channels.size());
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) {
    if (error) *error = std::string("cannot write ") + path + ": " + sf_strerror(nullptr);
    return false;
  }
  // The length is taken from the first channel, so every channel must be at least that long.
  const size_t frames = channels[0].size();
  std::vector<double> interleaved(frames * channels.size());
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < channels.size(); ++c) interleaved[i * channels.size() + c] = channels[c][i];
  sf_count_t written = sf_writef_double(f, interleaved.data(), static_cast<sf_count_t>(frames));
  sf_close(f);
  // A write that stores fewer frames than given counts as a failure even though the file was
  // created.
  if (written != static_cast<sf_count_t>(frames)) {
    if (error) *error = "short write to " + path;
    return false;
  }
  return true;
}

std::string DescribePlugin(PluginHost& host) {
  vst2::AEffect* e = host.Effect();
  std::ostringstream s;
  char line[512];
  const int v = e->version;
  // The version is split into fields from bits 16 upward, bits 8 to 15 and bits 0 to 7, so
  // 0x00010203 prints as 1.2.3.
  std::snprintf(line, sizeof line, "magic '%s'  uniqueID '%s'  version 0x%08X (%d.%d.%d)\n", FourCCText(e->magic).c_str(),
                FourCCText(e->uniqueID).c_str(), static_cast<unsigned>(v), (v >> 16) & 0xffff, (v >> 8) & 0xff, v & 0xff);
  s << line;
  std::snprintf(line, sizeof line, "programs %d  params %d  inputs %d  outputs %d  initialDelay %d\n", e->numPrograms,
                e->numParams, e->numInputs, e->numOutputs, host.Latency());
  s << line;
  std::string flags;
  if (e->flags & vst2::effFlagsHasEditor) flags += " hasEditor";
  if (e->flags & vst2::effFlagsCanReplacing) flags += " canReplacing";
  if (e->flags & vst2::effFlagsProgramChunks) flags += " programChunks";
  if (e->flags & vst2::effFlagsIsSynth) flags += " isSynth";
  if (e->flags & vst2::effFlagsCanDoubleReplacing) flags += " canDoubleReplacing";
  std::snprintf(line, sizeof line, "flags 0x%X:%s\n", static_cast<unsigned>(e->flags), flags.c_str());
  s << line;
  s << "effect \"" << host.EffectName() << "\"  vendor \"" << host.VendorString() << "\"  product \""
    << host.ProductString() << "\"  vendor version " << host.Dispatch(vst2::effGetVendorVersion)
    << "  category " << host.Dispatch(vst2::effGetPlugCategory) << "\n";
  s << "inputs:";
  for (int i = 0; i < e->numInputs; ++i) s << " \"" << host.PinLabel(true, i) << "\"";
  s << "\noutputs:";
  for (int i = 0; i < e->numOutputs; ++i) s << " \"" << host.PinLabel(false, i) << "\"";
  s << "\nparameters:\n";
  for (int i = 0; i < e->numParams; ++i) {
    // Each parameter row costs four dispatcher calls (name, label, display text and automatable);
    // the name and label are quoted so empty ones stay visible.
    std::snprintf(line, sizeof line, "  %2d  %-28s %-10s %-14s %s\n", i, ("\"" + host.ParamName(i) + "\"").c_str(),
                  ("\"" + host.ParamLabel(i) + "\"").c_str(), host.ParamDisplay(i).c_str(),
                  host.CanBeAutomated(i) ? "automatable" : "not automatable");
    s << line;
  }
  return s.str();
}

}  // namespace khost

namespace khost {

// Builds 40 header bytes followed by the text: tag and version, a tag and the outer length, then
// the block's version, two tags, the inner length, version and text length, all little-endian. A
// 5-byte document gives inner 13, an odd length, so one pad byte follows and outer is 16 + 13 + 1
// = 30, for 46 bytes in all.
std::vector<uint8_t> ProgramChunkFromDocument(const std::string& xml) {
  std::vector<uint8_t> out;
  auto put = [&out](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  auto word = [&put](uint32_t v) {
    // Words are written least significant byte first, matching how SetParamsThroughState reads the
    // length back from bytes 36 to 39.
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    put(b, 4);
  };
  const uint32_t len = static_cast<uint32_t>(xml.size());
  const uint32_t inner = len + 8;              // B: version, length, text
  const uint32_t outer = 16 + inner + (inner & 1);  // A: version, two tags, B, inner body, pad
  put("tffp", 4);
  word(0x00010000);
  put("RIFF", 4);
  word(outer);
  word(1);
  put("QZCM", 4);
  put("QZCS", 4);
  word(inner);
  word(1);
  word(len);
  put(xml.data(), xml.size());
  if (inner & 1) out.push_back(0);
  return out;
}

int MeasureImpulseDelay(PluginHost& host, const ProcessOptions& options, int frames) {
  // At least 2000 frames are used and the impulse sits at the midpoint, so frames = 4800 puts it
  // at 2400 and a peak found at 2464 reports 64.
  const size_t length = static_cast<size_t>(std::max(frames, 2000));
  const size_t kAt = length / 2;
  Channels main(static_cast<size_t>(std::clamp(options.main_channels, 1, 2)), std::vector<double>(length, 0.0));
  for (auto& c : main) c[kAt] = 1.0;
  Channels side, out;
  ProcessOptions o = options;
  // The side-chain is forced off so that only the impulse on the main channels can produce output.
  o.side_channels = 0;
  ProcessAudio(host, main, side, out, o);
  size_t best = 0;
  double bestValue = 0.0;
  // Only the first output channel is searched; the strict comparison keeps the earliest of equal
  // peaks, and a peak before the impulse gives a negative result.
  for (size_t i = 0; i < out[0].size(); ++i)
    if (std::fabs(out[0][i]) > bestValue) {
      bestValue = std::fabs(out[0][i]);
      best = i;
    }
  return bestValue > 0.0 ? static_cast<int>(best) - static_cast<int>(kAt) : -1;
}

bool SetParamsThroughState(PluginHost& host, const std::vector<std::pair<std::string, std::string>>& values,
                           std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::vector<uint8_t> chunk = host.GetChunk(true);
  const size_t kXmlStart = 8 + 32;  // envelope, then the state block's header words
  if (chunk.size() < kXmlStart || std::memcmp(chunk.data(), "tffp", 4) != 0 ||
      std::memcmp(chunk.data() + 8, "RIFF", 4) != 0)
    return fail("the plug-in's state is not in the expected form");
  // The text length is read little-endian from the four bytes just before the text, the same place
  // ProgramChunkFromDocument writes it.
  const uint32_t len = static_cast<uint32_t>(chunk[36]) | (static_cast<uint32_t>(chunk[37]) << 8) |
                       (static_cast<uint32_t>(chunk[38]) << 16) | (static_cast<uint32_t>(chunk[39]) << 24);
  if (len > chunk.size() - kXmlStart) return fail("the plug-in's state is cut short");
  std::string xml(chunk.begin() + static_cast<long>(kXmlStart), chunk.begin() + static_cast<long>(kXmlStart + len));
  // Edits apply in the given order to the same text, and each name matches only its first
  // occurrence; any failure returns before anything is sent back, so the plug-in's state is
  // changed all at once or not at all.
  for (const auto& [name, value] : values) {
    const std::string key = "name=\"" + name + "\"";
    const size_t at = xml.find(key);
    if (at == std::string::npos) return fail("no parameter \"" + name + "\" in the state");
    const size_t valueStart = xml.find("val=\"", at);
    const size_t elementEnd = xml.find('>', at);
    // The value must lie inside the same element as the name, that is before the next '>', so a
    // val belonging to a later element is not taken.
    if (valueStart == std::string::npos || valueStart > elementEnd) return fail("no value for \"" + name + "\"");
    const size_t first = valueStart + 5;
    const size_t last = xml.find('"', first);
    if (last == std::string::npos) return fail("damaged value for \"" + name + "\"");
    // The value is inserted as given, without escaping, so name="gain" val="0.5" with "-3" becomes
    // val="-3".
    xml.replace(first, last - first, value);
  }
  // The chunk is rebuilt from the edited text alone, so any bytes that followed the document in
  // the plug-in's original chunk are not sent back.
  if (!host.SetChunk(ProgramChunkFromDocument(xml), true)) return fail("the plug-in refused the changed state");
  return true;
}

}  // namespace khost
