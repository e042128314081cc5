// Formats built of sized parts, walked part by part to the file's end: MXF
// key-length-value packets, the sections of a Photoshop picture and the SMAF
// file chunk.
#include <algorithm>
#include <array>
#include <cstring>

#include "carve/StructureWalks.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

constexpr uint8_t kMxfKeyPrefix[4] = {0x06, 0x0E, 0x2B, 0x34};
// The random index pack: the last packet of a file that has one.
constexpr uint8_t kMxfRandomIndexPack[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                             0x0D, 0x01, 0x02, 0x01, 0x01, 0x11, 0x01, 0x00};

// The bytes of a Photoshop section whose length field (`fieldBytes` wide) is at `at`;
// nullopt when the field cannot be read.
std::optional<uint64_t> SectionBytes(CarvedFileBytes& bytes, uint64_t at, size_t fieldBytes) {
  const uint8_t* field = bytes.Get(at, fieldBytes);
  if (field == nullptr) return std::nullopt;
  return fieldBytes + (fieldBytes == 8 ? ReadBe64(field) : ReadBe32(field));
}

// The end of a Photoshop picture's image data at `at`: raw planes, or
// run-length rows after their table of row lengths. nullopt for the
// compressed kinds that state no length.
std::optional<uint64_t> PsdImageDataEnd(CarvedFileBytes& bytes, uint64_t at, const uint8_t* header, bool big) {
  constexpr uint16_t kRaw = 0;
  constexpr uint16_t kRunLength = 1;
  const uint8_t* compression = bytes.Get(at, 2);
  if (compression == nullptr) return std::nullopt;
  const uint64_t channels = ReadBe16(header + 12);
  const uint64_t height = ReadBe32(header + 14);
  const uint64_t width = ReadBe32(header + 18);
  const uint64_t depth = ReadBe16(header + 22);
  const uint64_t rows = channels * height;
  at += 2;
  if (ReadBe16(compression) == kRaw) return at + rows * ((width * depth + 7) / 8);
  if (ReadBe16(compression) != kRunLength) return std::nullopt;
  // The table of every row's packed length, then the rows.
  const size_t entry = big ? 4 : 2;
  const uint64_t tableEnd = at + rows * entry;
  if (tableEnd > bytes.Size()) return tableEnd;
  uint64_t packed = 0;
  for (uint64_t row = at; row < tableEnd;) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(tableEnd - row, CarvedFileBytes::kWindowBytes));
    const uint8_t* table = bytes.Get(row, count);
    if (table == nullptr) return std::nullopt;
    for (size_t i = 0; i + entry <= count; i += entry) packed += big ? ReadBe32(table + i) : ReadBe16(table + i);
    row += count;
  }
  return tableEnd + packed;
}

}  // namespace

WalkResult WalkMxf(CarvedFileBytes& bytes) {
  constexpr size_t kKeyBytes = 16;
  uint64_t at = 0;
  while (const uint8_t* key = bytes.Get(at, kKeyBytes + 9)) {
    if (std::memcmp(key, kMxfKeyPrefix, sizeof kMxfKeyPrefix) != 0) break;
    // The value's length, BER coded: one byte below 0x80, else the count of
    // big-endian bytes that follow.
    const uint8_t lead = key[kKeyBytes];
    uint64_t length = lead;
    size_t lengthBytes = 1;
    if (lead >= 0x80) {
      const size_t count = lead & 0x7Fu;
      if (count == 0 || count > 8) break;
      length = 0;
      for (size_t i = 0; i < count; ++i) length = (length << 8) | key[kKeyBytes + 1 + i];
      lengthBytes += count;
    }
    const bool lastPacket = std::memcmp(key, kMxfRandomIndexPack, sizeof kMxfRandomIndexPack) == 0;
    const uint64_t packetBytes = kKeyBytes + lengthBytes + length;
    if (length > bytes.Size() || at + packetBytes > bytes.Size()) {
      return bytes.Finish(at == 0 ? WalkOutcome::kUndecided : WalkOutcome::kBroken, at);
    }
    at += packetBytes;
    if (lastPacket) break;
  }
  return bytes.Finish(at == 0 ? WalkOutcome::kUndecided : WalkOutcome::kEnded, at);
}

WalkResult WalkPsd(CarvedFileBytes& bytes) {
  constexpr uint64_t kHeaderBytes = 26;
  const uint8_t* header = bytes.Get(0, kHeaderBytes);
  if (header == nullptr || std::memcmp(header, "8BPS", 4) != 0) return bytes.Finish(WalkOutcome::kUndecided, 0);
  std::array<uint8_t, kHeaderBytes> fields{};
  std::memcpy(fields.data(), header, kHeaderBytes);
  const uint16_t version = ReadBe16(fields.data() + 4);
  const uint16_t channels = ReadBe16(fields.data() + 12);
  const uint16_t depth = ReadBe16(fields.data() + 22);
  const bool big = version == 2;  // the large document format
  constexpr uint32_t kMaxSide = 300000;  // of the large format; 30,000 in the other
  if ((version != 1 && !big) || channels == 0 || channels > 56 || ReadBe32(fields.data() + 14) > kMaxSide ||
      ReadBe32(fields.data() + 18) > kMaxSide || (depth != 1 && depth != 8 && depth != 16 && depth != 32)) {
    return bytes.Finish(WalkOutcome::kUndecided, 0);
  }
  // Colour mode data, image resources, layer and mask information.
  uint64_t at = kHeaderBytes;
  for (size_t fieldBytes : {size_t{4}, size_t{4}, size_t{big ? 8u : 4u}}) {
    const auto section = SectionBytes(bytes, at, fieldBytes);
    if (!section || *section > bytes.Size() || at + *section > bytes.Size()) {
      return bytes.Finish(WalkOutcome::kBroken, at);
    }
    at += *section;
  }
  const auto end = PsdImageDataEnd(bytes, at, fields.data(), big);
  if (!end) return bytes.Finish(WalkOutcome::kUndecided, 0);
  if (*end > bytes.Size()) return bytes.Finish(WalkOutcome::kBroken, at);
  return bytes.Finish(WalkOutcome::kEnded, *end);
}

WalkResult WalkMmf(CarvedFileBytes& bytes) {
  constexpr uint64_t kFileChunkHeader = 8;  // "MMMD" and the size of what follows
  const uint8_t* header = bytes.Get(0, kFileChunkHeader);
  if (header == nullptr || std::memcmp(header, "MMMD", 4) != 0) return bytes.Finish(WalkOutcome::kUndecided, 0);
  const uint64_t end = kFileChunkHeader + ReadBe32(header + 4);
  if (end > bytes.Size()) return bytes.Finish(WalkOutcome::kUndecided, 0);
  return bytes.Finish(WalkOutcome::kEnded, end);
}

}  // namespace pictorix
