#include <gtest/gtest.h>

#include "CarveTestSupport.h"
#include "carve/TypeTests.h"

namespace pictorix {
namespace {

using enum TypeCode;

class TransportStream : public testing::Test {
 protected:
  void SetUp() override { stream_ = test::MediaBytes("video.ts"); }

  // The stream behind `zeroSectors` empty sectors.
  std::vector<uint8_t> AfterZeros(size_t zeroSectors) const {
    std::vector<uint8_t> bytes(zeroSectors * 512, 0);
    bytes.insert(bytes.end(), stream_.begin(), stream_.end());
    return test::PaddedToSectors(bytes);
  }

  TypeCode TestAt(const std::vector<uint8_t>& bytes, SectorSource* source, uint64_t sector, CarveState& state) {
    state.reader = source;
    state.startSector = sector;
    state.currentSector = sector;
    return TestTransportStream(state, bytes.data() + sector * 512, 512);
  }

  std::vector<uint8_t> stream_;
};

TEST_F(TransportStream, StreamAtTheFirstSectorOfTheTarget) {
  const std::vector<uint8_t> bytes = AfterZeros(0);
  auto source = test::SourceOver(bytes);
  CarveState state;
  // Nothing lies before sector 0, so nothing can be continued there.
  EXPECT_EQ(TestAt(bytes, source.get(), 0, state), kTs);
}

TEST_F(TransportStream, StreamBehindOtherData) {
  const std::vector<uint8_t> bytes = AfterZeros(3);
  auto source = test::SourceOver(bytes);
  CarveState state;
  EXPECT_EQ(TestAt(bytes, source.get(), 3, state), kTs);
  // A range already carved as TS holds the start: not a new stream.
  state.carvedTsRanges.push_back({2, 6});
  EXPECT_EQ(TestAt(bytes, source.get(), 3, state), kNoMatch);
  state.carvedTsRanges = {{0, 2}, {4, 9}};
  EXPECT_EQ(TestAt(bytes, source.get(), 3, state), kTs);
}

TEST_F(TransportStream, PacketsRunningThroughThePreviousSectorAreAContinuation) {
  // Two copies back to back; sector 47 (byte 24064 = 128 packets) begins a
  // packet in the middle of the stream.
  std::vector<uint8_t> twice = stream_;
  twice.insert(twice.end(), stream_.begin(), stream_.end());
  const std::vector<uint8_t> bytes = test::PaddedToSectors(twice);
  auto source = test::SourceOver(bytes);
  ASSERT_EQ(bytes[47 * 512], 0x47);
  CarveState state;
  EXPECT_EQ(TestAt(bytes, source.get(), 47, state), kNoMatch);
  // Once continuations are accepted (a file system names the file), it is TS.
  state.tsContinuation = false;
  EXPECT_EQ(TestAt(bytes, source.get(), 47, state), kTs);
  state.carvedTsRanges.push_back({40, 50});
  EXPECT_EQ(TestAt(bytes, source.get(), 47, state), kTs);
}

TEST_F(TransportStream, PacketsMustLineUpOverFourKiB) {
  std::vector<uint8_t> bytes = AfterZeros(0);
  bytes[188 * 20] = 0x48;  // beyond the sector, inside the 4 KiB looked at
  auto source = test::SourceOver(bytes);
  CarveState state;
  EXPECT_EQ(TestAt(bytes, source.get(), 0, state), kNoMatch);
  bytes[188 * 20] = 0x47;
  bytes[188 * 2] = 0x00;  // inside the sector
  auto source2 = test::SourceOver(bytes);
  EXPECT_EQ(TestAt(bytes, source2.get(), 0, state), kNoMatch);
}

TEST_F(TransportStream, FailedReadsAreNoMatch) {
  const std::vector<uint8_t> bytes = AfterZeros(3);
  CarveState state;
  EXPECT_EQ(TestAt(bytes, nullptr, 3, state), kNoMatch);
  // The 4 KiB look-ahead fails.
  auto lookaheadFails = test::FailingSourceOver(bytes, 3 * 512 + 2048);
  EXPECT_EQ(TestAt(bytes, lookaheadFails.get(), 3, state), kNoMatch);
  // The sector before the stream cannot be read.
  auto previousFails = test::FailingSourceOver(bytes, 2 * 512, 3 * 512);
  EXPECT_EQ(TestAt(bytes, previousFails.get(), 3, state), kNoMatch);
  state.tsContinuation = false;  // the sector before is then not read
  EXPECT_EQ(TestAt(bytes, previousFails.get(), 3, state), kTs);
  // An out-of-range sector size makes every read fail.
  auto source = test::SourceOver(bytes);
  state.sectorSize = 100;
  EXPECT_EQ(TestAt(bytes, source.get(), 3, state), kNoMatch);
}

TEST_F(TransportStream, ShortAndOddBuffers) {
  const std::vector<uint8_t> bytes = AfterZeros(0);
  auto source = test::SourceOver(bytes);
  CarveState state = test::StateAt(source.get());
  for (size_t length : {0, 1, 187, 188, 189, 375, 376, 377, 511}) {
    std::vector<uint8_t> copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    const TypeCode expected = length >= 188 ? kTs : kNoMatch;
    EXPECT_EQ(TestTransportStream(state, copy.empty() ? nullptr : copy.data(), length), expected) << length;
  }
  std::vector<uint8_t> noPid = bytes;
  noPid[1] = noPid[2] = noPid[3] = 0;
  EXPECT_EQ(TestTransportStream(state, noPid.data(), 512), kNoMatch);
}

}  // namespace
}  // namespace pictorix
