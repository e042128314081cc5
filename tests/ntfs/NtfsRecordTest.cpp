// FILE records, attributes, run lists and attribute lists, on small byte
// buffers: the fix-up, the bounds of every walk, and the decoding rules.
#include <gtest/gtest.h>

#include <climits>

#include "ntfs/DataRuns.h"
#include "ntfs/FileAttributes.h"
#include "ntfs/MftRecord.h"
#include "ntfs/NtfsTestSupport.h"
#include "ntfs/NtfsVolume.h"
#include "platform/LittleEndian.h"
#include "platform/Status.h"

namespace pictorix::test {
namespace {

using ntfs::AttributeView;
using ntfs::AttributeWalker;
using ntfs::DataRun;

// Build() stores the last two bytes of every 512-byte stride in the update-sequence array and
// writes the sequence number in their place. A 1024-byte record has 2 strides and a 4096-byte one
// has 8, and ApplyFixup must put every saved pair back.
TEST(NtfsFixup, RestoresEveryStrideOf1024And4096ByteRecords) {
  for (size_t size : {size_t{1024}, size_t{4096}}) {
    SCOPED_TRACE(size);
    // A resident value long enough to cover the protected words.
    std::vector<uint8_t> value(size - 0x200);
    // A varying pattern means that a pair restored into the wrong stride shows up as a mismatch.
    for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(i * 7 + 1);
    RecordBuilder builder(size);
    builder.FileName(5, "a.bin").ResidentData(value);
    std::vector<uint8_t> onDisk = builder.Build();
    const std::vector<uint8_t> plain = builder.BuildPlain();
    // This proves that Build() changed the stride tails, so the equality below means they were
    // restored rather than never touched.
    ASSERT_NE(onDisk, plain);
    EXPECT_EQ(ntfs::ApplyFixup(onDisk.data(), onDisk.size()), 0);
    // Everything but the update-sequence array equals the plain record.
    EXPECT_TRUE(std::equal(onDisk.begin() + 0x50, onDisk.end(), plain.begin() + 0x50));
  }
}

// Each case changes one byte of a good 1024-byte record. Header 0x04 holds the array offset
// (0x30), and 0x06 holds its count, which must be the strides plus one, here 3. Offsets 510 and
// 1022 are the low bytes of the stride tails, which must equal the sequence number.
TEST(NtfsFixup, RejectsDamage) {
  const std::vector<uint8_t> good = RecordBuilder(1024).FileName(5, "x").Build();
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
    int expected;
  };
  const Case cases[] = {
      {"torn second sector", 1022, 0x55, kErrorInvalidData},
      {"torn first sector", 510, 0x55, kErrorInvalidData},
      {"array count too small", 0x06, 2, kErrorInvalidData},
      {"array count too large", 0x06, 9, kErrorInvalidData},
      {"array past the first stride", 0x04, 0xF0, kErrorInvalidData},
      {"odd array offset", 0x04, 0x31, kErrorInvalidData},
      {"no signature", 0x00, 'X', ntfs::kStatusNoFileSignature},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> record = good;
    record[c.offset] = c.value;
    // The copy is taken after the damage, so the next check proves that a refused record is left
    // exactly as given.
    const std::vector<uint8_t> before = record;
    EXPECT_EQ(ntfs::ApplyFixup(record.data(), record.size()), c.expected);
    EXPECT_EQ(record, before);  // nothing restored from a damaged array
  }
  std::vector<uint8_t> record = good;
  EXPECT_EQ(ntfs::ApplyFixup(record.data(), 1000), kErrorInvalidData);  // not whole strides
}

// The walk runs over a plain record, so no sequence numbers sit in the stride tails. The header
// word at 0x14 gives the first attribute, and the damaged bytes are put back from the saved copy
// between groups of cases.
TEST(NtfsAttributeWalk, StopsAtEveryKindOfEndOrDamage) {
  std::vector<uint8_t> record = RecordBuilder(1024).FileName(5, "one").ResidentData({1, 2, 3}).BuildPlain();
  const size_t first = ReadLe16(record.data() + 0x14);
  auto walk = [&](size_t bound, std::vector<uint32_t>& types) {
    AttributeWalker walker(record.data(), bound, first);
    AttributeView attribute;
    types.clear();
    while (walker.Next(attribute)) types.push_back(attribute.type);
    return walker.Status();
  };
  std::vector<uint32_t> types;
  EXPECT_EQ(walk(record.size(), types), 0);
  EXPECT_EQ(types, (std::vector<uint32_t>{0x30, 0x80}));

  const uint32_t fileNameLength = ReadLe32(record.data() + first + 4);
  // A length that runs past the bound.
  std::vector<uint8_t> saved = record;
  // The file-name length field sits 4 bytes into the attribute. 5000 reaches past the 1024-byte
  // bound, so the walk fails before it yields even the first attribute.
  WriteLe32(record.data() + first + 4, 5000);
  EXPECT_EQ(walk(record.size(), types), kErrorInvalidData);
  EXPECT_TRUE(types.empty());
  // A length too short for any attribute header.
  WriteLe32(record.data() + first + 4, 8);
  EXPECT_EQ(walk(record.size(), types), kErrorInvalidData);
  record = saved;
  // A bound that cuts the second attribute.
  EXPECT_EQ(walk(first + fileNameLength + 12, types), kErrorInvalidData);
  EXPECT_EQ(types, (std::vector<uint32_t>{0x30}));
  // A first-attribute offset past the record.
  {
    // 5000 lies past the 1024-byte record, so the first call returns false and sets an error
    // status.
    AttributeWalker walker(record.data(), record.size(), 5000);
    AttributeView attribute;
    EXPECT_FALSE(walker.Next(attribute));
    EXPECT_EQ(walker.Status(), kErrorInvalidData);
  }
  // Length 0, type 0 and types from 0xFDFDFDFD up end the walk quietly.
  for (uint32_t type : {0u, 0xFDFDFDFDu, 0xFEFEFEFEu}) {
    record = saved;
    // The type is overwritten at the start of the second attribute, right after the file name.
    WriteLe32(record.data() + first + fileNameLength, type);
    EXPECT_EQ(walk(record.size(), types), 0);
    EXPECT_EQ(types, (std::vector<uint32_t>{0x30}));
  }
  record = saved;
  // A zero length on the second attribute ends the walk without error, after the file name has
  // been yielded.
  WriteLe32(record.data() + first + fileNameLength + 4, 0);
  EXPECT_EQ(walk(record.size(), types), 0);
  EXPECT_EQ(types, (std::vector<uint32_t>{0x30}));
}

// The file-name value starts 0x18 bytes into the attribute, and byte 0x40 of that value is the
// name length in UTF-16 units. That is why the damage below goes to first + 0x18 + 0x40: 200
// characters would need 400 bytes that the value does not have.
TEST(NtfsAttributeWalk, ValueAndNameFieldsOutsideTheAttributeAreRefused) {
  std::vector<uint8_t> record = RecordBuilder(1024).FileName(5, "name.txt").BuildPlain();
  const size_t first = ReadLe16(record.data() + 0x14);
  AttributeView attribute;
  {
    AttributeWalker walker(record.data(), record.size(), first);
    ASSERT_TRUE(walker.Next(attribute));
    ntfs::FileNameInfo info;
    ASSERT_TRUE(ntfs::ReadFileName(attribute, info));
    EXPECT_EQ(info.name, "name.txt");
    EXPECT_EQ(info.ParentRecord(), 5u);
  }
  // A name length that claims more characters than the value holds.
  record[first + 0x18 + 0x40] = 200;
  {
    AttributeWalker walker(record.data(), record.size(), first);
    ASSERT_TRUE(walker.Next(attribute));
    ntfs::FileNameInfo info;
    EXPECT_FALSE(ntfs::ReadFileName(attribute, info));
  }
  // A value length past the attribute.
  WriteLe32(record.data() + first + 0x10, 4000);
  {
    // The value-length field at 0x10 now claims 4000 bytes, far more than the attribute holds, so
    // ResidentValue must refuse to hand out a pointer.
    AttributeWalker walker(record.data(), record.size(), first);
    ASSERT_TRUE(walker.Next(attribute));
    const uint8_t* value = nullptr;
    uint32_t length = 0;
    EXPECT_FALSE(attribute.ResidentValue(value, length));
  }
}

// Each pair starts with a header byte: its low nibble is the byte count of the length field, and
// its high nibble is the byte count of the signed offset. In "one run", 0x21 reads as a 1-byte
// length 0x10 = 16 and a 2-byte offset 0x0100 = 256. An offset count of 0 marks a sparse run. In
// these cases the bool is true exactly when a zero header ends the list, and runs decoded before
// the damage are still returned.
TEST(NtfsRunList, DecodesTheEncodingRules) {
  struct Case {
    const char* what;
    std::vector<uint8_t> pairs;
    std::vector<DataRun> runs;
    bool whole;
  };
  const Case cases[] = {
      {"one run", {0x21, 0x10, 0x00, 0x01, 0x00}, {{16, 256, false}}, true},
      {"negative delta", {0x11, 0x04, 0x20, 0x21, 0x02, 0xF0, 0xFF, 0x00}, {{4, 32, false}, {2, -16, false}}, true},
      {"sparse run", {0x11, 0x04, 0x20, 0x01, 0x08, 0x00}, {{4, 32, false}, {8, 0, true}}, true},
      {"header 0 ends", {0x00, 0x11, 0x04, 0x20}, {}, true},
      {"length field above 7", {0x11, 0x01, 0x01, 0x18, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {{1, 1, false}}, false},
      {"offset field above 7", {0x81, 0x01, 1, 1, 1, 1, 1, 1, 1, 1}, {}, false},
      {"cut by the end of the bytes", {0x11, 0x04, 0x20, 0x33, 0x01}, {{4, 32, false}}, false},
      {"no terminator", {0x11, 0x04, 0x20}, {{4, 32, false}}, false},
      {"length 0", {0x11, 0x00, 0x20, 0x00}, {}, false},
      {"no length field", {0x10, 0x20, 0x00}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<DataRun> runs;
    // In "negative delta", the second header 0x21 gives length 2 and offset bytes F0 FF, which
    // sign-extend to -16. In "cut by the end", 0x33 needs 6 more bytes but only 1 is left, so only
    // the first run is kept.
    EXPECT_EQ(ntfs::DecodeRuns(c.pairs.data(), c.pairs.size(), runs), c.whole);
    ASSERT_EQ(runs.size(), c.runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].length, c.runs[i].length);
      EXPECT_EQ(runs[i].delta, c.runs[i].delta);
      EXPECT_EQ(runs[i].sparse, c.runs[i].sparse);
    }
  }
}

// Deltas add up from zero into absolute cluster numbers, and a sparse run leaves the running
// position alone. So 100 - 20 gives 80 for the third run even though a sparse run sits between
// them.
TEST(NtfsRunList, PlacesRunsInsideTheVolumeOnly) {
  std::vector<ntfs::ClusterRun> placed;
  // 10 at 100, sparse 5, 10 at 80 (delta -20).
  EXPECT_EQ(ntfs::PlaceRuns({{10, 100, false}, {5, 0, true}, {10, -20, false}}, 1000, placed), 0);
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].lcn, 100);
  EXPECT_TRUE(placed[1].IsSparse());
  EXPECT_EQ(placed[2].lcn, 80);

  struct Case {
    const char* what;
    std::vector<DataRun> runs;
    size_t kept;
  };
  // The volume has 1000 clusters. A run at 1000 starts past the last cluster, 999; a run at 995
  // with length 10 ends past it; and 5 - 6 gives -1. Placing stops at the first bad run and keeps
  // the runs placed before it.
  const Case cases[] = {
      {"past the end", {{10, 100, false}, {10, 900, false}}, 1},
      {"ends past the end", {{10, 995, false}}, 0},
      {"before the start", {{10, 5, false}, {1, -6, false}}, 1},
      {"huge length", {{~uint64_t{0}, 1, false}}, 0},
      {"huge deltas", {{1, INT64_MAX / 2, false}, {1, INT64_MAX / 2, false}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    placed.clear();
    EXPECT_EQ(ntfs::PlaceRuns(c.runs, 1000, placed), kErrorInvalidData);
    EXPECT_EQ(placed.size(), c.kept);
  }
}

// ListEntry builds 0x20-byte entries, so the second entry's length field is at 0x20 + 0x04 = 0x24.
// A length of 0x400 runs past the 0x40-byte list and leaves only the first entry, and a zero
// length in the first entry stops the parse at once.
TEST(NtfsAttributeList, EntriesEndAtDamage) {
  std::vector<uint8_t> list = ListEntry(0x30, 70, 3);
  const std::vector<uint8_t> second = ListEntry(0x80, 71, 0, 0);
  list.insert(list.end(), second.begin(), second.end());
  std::vector<ntfs::AttributeListEntry> entries;
  ntfs::ParseAttributeList(list.data(), list.size(), entries);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].type, 0x30u);
  EXPECT_EQ(entries[0].record, 70u);
  EXPECT_EQ(entries[0].attributeId, 3u);
  EXPECT_EQ(entries[1].record, 71u);
  // A length past the end, and a length of 0, stop the parse.
  WriteLe16(list.data() + 0x24, 0x400);
  entries.clear();
  ntfs::ParseAttributeList(list.data(), list.size(), entries);
  EXPECT_EQ(entries.size(), 1u);
  WriteLe16(list.data() + 0x04, 0);
  entries.clear();
  ntfs::ParseAttributeList(list.data(), list.size(), entries);
  EXPECT_TRUE(entries.empty());
}

// The default layout gives 512-byte sectors, 8 sectors per cluster and the MFT at cluster 16. Only
// the first 512 bytes, the boot sector, are handed to the parser.
TEST(NtfsBootSector, ReadsGeometryAndRefusesNonsense) {
  SyntheticVolume volume(SyntheticVolume::Layout{});
  std::vector<uint8_t> boot = volume.Bytes();
  boot.resize(512);
  ntfs::NtfsGeometry geometry;
  ASSERT_EQ(ntfs::ParseBootSector(boot.data(), boot.size(), geometry), 0);
  EXPECT_EQ(geometry.bytesPerSector, 512u);
  EXPECT_EQ(geometry.bytesPerCluster, 4096u);
  EXPECT_EQ(geometry.bytesPerRecord, 1024u);
  EXPECT_EQ(geometry.mftCluster, 16u);
  // Bytes per sector 0 is read as 512.
  std::vector<uint8_t> zero = boot;
  WriteLe16(zero.data() + 0x0B, 0);
  ASSERT_EQ(ntfs::ParseBootSector(zero.data(), zero.size(), geometry), 0);
  EXPECT_EQ(geometry.bytesPerSector, 512u);
  // 4096-byte sectors have one-sector records.
  std::vector<uint8_t> big = boot;
  WriteLe16(big.data() + 0x0B, 4096);
  big[0x0D] = 1;
  ASSERT_EQ(ntfs::ParseBootSector(big.data(), big.size(), geometry), 0);
  EXPECT_EQ(geometry.bytesPerRecord, 4096u);

  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  // 0x0C is the high byte of the sector size, so 0x03 gives 0x0300 = 768 and 0x20 gives 0x2000 =
  // 8192. 0x37 is the top byte of the 64-bit MFT cluster number, so changing it puts the MFT far
  // past the volume.
  const Case cases[] = {
      {"sector size 768", 0x0C, 0x03}, {"sector size 8192", 0x0C, 0x20}, {"no sectors per cluster", 0x0D, 0},
      {"3 sectors per cluster", 0x0D, 3}, {"MFT past the volume", 0x37, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = boot;
    bad[c.offset] = c.value;
    EXPECT_EQ(ntfs::ParseBootSector(bad.data(), bad.size(), geometry), kErrorInvalidData);
  }
}

}  // namespace
}  // namespace pictorix::test
