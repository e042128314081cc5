// What the deep scan does to every sector it sweeps: the FILE-record test,
// the two FAT directory tests and the carver's type detection, on sectors of
// random data, zeros, text and media headers. Run with --benchmark_filter.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "carve/CarveState.h"
#include "carve/FileTypeDetection.h"
#include "fat/format/FatDirectorySector.h"
#include "ntfs/CProfessionalNtfsRecovery.h"

namespace pictorix {
namespace {

constexpr size_t kSector = 512;
constexpr size_t kSectors = 4096;  // 2 MiB of sectors per kind

std::vector<uint8_t> Sectors(int kind) {
  std::vector<uint8_t> bytes(kSector * kSectors, 0);
  std::mt19937 random(42);
  if (kind == 0) {
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
  } else if (kind == 2) {
    const char* text = "The quick brown fox jumps over the lazy dog. ";
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(text[i % std::strlen(text)]);
  } else if (kind == 3) {
    static const uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    for (size_t s = 0; s < kSectors; s += 64) std::memcpy(&bytes[s * kSector], kJpeg, sizeof kJpeg);
  }
  return bytes;
}

const char* KindName(int kind) {
  static const char* const kNames[] = {"random", "zeros", "text", "media"};
  return kNames[kind];
}

template <typename Test>
void RunPerSector(benchmark::State& state, Test test) {
  const int kind = static_cast<int>(state.range(0));
  const std::vector<uint8_t> bytes = Sectors(kind);
  state.SetLabel(KindName(kind));
  size_t hits = 0;
  for (auto _ : state) {
    for (size_t s = 0; s < kSectors; ++s) hits += test(&bytes[s * kSector]) ? 1 : 0;
  }
  benchmark::DoNotOptimize(hits);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void FileRecordTest(benchmark::State& state) {
  RunPerSector(state, [](const uint8_t* s) { return CProfessionalNtfsRecovery::IsFileRecord(s, 2 * kSector); });
}
void DirectoryStartTest(benchmark::State& state) {
  RunPerSector(state, [](const uint8_t* s) { return IsDirectoryStartSector(s, kSector); });
}
void DirectorySectorTest(benchmark::State& state) {
  RunPerSector(state, [](const uint8_t* s) { return IsDirectorySector(s, kSector); });
}
void DetectType(benchmark::State& state) {
  RunPerSector(state, [](const uint8_t* s) { return DetectFileType(s, kSector) != TypeCode::kNoMatch; });
}
// Every row's test in table order, as detection did before the dispatch by
// first byte: the figure the dispatch is measured against.
void DetectTypeRowByRow(benchmark::State& state) {
  CarveState& carve = SharedCarveState();
  RunPerSector(state, [&carve](const uint8_t* s) {
    return DetectFileTypeRowByRow(carve, s, kSector) != TypeCode::kNoMatch;
  });
}

BENCHMARK(FileRecordTest)->DenseRange(0, 3);
BENCHMARK(DirectoryStartTest)->DenseRange(0, 3);
BENCHMARK(DirectorySectorTest)->DenseRange(0, 3);
BENCHMARK(DetectType)->DenseRange(0, 3);
BENCHMARK(DetectTypeRowByRow)->DenseRange(0, 3);

}  // namespace
}  // namespace pictorix
