// The box walk that sizes MP4, MOV and 3GPP files, on small crafted chains of
// top-level boxes: where a walk ends, when it gives up and the rules read on
// as before, hostile sizes, reads that stay inside the target and skip the
// media data, and progress and cancel during very long walks.
#include "carve/IsoBoxWalk.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CarveTestSupport.h"
#include "carve/BlockScan.h"
#include "carve/LengthRules.h"
#include "carve/SignatureTable.h"

namespace pictorix {
namespace {

using namespace std::string_view_literals;

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr std::string_view kFtyp = "\x00\x00\x00\x18" "ftypisom\x00\x00\x02\x00" "isomiso2"sv;
constexpr uint8_t kMediaByte = 0x5A;

// A chain of boxes built byte by byte.
struct Chain {
  std::vector<uint8_t> bytes;

  Chain() { Raw(kFtyp); }
  Chain& Raw(std::string_view data) {
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  Chain& Be32(uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (24 - 8 * i)));
    return *this;
  }
  Chain& Be64(uint64_t value) {
    Be32(static_cast<uint32_t>(value >> 32));
    return Be32(static_cast<uint32_t>(value));
  }
  Chain& Body(size_t count) {
    bytes.resize(bytes.size() + count, kMediaByte);
    return *this;
  }
  // A box of `size` bytes with a 32-bit size.
  Chain& Box(std::string_view type, uint32_t size) { return Be32(size).Raw(type).Body(size - 8); }
  // A box with a 64-bit size of which only `bodyBytes` of the body are written.
  Chain& LargeBox(std::string_view type, uint64_t size, size_t bodyBytes) {
    return Be32(1).Raw(type).Be64(size).Body(bodyBytes);
  }
  // Bytes at a sector start of the chain (over what lies there).
  Chain& PutAtSector(size_t sector, std::string_view data) {
    const size_t at = sector * 512;
    if (bytes.size() < at + data.size()) bytes.resize(at + data.size(), 0);
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return *this;
  }
  Chain& ZerosToSector(size_t sector) {
    bytes.resize(sector * 512, 0);
    return *this;
  }
  uint64_t Size() const { return bytes.size(); }
};

// A sector source that remembers every run asked of it.
class LoggingSource final : public SectorSource {
 public:
  int ReadSectors(void* buffer, uint32_t count, uint64_t start, uint32_t sectorSize, uint32_t& sectorsRead) override {
    runs.emplace_back(start, count);
    return SectorSource::ReadSectors(buffer, count, start, sectorSize, sectorsRead);
  }
  std::vector<std::pair<uint64_t, uint32_t>> runs;
};

// A target of `totalBytes` that begins with `bytes`, with the hit at sector 0.
struct Target {
  Target(const std::vector<uint8_t>& content, uint64_t totalBytes) {
    source.Attach(std::make_unique<test::SparseReader>(content, totalBytes / 512 * 512, nullptr), totalBytes / 512,
                  512);
    state = test::StateAt(&source);
    hit.assign(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(512, content.size())));
    hit.resize(512, 0);
  }
  uint64_t Run(LengthRule rule) { return rule(state, hit.data(), hit.size()); }
  BoxWalkResult Walk(uint64_t limit = kLimit6GiB) { return WalkTopLevelBoxes(state, hit.data(), hit.size(), limit); }
  bool ReadsStayInside() const {
    for (const auto& [start, count] : source.runs) {
      if (start + count > source.TotalSectors()) return false;
    }
    return true;
  }

  LoggingSource source;
  CarveState state;
  std::vector<uint8_t> hit;
};

// What the rules did before the walk existed, and still do when it cannot tell.
uint64_t ReadOnResult(const std::vector<uint8_t>& bytes, uint64_t totalBytes) {
  Target target(bytes, totalBytes);
  return target.Run(LengthScan6GiB);
}

struct Layout {
  std::vector<uint8_t> bytes;
  uint64_t totalBytes;  // of the target
  uint64_t expected;    // the carved length
};

struct WalkCase {
  const char* name;
  BoxWalkOutcome outcome;
  std::function<Layout()> build;
};

// A PDF header: a recognised file start that ends what the rules read on.
constexpr std::string_view kPdf = "%PDF-1.4\n"sv;
constexpr uint64_t kTarget = 16 * 512;
constexpr uint64_t kBoundarySector = 12;

Layout WithBoundary(Chain chain) {
  chain.PutAtSector(kBoundarySector, kPdf);
  return {chain.bytes, kTarget, kBoundarySector * 512};
}

const WalkCase kCases[] = {
    // Where the walk ends.
    {"MovieLastThenZeros", BoxWalkOutcome::kEnded,
     [] {
       Chain c;
       c.Box("free", 8).Box("mdat", 3000).Box("moov", 700);
       return Layout{c.bytes, kTarget, c.Size()};
     }},
    {"MovieFirstThenGarbage", BoxWalkOutcome::kEnded,
     [] {
       Chain c;
       c.Box("moov", 600).Box("mdat", 2000);
       const uint64_t end = c.Size();
       c.Raw("\x12\x34\x56\x78garbage that is no box at all"sv);
       return Layout{c.bytes, kTarget, end};
     }},
    {"AnotherMp4RightAfterIt", BoxWalkOutcome::kEnded,
     [] {
       Chain c;
       c.Box("moov", 600).Box("mdat", 2000);
       const uint64_t end = c.Size();
       c.Raw(kFtyp).Box("moov", 300).Box("mdat", 900);
       return Layout{c.bytes, kTarget, end};
     }},
    {"ASecondMovieBoxIsAnotherFile", BoxWalkOutcome::kEnded,
     [] {
       Chain c;
       c.Box("mdat", 1000).Box("moov", 300);
       const uint64_t end = c.Size();
       c.Box("moov", 300);
       return Layout{c.bytes, kTarget, end};
     }},
    {"AnotherFileAtTheNextSector", BoxWalkOutcome::kEnded,
     [] {
       Chain c;
       c.Box("mdat", 1000).Box("moov", 300);
       const uint64_t end = c.Size();
       c.PutAtSector(3, kPdf);
       return Layout{c.bytes, kTarget, end};
     }},
    {"MediaDataWithSectorsThatLookLikeOtherFiles", BoxWalkOutcome::kEnded,
     [] {
       Chain c;
       c.Box("free", 8).Box("mdat", 13 * 512).Box("moov", 400);
       const uint64_t end = c.Size();
       c.PutAtSector(2, kPdf)
           .PutAtSector(4, "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00"sv)
           .PutAtSector(6, "FILE0\x00\x03\x00"sv)
           .PutAtSector(8, kFtyp)
           .PutAtSector(10, "\xEB\x3C\x90MSDOS5.0"sv);
       return Layout{c.bytes, 32 * 512, end};
     }},
    {"EndsExactlyAtTheTargetEnd", BoxWalkOutcome::kEnded,
     [] {
       Chain c;
       c.Box("mdat", static_cast<uint32_t>(8 * 512 - kFtyp.size() - 300)).Box("moov", 300);
       return Layout{c.bytes, 8 * 512, 8 * 512};
     }},
    {"LessThanAHeaderLeftBeforeTheTargetEnd", BoxWalkOutcome::kEnded,
     [] {
       Chain c;
       c.Box("mdat", static_cast<uint32_t>(8 * 512 - kFtyp.size() - 304)).Box("moov", 300);
       return Layout{c.bytes, 8 * 512, 8 * 512 - 4};
     }},
    {"ASizeBelowAHeaderIsNoBox", BoxWalkOutcome::kEnded,
     [] {
       Chain c;
       c.Box("moov", 300).Box("mdat", 1000);
       const uint64_t end = c.Size();
       c.Be32(5).Raw("free"sv).Body(40);
       return Layout{c.bytes, kTarget, end};
     }},
    {"ALargeSizeBelowItsHeaderIsNoBox", BoxWalkOutcome::kEnded,
     [] {
       Chain c;
       c.Box("moov", 300).Box("mdat", 1000);
       const uint64_t end = c.Size();
       c.LargeBox("free", 12, 40);
       return Layout{c.bytes, kTarget, end};
     }},
    {"AnUnknownTypeIsNoBox", BoxWalkOutcome::kEnded,
     [] {
       Chain c;
       c.Box("moov", 300).Box("mdat", 1000);
       const uint64_t end = c.Size();
       c.Box("MDAT", 64).Box("mdat", 64);
       return Layout{c.bytes, kTarget, end};
     }},
    {"ALargeSizeIsFollowed", BoxWalkOutcome::kEnded,
     [] {
       Chain c;
       c.Box("moov", 300).LargeBox("mdat", 2016, 2000).Box("free", 100);
       return Layout{c.bytes, kTarget, c.Size()};
     }},
    {"FragmentsWithTheirIndex", BoxWalkOutcome::kEnded,
     [] {
       Chain c;
       c.Box("moov", 200);
       for (int i = 0; i < 5; ++i) c.Box("moof", 100).Box("mdat", 700);
       c.Box("mfra", 60);
       return Layout{c.bytes, 32 * 512, c.Size()};
     }},

    // Where it cannot tell, and the rules read on to the boundary as before.
    {"OnlyAFileTypeBox", BoxWalkOutcome::kUndecided, [] { return WithBoundary(Chain().Raw("garbage"sv)); }},
    {"NoMediaDataNorMovieBox", BoxWalkOutcome::kUndecided,
     [] { return WithBoundary(std::move(Chain().Box("free", 100).Box("skip", 100))); }},
    {"MediaDataToTheEndOfTheFile", BoxWalkOutcome::kUndecided,
     [] { return WithBoundary(std::move(Chain().Box("moov", 300).Be32(0).Raw("mdat"sv).Body(1000))); }},
    {"ASizePastTheTarget", BoxWalkOutcome::kUndecided,
     [] { return WithBoundary(std::move(Chain().Box("moov", 300).Be32(0x7FFFFFF0).Raw("mdat"sv).Body(1000))); }},
    {"ALargeSizeOfTwoToThe63", BoxWalkOutcome::kUndecided,
     [] { return WithBoundary(std::move(Chain().Box("moov", 300).LargeBox("mdat", uint64_t{1} << 63, 1000))); }},
    {"ALargeSizeThatWraps", BoxWalkOutcome::kUndecided,
     [] { return WithBoundary(std::move(Chain().Box("moov", 300).LargeBox("mdat", ~uint64_t{0} - 7, 1000))); }},
    {"MovieBoxNameAtTheFirstByte", BoxWalkOutcome::kUndecided,
     [] {
       Chain c;
       c.bytes.clear();
       c.Raw("moov"sv).Be32(0x200).Raw("mvhd"sv).Body(600);
       return WithBoundary(std::move(c));
     }},
    {"AFileCutOffByTheTargetEnd", BoxWalkOutcome::kUndecided,
     [] {
       // The media data runs past the end of the image: all of the image is kept.
       Chain c;
       c.Box("moov", 300).Box("mdat", 100000);
       c.bytes.resize(8 * 512);
       return Layout{c.bytes, 8 * 512, 8 * 512};
     }},
    {"ALargeSizeCutOffByTheTargetEnd", BoxWalkOutcome::kUndecided,
     [] {
       Chain c;
       c.Box("mdat", static_cast<uint32_t>(8 * 512 - kFtyp.size() - 8)).Be32(1).Raw("mdat"sv);
       return Layout{c.bytes, 8 * 512, 8 * 512};
     }},
};

class IsoBoxWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(IsoBoxWalk, CarvesWhereTheStructureSaysOrReadsOnAsBefore) {
  const WalkCase& walkCase = GetParam();
  const Layout layout = walkCase.build();
  ASSERT_LE(layout.bytes.size(), layout.totalBytes);

  Target walk(layout.bytes, layout.totalBytes);
  const BoxWalkResult result = walk.Walk();
  EXPECT_EQ(result.outcome, walkCase.outcome);
  if (walkCase.outcome == BoxWalkOutcome::kEnded) {
    EXPECT_EQ(result.end, layout.expected);
  }
  EXPECT_TRUE(walk.ReadsStayInside());
  // The rules that read on count their own progress from where the walk began.
  if (result.outcome == BoxWalkOutcome::kUndecided) {
    EXPECT_EQ(walk.state.doneSectors, 0u);
  }

  // The rules give the same length for the whole family (the GPAC note plays no part here).
  for (LengthRule rule : {LengthMp4, LengthIsoMedia}) {
    Target target(layout.bytes, layout.totalBytes);
    EXPECT_EQ(target.Run(rule), layout.expected);
    EXPECT_TRUE(target.ReadsStayInside());
  }
  if (walkCase.outcome == BoxWalkOutcome::kUndecided) {
    EXPECT_EQ(layout.expected, ReadOnResult(layout.bytes, layout.totalBytes));
  }
}

INSTANTIATE_TEST_SUITE_P(Chains, IsoBoxWalk, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST(IsoBoxWalkReads, OnlyBoxHeadersAreReadAndTheLimitBoundsTheFile) {
  // Media data of almost 6 GiB on a 7 GiB target: one read, for the header
  // after it (zeros there end the file), and none of the media data.
  const uint64_t limit = kLimit6GiB;
  Chain large;
  large.LargeBox("mdat", limit - kFtyp.size() - 400, 0);
  Target nearLimit(large.bytes, 7 * kGiB);
  EXPECT_EQ(nearLimit.Run(LengthIsoMedia), limit - 400);
  ASSERT_EQ(nearLimit.source.runs.size(), 1u);
  EXPECT_EQ(nearLimit.source.runs[0].first, (limit - 400) / 512);

  // Media data up to the limit itself: the file is the limit long, unread.
  Chain full;
  full.LargeBox("mdat", limit - kFtyp.size(), 0);
  Target atLimit(full.bytes, 7 * kGiB);
  EXPECT_EQ(atLimit.Run(LengthMp4), limit);
  EXPECT_TRUE(atLimit.source.runs.empty());

  // One byte more than the limit: the rules read on, here to a boundary.
  Chain over;
  over.LargeBox("mdat", limit - kFtyp.size() + 1, 0).PutAtSector(10, kPdf);
  Target beyond(over.bytes, 7 * kGiB);
  EXPECT_EQ(beyond.Run(LengthIsoMedia), 10u * 512);

  // A smaller limit bounds the walk the same way.
  Target small(full.bytes, 7 * kGiB);
  EXPECT_EQ(small.Walk(kGiB).outcome, BoxWalkOutcome::kUndecided);
}

TEST(IsoBoxWalkReads, WithoutAReaderOnlyTheHitSectorIsKnown) {
  CarveState state;
  Chain inside;
  inside.Box("moov", 300).Box("mdat", 100).Box("free", 40);
  const uint64_t end = inside.Size();
  inside.ZerosToSector(1);
  EXPECT_EQ(LengthIsoMedia(state, inside.bytes.data(), 512), end);

  Chain outside;
  outside.Box("moov", 300).Box("mdat", 1000);  // ends beyond the hit sector: what follows is unknown
  outside.bytes.resize(512);
  EXPECT_EQ(LengthIsoMedia(state, outside.bytes.data(), 512), 512u);
  EXPECT_EQ(LengthIsoMedia(state, nullptr, 0), 0u);
  EXPECT_EQ(WalkTopLevelBoxes(state, nullptr, 0, kLimit6GiB).outcome, BoxWalkOutcome::kUndecided);
  state.sectorSize = 100;
  EXPECT_EQ(WalkTopLevelBoxes(state, inside.bytes.data(), 512, kLimit6GiB).outcome, BoxWalkOutcome::kUndecided);
}

TEST(IsoBoxWalkReads, KnownTopLevelTypes) {
  for (std::string_view type : {"ftyp"sv, "moov"sv, "mdat"sv, "free"sv, "skip"sv, "wide"sv, "uuid"sv, "moof"sv,
                                "mfra"sv, "sidx"sv, "styp"sv, "meta"sv}) {
    EXPECT_TRUE(IsTopLevelBoxType(reinterpret_cast<const uint8_t*>(type.data()))) << type;
  }
  for (std::string_view type : {"mvhd"sv, "trak"sv, "MOOV"sv, "\0\0\0\0"sv, "fre "sv}) {
    EXPECT_FALSE(IsTopLevelBoxType(reinterpret_cast<const uint8_t*>(type.data()))) << type;
  }
  EXPECT_FALSE(IsTopLevelBoxType(nullptr));
}

TEST(IsoBoxWalkReads, DamagedHeadersOfRealFilesStayInsideTheTarget) {
  // Box sizes and types of ffmpeg's files overwritten at random: every length
  // stays inside the target and every walk ends.
  std::mt19937 random(2024);
  for (const char* name : {"mp4/plain.mp4", "mp4/fragmented.mp4", "mp4/largesize.mp4", "mp4/video.mov"}) {
    const std::vector<uint8_t> original = test::ReadFileBytes(test::FixturePath(name));
    ASSERT_GT(original.size(), 4096u) << name;
    std::vector<size_t> headers;
    for (size_t at = 0; at + 16 <= original.size();) {
      headers.push_back(at);
      uint64_t size = 0;
      for (size_t i = 0; i < 4; ++i) size = size << 8 | original[at + i];
      if (size == 1) {
        size = 0;
        for (size_t i = 8; i < 16; ++i) size = size << 8 | original[at + i];
      }
      if (size < 8) break;
      at += static_cast<size_t>(size);
    }
    ASSERT_GE(headers.size(), 3u) << name;
    for (int round = 0; round < 60; ++round) {
      std::vector<uint8_t> bytes = original;
      for (int flips = 0; flips < 3; ++flips) {
        const size_t at = headers[random() % headers.size()] + random() % 16;
        if (at < bytes.size()) bytes[at] = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random());
      }
      const uint64_t total = (bytes.size() + 511) / 512 * 512 + 512 * (random() % 3);
      for (LengthRule rule : {LengthMp4, LengthIsoMedia}) {
        Target target(bytes, total);
        const uint64_t length = target.Run(rule);
        EXPECT_LE(length, total) << name;
        EXPECT_GT(length, 0u) << name;
        EXPECT_TRUE(target.ReadsStayInside()) << name;
      }
    }
  }
}

// A fragmented movie of `fragments` moof/mdat pairs.
Chain FragmentedMovie(int fragments) {
  Chain c;
  c.Box("moov", 500);
  for (int i = 0; i < fragments; ++i) c.Box("moof", 120).Box("mdat", 1200);
  c.Box("mfra", 100);
  return c;
}

struct ProgressLog {
  std::vector<uint64_t> done;
  size_t cancelAt = SIZE_MAX;
};

int LogProgress(void* context, int, int, int, uint64_t done, uint64_t, uint64_t, int) {
  auto* log = static_cast<ProgressLog*>(context);
  log->done.push_back(done);
  return log->done.size() == log->cancelAt ? kUserCancel : 0;
}

TEST(IsoBoxWalkProgress, ALongWalkReportsProgressAndEndsOnCancel) {
  const Chain movie = FragmentedMovie(3000);
  const uint64_t total = movie.Size() + 64 * 512;

  Target target(movie.bytes, total);
  ProgressLog log;
  target.state.scanCallback = LogProgress;
  target.state.callbackContext = &log;
  target.state.doneSectors = 1000;
  target.state.totalSectors = 1000 + total / 512;
  EXPECT_EQ(target.Run(LengthMp4), movie.Size());
  // Reported as it goes, never backwards, up to the last box at most.
  ASSERT_GT(log.done.size(), 1000u);
  EXPECT_TRUE(std::is_sorted(log.done.begin(), log.done.end()));
  EXPECT_GE(log.done.front(), 1000u);
  EXPECT_LE(log.done.back(), 1000 + movie.Size() / 512);
  EXPECT_GT(log.done.back(), 1000 + movie.Size() / 512 - 8);

  // The cancel ends the walk at once: no further report, no reading on.
  Target cancelled(movie.bytes, total);
  ProgressLog cancelLog;
  cancelLog.cancelAt = 25;
  cancelled.state.scanCallback = LogProgress;
  cancelled.state.callbackContext = &cancelLog;
  const uint64_t result = cancelled.Run(LengthIsoMedia);
  EXPECT_EQ(cancelled.state.callbackResult, kUserCancel);
  EXPECT_EQ(cancelLog.done.size(), 25u);
  EXPECT_LT(result, movie.Size());
  EXPECT_GE(result, 512u);
}

TEST(IsoBoxWalkProgress, TooManyBoxesIsLeftToReadingOn) {
  Chain c;
  for (uint32_t i = 0; i < kMaxTopLevelBoxes; ++i) c.Box("free", 8);
  c.Box("mdat", 1000).Box("moov", 300);
  const size_t boundarySector = (c.Size() + 511) / 512 + 2;
  c.PutAtSector(boundarySector, kPdf);
  const uint64_t total = (boundarySector + 8) * 512;

  Target target(c.bytes, total);
  EXPECT_EQ(target.Walk().outcome, BoxWalkOutcome::kUndecided);
  Target rule(c.bytes, total);
  EXPECT_EQ(rule.Run(LengthIsoMedia), ReadOnResult(c.bytes, total));
  // One box fewer is walked to its end.
  Chain fewer;
  for (uint32_t i = 0; i + 3 < kMaxTopLevelBoxes; ++i) fewer.Box("free", 8);
  fewer.Box("mdat", 1000).Box("moov", 300);
  Target walked(fewer.bytes, fewer.Size() + 4096);
  EXPECT_EQ(walked.Run(LengthIsoMedia), fewer.Size());
}

}  // namespace
}  // namespace pictorix
