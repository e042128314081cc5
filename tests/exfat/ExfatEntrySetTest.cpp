// exFAT entry sets and timestamps built byte by byte: a whole set with its
// checksum is read in its live and deleted forms; a set whose checksum,
// name hash or length does not hold is refused.
#include <gtest/gtest.h>

#include <vector>

#include "exfat/ExfatEntrySet.h"
#include "platform/FileTime.h"
#include "platform/LittleEndian.h"
#include "support/ExfatCardBuilder.h"

namespace pictorix {
namespace {

// A set for `name` (at most 30 units: two name entries), first cluster 9,
// 70000 bytes, no FAT chain; deleted: every type byte's in-use bit cleared.
std::vector<uint8_t> MakeSet(const std::u16string& name, bool deleted) {
  const size_t nameEntries = (name.size() + 14) / 15;
  std::vector<uint8_t> set((2 + nameEntries) * 32, 0);
  set[0] = 0x85;
  set[1] = static_cast<uint8_t>(1 + nameEntries);
  WriteLe16(set.data() + 4, 0x20);
  // 2024-05-17 13:45:58 local, +10 ms * 150, UTC offset +2 h (8 quarters).
  const uint32_t stamp = (44u << 25) | (5u << 21) | (17u << 16) | (13u << 11) | (45u << 5) | 29u;
  WriteLe32(set.data() + 8, stamp);
  WriteLe32(set.data() + 12, stamp);
  WriteLe32(set.data() + 16, stamp);
  set[20] = 150;
  set[21] = 150;
  set[22] = 0x80 | 8;
  set[23] = 0x80 | 8;
  set[32] = 0xC0;
  set[33] = 0x03;
  set[35] = static_cast<uint8_t>(name.size());
  WriteLe16(set.data() + 36, ExfatNameHash(name, test::AsciiUpcaseTable()));
  WriteLe32(set.data() + 32 + 20, 9);
  WriteLe32(set.data() + 32 + 24, 70000);
  WriteLe32(set.data() + 32 + 8, 70000);
  for (size_t i = 0; i < name.size(); ++i) {
    const size_t entry = 64 + (i / 15) * 32;
    if (i % 15 == 0) set[entry] = 0xC1;
    WriteLe16(set.data() + entry + 2 + (i % 15) * 2, static_cast<uint16_t>(name[i]));
  }
  WriteLe16(set.data() + 2, ExfatSetChecksum(set.data(), set.size() / 32));
  if (deleted) {
    for (size_t entry = 0; entry < set.size(); entry += 32) set[entry] &= 0x7F;
  }
  return set;
}

TEST(ExfatEntrySet, ReadsLiveAndDeletedSetsWithNameSizeClusterAndTimes) {
  const std::u16string name = u"Été in 東京 — a long file name.jpg";
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted);
    const auto bytes = MakeSet(name, deleted);
    ExfatEntrySet set;
    ASSERT_TRUE(ParseExfatEntrySet(bytes.data(), bytes.size(), deleted, test::AsciiUpcaseTable(), set));
    EXPECT_FALSE(ParseExfatEntrySet(bytes.data(), bytes.size(), !deleted, test::AsciiUpcaseTable(), set));
    EXPECT_EQ(set.name, "Été in 東京 — a long file name.jpg");
    EXPECT_EQ(set.deleted, deleted);
    EXPECT_EQ(set.firstCluster, 9u);
    EXPECT_EQ(set.dataLength, 70000u);
    EXPECT_TRUE(set.NoFatChain());
    EXPECT_FALSE(set.IsDirectory());
    EXPECT_EQ(set.entryCount, bytes.size() / 32);
    // 13:45:58 + 1.50 s at UTC+2 is 11:45:59.50 UTC.
    const CalendarTime written = CalendarFromFileTime(set.lastWrite);
    EXPECT_EQ(written.year, 2024);
    EXPECT_EQ(written.hour, 11);
    EXPECT_EQ(written.minute, 45);
    EXPECT_EQ(written.second, 59);
    EXPECT_EQ(written.millisecond, 500);
  }
}

TEST(ExfatEntrySet, RefusesBrokenSets) {
  const std::u16string name = u"photo.jpg";
  struct Case {
    const char* what;
    size_t offset;  // byte changed; SIZE_MAX: the set is cut short
    uint8_t value;
  };
  const Case cases[] = {
      {"checksum no longer matches", 32 + 24, 0x11},
      {"name hash of another name", 36, 0x00},
      {"a name unit changed", 64 + 2, 'Q'},
      {"set count larger than the bytes", 1, 7},
      {"no stream extension second", 32, 0xC1},
      {"cut short", SIZE_MAX, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = MakeSet(name, false);
    size_t length = bytes.size();
    if (c.offset == SIZE_MAX) {
      length -= 32;
    } else {
      bytes[c.offset] = c.value;
      // Only the checksum case keeps a stale checksum; the others are refused
      // by their own test, so their checksum is made right again.
      if (c.offset != 32 + 24 && c.offset != 1) {
        bytes[2] = bytes[3] = 0;
        const uint16_t sum = ExfatSetChecksum(bytes.data(), bytes.size() / 32);
        bytes[2] = static_cast<uint8_t>(sum);
        bytes[3] = static_cast<uint8_t>(sum >> 8);
      }
    }
    ExfatEntrySet set;
    EXPECT_FALSE(ParseExfatEntrySet(bytes.data(), length, false, test::AsciiUpcaseTable(), set));
  }
}

TEST(ExfatEntrySet, TimestampsDecodeTenMillisecondsAndOffsets) {
  const uint32_t stamp = (40u << 25) | (1u << 21) | (1u << 16) | (0u << 11) | (30u << 5) | 0u;  // 2020-01-01 00:30:00
  CalendarTime time = CalendarFromFileTime(ExfatFileTime(stamp, 199, 0));
  EXPECT_EQ(time.second, 1);
  EXPECT_EQ(time.millisecond, 990);
  // -1 h (-4 quarters, 7-bit two's complement): 01:30 UTC.
  time = CalendarFromFileTime(ExfatFileTime(stamp, 0, 0x80 | 0x7C));
  EXPECT_EQ(time.hour, 1);
  EXPECT_EQ(time.minute, 30);
  EXPECT_EQ(ExfatFileTime((40u << 25) | (13u << 21) | (1u << 16), 0, 0), 0u);  // month 13
}

}  // namespace
}  // namespace pictorix
