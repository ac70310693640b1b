/*
 * Writes and scans the state block laid out in the header. WriteBlock appends the fixed header
 * with zero size words and lets a callback append the document. It then back-patches B and A,
 * adding a pad byte wherever a size is odd, and on any failure it truncates the chunk to where the
 * block began. ScanBlock walks the header step by step and returns where a reader resumes and
 * whether a document follows. CheckStateContainer and ReadStateContainer both use it, so they
 * report the same end.
 */
#include "plugin/state_container.h"

#include <cstring>

#include "platform/iplug/iplug_api_base.h"
#include "platform/iplug/state_chunk.h"
#include "plugin/xml_parameters.h"

namespace {

constexpr int32_t kBlockVersion = 1;

bool TagAt(const iplug::StateChunk& chunk, int64_t pos, const char* tag) {
  return chunk.Fits(pos, 4) && std::memcmp(chunk.Bytes() + pos, tag, 4) == 0;
}

int32_t WordAt(const iplug::StateChunk& chunk, int64_t pos) {
  int32_t word = 0;
  chunk.GetInt32LE(&word, static_cast<int>(pos));
  return word;
}

struct BlockScan {
  int result;
  bool has_document;  // the XML length word sits at pos + 28
};

// The reader's position table. Every position is computed in 64 bits; the
// sizes A and B must lie inside the data, or the block counts as cut short.
BlockScan ScanBlock(const iplug::StateChunk& chunk, int pos) {
  const int64_t size = chunk.ByteCount();
  const int64_t p = pos;
  // An empty chunk, a position outside it or a missing "RIFF" tag consumes nothing: the reader
  // resumes at pos.
  if (size == 0 || p < 0 || p + 4 > size) return {pos, false};
  if (!TagAt(chunk, p, "RIFF")) return {pos, false};
  if (p + 12 > size) return {-1, false};
  if (WordAt(chunk, p + 8) != kBlockVersion) return {pos + 12, false};
  if (p + 16 > size) return {pos + 12, false};
  if (!TagAt(chunk, p + 12, "QZCM")) return {pos + 12, false};
  if (p + 20 > size) return {pos + 16, false};
  if (!TagAt(chunk, p + 16, "QZCS")) return {pos + 16, false};
  if (p + 28 > size) return {-1, false};
  const int64_t inner = WordAt(chunk, p + 20);
  if (inner == 0) return {pos + 28, false};
  if (WordAt(chunk, p + 24) != kBlockVersion) return {pos + 28, false};

  const int64_t outer = WordAt(chunk, p + 4);
  // A is rounded up to even. Example: with p = 0 and A = 41, end = 8 + 41 + 1 = 50.
  const int64_t end = p + 8 + outer + (outer & 1);
  // The sizes are checked only after every tag and version word matched, so a foreign block is
  // skipped whatever its sizes say; B must keep the document inside the data.
  if (outer < 0 || end > size || inner < 0 || p + 24 + inner > size) {
    return {-1, false};
  }
  return {static_cast<int>(end), true};
}

}  // namespace

// The block's words around whatever write_document appends.
namespace {

template <class WriteDocument>
bool WriteBlock(iplug::StateChunk& chunk, WriteDocument write_document) {
  const int start = chunk.ByteCount();
  const bool header_ok =
      chunk.AppendBytes("RIFF", 4) && chunk.PutInt32LE(0) &&
      chunk.PutInt32LE(kBlockVersion) && chunk.AppendBytes("QZCM", 4) &&
      chunk.AppendBytes("QZCS", 4) && chunk.PutInt32LE(0) &&
      chunk.PutInt32LE(kBlockVersion);
  if (!header_ok) {
    chunk.Resize(start);
    return false;
  }
  const bool wrote_document = write_document();

  static const uint8_t kPad = 0;
  // Example: a 31-byte XML gives B = 4 + 4 + 31 = 39 (the version word, L and the XML). B is odd,
  // so one pad byte follows, and A = 64 - 8 = 56.
  const int inner = chunk.ByteCount() - (start + 24);
  chunk.WriteInt32LEAt(start + 20, inner);
  bool ok = (inner % 2 == 0) || chunk.AppendBytes(&kPad, 1);
  const int outer = chunk.ByteCount() - (start + 8);
  chunk.WriteInt32LEAt(start + 4, outer);
  ok = ok && ((outer % 2 == 0) || chunk.AppendBytes(&kPad, 1));
  if (!ok) {  // memory ran out for a pad byte: leave no broken block behind
    chunk.Resize(start);
    return false;
  }
  // The block is complete and well formed here even when the callback failed, so only the result
  // tells that the document is missing.
  return wrote_document;
}

}  // namespace

bool WriteStateContainer(iplug::IPlugAPIBase& plugin, iplug::StateChunk& chunk) {
  return WriteBlock(chunk, [&] { return IXMLParameters::WriteParamsXML(plugin, chunk); });
}

bool WriteValuesStateBlock(iplug::IPlugAPIBase& plugin, const double* values,
                           iplug::StateChunk& chunk, const char* presetName) {
  return WriteBlock(chunk, [&] {
    return IXMLParameters::WriteValuesXML(plugin, values, chunk, presetName);
  });
}

int CheckStateContainer(const iplug::StateChunk& chunk, int pos) {
  return ScanBlock(chunk, pos).result;
}

int ReadStateContainer(iplug::IPlugAPIBase& plugin,
                       const iplug::StateChunk& chunk, int pos, bool restrict,
                       const ParamKey* keys) {
  const BlockScan scan = ScanBlock(chunk, pos);
  if (scan.has_document) {
    // A rejected document changes nothing and still counts as read.
    IXMLParameters::ReadParamsXML(plugin, chunk, pos + 28, restrict, keys);
  }
  return scan.result;
}
