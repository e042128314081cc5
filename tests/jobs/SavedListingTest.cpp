// The full listing of a deep scan of a fixed disk (MBR, a quick-formatted
// FAT16 volume, an NTFS volume without its boot sector, unpartitioned media)
// against the listing saved when the disk was made: every record with every
// field, in display order, and the search result in its order. A change that
// makes the scan faster must keep this listing as it is.
//   PICTORIX_WRITE_SAVED_LISTING=1 test_jobs --gtest_filter='SavedListing*'
// writes the listing anew after a deliberate change of the results.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/FoundTree.h"
#include "deepscan/CProfessionalRecovery.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

std::string Describe(const FoundTreeItem& item) {
  const FoundFileRecord& r = item.record;
  std::ostringstream line;
  for (const std::string& folder : item.folders) line << folder << '/';
  line << RecordName(r) << '\t' << (r.isDirectory != 0 ? "dir" : "file") << " deleted=" << r.deleted
       << " intact=" << r.intact << " source=" << r.sourceKind << " drive=" << r.driveLetter
       << " record=" << r.recordNumber << " key=" << r.entryKey << " cluster=" << r.clusterSize
       << " size=" << r.size << " data=" << r.firstDataSector << " entry=" << r.entrySector
       << " partition=" << r.partitionStart << " times=" << r.created << ',' << r.lastAccess << ','
       << r.lastWrite;
  return line.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(SavedListing, DeepScanOfTheSavedDiskGivesTheSavedListing) {
  test::TempDir dir;
  ::setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
  const std::string image = dir.File("saved-disk.img");
  ASSERT_EQ(test::RunCommand("gzip -dc '" + test::SourcePath("tests/fixtures/saved/saved-disk.img.gz") + "' > '" +
                             image + "'"),
            0);

  CProfessionalRecovery engine;
  ASSERT_EQ(engine.OpenImage(image, 1001), kSuccess);
  engine.DiscardResumeEntry();
  ASSERT_EQ(engine.Scan(""), kSuccess);

  std::string listing;
  ASSERT_EQ(WalkFoundTree(engine,
                          [&](const FoundTreeItem& item) {
                            listing += Describe(item) + "\n";
                            return 0;
                          }),
            kSuccess);
  RecordList found;
  engine.SearchByExtensions("*.jpg|*.png|*.gif|*.mp4|*.wav|*.avi|*.txt|*.bin", found);
  listing += "search\n";
  for (const FoundFileRecord& record : found) listing += "  " + RecordName(record) + " " + std::to_string(record.recordNumber) + "\n";

  const std::string saved = test::SourcePath("tests/fixtures/saved/saved-disk.listing");
  if (const char* write = std::getenv("PICTORIX_WRITE_SAVED_LISTING"); write != nullptr && *write == '1') {
    test::WriteFileBytes(saved, std::vector<uint8_t>(listing.begin(), listing.end()));
    GTEST_SKIP() << "wrote " << saved;
  }
  const std::vector<uint8_t> bytes = test::ReadFileBytes(saved);
  const std::vector<std::string> expected = Lines(std::string(bytes.begin(), bytes.end()));
  const std::vector<std::string> actual = Lines(listing);
  ASSERT_FALSE(expected.empty()) << saved << " is missing or empty";
  for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    const std::string want = i < expected.size() ? expected[i] : "(end of listing)";
    const std::string got = i < actual.size() ? actual[i] : "(end of listing)";
    ASSERT_EQ(got, want) << "first difference at line " << i + 1 << " of " << saved;
  }
}

}  // namespace
}  // namespace pictorix
