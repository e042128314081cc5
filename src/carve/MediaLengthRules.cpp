// Length rules of audio and video formats that are read on from the hit and
// end at a marker or where their own structure says: RealMedia, MPEG program
// and video streams, MP3, Monkey's Audio, MIDI, Matroska and FLV (MP4 and its
// family: IsoMediaLengthRules.cpp). MPEG program streams, MP3, Matroska and
// FLV are followed by their structure to the exact end (StructureWalks.h);
// the reading on serves a hit whose structure cannot be followed.
#include <algorithm>

#include "carve/BlockScan.h"
#include "carve/ByteMatch.h"
#include "carve/LengthRules.h"
#include "carve/MarkerSearch.h"
#include "carve/StructureWalks.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

using namespace std::string_view_literals;

// The last index chunk of a RealMedia file when it is empty.
constexpr std::string_view kEmptyRealMediaIndex =
    "INDX\x00\x00\x00\x14\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x00"sv;
constexpr uint64_t kId3v1Bytes = 128;
constexpr std::string_view kApeTagPreamble = "APETAGEX\xD0\x07"sv;  // version 2000
constexpr uint64_t kApeTagFooterBytes = 32;
constexpr uint64_t kMidiHeaderBytes = 14;

bool IsChunkNameByte(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
}

}  // namespace

uint64_t LengthRealMedia(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  BlockScan scan(state, buffer, length, kLimit6GiB, BoundaryRule::kAnyFile);
  while (scan.Next()) {
    const ScanWindow& window = scan.Window();
    if (auto found = FindInWindow(window, SearchStart(window, kEmptyRealMediaIndex.size()), kEmptyRealMediaIndex)) {
      scan.SetResult(*found + kEmptyRealMediaIndex.size());
      break;
    }
    if (!scan.Continue()) break;
  }
  return scan.Result();
}

uint64_t LengthMpeg(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  if (auto end = LengthByStructure(state, buffer, length, kLimit6GiB, WalkProgramStream)) return *end;
  // A video sequence ends with a sequence end code, a program stream with a
  // program end code.
  const bool videoSequence = HasBytesAt(buffer, length, 0, {0x00, 0x00, 0x01, 0xB3});
  const std::string_view endCode = videoSequence ? "\x00\x00\x01\xB7"sv : "\x00\x00\x01\xB9"sv;
  BlockScan scan(state, buffer, length, kLimit6GiB, BoundaryRule::kAnyButOwn, TypeCode::kMpeg);
  while (scan.Next()) {
    const ScanWindow& window = scan.Window();
    if (auto end = FindAlignedMarkerEnd(window, SearchStart(window, endCode.size()), endCode)) {
      scan.SetResult(*end);
      break;
    }
    if (!scan.Continue()) break;
  }
  return scan.Result();
}

uint64_t LengthMp3(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  if (auto end = LengthByStructure(state, buffer, length, kLimit2GiB, WalkMp3)) return *end;
  BlockScan scan(state, buffer, length, kLimit2GiB, BoundaryRule::kAnyFile);
  uint64_t nextSearch = 0;
  while (scan.Next()) {
    const ScanWindow& window = scan.Window();
    const uint64_t fileEnd = scan.FileBytesEnd();
    std::optional<uint64_t> end;
    uint64_t from = std::max(nextSearch, window.first);
    nextSearch = window.end - 2;
    // An ID3v1 tag: "TAG" and 125 more bytes that end the file, aligned.
    while (auto found = FindInWindow(window, from, "TAG"sv)) {
      const uint64_t tagEnd = *found + kId3v1Bytes;
      if (tagEnd > window.end && fileEnd == window.end) {
        nextSearch = *found;  // decided with the next block
        break;
      }
      if (tagEnd > fileEnd) break;
      if (IsAlignedEnd(window, tagEnd)) {
        end = tagEnd;
        break;
      }
      from = *found + 1;
    }
    if (end) {
      scan.SetResult(*end);
      break;
    }
    if (!scan.Continue()) break;
  }
  return scan.Result();
}

uint64_t LengthApe(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  BlockScan scan(state, buffer, length, kLimit2GiB, BoundaryRule::kAnyFile);
  while (scan.Next()) {
    const ScanWindow& window = scan.Window();
    if (auto header = FindInWindow(window, SearchStart(window, kApeTagPreamble.size()), kApeTagPreamble)) {
      // The tag's footer repeats the preamble; without it the block ends the file.
      const auto footer = FindInWindow(window, *header + 1, kApeTagPreamble);
      scan.SetResult(footer ? *footer + kApeTagFooterBytes : window.end);
      break;
    }
    if (!scan.Continue()) break;
  }
  return scan.Result();
}

namespace {

// Walks the chunks after a MIDI file's header: each is a 4-letter name, a
// big-endian length and that many bytes. The file ends after as many "MTrk"
// chunks as its header announces.
class MidiChunkWalk {
 public:
  explicit MidiChunkWalk(uint16_t tracks) : tracks_(tracks) {
    if (tracks_ == 0) end_ = kMidiHeaderBytes;
  }

  void Feed(const ScanWindow& window) {
    while (!end_ && !broken_ && window.Holds(next_, 8)) {
      const uint8_t* header = window.At(next_);
      if (!std::all_of(header, header + 4, IsChunkNameByte)) {
        broken_ = true;
        return;
      }
      if (HasTextAt(header, 8, 0, "MTrk")) ++counted_;
      next_ += 8 + uint64_t{ReadBe32(header + 4)};
      if (counted_ == tracks_) end_ = next_;
    }
  }
  std::optional<uint64_t> End() const { return end_; }

 private:
  uint16_t tracks_;
  uint32_t counted_ = 0;
  uint64_t next_ = kMidiHeaderBytes;
  bool broken_ = false;
  std::optional<uint64_t> end_;
};

}  // namespace

uint64_t LengthMidi(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < kMidiHeaderBytes) return 0;
  MidiChunkWalk walk(ReadBe16(buffer + 10));
  const ScanWindow hit = HitSectorWindow(state, buffer, length);
  walk.Feed(hit);
  if (walk.End() && *walk.End() <= state.sectorSize) return *walk.End();

  BlockScan scan(state, buffer, length, kLimit8MiB, BoundaryRule::kAnyFile);
  while (!(walk.End() && *walk.End() <= scan.Result()) && scan.Next()) {
    walk.Feed(scan.Window());
    if (!scan.Continue()) break;
  }
  uint64_t result = scan.Result();
  if (walk.End()) result = std::min(result, *walk.End());
  return result;
}

uint64_t LengthMatroska(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  if (auto end = LengthByStructure(state, buffer, length, kLimit64GiB, WalkMatroska)) return *end;
  return LengthScan64GiB(state, buffer, length);
}

uint64_t LengthFlv(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  if (auto end = LengthByStructure(state, buffer, length, kLimit6GiB, WalkFlv)) return *end;
  return LengthScan6GiB(state, buffer, length);
}

}  // namespace pictorix
