// Reading past bad sectors: a failing read split down to single sectors read
// past the cache, each tried a bounded number of times; zeros and a list of
// unreadable sectors inside a SalvageScope; long bad stretches passed over
// and read again later; a vanished target told apart from a bad sector.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "disk/BadSectorMemory.h"
#include "disk/ByteRanges.h"
#include "disk/SalvageScope.h"
#include "disk/SectorSource.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

std::vector<uint8_t> Pattern(size_t sectors) {
  std::vector<uint8_t> bytes(sectors * 512);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / 512 * 13 + i % 251 + 1);
  return bytes;
}

// A disk with bad sectors: a cached read touching one fails whole (as the
// page cache does), an uncached read only when it touches one itself.
// Counts the reads that touched each bad sector.
struct FailingDisk {
  std::vector<uint8_t> bytes;
  std::set<uint64_t> bad;  // 512-byte sectors
  std::map<uint64_t, int> touches;
  int failedCalls = 0;
  bool gone = false;
};

class FailingDiskReader final : public ByteReader {
 public:
  explicit FailingDiskReader(FailingDisk* disk) : disk_(disk) {}
  int ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) override {
    return Serve(offset / 4096 * 4096, (offset + length + 4095) / 4096 * 4096, offset, buffer, length, got);
  }
  int ReadUncached(uint64_t offset, void* buffer, size_t length, size_t& got) override {
    return Serve(offset, offset + length, offset, buffer, length, got);
  }
  int CheckPresent() override { return disk_->gone ? kErrorDeviceNotConnected : kSuccess; }

 private:
  int Serve(uint64_t touchedBegin, uint64_t touchedEnd, uint64_t offset, void* buffer, size_t length, size_t& got) {
    got = 0;
    if (disk_->gone) return kErrorIoDevice;
    bool failed = false;
    for (uint64_t sector : disk_->bad) {
      if (sector * 512 < touchedEnd && sector * 512 + 512 > touchedBegin) {
        ++disk_->touches[sector];
        failed = true;
      }
    }
    if (failed) {
      ++disk_->failedCalls;
      return kErrorIoDevice;
    }
    got = static_cast<size_t>(std::min<uint64_t>(length, disk_->bytes.size() - offset));
    std::copy_n(disk_->bytes.begin() + static_cast<std::ptrdiff_t>(offset), got, static_cast<uint8_t*>(buffer));
    return kSuccess;
  }
  FailingDisk* disk_;
};

class SalvageRead : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_.bytes = Pattern(1024);
    source_.Attach(std::make_unique<FailingDiskReader>(&disk_), 1024, 512);
  }
  std::vector<uint8_t> Expected(uint64_t first, uint32_t count) const {
    std::vector<uint8_t> bytes(disk_.bytes.begin() + static_cast<std::ptrdiff_t>(first * 512),
                               disk_.bytes.begin() + static_cast<std::ptrdiff_t>((first + count) * 512));
    for (uint64_t sector : disk_.bad) {
      if (sector >= first && sector < first + count) {
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>((sector - first) * 512), 512, uint8_t{0});
      }
    }
    return bytes;
  }
  FailingDisk disk_;
  SectorSource source_;
};

TEST_F(SalvageRead, OutsideAScopeTheReadStopsAtTheBadSectorWithTheGoodPartBeforeIt) {
  disk_.bad = {50};
  std::vector<uint8_t> buffer(128 * 512);
  uint32_t got = 0;
  EXPECT_EQ(source_.ReadSectors(buffer.data(), 128, 0, 512, got), kErrorReadFault);
  EXPECT_EQ(got, 50u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 50 * 512, disk_.bytes.begin()));
  EXPECT_EQ(source_.UnreadableSectorCount(), 1u);
}

TEST_F(SalvageRead, InAScopeABadSectorCostsOnlyItselfAndIsReadAFewTimesAtMost) {
  disk_.bad = {50, 51, 300};
  SalvageScope scope;
  std::vector<uint8_t> buffer(128 * 512);
  uint32_t got = 0;
  for (uint64_t first : {0u, 0u, 16u, 256u, 250u}) {
    SCOPED_TRACE(first);
    ASSERT_EQ(source_.ReadSectors(buffer.data(), 128, first, 512, got), kSuccess);
    EXPECT_EQ(got, 128u);
    EXPECT_EQ(buffer, Expected(first, 128));  // the neighbours of a bad sector arrive whole
  }
  EXPECT_EQ(scope.UnreadableSectors(), 3u);
  EXPECT_EQ(scope.Unreadable().List(), (std::vector<ByteRange>{{50 * 512, 1024}, {300 * 512, 512}}));
  // One failed cached read, then the bounded uncached tries; never again.
  for (uint64_t sector : disk_.bad) EXPECT_LE(disk_.touches[sector], 1 + SectorSource::kSectorTries) << sector;
  // Other sources of the same target within the scope know the bad sectors too.
  SectorSource other;
  other.Attach(std::make_unique<FailingDiskReader>(&disk_), 1024, 512);
  ASSERT_EQ(other.ReadSectors(buffer.data(), 8, 48, 512, got), kSuccess);
  EXPECT_EQ(buffer.size() >= 8 * 512 && std::equal(buffer.begin(), buffer.begin() + 8 * 512, Expected(48, 8).begin()),
            true);
  for (uint64_t sector : disk_.bad) EXPECT_LE(disk_.touches[sector], 1 + SectorSource::kSectorTries) << sector;
}

TEST_F(SalvageRead, WithinABadSectorMemoryAnotherSourceOfTheTargetNeverRereadsABadSector) {
  disk_.bad = {0, 40};
  std::vector<uint8_t> buffer(64 * 512);
  uint32_t got = 0;
  const auto openOther = [this] {
    auto other = std::make_unique<SectorSource>();
    other->Attach(std::make_unique<FailingDiskReader>(&disk_), 1024, 512, "disk");
    return other;
  };
  {
    BadSectorMemory memory;
    // A first look outside any scope (a medium's identity, say) meets sector 0.
    EXPECT_EQ(openOther()->ReadSectors(buffer.data(), 8, 0, 512, got), kErrorReadFault);
    const std::map<uint64_t, int> afterFirstLook = disk_.touches;
    // Later sources (the classification, the sweep in its scope) do not
    // touch it again, yet count it as theirs.
    EXPECT_EQ(openOther()->ReadSectors(buffer.data(), 1, 0, 512, got), kErrorReadFault);
    SalvageScope scope;
    ASSERT_EQ(openOther()->ReadSectors(buffer.data(), 64, 0, 512, got), kSuccess);
    EXPECT_EQ(buffer, Expected(0, 64));
    EXPECT_EQ(scope.UnreadableSectors(), 2u);
    EXPECT_EQ(disk_.touches[0], afterFirstLook.at(0));
    ASSERT_EQ(openOther()->ReadSectors(buffer.data(), 64, 0, 512, got), kSuccess);
    EXPECT_EQ(disk_.touches[40], 1 + SectorSource::kSectorTries);
  }
  // The next command or job tries them afresh.
  const int before = disk_.touches[0];
  EXPECT_EQ(openOther()->ReadSectors(buffer.data(), 1, 0, 512, got), kErrorReadFault);
  EXPECT_GT(disk_.touches[0], before);
}

TEST_F(SalvageRead, ALongBadStretchIsPassedOverAndReadAgainLater) {
  for (uint64_t s = 20; s < 400; ++s) disk_.bad.insert(s);
  SalvageScope scope;
  scope.SetSkipLongStretches(true);
  std::vector<uint8_t> buffer(128 * 512);
  uint32_t got = 0;
  for (uint64_t first = 0; first < 512; first += 128) {
    ASSERT_EQ(source_.ReadSectors(buffer.data(), 128, first, 512, got), kSuccess);
  }
  EXPECT_LT(disk_.failedCalls, 4 * (SectorSource::kSkipAfterBadSectors + 1) * (1 + SectorSource::kSectorTries));
  ASSERT_FALSE(scope.Skipped().Empty());
  EXPECT_LT(scope.UnreadableSectors(), 380u);

  // The second look, every sector and nothing passed over.
  scope.SetSkipLongStretches(false);
  for (const ByteRange& range : scope.Skipped().List()) {
    std::vector<uint8_t> stretch(range.length);
    ASSERT_EQ(source_.ReadSectorsUncached(stretch.data(), static_cast<uint32_t>(range.length / 512),
                                          range.offset / 512, 512, got),
              kSuccess);
  }
  EXPECT_EQ(scope.UnreadableSectors(), 380u);
}

TEST_F(SalvageRead, AVanishedTargetIsNotABadSector) {
  disk_.gone = true;
  SalvageScope scope;
  std::vector<uint8_t> buffer(16 * 512);
  uint32_t got = 0;
  EXPECT_EQ(source_.ReadSectors(buffer.data(), 16, 0, 512, got), kErrorDeviceNotConnected);
  EXPECT_EQ(scope.UnreadableSectors(), 0u);
}

TEST(ByteRanges, MergeRemoveAndTheMapText) {
  ByteRanges ranges;
  ranges.Add(1024, 512);
  ranges.Add(512, 512);   // touches: merged
  ranges.Add(4096, 1024);
  ranges.Add(4608, 100);  // inside
  EXPECT_EQ(ranges.List(), (std::vector<ByteRange>{{512, 1024}, {4096, 1024}}));
  EXPECT_TRUE(ranges.Overlaps(5000, 200));
  EXPECT_FALSE(ranges.Overlaps(1536, 2560));
  ranges.Remove(4096 + 256, 256);
  EXPECT_EQ(ranges.List(), (std::vector<ByteRange>{{512, 1024}, {4096, 256}, {4608, 512}}));
  EXPECT_EQ(ranges.TotalBytes(), 1792u);

  const std::string text = ranges.ToMapText(8192, "copy of /dev/sdz");
  EXPECT_NE(text.find("0x00000000 0x00000200 +\n0x00000200 0x00000400 -\n"), std::string::npos) << text;
  ByteRanges back;
  uint64_t covered = 0;
  ASSERT_TRUE(ByteRanges::FromMapText(text, back, covered));
  EXPECT_EQ(back.List(), ranges.List());
  EXPECT_EQ(covered, 8192u);
  EXPECT_FALSE(ByteRanges::FromMapText("0x10 zz -\n", back, covered));

  // Not tried yet ('?') where not unreadable, read ('+') elsewhere.
  ByteRanges untried;
  untried.Add(1024, 2048);
  ByteRanges bad;
  bad.Add(512, 1024);
  EXPECT_EQ(bad.ToMapText(4096, "x", &untried), "# x\n# pos size status ('-' unreadable, '?' not tried yet, '+' read)\n"
                                                 "0x00000000 0x00000200 +\n0x00000200 0x00000400 -\n"
                                                 "0x00000600 0x00000600 ?\n0x00000C00 0x00000400 +\n");
}

}  // namespace
}  // namespace pictorix
