// DetectFileType tries only the tests that can accept a sector's first byte;
// these cases check that it always agrees with the table walked row by row,
// and that no test reads past the buffer it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "CarveTestSupport.h"
#include "carve/FileTypeDetection.h"
#include "carve/SignatureTable.h"

namespace pictorix {
namespace {

std::vector<std::string> MediaFiles() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(test::FixturePath("media"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DetectFileType, AgreesWithTheRowByRowWalkForEveryFirstByte) {
  const std::vector<std::string> files = MediaFiles();
  ASSERT_GT(files.size(), 30u);
  for (const std::string& file : files) {
    std::vector<uint8_t> bytes = test::PaddedToSectors(test::MediaBytes(file));
    bytes.resize(std::max<size_t>(bytes.size(), 8 * 512), 0);
    // Each header with every possible first byte: a test left out of a
    // first-byte list would show as a disagreement here.
    for (int lead = 0; lead < 256; ++lead) {
      bytes[0] = static_cast<uint8_t>(lead);
      auto source = test::SourceOver(bytes);
      CarveState state = test::StateAt(source.get());
      ASSERT_EQ(DetectFileType(state, bytes.data(), 512), DetectFileTypeRowByRow(state, bytes.data(), 512))
          << file << " with first byte " << lead;
    }
  }
}

TEST(DetectFileType, RandomSectorsMatchNothing) {
  std::mt19937_64 random(2024);
  std::vector<uint8_t> sector(512);
  CarveState state;
  size_t matches = 0;
  for (int i = 0; i < 100000; ++i) {
    for (size_t j = 0; j < sector.size(); j += 8) {
      const uint64_t value = random();
      std::memcpy(sector.data() + j, &value, 8);
    }
    const TypeCode type = DetectFileType(state, sector.data(), sector.size());
    matches += type != TypeCode::kNoMatch ? 1 : 0;
    if (i % 16 == 0) {
      ASSERT_EQ(type, DetectFileTypeRowByRow(state, sector.data(), sector.size()));
    }
  }
  EXPECT_EQ(matches, 0u);
}

TEST(DetectFileType, UniformSectorsMatchNothing) {
  CarveState state;
  for (int value = 0; value < 256; ++value) {
    const std::vector<uint8_t> sector(512, static_cast<uint8_t>(value));
    EXPECT_EQ(DetectFileType(state, sector.data(), sector.size()), TypeCode::kNoMatch) << value;
  }
  const std::string text = "The quick brown fox jumps over the lazy dog. ";
  std::vector<uint8_t> prose;
  while (prose.size() < 512) prose.insert(prose.end(), text.begin(), text.end());
  EXPECT_EQ(DetectFileType(state, prose.data(), 512), TypeCode::kNoMatch);
}

TEST(DetectFileType, NullAndEmptyBuffers) {
  CarveState state;
  EXPECT_EQ(DetectFileType(state, nullptr, 512), TypeCode::kNoMatch);
  const uint8_t byte = 0xFF;
  EXPECT_EQ(DetectFileType(state, &byte, 0), TypeCode::kNoMatch);
  for (const SignatureRow& row : SignatureRows()) {
    EXPECT_EQ(row.test(state, nullptr, 4096), TypeCode::kNoMatch) << row.extension;
  }
}

TEST(DetectFileType, NoTestReadsPastItsBuffer) {
  // Every header cut to every short length, in an exact-size heap block:
  // the sanitizer reports any read past its end. Tests that read on get a
  // source over the whole file.
  for (const std::string& file : MediaFiles()) {
    const std::vector<uint8_t> bytes = test::PaddedToSectors(test::MediaBytes(file));
    auto source = test::SourceOver(bytes);
    CarveState state = test::StateAt(source.get());
    for (size_t length = 1; length <= 512; length += (length < 80 ? 1 : 37)) {
      std::vector<uint8_t> copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
      const TypeCode detected = DetectFileType(state, copy.data(), copy.size());
      ASSERT_EQ(detected, DetectFileTypeRowByRow(state, copy.data(), copy.size())) << file << " " << length;
    }
  }
}

}  // namespace
}  // namespace pictorix
