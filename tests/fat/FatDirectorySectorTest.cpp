/*
 * Tests the FAT entry and sector checks: date decoding, the short-name checksum, the per-entry
 * validity rules, the "." and ".." start-of-directory test and the whole-sector test. Entries are
 * built byte by byte and packed into zero-filled sectors by SectorOf. Each rule table pairs a case
 * name with its expected verdict, so a failing expectation names its case. The last fixture reads
 * a FAT16 image made by mkfs.vfat and mtools and derives its regions from the boot sector. It then
 * checks that IsDirectorySector accepts exactly the root and subdirectory sectors that hold
 * entries, except the subdirectory's first sector.
 */
#include "fat/format/FatDirectorySector.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/LittleEndian.h"
#include "support/FatEntryBuilder.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

// ---------------------------------------------------------------------------
// Entries built byte by byte.

using Entry = test::FatEntryBytes;
using test::FatDate;
using test::FatTimeOfDay;

// Defaults give a live archive file of 100 bytes at cluster 5, so each case changes one thing from
// a valid entry. This helper takes size before cluster, while test::FatShortEntry takes cluster
// before size, so the two are swapped when passed on.
Entry ShortEntry(const char* name11, uint8_t attributes = kFatAttrArchive, uint32_t size = 100,
                 uint16_t cluster = 5) {
  // The braced pair is a date and a time of day, 2021-06-15 10:20:30, inside every accepted range
  // below.
  return test::FatShortEntry(name11, attributes, cluster, size, {FatDate(2021, 6, 15), FatTimeOfDay(10, 20, 30)});
}

// A long-name piece whose 13 units are all `letter`.
Entry LongNameEntry(uint8_t sequence, uint8_t checksum, char letter) {
  // The letter is widened to char16_t, so 'a' fills the piece's 13 units with the value 0x61.
  return test::FatLongNameEntry(sequence, checksum, std::u16string(13, static_cast<char16_t>(letter)));
}

// Entries are copied in order at 32-byte steps, and everything after them stays zero, so the first
// unused slot reads as the end marker. The entries must fit in size, because memcpy does not check
// the bound.
std::vector<uint8_t> SectorOf(std::initializer_list<Entry> entries, size_t size = 512) {
  std::vector<uint8_t> sector(size, 0);
  size_t offset = 0;
  for (const Entry& e : entries) {
    std::memcpy(sector.data() + offset, e.data(), e.size());
    offset += e.size();
  }
  return sector;
}

// The buffer is exactly one entry long, so a check that needs the following entry sees none.
bool IsValid(const Entry& e) { return IsValidFatDirEntry(e.data(), e.size(), 0); }

// ---------------------------------------------------------------------------
// Dates and the long-name checksum.

TEST(FatDirectoryEntry, DecodesOnlyRealDatesAndTimes) {
  // The same CalendarTime is reused, and after a rejected decode its contents are not checked.
  CalendarTime t;
  ASSERT_TRUE(DecodeFatDateTime(FatDate(2000, 2, 29), FatTimeOfDay(23, 59, 58), t));
  EXPECT_EQ(t.year, 2000);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 29);
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 58);
  // 2000 is a leap year because it is divisible by 400, so February 29 decodes; 2001 is not, so
  // the same day is rejected.
  EXPECT_FALSE(DecodeFatDateTime(FatDate(2001, 2, 29), 0, t));
  EXPECT_FALSE(DecodeFatDateTime(FatDate(2001, 4, 31), 0, t));
  EXPECT_FALSE(DecodeFatDateTime(FatDate(2001, 13, 1), 0, t));
  EXPECT_FALSE(DecodeFatDateTime(FatDate(2001, 0, 1), 0, t));
  // A raw date of 0 has month 0 and day 0, so it is rejected rather than read as a default date.
  EXPECT_FALSE(DecodeFatDateTime(0, 0, t));
  // In a FAT time the hour sits in bits 11 to 15, the minute in bits 5 to 10 and half the second
  // in bits 0 to 4. So 24 << 11 is hour 24, 60 << 5 is minute 60, and the raw value 30 is 60
  // seconds.
  EXPECT_FALSE(DecodeFatDateTime(FatDate(2001, 1, 1), static_cast<uint16_t>(24 << 11), t));
  EXPECT_FALSE(DecodeFatDateTime(FatDate(2001, 1, 1), static_cast<uint16_t>(60 << 5), t));
  EXPECT_FALSE(DecodeFatDateTime(FatDate(2001, 1, 1), 30, t));  // 60 seconds
}

TEST(FatDirectoryEntry, ShortNameChecksum) {
  // Worked by hand: the rotate-right-and-add sum over "A          ".
  uint8_t sum = 0;
  const char* name = "A          ";
  for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
  EXPECT_EQ(FatShortNameChecksum(reinterpret_cast<const uint8_t*>(name)), sum);
  // Only the first byte differs from "A          ", so a different sum shows that every name byte
  // feeds the checksum.
  EXPECT_NE(FatShortNameChecksum(reinterpret_cast<const uint8_t*>("B          ")), sum);
}

// ---------------------------------------------------------------------------
// The entry validity test.

TEST(FatDirectoryEntry, ValidityRules) {
  struct Case {
    const char* what;
    Entry entry;
    bool valid;
  };
  // Works on a copy and applies a captureless lambda converted to a function pointer, so each case
  // starts from the unchanged file.
  auto with = [](Entry e, void (*apply)(Entry&)) {
    apply(e);
    return e;
  };
  const Entry file = ShortEntry("PHOTO   JPG");
  // The cases show that deleted entries and volume labels may have all timestamps zero. A write
  // date before 1990 is rejected unless everything is exactly 1980-01-01 00:00. A long-name order
  // may go up to 20, because 20 pieces of 13 units cover 255 units. A deleted piece's overwritten
  // order byte is not range-checked.
  const Case cases[] = {
      {"a file", file, true},
      {"a directory", ShortEntry("FOLDER     ", kFatAttrDirectory, 0, 9), true},
      {"a volume label", ShortEntry("MY DISK    ", kFatAttrVolumeLabel, 0, 0), true},
      {"an empty file", ShortEntry("EMPTY   TXT", kFatAttrArchive, 0, 0), true},
      {"code-page bytes in the name", ShortEntry("\x80\x81OTO   JPG"), true},
      {"a deleted file", with(file, [](Entry& e) { e[0] = kFatDeletedMark; }), true},
      {"data without a size", ShortEntry("PHOTO   JPG", kFatAttrArchive, 0, 7), false},
      {"a label with a cluster", ShortEntry("MY DISK    ", kFatAttrVolumeLabel, 0, 3), false},
      {"a label bit on a file", ShortEntry("PHOTO   JPG", kFatAttrArchive | kFatAttrVolumeLabel), false},
      {"a read-only directory", ShortEntry("FOLDER     ", kFatAttrDirectory | kFatAttrReadOnly, 0, 9), false},
      {"attribute 0x40", ShortEntry("PHOTO   JPG", 0x60), false},
      {"a system file without archive bit", ShortEntry("PHOTO   JPG", 0x04), false},
      {"a live directory with a size", ShortEntry("FOLDER     ", kFatAttrDirectory, 10, 9), false},
      {"a lower-case name", ShortEntry("photo   JPG"), false},
      {"a control byte in the name", ShortEntry("PHO\x01O   JPG"), false},
      {"a dot in the name", ShortEntry("PHO.O   JPG"), false},
      {"a question mark in the name", ShortEntry("PHO?O   JPG"), false},
      {"written in 1989", with(file, [](Entry& e) { WriteLe16(e.data() + kFatEntryWriteDate, FatDate(1989, 12, 31)); }),
       false},
      {"written 2050-01-01 00:00:00",
       with(file,
            [](Entry& e) {
              // Write time 0 makes this exactly 2050-01-01 00:00:00, the latest instant the cases
              // accept.
              WriteLe16(e.data() + kFatEntryWriteDate, FatDate(2050, 1, 1));
              WriteLe16(e.data() + kFatEntryWriteTime, 0);
            }),
       true},
      {"written 2050-01-01 00:00:02",
       with(file,
            [](Entry& e) {
              WriteLe16(e.data() + kFatEntryWriteDate, FatDate(2050, 1, 1));
              // The stored time counts seconds in halves, so 1 is 00:00:02; two seconds past the
              // 2050 bound is already rejected.
              WriteLe16(e.data() + kFatEntryWriteTime, 1);
            }),
       false},
      {"created on 1990-01-01", with(file, [](Entry& e) {
         // Creation at midnight on 1990-01-01 is accepted, so the lower bound is inclusive.
         WriteLe16(e.data() + kFatEntryCreationDate, FatDate(1990, 1, 1));
         WriteLe16(e.data() + kFatEntryCreationTime, 0);
       }), true},
      // Small embedded FAT writers (cameras) leave the optional fields zero,
      // and devices without a clock write the DOS epoch.
      {"no access date", with(file, [](Entry& e) { WriteLe16(e.data() + kFatEntryLastAccessDate, 0); }), true},
      {"no creation time or date", with(file, [](Entry& e) { std::memset(e.data() + 13, 0, 5); }), true},
      {"no write date", with(file, [](Entry& e) { WriteLe16(e.data() + kFatEntryWriteDate, 0); }), false},
      {"everything at 1980-01-01 00:00",
       with(file,
            [](Entry& e) {
              // All three dates are set to the DOS epoch, and both times are set to zero below.
              for (size_t date : {kFatEntryCreationDate, kFatEntryLastAccessDate, kFatEntryWriteDate}) {
                WriteLe16(e.data() + date, FatDate(1980, 1, 1));
              }
              WriteLe16(e.data() + kFatEntryCreationTime, 0);
              WriteLe16(e.data() + kFatEntryWriteTime, 0);
            }),
       true},
      {"written 1980-01-01 00:00:02", with(file, [](Entry& e) {
         // Raw time 1 is 00:00:02, so the epoch is accepted only at exactly midnight.
         WriteLe16(e.data() + kFatEntryWriteDate, FatDate(1980, 1, 1));
         WriteLe16(e.data() + kFatEntryWriteTime, 1);
       }), false},
      {"a volume label without dates", with(ShortEntry("MY DISK    ", kFatAttrVolumeLabel, 0, 0), [](Entry& e) {
         // Bytes 13 to 25 hold the creation tenths, creation time and date, access date, high
         // cluster word, and write time and date, so this clears every timestamp.
         std::memset(e.data() + 13, 0, 13);
       }), true},
      {"a deleted file with no dates",
       with(file,
            [](Entry& e) {
              e[0] = kFatDeletedMark;
              // The deleted mark together with all timestamps cleared is still accepted, so dates
              // are not required on deleted entries.
              std::memset(e.data() + 13, 0, 13);
            }),
       true},
      {"a long-name piece", LongNameEntry(0x41, 0x12, 'a'), true},
      {"the 18th long-name piece", LongNameEntry(0x40 | 18, 0x12, 'a'), true},
      {"the 20th long-name piece (a 255-unit name)", LongNameEntry(0x40 | 20, 0x12, 'a'), true},
      {"a 21st long-name piece", LongNameEntry(0x40 | 21, 0x12, 'a'), false},
      {"a deleted 21st long-name piece", LongNameEntry(kFatDeletedMark, 0x12, 'a'), true},
      {"a long-name piece with a cluster", with(LongNameEntry(1, 0x12, 'a'), [](Entry& e) { e[26] = 1; }), false},
  };
  // The streamed case name appears only when the verdict differs.
  for (const Case& c : cases) EXPECT_EQ(IsValid(c.entry), c.valid) << c.what;
}

TEST(FatDirectoryEntry, DotEntryIsValidOnlyWithItsDotDotBehindIt) {
  // The "." entry points at the directory's own cluster 9, and ".." holds 0, which FAT uses for a
  // parent that is the root.
  Entry dot = ShortEntry(".          ", kFatAttrDirectory, 0, 9);
  Entry dotDot = ShortEntry("..         ", kFatAttrDirectory, 0, 0);
  // Times of "." entries are not looked at.
  std::memset(dot.data() + 13, 0, 13);
  WriteLe16(dot.data() + kFatEntryClusterLow, 9);
  const std::vector<uint8_t> start = SectorOf({dot, dotDot, ShortEntry("PHOTO   JPG")});
  EXPECT_TRUE(IsValidFatDirEntry(start.data(), start.size(), 0));
  // The pair test looks at offset 0 and its follower at offset 32 together.
  EXPECT_TRUE(IsDotPairAt(start.data(), start.size(), 0));
  EXPECT_TRUE(IsDirectoryStartSector(start.data(), start.size()));
  // The pair is the start of a directory, not one of its ordinary sectors.
  EXPECT_FALSE(IsDirectorySector(start.data(), start.size()));
  // The last entry of a buffer has no follower.
  EXPECT_FALSE(IsValidFatDirEntry(start.data(), 32, 0));
  // 63 bytes hold "." whole but only 31 bytes of "..", so the pair is incomplete.
  EXPECT_FALSE(IsDirectoryStartSector(start.data(), 63));
  const std::vector<uint8_t> alone = SectorOf({dot, ShortEntry("PHOTO   JPG")});
  // "." followed by a file instead of ".." fails the entry check as well as the start-of-directory
  // check.
  EXPECT_FALSE(IsValidFatDirEntry(alone.data(), alone.size(), 0));
  EXPECT_FALSE(IsDirectoryStartSector(alone.data(), alone.size()));
}

TEST(FatDirectoryEntry, EntriesOutsideTheBufferAreInvalid) {
  const std::vector<uint8_t> sector = SectorOf({ShortEntry("PHOTO   JPG")});
  // An entry needs offset + 32 <= length: 0 + 32 <= 32 passes, 0 + 32 <= 31 does not. Offset 512
  // of a 512-byte buffer and a null pointer are also rejected.
  EXPECT_TRUE(IsValidFatDirEntry(sector.data(), 32, 0));
  EXPECT_FALSE(IsValidFatDirEntry(sector.data(), 31, 0));
  EXPECT_FALSE(IsValidFatDirEntry(sector.data(), 512, 512));
  EXPECT_FALSE(IsValidFatDirEntry(sector.data(), 512, 1000));
  EXPECT_FALSE(IsValidFatDirEntry(nullptr, 512, 0));
}

// ---------------------------------------------------------------------------
// Directory sectors built byte by byte.

TEST(FatDirectorySector, SectorRules) {
  const Entry photo = ShortEntry("PHOTO   JPG");
  const Entry other = ShortEntry("OTHER   TXT");
  // Sum over photo's 11 name bytes; long pieces carrying it belong to photo, and pieces carrying
  // another value do not.
  const uint8_t sum = FatShortNameChecksum(photo.data());
  Entry deleted = other;
  deleted[0] = kFatDeletedMark;
  struct Case {
    const char* what;
    std::vector<uint8_t> sector;
    bool directory;
  };
  std::vector<uint8_t> trailingByte = SectorOf({photo, other});
  // Byte 500 lies in slot 15, past the end marker in slot 2, so the sector is rejected because it
  // is not all zero after the marker.
  trailingByte[500] = 1;
  std::vector<uint8_t> full(512);
  // 16 slots of 32 bytes fill all 512 bytes with alternating valid entries, so the sector has no
  // end marker at all.
  for (size_t i = 0; i < 16; ++i) std::memcpy(full.data() + 32 * i, (i % 2 ? other : photo).data(), 32);
  // Long pieces must come in descending order (0x42 is order 2 with the last-piece flag), agree on
  // one checksum, and end at the short entry they sum to. Before a deleted short entry, checksum
  // 0x33 is accepted: the deleted mark has overwritten the first name byte, so the sum over the
  // stored name would not match. A deleted entry whose creation date is 2021-02-30 is rejected, so
  // the date checks also apply to deleted entries.
  const Case cases[] = {
      {"entries then the end marker and zeros", SectorOf({photo, other}), true},
      {"a sector full of entries", full, true},
      {"an end marker first", SectorOf({}), false},
      {"a non-zero byte after the end marker", trailingByte, false},
      {"an invalid entry", SectorOf({photo, ShortEntry("bad     txt")}), false},
      {"a long name before its short entry", SectorOf({LongNameEntry(0x42, sum, 'b'), LongNameEntry(1, sum, 'a'), photo}),
       true},
      {"a long name before a deleted short entry", SectorOf({LongNameEntry(0x41, 0x33, 'a'), deleted}), true},
      {"a long name before another file", SectorOf({LongNameEntry(0x41, sum, 'a'), other}), false},
      {"a long name with two checksums", SectorOf({LongNameEntry(0x42, sum, 'b'), LongNameEntry(1, 0x77, 'a'), photo}),
       false},
      {"a long name before the end marker", SectorOf({LongNameEntry(0x41, sum, 'a')}), false},
      {"a blank inside the base name", SectorOf({ShortEntry("PH OTO  JPG")}), false},
      {"a blank inside the extension", SectorOf({ShortEntry("PHOTO   J G")}), false},
      {"a base name of blanks only after its first byte", SectorOf({ShortEntry("P       JPG")}), true},
      {"a double-byte character", SectorOf({ShortEntry("\x82\xA0OTO   JPG")}), true},
      {"a lone lead byte", SectorOf({ShortEntry("\x82OTO    JPG")}), false},
      {"a lead byte in the last extension byte", SectorOf({ShortEntry("PHOTO   JP\x82")}), true},
      {"a creation time that does not decode", SectorOf({[] {
         Entry e = ShortEntry("PHOTO   JPG");
         e[0] = kFatDeletedMark;
         WriteLe16(e.data() + kFatEntryCreationDate, FatDate(2021, 2, 30));
         return e;
       }()}),
       false},
      {"a repeating pattern", SectorOf({[] {
         Entry e = ShortEntry("PHOTO   JPG");
         // Bytes 1 to 14 are copied onto 17 to 30, so the entry repeats itself at a 16-byte
         // period.
         std::memcpy(e.data() + 17, e.data() + 1, 14);
         return e;
       }()}),
       false},
  };
  // Each case goes through IsDirectorySector with the case's own vector length.
  for (const Case& c : cases) EXPECT_EQ(IsDirectorySector(c.sector.data(), c.sector.size()), c.directory) << c.what;
}

TEST(FatDirectorySector, LongNameMayContinueInTheNextSector) {
  std::vector<uint8_t> sector(512);
  // Slots 0 to 14 hold files, leaving only the last slot at offset 480.
  for (size_t i = 0; i < 15; ++i) {
    std::memcpy(sector.data() + 32 * i, ShortEntry("PHOTO   JPG").data(), 32);
  }
  // 0x43 is order 3 with the last-piece flag. Its lower pieces and short entry would lie beyond
  // this sector, so an unfinished run in the final slot is accepted.
  const Entry tail = LongNameEntry(0x43, 0x55, 'z');
  std::memcpy(sector.data() + 480, tail.data(), 32);
  EXPECT_TRUE(IsDirectorySector(sector.data(), sector.size()));
}

TEST(FatDirectorySector, ShortBuffersAreNeverReadPastTheirEnd) {
  const std::vector<uint8_t> sector = SectorOf({LongNameEntry(0x41, 0x10, 'a'), ShortEntry("PHOTO   JPG")});
  // Results are ignored here: every prefix length from 0 to 100 and every offset up to 32 past the
  // end is passed to each check. Length 0 passes nullptr, so empty buffers are covered too.
  for (size_t length = 0; length <= 100; ++length) {
    std::vector<uint8_t> copy(sector.begin(), sector.begin() + static_cast<std::ptrdiff_t>(length));
    const uint8_t* data = copy.empty() ? nullptr : copy.data();
    IsDirectorySector(data, length);
    IsDirectoryStartSector(data, length);
    for (size_t offset = 0; offset <= length + 32; offset += 32) IsValidFatDirEntry(data, length, offset);
  }
  // 31 bytes hold no whole entry, so even a valid start is not a directory sector.
  EXPECT_FALSE(IsDirectorySector(sector.data(), 31));
  EXPECT_FALSE(IsDirectorySector(nullptr, 512));
}

// ---------------------------------------------------------------------------
// A FAT16 volume written by mkfs.vfat and mtools.

class ToolDirectories : public testing::Test {
 protected:
  void SetUp() override {
    image_ = test::ReadFileBytes(test::FixturePath("detection/fat16-dirs.img"));
    ASSERT_GE(image_.size(), 512u);
    const uint8_t* boot = image_.data();
    // Boot-sector fields: offset 11 is bytes per sector, 13 is sectors per cluster, 14 is reserved
    // sectors, 16 is the number of FATs, 22 is sectors per FAT and 17 is root entries.
    sectorSize_ = ReadLe16(boot + 11);
    perCluster_ = boot[13];
    fatStart_ = ReadLe16(boot + 14);
    // The root directory follows the reserved sectors and every FAT copy.
    rootStart_ = fatStart_ + boot[16] * ReadLe16(boot + 22);
    // The root holds 32 bytes per entry; for example 512 entries at 512 bytes per sector take 32
    // sectors before data begins.
    dataStart_ = rootStart_ + ReadLe16(boot + 17) * 32 / sectorSize_;
  }

  const uint8_t* Sector(size_t sector) const { return image_.data() + sector * sectorSize_; }
  size_t SectorCount() const { return image_.size() / sectorSize_; }
  // Data clusters are numbered from 2, so cluster 2 is the first data sector.
  size_t ClusterSector(uint16_t cluster) const { return dataStart_ + (cluster - 2u) * perCluster_; }
  // Each FAT16 entry is 2 bytes, read from the first FAT copy only.
  uint16_t NextCluster(uint16_t cluster) const { return ReadLe16(Sector(fatStart_) + 2 * cluster); }

  // First cluster of the root directory's live subdirectory.
  uint16_t SubdirectoryCluster() const {
    // Only the root's first sector is searched. The first live entry whose attribute byte equals
    // exactly the directory bit wins, and 0 means none was found.
    for (size_t offset = 0; offset < sectorSize_; offset += 32) {
      const uint8_t* e = Sector(rootStart_) + offset;
      if (e[0] != kFatDeletedMark && e[11] == kFatAttrDirectory) return ReadLe16(e + kFatEntryClusterLow);
    }
    return 0;
  }

  std::vector<uint8_t> image_;
  size_t sectorSize_ = 512;
  size_t perCluster_ = 1;
  size_t fatStart_ = 0;
  size_t rootStart_ = 0;
  size_t dataStart_ = 0;
};

TEST_F(ToolDirectories, ExactlyTheDirectorySectorsAreRecognised) {
  // Expected: every root or subdirectory sector that holds entries, except
  // the subdirectory's first sector, which starts with "." and "..".
  std::set<size_t> expected;
  for (size_t s = rootStart_; s < dataStart_; ++s) {
    // A first byte of 0 is the end marker, so root sectors with no entries are not expected.
    if (Sector(s)[0] != 0) expected.insert(s);
  }
  const uint16_t first = SubdirectoryCluster();
  ASSERT_GE(first, 2);
  size_t subdirectorySectors = 0;
  // The chain is followed until a value below 2 or at least 0xFFF8, the FAT16 end-of-chain range.
  for (uint16_t cluster = first; cluster >= 2 && cluster < 0xFFF8; cluster = NextCluster(cluster)) {
    for (size_t i = 0; i < perCluster_; ++i) {
      const size_t s = ClusterSector(cluster) + i;
      if (Sector(s)[0] != 0 && s != ClusterSector(first)) expected.insert(s);
      ++subdirectorySectors;
    }
  }
  ASSERT_GE(subdirectorySectors, 8u) << "the folder of 40 long names spans several clusters";
  // The excluded first sector must instead pass the start-of-directory test.
  EXPECT_TRUE(IsDirectoryStartSector(Sector(ClusterSector(first)), sectorSize_));

  size_t withDeleted = 0;
  // Every sector of the image is checked, so boot, FAT and file-data sectors must all be rejected.
  for (size_t s = 0; s < SectorCount(); ++s) {
    const bool recognised = IsDirectorySector(Sector(s), sectorSize_);
    EXPECT_EQ(recognised, expected.count(s) == 1) << "sector " << s;
    if (!recognised) continue;
    // Entries are walked up to the end marker, and each one must also pass the single-entry check.
    for (size_t offset = 0; offset < sectorSize_ && Sector(s)[offset] != 0; offset += 32) {
      EXPECT_TRUE(IsValidFatDirEntry(Sector(s), sectorSize_, offset)) << "sector " << s << " entry " << offset / 32;
      withDeleted += Sector(s)[offset] == kFatDeletedMark ? 1 : 0;
    }
  }
  EXPECT_GE(withDeleted, 2u) << "the fixture deletes files with long names";
}

}  // namespace
}  // namespace pictorix
